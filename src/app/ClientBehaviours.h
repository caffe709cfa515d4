#pragma once
// Every behaviour the client's layouts attach, registered in one place: the program at start-up, and the
// test that opens every screen, see the same screens and popups. A new screen library registers here.
namespace Tallowmere::Client {

void RegisterClientBehaviours();

} // namespace Tallowmere::Client
