/*
 * Takes one client's report of a battle and turns it into changes of rank, experience, gacha
 * points and wallet. After ending a timed-out matching, the route opens a write transaction,
 * settles overdue reports and finds the player's open battle. Free battles and those without a
 * confirmable contest go straight to Settle; a valid ranked report of a begun battle is stored as
 * 'reported' and passed to TrySettle, which looks for the opponent's row of the same room. Settle
 * makes the changes and keeps its answer in the battle row, where Deliver picks it up. A report
 * that must wait gets PendingAnswer and leaves the player's values alone.
 */
#include "BattleReports.h"

#include "BattleRows.h"
#include "Collection.h"
#include "Players.h"
#include "Ranks.h"
#include "Seasons.h"
#include "Standings.h"
#include "Wallet.h"

#include <cmath>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

namespace {

// Sent to the client as "reward_type" in the list of rank rewards.
constexpr int kCardReward = 1, kStoneReward = 3;
// Bounds the overdue reports one request settles for others, so a long backlog is spread over
// several requests instead of holding one write transaction open.
constexpr int kDueReportsPerRequest = 50;

// One client's report of a battle.
struct Report {
    // The defaults describe a report of no contest: with valid false, Outcome gives "none"
    // whatever the other fields hold.
    bool valid = false, disconnected = false, victory = false;
    double delay = 0;
    int result = -1; // the client's EResult (0 win, 1 loss, 2 draw, 3 none); -1 when not sent
    int desyncs = 0;

