#pragma once
// The player's own record and profile: /users/me (read and rename), the icon (upload, address, picture),
// the profile page (statistics, season history, ARK lots, linked logins) and the settings (language,
// selected deck).
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

void RegisterProfileRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
