#pragma once
// Registers the behaviour types of the home screen, its popups and the shared widgets under their class
// names, so that layouts attach them. Safe to call more than once.
namespace Tallowmere {
void RegisterHomeBehaviours();
}
