#pragma once
// The rank table and the ranking lists of the current and the previous season: the top of the list and
// the part around the player.
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

void RegisterRankingRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
