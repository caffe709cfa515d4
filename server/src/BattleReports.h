#pragma once
// The result reports of battles (POST /battles/complete) and what they change: rank points by the
// ladder, experience and gacha points under their daily limits, rank rewards on a first promotion in the
// season, the statistics and the ranking.
//
// Each client reports its own view, so a ranked result is not taken on one client's word:
// - both reports agree (one win and one loss, or two draws): both are settled, once ("agreed");
// - they disagree: the battle counts for nobody, recorded as "disputed" (no points either way, no
//   experience, no gacha points, the battle points stay spent);
// - one report alone is settled ("alone") only when both players began this battle in the same room
//   (both battle-begin reports with the same room) and the other report has not come within the grace
//   time (GameRules::reportGraceSeconds); when the opponent never began it, nothing changes
//   ("unconfirmed", the battle point comes back).
// A ranked report that waits is answered "pending" with unchanged values; the client sends the same
// report again until it is settled, and is then answered with its settlement. Reports of no contest
// (valid 0) change nothing at once and give the battle point back, as before; a valid report against
// one of no contest is disputed. Free battles are settled at once, on their own report ("free").
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

void RegisterBattleReportRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
