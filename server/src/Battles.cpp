/*
 * Moves a player's battle from matchmaking to its start. Entering creates a 'matching' row,
 * repeats of the same request keep it fresh, and the begin report turns it into 'begun' with an
 * opponent and a room. Each handler first ends a timed-out matching in a separate transaction,
 * then works on the open battle in its own. The opponent and room stored here are what later lets
 * two ranked reports be paired.
 */
#include "Battles.h"

#include "BattleReports.h"
#include "BattleRows.h"
#include "Players.h"
#include "Seasons.h"

#include <charconv>

namespace Tallowmere::Server {

namespace {

// Accepts only a whole positive decimal number. For "12a" parsing stops at the a, short of the
// end, and fails; a leading plus or space, zero, negative numbers and values too large for 64 bits
// are refused as well.
int64_t ParseUserId(const std::string& text) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() || v <= 0)
        Fail(400, {"「opponent_id」はユーザーIDで指定してください。", "\"opponent_id\" must be a user id."});
    return v;
}

Reply EnterMatching(ServerContext& ctx, Call& call, const std::string& mode) {
    ExpireStaleMatching(ctx, call.UserId());
    Json j;
    ctx.storage.Write([&](SqlSession& s) {
        Player p = RefreshPlayer(ctx, s, call.UserId());
        int64_t now = ctx.clock.Now();
        auto open = OpenBattle(s, p.id);
        // Only the same mode counts as a repeat. Asking for the other mode, or asking during a
        // begun battle, closes the open one below and starts anew.
        if (open && open->state == "matching" && open->mode == mode) {
            // The battle screen repeats the request while it waits; that costs nothing more.
            s.Execute("UPDATE battles SET last_seen_at = ? WHERE id = ?", {now, open->id});
            j = {{"battle_id", open->id}, {"mode", mode}, {"battle_points", p.battlePoints}};
            return;
        }
        if (open) {
            CloseBattle(ctx, s, *open);
            // Closing a ranked matching gives its battle point back, so the player is read again.
            // Switching to free with 2 points left must answer 3.
            p = RefreshPlayer(ctx, s, p.id);
        }
        // The user id in the condition makes sure the default deck still exists and belongs to
        // this player.
        auto deck =
            s.QueryOne("SELECT character_id FROM decks WHERE id = ? AND user_id = ?", {p.defaultDeck, p.id});
        if (!deck) Fail(409, {"デッキを選択してください。", "Please select a deck first."});
        bool ranked = mode == "ranked";
        int64_t seasonId = 0;
        if (ranked) {
            // The season is checked before the point is spent, and its id is stored with the
            // battle. Settlement compares it with the player's season to decide whether rank
            // points still move. Free battles keep 0.
            auto season = CurrentSeason(ctx, s);
            if (!season) Fail(409, {"ランクマッチの期間外です。", "No ranked season is running."});
            seasonId = season->id;
            if (!SpendBattlePoint(ctx, s, p))
                Fail(409, {"バトルポイントが足りません。", "You have no battle points left."});
        }
        auto row = s.QueryOne(
            "INSERT INTO battles (user_id, mode, state, deck_id, character_id, bp_spent, created_at, "
            "last_seen_at, season_id) VALUES (?, ?, 'matching', ?, ?, ?, ?, ?, ?) RETURNING id",
            {p.id, mode, p.defaultDeck, deck->Int(0), int64_t{ranked ? 1 : 0}, now, now, seasonId});
        j = {{"battle_id", row ? row->Int(0) : 0},
             {"mode", mode},
             {"battle_points", p.battlePoints - (ranked ? 1 : 0)}};
    });
    return JsonReply(j);
}

} // namespace

void RegisterBattleRoutes(Router& router, ServerContext& ctx) {
    router.Add("POST", "/battles/matching/free", {},
               [&ctx](Call& call) { return EnterMatching(ctx, call, "free"); });
    router.Add("POST", "/battles/matching/ranked", {},
               [&ctx](Call& call) { return EnterMatching(ctx, call, "ranked"); });

    router.Add("DELETE", "/battles/matching", {}, [&ctx](Call& call) {
        ExpireStaleMatching(ctx, call.UserId());
        bool cancelled = false;
        ctx.storage.Write([&](SqlSession& s) {
            cancelled = false;
            auto open = OpenBattle(s, call.UserId());
            // Nothing to cancel is not an error: the reply then says cancelled false, also when
            // the matching had just timed out.
            if (!open) return;
            if (open->state != "matching")
                Fail(409, {"対戦は既に始まっています。", "The battle has already begun."});
            CloseBattle(ctx, s, *open);
            cancelled = true;
        });
        return JsonReply({{"cancelled", cancelled}});
    });

    RouteOptions body;
    body.jsonBody = true;
    body.maxBody = 4096;
    router.Add("POST", "/battles/begin", body, [&ctx](Call& call) {
        int64_t opponent = ParseUserId(call.Text("opponent_id", 32));
        std::string room = call.Text("room_id", 64);
        if (room.empty()) Fail(400, {"「room_id」がありません。", "\"room_id\" is missing."});
        ExpireStaleMatching(ctx, call.UserId());
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            auto open = OpenBattle(s, call.UserId());
            if (!open) Fail(409, {"マッチング中ではありません。", "You are not in matchmaking."});
            if (opponent == call.UserId())
                Fail(409, {"自分とは対戦できません。", "You cannot fight yourself."});
            if (s.QueryInt("SELECT COUNT(*) FROM users WHERE id = ?", {opponent}) == 0)
                Fail(404, {"対戦相手が見つかりません。", "No such opponent."});
            int64_t now = ctx.clock.Now();
            // The first report fixes opponent and room. Both players must send the same room,
            // since a ranked result is matched by it.
            if (open->state == "matching") {
                s.Execute("UPDATE battles SET state = 'begun', opponent_id = ?, room_id = ?, begun_at = ?, "
                          "last_seen_at = ? WHERE id = ?",
                          {opponent, room, now, now, open->id});
            } else if (open->opponentId == opponent && open->roomId == room) {
                s.Execute("UPDATE battles SET last_seen_at = ? WHERE id = ?", {now, open->id});
            } else {
                Fail(409, {"別の対戦が進行中です。", "Another battle is in progress."});
            }
            j = {{"battle_id", open->id}};
        });
        return JsonReply(j);
    });

    RegisterBattleReportRoutes(router, ctx);
}

} // namespace Tallowmere::Server