    // win, loss, draw or none: what this client says happened to it.
    std::string Outcome() const {
        // This test comes first, so a result or a victory flag sent along with an invalid report
        // has no effect.
        if (!valid) return "none";
        switch (result) {
        case 0:
            return "win";
        case 1:
            return "loss";
        case 2:
            return "draw";
        case 3:
            return "none";
        default:
            // Reached when no result was sent (-1). The victory flag then decides, so such a
            // client can report a win or a loss but never a draw.
            return victory ? "win" : "loss";
        }
    }
    // The text kept in battles.report while a ranked report waits. FromJson reads the same keys,
    // so a key renamed here must be renamed there too, or the field silently falls back to its
    // default.
    Json ToJson() const {
        return {{"valid", valid},     {"disconnected", disconnected},
                {"victory", victory}, {"delay_time", delay},
                {"result", result},   {"desync_count", desyncs}};
    }
    static Report FromJson(const std::string& text) {
        Report r;
        // With exceptions turned off, unreadable text becomes a discarded value, which is no
        // object. The caller then gets the default report, whose outcome "none" agrees with no
        // other.
        Json j = Json::parse(text, nullptr, false);
        if (!j.is_object()) return r;
        r.valid = j.value("valid", false);
        r.disconnected = j.value("disconnected", false);
        r.victory = j.value("victory", false);
        r.delay = j.value("delay_time", 0.0);
        r.result = j.value("result", -1);
        r.desyncs = j.value("desync_count", 0);
        return r;
    }
};

// Reads and checks the client's fields before anything is written. Optional fields that are absent
// keep neutral values: delay 0, result -1, desyncs 0.
Report ReadReport(Call& call) {
    Report r;
    r.valid = call.Flag("valid");
    r.disconnected = call.Flag("disconnected");
    r.victory = call.Flag("victory");
    r.delay = call.Has("delay_time") ? call.Number("delay_time") : 0.0;
    // JSON has no infinity or NaN: ToJson's dump would write null, and FromJson would then throw
    // on reading "delay_time" as a number.
    if (!std::isfinite(r.delay))
        Fail(400, {"「delay_time」が正しくありません。", "\"delay_time\" is not a number."});
    if (call.Has("result")) {
        int64_t result = call.Int("result");
        // The range is checked on the 64-bit value, before the cast. Cast first, 4294967296 would
        // become 0 and count as a win.
        if (result < 0 || result > 3)
            Fail(400, {"「result」は0から3で指定してください。", "\"result\" must be 0 to 3."});
        r.result = static_cast<int>(result);
    }
    if (call.Has("desync_count")) {
        int64_t count = call.Int("desync_count");
        if (count < 0 || count > 1000000)
            Fail(400, {"「desync_count」が正しくありません。", "\"desync_count\" is out of range."});
        r.desyncs = static_cast<int>(count);
    }
    return r;
}

// The two reports of one battle tell the same story.
bool Complementary(const std::string& a, const std::string& b) {
    // "none" pairs with nothing, not even another "none", so a valid report that sends result 3
    // can never be agreed.
    return (a == "win" && b == "loss") || (a == "loss" && b == "win") || (a == "draw" && b == "draw");
}

// How a battle came to be settled. Free, Agreed and Alone can earn experience and gacha points,
// and rank points if ranked; the other three earn nothing. Of those, NoContest and Unconfirmed
// return the battle point and Disputed does not.
enum class How { Free, Agreed, Alone, Disputed, Unconfirmed, NoContest };

// These names are stored in battles.settlement and TrySettle compares that column with "alone", so
// changing one also affects rows already written.
const char* SettlementName(How how) {
    switch (how) {
    case How::Free:
        return "free";
    case How::Agreed:
        return "agreed";
    case How::Alone:
        return "alone";
    case How::Disputed:
        return "disputed";
    case How::Unconfirmed:
        return "unconfirmed";
    case How::NoContest:
        return "void";
    }
    return "";
}

Json Match(int rank, int points, int ranking) {
    return {{"rank_id", rank}, {"rank_points", points}, {"ranking", ranking}};
}

// Gives 0 when there is no such user, for instance for a battle that never got an opponent.
int RankOfUser(SqlSession& s, int64_t userId) {
    return static_cast<int>(s.QueryInt("SELECT rank_id FROM users WHERE id = ?", {userId}, 0));
}

// Settles one player's battle: rank points (a ranked battle the two reports confirm), experience and
// gacha points (a valid battle that counts), the battle row; the answer for that player, also kept in
// the row for a client that asks again.
Json Settle(ServerContext& ctx, SqlSession& s, const Battle& b, const Report& r, How how, int opponentRank) {
    // p stays the snapshot from before this settlement. The "before" values of the answer and
    // rank_before and points_before in the row come from it, so it must not be read again after
    // the updates below.
    Player p = RefreshPlayer(ctx, s, b.userId);
    int64_t now = ctx.clock.Now();
    const bool counts = r.valid && (how == How::Free || how == How::Agreed || how == How::Alone);
    // A free battle has no second report to compare with and goes by the victory flag alone; the
    // result field is not looked at. The other kinds use Outcome, which prefers the result.
    const std::string outcome = how == How::Free ? (!r.valid    ? "none"
                                                    : r.victory ? "win"
                                                                : "loss")
                                                 : r.Outcome();
    // For a disputed or unconfirmed battle the client's own claim is replaced, so the stored
    // result never shows a win that nobody confirmed.
    const std::string result = how == How::Disputed ? "disputed" : how == How::Unconfirmed ? "none" : outcome;
    const bool win = result == "win";
    // Must be read before SaveStanding below, or the answer would show the new position as the old
    // one.
    int rankingBefore = RankingPosition(ctx, s, p.seasonId, p.id);
    Json before = Match(p.rankId, p.rankPoints, rankingBefore);
    int rankAfter = p.rankId, pointsAfter = p.rankPoints, rankingAfter = rankingBefore;
    int64_t rewardStones = 0, rewardCards = 0;
    Json rewards = Json::array();

    // A battle entered in one season and settled in another moves no rank points, but still earns
    // experience and gacha points further down.
    if (counts && b.mode == "ranked" && b.seasonId == p.seasonId) {
        // Everything that is not a win takes the loss branch, an agreed draw included. Only the
        // gain depends on the opponent's rank; the loss depends on the player's own.
        int delta = win ? WinPoints(p.rankId, opponentRank) : -LossPoints(p.rankId);
        RankMove move = ApplyRankPoints(p.rankId, p.rankPoints, delta);
        rankAfter = move.rank;
        pointsAfter = move.points;
        s.Execute("UPDATE users SET rank_id = ?, rank_points = ? WHERE id = ?",
                  {int64_t{rankAfter}, int64_t{pointsAfter}, p.id});
        SaveStanding(s, p.seasonId, p.id, rankAfter, pointsAfter, now);
        rankingAfter = ctx.standings.PositionWith(p.seasonId, p.id, pointsAfter, now);
        for (int reached : move.reached) {
            // The insert doubles as the check: it changes no row when this rank was already
            // rewarded this season. A player who reaches a rank, drops below it and climbs back
            // gets the reward once.
            if (s.Execute("INSERT INTO rank_rewards_given (season_id, user_id, rank_id) VALUES (?, ?, ?) "
                          "ON CONFLICT DO NOTHING",
                          {p.seasonId, p.id, int64_t{reached}}) == 0)
                continue; // already rewarded for this rank in this season
            const RankInfo& rank = RankOf(reached);
            rewardStones += rank.rewardStones;
            rewards.push_back({{"reward_type", kStoneReward},
                               {"quantity", rank.rewardStones},
                               {"reward_id", 0},
                               {"name", p.lang == "en" ? "Gacha points" : "ガチャポイント"},
                               {"icon_uri", ""}});
            // A rank may carry no card, and the pick may yield none; both leave card at 0 or less
            // and add no entry to the list.
            if (int card = rank.rewardCard ? PickRewardCard(ctx.master, reached) : 0; card > 0) {
                GrantCard(ctx, s, p.id, card, 1, true);
                ++rewardCards;
                rewards.push_back({{"reward_type", kCardReward},
                                   {"quantity", 1},
                                   {"reward_id", card},
                                   {"name", ctx.master.CardName(card, p.lang)},
                                   {"icon_uri", ""}});
            }
        }
    } else if (b.bpSpent &&
               (how == How::NoContest || how == How::Unconfirmed || (how == How::Free && !r.valid))) {
        ReturnBattlePoint(ctx, s, p.id); // no battle took place: the battle point comes back
    }

    // Experience and gacha points, within today's limits.
    int day = GameDayKey(now);
    // Read before AddDaily, so daily plus the gain is today's new total; the limit flags in the
    // answer rely on this.
    DailyCounters daily = DailyOf(s, p.id, day);
    const GameRules& rules = ctx.rules;
    int64_t expBefore = s.QueryInt("SELECT experience FROM characters WHERE user_id = ? AND character_id = ?",
                                   {p.id, b.characterId});
    int64_t expGain = 0, gachaGain = 0;
    if (counts) {
        // Cuts the gain to what is left of today's limit. With a limit of 100 and 95 earned, a win
        // worth 10 gives 5; at or past the limit it gives 0.
        expGain = std::min<int64_t>(win ? rules.winExperience : rules.lossExperience,
                                    std::max<int64_t>(0, rules.dailyExperienceLimit - daily.experience));
        int64_t cap = ctx.master.MaxExperience(static_cast<int>(b.characterId));
        // The character's own cap comes second, and 0 or less means there is none. With a cap of
        // 500 and 498 held, a gain of 10 becomes 2; with 510 held the difference is negative and
        // the outer max makes it 0, so experience is never taken away.
        if (cap > 0) expGain = std::max<int64_t>(0, std::min(expGain, cap - expBefore));
        gachaGain = std::min<int64_t>(win ? rules.winGachaPoints : rules.lossGachaPoints,
                                      std::max<int64_t>(0, rules.dailyGachaLimit - daily.gachaPoints));
    }
    // Only gachaGain counts toward the daily limit. The gacha points of rank rewards are added
    // afterwards and are not limited.
    AddDaily(s, p.id, day, expGain, gachaGain);
    int64_t expAfter = expBefore + expGain;
    // Writes the new total rather than the gain, and creates the row if the player has none for
    // this character yet.
    s.Execute("INSERT INTO characters (user_id, character_id, experience) VALUES (?, ?, ?) "
              "ON CONFLICT (user_id, character_id) DO UPDATE SET experience = excluded.experience",
              {p.id, b.characterId, expAfter});
    int64_t gachaAfter = p.gachaPoints + gachaGain + rewardStones;
    // A battle that brought neither gacha points nor cards leaves no entry in the wallet's
    // records.
    if (gachaGain + rewardStones > 0 || rewardCards > 0) {
        WalletEntry entry(ctx, s, p.id, "battle_reward", "battle", b.id);
        entry.GachaPoints(gachaGain + rewardStones);
        entry.Cards(rewardCards);
    }

    Json answer;
    int characterId = static_cast<int>(b.characterId);
    answer["ranked_results"] = {{"before_match", before},
                                {"results", Match(rankAfter, pointsAfter, rankingAfter)},
                                {"rewards", rewards}};
    answer["character"] = {{"character_id", characterId},
                           {"user_id", p.id},
                           {"level_before", ctx.master.Level(characterId, expBefore)},
                           {"level_after", ctx.master.Level(characterId, expAfter)},
                           {"experience_before", expBefore},
                           {"experience_after", expAfter},
                           {"change", expGain},
                           {"daily_limit", daily.experience + expGain >= rules.dailyExperienceLimit}};
    answer["gacha"] = {{"before", p.gachaPoints},
                       {"change", gachaAfter - p.gachaPoints},
                       {"after", gachaAfter},
                       {"limit", daily.gachaPoints + gachaGain >= rules.dailyGachaLimit}};
    // A free battle's answer carries no "settlement" key, though its row below still records
    // "free".
    if (how != How::Free) answer["settlement"] = SettlementName(how);

    // The row counts as valid only if the battle itself was accepted. A client's valid report of a
    // disputed or unconfirmed battle is stored with valid 0, while victory keeps what the client
    // claimed.
    const bool validRow = r.valid && how != How::Disputed && how != How::Unconfirmed;
    // Sets answered to 0 along with the answer. When the opponent's report triggered this
    // settlement, the player has not seen it yet, and that flag lets their next repeat find the
    // row.
    s.Execute(
        "UPDATE battles SET state = 'complete', completed_at = ?, last_seen_at = ?, valid = ?, "
        "disconnected = ?, victory = ?, delay_time = ?, result = ?, rank_before = ?, points_before = ?, "
        "rank_after = ?, points_after = ?, experience_change = ?, gacha_change = ?, settlement = ?, "
        "desync_count = ?, answer = ?, answered = 0 WHERE id = ?",
        {now, now, int64_t{validRow}, int64_t{r.disconnected}, int64_t{r.victory}, r.delay, result,
         int64_t{p.rankId}, int64_t{p.rankPoints}, int64_t{rankAfter}, int64_t{pointsAfter}, expGain,
         gachaGain + rewardStones, std::string(SettlementName(how)), int64_t{r.desyncs}, answer.dump(),
         b.id});
    if (how == How::Disputed)
        spdlog::info("battle {} of user {} against {} is disputed: its reports disagree", b.id, b.userId,
                     b.opponentId);
    return answer;
}

// The settled answer of a battle for its player; it has reached the client from now on.
Json Deliver(SqlSession& s, int64_t battleId) {
    auto row = s.QueryOne("SELECT answer FROM battles WHERE id = ?", {battleId});
    s.Execute("UPDATE battles SET answered = 1 WHERE id = ?", {battleId});
    // A missing row or unreadable text ends as an empty object, so the client still gets a JSON
    // object.
    Json answer = row ? Json::parse(row->Text(0), nullptr, false) : Json();
    return answer.is_object() ? answer : Json::object();
}

// What a waiting report is answered: the player's values as they are.
Json PendingAnswer(ServerContext& ctx, SqlSession& s, const Battle& b) {
    // The answer has the same shape as Settle's, with before and after equal and every change 0,
    // so a client can read both alike. Nothing is written to the battle row here.
    Player p = RefreshPlayer(ctx, s, b.userId);
    Json now = Match(p.rankId, p.rankPoints, RankingPosition(ctx, s, p.seasonId, p.id));
    int characterId = static_cast<int>(b.characterId);
    int64_t exp = s.QueryInt("SELECT experience FROM characters WHERE user_id = ? AND character_id = ?",
                             {p.id, b.characterId});
    DailyCounters daily = DailyOf(s, p.id, GameDayKey(ctx.clock.Now()));
    Json answer;
    answer["ranked_results"] = {{"before_match", now}, {"results", now}, {"rewards", Json::array()}};
    answer["character"] = {{"character_id", characterId},
                           {"user_id", p.id},
                           {"level_before", ctx.master.Level(characterId, exp)},
                           {"level_after", ctx.master.Level(characterId, exp)},
                           {"experience_before", exp},
                           {"experience_after", exp},
                           {"change", 0},
                           {"daily_limit", daily.experience >= ctx.rules.dailyExperienceLimit}};
    answer["gacha"] = {{"before", p.gachaPoints},
                       {"change", 0},
                       {"after", p.gachaPoints},
                       {"limit", daily.gachaPoints >= ctx.rules.dailyGachaLimit}};
    answer["settlement"] = "pending";
    return answer;
}

// Settles a waiting ranked report if it can be: against the opponent's report of the same room, or,
// after the grace time, alone (when the opponent began the battle too) or as unconfirmed. True when `a`
// is settled now.
bool TrySettle(ServerContext& ctx, SqlSession& s, const Battle& a) {
    const Report ra = Report::FromJson(a.report);
    // The opponent's view of the same battle: user and opponent swapped, same room. The newest row
    // wins if the two met in that room more than once.
    auto row = s.QueryOne(std::string("SELECT ") + kBattleColumns +
                              " FROM battles WHERE user_id = ? AND opponent_id = ? AND room_id = ? AND "
                              "mode = 'ranked' ORDER BY id DESC LIMIT 1",
                          {a.opponentId, a.userId, a.roomId});
    std::optional<Battle> b;
    if (row) b = BattleFrom(*row);
    // Both ranks are read before either side is settled. Settling a may change its player's rank,
    // and b's points must be worked out against the rank that player had during the battle.
    const int rankA = RankOfUser(s, a.userId), rankB = RankOfUser(s, a.opponentId);
    if (b && b->state == "reported") {
        const Report rb = Report::FromJson(b->report);
        // One verdict covers both rows, and both are settled in the same transaction, so a battle
        // cannot end up agreed for one player and disputed for the other here.
        const How how = Complementary(ra.Outcome(), rb.Outcome()) ? How::Agreed : How::Disputed;
        Settle(ctx, s, a, ra, how, rankB);
        Settle(ctx, s, *b, rb, how, rankA);
        return true;
    }
    if (b && b->state == "complete") {
        // The opponent's report was settled before this one came: alone, or of no contest.
        const bool agree = b->settlement == "alone" && Complementary(ra.Outcome(), b->result);
        // Only a is settled; the opponent's row keeps what it was given. If that row was settled
        // alone as a win, a reported loss is agreed, and a second win is disputed for this player
        // only.
        Settle(ctx, s, a, ra, agree ? How::Agreed : How::Disputed, rankB);
        return true;
    }
    // A report exactly as old as the grace time is settled, matching the <= in SettleDueReports.
    if (ctx.clock.Now() - a.reportedAt < ctx.rules.reportGraceSeconds) return false;
    Settle(ctx, s, a, ra, b && b->begun ? How::Alone : How::Unconfirmed, rankB);
    return true;
}

// Waiting reports whose grace time has passed, whoever they belong to.
void SettleDueReports(ServerContext& ctx, SqlSession& s) {
    const int64_t due = ctx.clock.Now() - ctx.rules.reportGraceSeconds;
    // Oldest battles first, so those left over by the limit move to the front for later requests.
    auto rows = s.Query(std::string("SELECT ") + kBattleColumns +
                            " FROM battles WHERE state = 'reported' AND reported_at <= ? ORDER BY id LIMIT ?",
                        {due, int64_t{kDueReportsPerRequest}});
    for (const SqlRow& row : rows) {
        // An earlier one of these may have settled this one with it.
        auto fresh =
            s.QueryOne(std::string("SELECT ") + kBattleColumns + " FROM battles WHERE id = ?", {row.Int(0)});
        if (fresh && fresh->Text(3) == "reported") TrySettle(ctx, s, BattleFrom(*fresh));
    }
}

} // namespace

