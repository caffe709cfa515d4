#pragma once
// One player's battle as the battles table keeps it, and the steps the battle routes share: finding the
// open battle, ending one that never got a result, and letting an unrefreshed matching run out.
#include "Context.h"
#include "Storage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tallowmere::Server {

struct Battle {
    int64_t id = 0, userId = 0;
    std::string mode, state;
    int64_t deckId = 0, characterId = 0, opponentId = 0;
    std::string roomId;
    bool bpSpent = false;
    int64_t lastSeenAt = 0, seasonId = 0;
    bool begun = false;     // its player sent the battle-begin report
    int64_t reportedAt = 0; // a ranked report waiting for the opponent's
    std::string report;     // that report (JSON)
    std::string result;     // win, loss, draw, none or disputed once complete
    std::string settlement; // agreed, alone, disputed, unconfirmed, void (no contest), free
    std::string answer;     // the settled answer (JSON), kept for a client that asks again
    bool answered = true;   // that answer has reached its player's client
};

// The columns Battle reads, in its order, for "SELECT <kBattleColumns> FROM battles ...".
extern const char* const kBattleColumns;
Battle BattleFrom(const SqlRow& row);

// The player's battle in matching or begun, the newest.
std::optional<Battle> OpenBattle(SqlSession& s, int64_t userId);
// Ends a battle that never got a result: a matching is cancelled (its battle point comes back), a begun
// battle is abandoned.
void CloseBattle(ServerContext& ctx, SqlSession& s, const Battle& b);
// A matching nobody has refreshed for too long is over. This runs in a transaction of its own, so the
// cancellation (and the battle point it gives back) stays even when the request then fails.
void ExpireStaleMatching(ServerContext& ctx, int64_t userId);

} // namespace Tallowmere::Server
