#include "Battles.h"

#include "Collection.h"
#include "Players.h"
#include "Ranks.h"
#include "Seasons.h"
#include "Wallet.h"

#include <charconv>
#include <cmath>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

namespace {

constexpr int kCardReward = 1, kStoneReward = 3;

struct Battle {
    int64_t id = 0, userId = 0;
    std::string mode, state;
    int64_t deckId = 0, characterId = 0, opponentId = 0;
    std::string roomId;
    bool bpSpent = false;
    int64_t lastSeenAt = 0, seasonId = 0;
};

std::optional<Battle> OpenBattle(SqlSession& s, int64_t userId) {
    auto row = s.QueryOne(
        "SELECT id, mode, state, deck_id, character_id, opponent_id, room_id, bp_spent, "
        "last_seen_at, season_id, user_id FROM battles WHERE user_id = ? AND state IN ('matching', 'begun') "
        "ORDER BY id DESC LIMIT 1",
        {userId});
    if (!row) return std::nullopt;
    Battle b;
    b.id = row->Int(0);
    b.mode = row->Text(1);
    b.state = row->Text(2);
    b.deckId = row->Int(3);
    b.characterId = row->Int(4);
    b.opponentId = row->Int(5);
    b.roomId = row->Text(6);
    b.bpSpent = row->Int(7) != 0;
    b.lastSeenAt = row->Int(8);
    b.seasonId = row->Int(9);
    b.userId = row->Int(10);
    return b;
}

// Ends a battle that never got a result: a matching is cancelled (its battle point comes back), a begun
// battle is abandoned.
void CloseBattle(ServerContext& ctx, SqlSession& s, const Battle& b) {
    bool matching = b.state == "matching";
    s.Execute("UPDATE battles SET state = ?, completed_at = ? WHERE id = ?",
              {std::string(matching ? "cancelled" : "abandoned"), ctx.clock.Now(), b.id});
    if (matching && b.bpSpent) ReturnBattlePoint(ctx, s, b.userId);
}

// A matching nobody has refreshed for too long is over. This runs in a transaction of its own, so the
// cancellation (and the battle point it gives back) stays even when the request then fails.
void ExpireStaleMatching(ServerContext& ctx, int64_t userId) {
    ctx.storage.Write([&](SqlSession& s) {
        auto b = OpenBattle(s, userId);
        if (b && b->state == "matching" && ctx.clock.Now() - b->lastSeenAt > ctx.rules.matchingTimeout)
            CloseBattle(ctx, s, *b);
    });
}

Json Match(int rank, int points, int ranking) {
    return {{"rank_id", rank}, {"rank_points", points}, {"ranking", ranking}};
}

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
        if (open && open->state == "matching" && open->mode == mode) {
            // The battle screen repeats the request while it waits; that costs nothing more.
            s.Execute("UPDATE battles SET last_seen_at = ? WHERE id = ?", {now, open->id});
            j = {{"battle_id", open->id}, {"mode", mode}, {"battle_points", p.battlePoints}};
            return;
        }
        if (open) {
            CloseBattle(ctx, s, *open);
            p = RefreshPlayer(ctx, s, p.id);
        }
        auto deck =
            s.QueryOne("SELECT character_id FROM decks WHERE id = ? AND user_id = ?", {p.defaultDeck, p.id});
        if (!deck) Fail(409, {"デッキを選択してください。", "Please select a deck first."});
        bool ranked = mode == "ranked";
        int64_t seasonId = 0;
        if (ranked) {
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

    RouteOptions report = body;
    report.maxBody = 8 * 1024 * 1024;
    router.Add("POST", "/battles/complete", report, [&ctx](Call& call) {
        bool valid = call.Flag("valid");
        bool disconnected = call.Flag("disconnected");
        bool victory = call.Flag("victory");
        double delay = call.Has("delay_time") ? call.Number("delay_time") : 0.0;
        if (!std::isfinite(delay))
            Fail(400, {"「delay_time」が正しくありません。", "\"delay_time\" is not a number."});
        nlohmann::json fps = call.Has("fps_log") ? call.Object("fps_log") : nlohmann::json::object();
        nlohmann::json logs = call.Has("logs") ? call.Array("logs") : nlohmann::json::array();
        ExpireStaleMatching(ctx, call.UserId());
        Json answer;
        ctx.storage.Write([&](SqlSession& s) {
            auto open = OpenBattle(s, call.UserId());
            if (!open) Fail(409, {"報告する対戦がありません。", "There is no battle to report."});
            Player p = RefreshPlayer(ctx, s, call.UserId());
            int64_t now = ctx.clock.Now();
            std::string result = !valid ? "none" : victory ? "win" : "loss";
            bool win = result == "win";
            int rankingBefore = RankingPosition(ctx, s, p.seasonId, p.id);
            Json before = Match(p.rankId, p.rankPoints, rankingBefore);
            int rankAfter = p.rankId, pointsAfter = p.rankPoints, rankingAfter = rankingBefore;
            int64_t rewardStones = 0, rewardCards = 0;
            Json rewards = Json::array();

            if (valid && open->mode == "ranked" && open->seasonId == p.seasonId) {
                int opponentRank = static_cast<int>(
                    s.QueryInt("SELECT rank_id FROM users WHERE id = ?", {open->opponentId}, 0));
                int delta = win ? WinPoints(p.rankId, opponentRank) : -LossPoints(p.rankId);
                RankMove move = ApplyRankPoints(p.rankId, p.rankPoints, delta);
                rankAfter = move.rank;
                pointsAfter = move.points;
                s.Execute("UPDATE users SET rank_id = ?, rank_points = ? WHERE id = ?",
                          {int64_t{rankAfter}, int64_t{pointsAfter}, p.id});
                SaveStanding(s, p.seasonId, p.id, rankAfter, pointsAfter, now);
                rankingAfter = ctx.standings.PositionWith(p.seasonId, p.id, pointsAfter, now);
                for (int reached : move.reached) {
                    if (s.Execute(
                            "INSERT INTO rank_rewards_given (season_id, user_id, rank_id) VALUES (?, ?, ?) "
                            "ON CONFLICT DO NOTHING",
                            {p.seasonId, p.id, int64_t{reached}}) == 0)
                        continue; // already rewarded for this rank in this season
                    const RankInfo& r = RankOf(reached);
                    rewardStones += r.rewardStones;
                    rewards.push_back({{"reward_type", kStoneReward},
                                       {"quantity", r.rewardStones},
                                       {"reward_id", 0},
                                       {"name", call.Lang() == "en" ? "Gacha points" : "ガチャポイント"},
                                       {"icon_uri", ""}});
                    if (int card = r.rewardCard ? PickRewardCard(ctx.master, reached) : 0; card > 0) {
                        GrantCard(ctx, s, p.id, card, 1, true);
                        ++rewardCards;
                        rewards.push_back({{"reward_type", kCardReward},
                                           {"quantity", 1},
                                           {"reward_id", card},
                                           {"name", ctx.master.CardName(card, call.Lang())},
                                           {"icon_uri", ""}});
                    }
                }
            } else if (!valid && open->bpSpent) {
                ReturnBattlePoint(ctx, s, p.id); // no contest: the battle point comes back
            }

            // Experience and gacha points, within today's limits.
            int day = GameDayKey(now);
            DailyCounters daily = DailyOf(s, p.id, day);
            const GameRules& rules = ctx.rules;
            int64_t expBefore =
                s.QueryInt("SELECT experience FROM characters WHERE user_id = ? AND character_id = ?",
                           {p.id, open->characterId});
            int64_t expGain = 0, gachaGain = 0;
            if (valid) {
                expGain =
                    std::min<int64_t>(win ? rules.winExperience : rules.lossExperience,
                                      std::max<int64_t>(0, rules.dailyExperienceLimit - daily.experience));
                int64_t cap = ctx.master.MaxExperience(static_cast<int>(open->characterId));
                if (cap > 0) expGain = std::max<int64_t>(0, std::min(expGain, cap - expBefore));
                gachaGain =
                    std::min<int64_t>(win ? rules.winGachaPoints : rules.lossGachaPoints,
                                      std::max<int64_t>(0, rules.dailyGachaLimit - daily.gachaPoints));
            }
            AddDaily(s, p.id, day, expGain, gachaGain);
            int64_t expAfter = expBefore + expGain;
            s.Execute("INSERT INTO characters (user_id, character_id, experience) VALUES (?, ?, ?) "
                      "ON CONFLICT (user_id, character_id) DO UPDATE SET experience = excluded.experience",
                      {p.id, open->characterId, expAfter});
            int64_t gachaAfter = p.gachaPoints + gachaGain + rewardStones;
            if (gachaGain + rewardStones > 0 || rewardCards > 0) {
                WalletEntry entry(ctx, s, p.id, "battle_reward", "battle", open->id);
                entry.GachaPoints(gachaGain + rewardStones);
                entry.Cards(rewardCards);
            }

            s.Execute(
                "UPDATE battles SET state = 'complete', completed_at = ?, last_seen_at = ?, valid = ?, "
                "disconnected = ?, victory = ?, delay_time = ?, result = ?, rank_before = ?, points_before = "
                "?, "
                "rank_after = ?, points_after = ?, experience_change = ?, gacha_change = ? WHERE id = ?",
                {now, now, int64_t{valid}, int64_t{disconnected}, int64_t{victory}, delay, result,
                 int64_t{p.rankId}, int64_t{p.rankPoints}, int64_t{rankAfter}, int64_t{pointsAfter}, expGain,
                 gachaGain + rewardStones, open->id});
            s.Execute("INSERT INTO battle_logs (battle_id, fps_log, logs) VALUES (?, ?, ?)",
                      {open->id, fps.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       logs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});

            int characterId = static_cast<int>(open->characterId);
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
        });
        return JsonReply(answer);
    });
}

} // namespace Tallowmere::Server
