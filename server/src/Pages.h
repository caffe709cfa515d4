#pragma once
// What the server serves besides the API: the master documents at /public/<name> (only the fourteen
// names), the small pages of the common links under /pages/, the banner picture, and the connection
// check "/" and the server time "/time".
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

void RegisterPageRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
