/*
 * Reads a player's row, works out what time has changed since it was stored, and builds the record
 * shown to clients. Recharging and season changes are computed on demand from the clock, with no
 * background job here: reads take the result as it is, writes store it first and go on from there.
 * Spending and returning a battle point then keep the count and the time of the next recharge in
 * step. ARK, daily counters and ranking come from their own sources and join the player's values
 * only in the record.
 */
#include "Players.h"

#include "Ranks.h"
#include "Seasons.h"

namespace Tallowmere::Server {

// Columns are read by position, so the numbers below must follow the order of the SELECT list.
Player LoadPlayer(SqlSession& s, int64_t userId) {
    auto row =
        s.QueryOne("SELECT id, display_name, lang, first_login, default_deck, icon_version, phone_number, "
                   "battle_points, bp_next_at, gacha_points, rank_id, rank_points, season_id "
                   "FROM users WHERE id = ?",
                   {userId});
    if (!row) Fail(404, {"プレイヤーが見つかりません。", "No such player."});
    Player p;
    p.id = row->Int(0);
    p.displayName = row->Text(1);
    p.lang = row->Text(2);
    p.firstLogin = row->Int(3) != 0;
    p.defaultDeck = row->Int(4);
    p.iconVersion = row->Int(5);
    p.phoneNumber = row->Text(6);
    p.battlePoints = static_cast<int>(row->Int(7));
    // A NULL column leaves the optional empty, which stands for no recharge running.
    if (!row->IsNull(8)) p.nextBattlePointAt = row->Int(8);
    p.gachaPoints = row->Int(9);
    p.rankId = static_cast<int>(row->Int(10));
    p.rankPoints = static_cast<int>(row->Int(11));
    p.seasonId = row->Int(12);
    return p;
}

namespace {

// Brings `p` to now: battle points recharged, the rank carried into the running season. True when that
// changed anything.
bool BringUpToDate(ServerContext& ctx, SqlSession& s, Player& p) {
    int64_t now = ctx.clock.Now();
    const GameRules& rules = ctx.rules;
    const Player before = p;
    if (p.battlePoints < rules.maxBattlePoints) {
        // Below the maximum without a running clock, the wait starts now, so no points are granted
        // for time already past.
        if (!p.nextBattlePointAt) p.nextBattlePointAt = now + rules.battlePointSeconds;
        // Each step moves the due time by one interval instead of restarting it from now, so a
        // part-elapsed wait is kept. With a maximum of 5, 2 points, an interval of 600, the next
        // due at 1000 and now at 1700, the player gets 4 points and the next is due at 2200.
        while (p.battlePoints < rules.maxBattlePoints && *p.nextBattlePointAt <= now) {
            ++p.battlePoints;
            *p.nextBattlePointAt += rules.battlePointSeconds;
        }
        if (p.battlePoints >= rules.maxBattlePoints) p.nextBattlePointAt.reset();
    } else {
        p.nextBattlePointAt.reset();
    }
    bool changed = p.battlePoints != before.battlePoints || p.nextBattlePointAt != before.nextBattlePointAt;
    // Without a running season, rank and season stay as they are.
    if (auto season = CurrentSeason(ctx, s); season && season->id != p.seasonId) {
        // A new season: the rank falls back by up to four ranks, to the start of the rank it lands on.
        if (p.seasonId != 0) {
            // Rank 7 becomes 3, and rank 3 stops at 1. A player with season 0 skips this and joins
            // the season with rank and points unchanged.
            p.rankId = std::max(1, p.rankId - 4);
            p.rankPoints = StartPoints(p.rankId);
        }
        p.seasonId = season->id;
        changed = true;
    }
    return changed;
}

} // namespace

// The result of BringUpToDate is ignored on purpose: the stored row stays behind, and the next
// call computes the same again from it.
Player CurrentPlayer(ServerContext& ctx, SqlSession& s, int64_t userId) {
    Player p = LoadPlayer(s, userId);
    BringUpToDate(ctx, s, p);
    return p;
}

// Writes absolute values worked out from the row just read, so reading and writing belong in one
// transaction. When nothing changed, no statement is sent.
Player RefreshPlayer(ServerContext& ctx, SqlSession& s, int64_t userId) {
    Player p = LoadPlayer(s, userId);
    if (BringUpToDate(ctx, s, p)) {
        // The order follows the placeholders of the UPDATE. The second value stays NULL unless a
        // recharge is running.
        std::vector<SqlValue> values{int64_t{p.battlePoints}, nullptr,    int64_t{p.rankId},
                                     int64_t{p.rankPoints},   p.seasonId, p.id};
        if (p.nextBattlePointAt) values[1] = *p.nextBattlePointAt;
        s.Execute(
            "UPDATE users SET battle_points = ?, bp_next_at = ?, rank_id = ?, rank_points = ?, season_id = ? "
            "WHERE id = ?",
            values);
    }
    return p;
}

// The version makes the address change with a new icon, so a cached older picture is not used for
// it: player 42 with version 3 gets "/icons/42.png?v=3". Version 0 adds nothing.
std::string IconUri(const ServerContext& ctx, int64_t userId, int64_t iconVersion) {
    std::string uri = ctx.pictureBase + "/icons/" + std::to_string(userId) + ".png";
    if (iconVersion > 0) uri += "?v=" + std::to_string(iconVersion);
    return uri;
}

// Sums the lots by type. Used-up lots are skipped, as are lots expiring exactly at `now`; a type
// without lots stays at 0.
ArkBalance ArkOf(SqlSession& s, int64_t userId, int64_t now) {
    ArkBalance b;
    for (const auto& row :
         s.Query("SELECT ark_type, SUM(quantity) FROM ark_lots WHERE user_id = ? AND expired_at > ? "
                 "AND quantity > 0 GROUP BY ark_type",
                 {userId, now})) {
        if (row.Int(0) == kFreeArk)
            b.free = row.Real(1);
        else if (row.Int(0) == kPaidArk)
            b.paid = row.Real(1);
    }
    return b;
}

// A day without a row counts as zero, so nothing has to be created before the first AddDaily.
DailyCounters DailyOf(SqlSession& s, int64_t userId, int day) {
    DailyCounters d;
    if (auto row =
            s.QueryOne("SELECT experience, gacha_points FROM daily_counters WHERE user_id = ? AND day = ?",
                       {userId, int64_t{day}})) {
        d.experience = row->Int(0);
        d.gachaPoints = row->Int(1);
    }
    return d;
}

// Adds to the day's totals: the first call of a day inserts the row and later ones add to it, so
// 100 and then 50 experience give 150. Pass increments, not totals.
void AddDaily(SqlSession& s, int64_t userId, int day, int64_t experience, int64_t gachaPoints) {
    s.Execute("INSERT INTO daily_counters (user_id, day, experience, gacha_points) VALUES (?, ?, ?, ?) "
              "ON CONFLICT (user_id, day) DO UPDATE SET experience = daily_counters.experience + "
              "excluded.experience, "
              "gacha_points = daily_counters.gacha_points + excluded.gacha_points",
              {userId, int64_t{day}, experience, gachaPoints});
}

int RankingPosition(ServerContext& ctx, SqlSession& s, int64_t seasonId, int64_t userId) {
    // Sync has to come first, since Position answers from the standings held in memory.
    ctx.standings.Sync(ctx.storage, s);
    return ctx.standings.Position(seasonId, userId);
}

// The check and the recharge time come from `p`, while the count is lowered in the row, so `p`
// must match the row, as a player from RefreshPlayer does. `p` itself still shows the old count
// afterwards.
bool SpendBattlePoint(ServerContext& ctx, SqlSession& s, const Player& p) {
    if (p.battlePoints <= 0) return false;
    std::optional<int64_t> next = p.nextBattlePointAt;
    // Only a player without a running clock starts a new one; otherwise the wait already under way
    // is kept.
    if (!next) next = ctx.clock.Now() + ctx.rules.battlePointSeconds;
    s.Execute("UPDATE users SET battle_points = battle_points - 1, bp_next_at = ? WHERE id = ?",
              {*next, p.id});
    return true;
}

// Works from the stored row without recharging it first. Reaching the maximum clears the recharge
// time; below it a running clock goes on.
void ReturnBattlePoint(ServerContext& ctx, SqlSession& s, int64_t userId) {
    Player p = LoadPlayer(s, userId);
    if (p.battlePoints >= ctx.rules.maxBattlePoints) return;
    int points = p.battlePoints + 1;
    SqlValue next =
        points >= ctx.rules.maxBattlePoints
            ? SqlValue(nullptr)
            : SqlValue(p.nextBattlePointAt.value_or(ctx.clock.Now() + ctx.rules.battlePointSeconds));
    s.Execute("UPDATE users SET battle_points = ?, bp_next_at = ? WHERE id = ?",
              {int64_t{points}, next, userId});
}

// Shows `p` as given, so the caller passes a player already brought up to date. One reading of the
// clock serves both the game day and the expiry of ARK.
Json PlayerRecord(ServerContext& ctx, SqlSession& s, const Player& p) {
    int64_t now = ctx.clock.Now();
    DailyCounters daily = DailyOf(s, p.id, GameDayKey(now));
    ArkBalance ark = ArkOf(s, p.id, now);
    Json j;
    j["first_login"] = p.firstLogin;
    j["display_name"] = p.displayName;
    j["user_id"] = std::to_string(p.id);
    j["icon_uri"] = IconUri(ctx, p.id, p.iconVersion);
    j["default_deck"] = p.defaultDeck;
    j["lang"] = p.lang;
    Json play;
    play["battle_points"] = p.battlePoints;
    play["max_battle_points"] = ctx.rules.maxBattlePoints;
    // The field is left out when no recharge is running.
    if (p.nextBattlePointAt) play["battle_points_recharge_from"] = IsoTime(*p.nextBattlePointAt);
    j["play_points"] = play;
    j["matchmaking_points"] = {{"rank_id", p.rankId},
                               {"rank_points", p.rankPoints},
                               {"ranking", RankingPosition(ctx, s, p.seasonId, p.id)}};
    j["draw_points"] = {{"gacha_points", p.gachaPoints}, {"paid_ark", ark.paid}, {"free_ark", ark.free}};
    // These are flags, true once the day's total has reached the limit exactly or gone past it.
    j["limits"] = {{"experience", daily.experience >= ctx.rules.dailyExperienceLimit},
                   {"free_gacha", daily.gachaPoints >= ctx.rules.dailyGachaLimit}};
    return j;
}

} // namespace Tallowmere::Server
