#pragma once
// Battle bookkeeping: entering and leaving matchmaking (a ranked matching costs one battle point), the
// battle-begin report that also keeps a running battle alive, and the result report, which moves rank
// points by the ladder, gives experience and gacha points under their daily limits, hands out rank
// rewards on a first promotion in the season and feeds the statistics and the ranking.
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

void RegisterBattleRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
