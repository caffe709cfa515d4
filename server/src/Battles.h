#pragma once
// Battle bookkeeping: entering and leaving matchmaking (a ranked matching costs one battle point), the
// battle-begin report that also keeps a running battle alive, and (BattleReports) the result reports.
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

void RegisterBattleRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