// Registers the report route. Its handler parses everything before the transaction starts, so a
// malformed request settles nothing.
void RegisterBattleReportRoutes(Router& router, ServerContext& ctx) {
    RouteOptions report;
    report.jsonBody = true;
    report.maxBody = 8 * 1024 * 1024;
    router.Add("POST", "/battles/complete", report, [&ctx](Call& call) {
        const Report r = ReadReport(call);
        nlohmann::json fps = call.Has("fps_log") ? call.Object("fps_log") : nlohmann::json::object();
        nlohmann::json logs = call.Has("logs") ? call.Array("logs") : nlohmann::json::array();
        // Runs before OpenBattle is asked, so a matching that has timed out is no longer found as
        // the open battle.
        ExpireStaleMatching(ctx, call.UserId());
        Json answer;
        ctx.storage.Write([&](SqlSession& s) {
            // This may settle the caller's own waiting report. The lookup below then finds it as
            // complete and not yet answered.
            SettleDueReports(ctx, s);
            auto open = OpenBattle(s, call.UserId());
            if (!open) {
                // The same report again: a ranked one still waiting, or settled since by the opponent's.
                auto row = s.QueryOne(std::string("SELECT ") + kBattleColumns +
                                          " FROM battles WHERE user_id = ? AND (state = 'reported' OR "
                                          "(state = 'complete' AND answered = 0)) ORDER BY id DESC LIMIT 1",
                                      {call.UserId()});
                if (!row) Fail(409, {"報告する対戦がありません。", "There is no battle to report."});
                Battle waiting = BattleFrom(*row);
                // The order of the two tests matters: a row that is already complete skips
                // TrySettle, which would settle it a second time, and goes straight to Deliver.
                if (waiting.state == "reported" && !TrySettle(ctx, s, waiting)) {
                    answer = PendingAnswer(ctx, s, waiting);
                    return;
                }
                answer = Deliver(s, waiting.id);
                return;
            }
            const Battle& b = *open;
            // Only the first report of a battle gets here, as a repeat has returned above; each
            // battle's logs are therefore stored once. Invalid UTF-8 is replaced because dump
            // would otherwise throw and fail the whole report.
            s.Execute("INSERT INTO battle_logs (battle_id, fps_log, logs) VALUES (?, ?, ?)",
                      {b.id, fps.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       logs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
            const int opponentRank = RankOfUser(s, b.opponentId);
            if (b.mode != "ranked") {
                Settle(ctx, s, b, r, How::Free, opponentRank);
            } else if (!r.valid) {
                Settle(ctx, s, b, r, How::NoContest, opponentRank);
            } else if (b.state != "begun") {
                // No battle-begin report, so no room: nothing the opponent could confirm.
                Settle(ctx, s, b, r, How::Unconfirmed, opponentRank);
            } else {
                // A copy that mirrors the update below, so TrySettle sees the report and its time
                // without reading the row again.
                Battle waiting = b;
                waiting.state = "reported";
                waiting.reportedAt = ctx.clock.Now();
                waiting.report = r.ToJson().dump();
                // The row is put in the reported state even if it is settled right after. If it is
                // not, this is what the opponent's report and SettleDueReports will look for.
                s.Execute(
                    "UPDATE battles SET state = 'reported', reported_at = ?, report = ?, desync_count = ?, "
                    "last_seen_at = ? WHERE id = ?",
                    {waiting.reportedAt, waiting.report, int64_t{r.desyncs}, waiting.reportedAt, b.id});
                if (!TrySettle(ctx, s, waiting)) {
                    answer = PendingAnswer(ctx, s, waiting);
                    return;
                }
            }
            answer = Deliver(s, b.id);
        });
        return JsonReply(answer);
    });
}

} // namespace Tallowmere::Server
