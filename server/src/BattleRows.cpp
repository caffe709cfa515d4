/*
 * Reads rows of the battles table into Battle and ends battles that got no result. The other
 * functions build on OpenBattle's view of a battle as open while its state is 'matching' or
 * 'begun'; CloseBattle moves it out of both.
 */
#include "BattleRows.h"

#include "Players.h"

namespace Tallowmere::Server {

// BattleFrom reads by position, so a new column goes at the end of both. Battle reports also use
// positions 0 (id) and 3 (state) directly.
const char* const kBattleColumns = "id, user_id, mode, state, deck_id, character_id, opponent_id, room_id, "
                                   "bp_spent, last_seen_at, season_id, "
                                   "begun_at, reported_at, report, result, settlement, answer, answered";

Battle BattleFrom(const SqlRow& row) {
    Battle b;
    b.id = row.Int(0);
    b.userId = row.Int(1);
    b.mode = row.Text(2);
    b.state = row.Text(3);
    b.deckId = row.Int(4);
    b.characterId = row.Int(5);
    b.opponentId = row.Int(6);
    b.roomId = row.Text(7);
    b.bpSpent = row.Int(8) != 0;
    b.lastSeenAt = row.Int(9);
    b.seasonId = row.Int(10);
    // Taken from begun_at being set, not from the state, so it stays true after the battle is
    // reported, complete or abandoned.
    b.begun = !row.IsNull(11);
    b.reportedAt = row.Int(12);
    b.report = row.Text(13);
    b.result = row.Text(14);
    b.settlement = row.Text(15);
    b.answer = row.Text(16);
    b.answered = row.Int(17) != 0;
    return b;
}

std::optional<Battle> OpenBattle(SqlSession& s, int64_t userId) {
    auto row = s.QueryOne(std::string("SELECT ") + kBattleColumns +
                              " FROM battles WHERE user_id = ? AND state IN ('matching', 'begun') "
                              "ORDER BY id DESC LIMIT 1",
                          {userId});
    if (!row) return std::nullopt;
    return BattleFrom(*row);
}

void CloseBattle(ServerContext& ctx, SqlSession& s, const Battle& b) {
    bool matching = b.state == "matching";
    s.Execute("UPDATE battles SET state = ?, completed_at = ? WHERE id = ?",
              {std::string(matching ? "cancelled" : "abandoned"), ctx.clock.Now(), b.id});
    // A begun battle keeps its point spent; a free one never spent any.
    if (matching && b.bpSpent) ReturnBattlePoint(ctx, s, b.userId);
}

void ExpireStaleMatching(ServerContext& ctx, int64_t userId) {
    ctx.storage.Write([&](SqlSession& s) {
        auto b = OpenBattle(s, userId);
        // Only a matching runs out, never a begun battle. One last seen exactly matchingTimeout
        // ago is still kept.
        if (b && b->state == "matching" && ctx.clock.Now() - b->lastSeenAt > ctx.rules.matchingTimeout)
            CloseBattle(ctx, s, *b);
    });
}

} // namespace Tallowmere::Server
