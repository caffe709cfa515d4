// Battles over real HTTP: matching and its battle point, the begin report, result reports and what they
// change (rank points, promotion and its rewards, experience and gacha points under the daily limits,
// statistics), and reports that are refused. The ladder rules are checked on their own first.
#include "Ranks.h"
#include "ServerFixture.h"

#include <atomic>
#include <thread>

namespace Tallowmere::Testing {
namespace {

using Server::ApplyRankPoints;
using Server::RankOf;

// The table walks one player state through ApplyRankPoints per row. Rank 1 promotes on reaching
// 100 points, and rank 2 falls on reaching 70, so both lines are inclusive: 100 - 25 = 75 stays in
// rank 2, while 100 - 30 = 70 drops to rank 1.
TEST(RankLadderTest, RisesAndFallsByTheTable) {
    struct Case {
        const char* what;
        // A delta may be negative; the points after it stop at zero, so 3 - 5 gives 0.
        int rank, points, delta;
        int rankAfter, pointsAfter;
        // The ranks newly entered by a rise, lowest first. A jump over two lines lists both, as 90
        // + 120 = 210 gives {2, 3}; a fall or a result inside the rank leaves it empty.
        std::vector<int> reached;
    } cases[] = {
        {"a win inside the rank", 1, 0, 20, 1, 20, {}},
        {"reaching the promotion points", 1, 80, 20, 2, 100, {2}},
        {"two ranks at once", 1, 90, 120, 3, 210, {2, 3}},
        {"a loss just above the rank's start stays", 2, 100, -25, 2, 75, {}},
        {"a loss down to the relegation points falls", 2, 100, -30, 1, 70, {}},
        {"never below zero", 1, 3, -5, 1, 0, {}},
        {"the top rank has nowhere to rise",
         Server::HighestRank(),
         RankOf(Server::HighestRank()).promotionPoints - 1,
         50,
         Server::HighestRank(),
         RankOf(Server::HighestRank()).promotionPoints + 49,
         {}},
    };
    // Each message carries the row's `what`, since all rows share the same three checks.
    for (const Case& c : cases) {
        auto m = ApplyRankPoints(c.rank, c.points, c.delta);
        EXPECT_EQ(m.rank, c.rankAfter) << c.what;
        EXPECT_EQ(m.points, c.pointsAfter) << c.what;
        EXPECT_EQ(m.reached, c.reached) << c.what;
    }
    // Every relegation line lies below the promotion line of the rank beneath, so no point total bounces.
    for (int r = 2; r <= Server::HighestRank(); ++r) {
        // Both lines count as crossed when a total equals them, so the inequality has to be
        // strict. With 70 and 100, a player who has just fallen from rank 2 needs 30 points to
        // return.
        EXPECT_LT(RankOf(r).relegationPoints, RankOf(r - 1).promotionPoints) << r;
        // Strictly rising relegation lines mean that a total landing exactly on one rank's line is
        // still above the line of the rank beneath, so it costs one rank and not two.
        EXPECT_GT(RankOf(r).relegationPoints, RankOf(r - 1).relegationPoints) << r;
    }
    // Pins the size of the table; the loop above would accept a ladder of another length.
    EXPECT_EQ(Server::HighestRank(), 20);
}

// Builds the body of a result report. The three flags go out as the integers 1 and 0, not as JSON
// booleans, and the timing, frame rates and the single log entry are fixed filler that the tests
// never check.
json Report(bool victory, bool valid = true, bool disconnected = false) {
    return {{"valid", valid ? 1 : 0},
            {"disconnected", disconnected ? 1 : 0},
            {"victory", victory ? 1 : 0},
            {"delay_time", 0.05},
            {"fps_log", {{"max", 60.0}, {"min", 58.5}, {"average", 59.8}}},
            {"logs",
             {{{"time", 1775012400.5},
               {"type", "CHARA_MOVE"},
               {"owner", "me"},
               {"value", {{"x", 2}, {"y", 1}, {"hp", 0}}}}}}};
}

// Two signed-up players on a server of their own. GoogleTest builds a new fixture for each test,
// so points, rooms and clock changes do not carry over from one test to the next.
class BattleTest : public ::testing::Test {
protected:
    // Derived fixtures pass `adjust` to change the rules, because the server is built here, before
    // their own constructor bodies run.
    explicit BattleTest(std::function<void(Server::ServerConfig&, Server::GameRules&)> adjust = {})
        : server(std::move(adjust)) {
        // SignUp returns the token that authenticates later requests; the ids that name an
        // opponent come from the user record.
        me = server.SignUp("fighter@example.com");
        rival = server.SignUp("rival@example.com");
        rivalId = server.Me(rival)["user_id"];
        myId = server.Me(me)["user_id"];
    }
    // One whole battle of `me` against the rival; the answer of `me`'s report. A ranked battle is played
    // by both: both begin it in one room and the rival reports the other side of the result first, so
    // the two reports agree and `me`'s report settles both.
    Answer Fight(const std::string& mode, bool victory, bool valid = true) {
        // A fresh number for each battle, shared by both players' begin requests. Beginning in
        // another room while a battle runs is refused.
        const std::string room = std::to_string(++rooms);
        // Matching has to come first, as a begin without it is answered 409. The checks here are
        // EXPECT because GoogleTest's ASSERT macros can only return from void functions, and this
        // one returns an Answer.
        EXPECT_EQ(server.Post("/battles/matching/" + mode, nullptr, me).status, 200);
        EXPECT_EQ(server.Post("/battles/begin", {{"opponent_id", rivalId}, {"room_id", room}}, me).status,
                  200);
        // In free battles and no contests the rival sends nothing, and the single report of `me`
        // is enough for an answer.
        if (mode == "ranked" && valid) {
            EXPECT_EQ(server.Post("/battles/matching/ranked", nullptr, rival).status, 200);
            EXPECT_EQ(server.Post("/battles/begin", {{"opponent_id", myId}, {"room_id", room}}, rival).status,
                      200);
            // The rival reports the opposite outcome; the same `victory` from both sides would be
            // two contradicting reports.
            EXPECT_EQ(server.Post("/battles/complete", Report(!victory, valid), rival).status, 200);
        }
        // The status is not checked here, so a test that relies on the answer has to check it
        // itself.
        return server.Post("/battles/complete", Report(victory, valid), me);
    }
    TestServer server;
    std::string me, rival, rivalId, myId;
    int rooms = 0;
};

// Plays the battle step by step instead of through Fight, so that the state between the requests
// can be checked.
TEST_F(BattleTest, ARankedWinMovesRankPointsExperienceAndGachaPoints) {
    ASSERT_EQ(server.Post("/battles/matching/ranked", nullptr, me).status, 200);
    json record = server.Me(me);
    // One of the five battle points is spent by the matching itself, before any opponent is named.
    EXPECT_EQ(record["play_points"]["battle_points"], 4);
    // One recharge takes 20 minutes and the test clock stands at 03:00 UTC, so the spent point is
    // due at 03:20.
    EXPECT_EQ(record["play_points"]["battle_points_recharge_from"], "2026-04-01T03:20:00Z");
    // The battle screen repeats the request while it waits; it costs nothing more.
    ASSERT_EQ(server.Post("/battles/matching/ranked", nullptr, me).status, 200);
    EXPECT_EQ(server.Me(me)["play_points"]["battle_points"], 4);

    // Room ids are strings and may be negative numbers.
    json begin = {{"opponent_id", rivalId}, {"room_id", "-1234567"}};
    ASSERT_EQ(server.Post("/battles/begin", begin, me).status, 200);
    // Repeating begin with the same opponent and room is accepted; a different room would get 409.
    server.Clock().Advance(10);
    EXPECT_EQ(server.Post("/battles/begin", begin, me).status, 200); // the keep-alive every 10 seconds
    ASSERT_EQ(server.Post("/battles/matching/ranked", nullptr, rival).status, 200);
    ASSERT_EQ(server.Post("/battles/begin", {{"opponent_id", myId}, {"room_id", "-1234567"}}, rival).status,
              200);
    // The rival's report goes in first, so the report of `me` finds its counterpart and its answer
    // already carries the settled result.
    ASSERT_EQ(server.Post("/battles/complete", Report(false), rival).status, 200);

    Answer done = server.Post("/battles/complete", Report(true), me);
    ASSERT_EQ(done.status, 200) << done.body;
    json r = done.Json();
    EXPECT_EQ(r["settlement"], "agreed");
    EXPECT_EQ(r["ranked_results"]["before_match"],
              (json{{"rank_id", 1}, {"rank_points", 0}, {"ranking", 0}}));
    // A win is worth 20 points at rank 1, and the first ranked result also moves `ranking` from 0
    // to 1.
    EXPECT_EQ(r["ranked_results"]["results"], (json{{"rank_id", 1}, {"rank_points", 20}, {"ranking", 1}}));
    EXPECT_TRUE(r["ranked_results"]["rewards"].empty());
    json c = r["character"];
    EXPECT_EQ(c["character_id"], 1);
    // The battle answer holds the user id as a number while the user record holds it as a string,
    // so one is converted before comparing.
    EXPECT_EQ(std::to_string(c["user_id"].get<int64_t>()), server.Me(me)["user_id"].get<std::string>());
    EXPECT_EQ(c["experience_before"], 0);
    EXPECT_EQ(c["experience_after"], 100);
    EXPECT_EQ(c["change"], 100);
    EXPECT_EQ(c["level_before"], 1);
    EXPECT_EQ(c["level_after"], 2);
    EXPECT_EQ(c["daily_limit"], false);
    // 300 is what a new player starts with, and a win adds 10.
    EXPECT_EQ(r["gacha"], (json{{"before", 300}, {"change", 10}, {"after", 310}, {"limit", false}}));

    // Reads everything again through other requests, to show that the changes were stored and not
    // only reported.
    json after = server.Me(me);
    EXPECT_EQ(after["matchmaking_points"], (json{{"rank_id", 1}, {"rank_points", 20}, {"ranking", 1}}));
    EXPECT_EQ(after["draw_points"]["gacha_points"], 310);
    EXPECT_EQ(server.Get("/characters", me).Json()[0]["experience"], 100);
    // Reported once only.
    EXPECT_EQ(server.Post("/battles/complete", Report(true), me).status, 409);
}

TEST_F(BattleTest, ALossCostsRankPointsButStillGivesExperience) {
    // The win comes first so that there are points to lose. From 0 the floor at zero would hide
    // the loss.
    Fight("ranked", true);
    Answer lost = Fight("ranked", false);
    ASSERT_EQ(lost.status, 200) << lost.body;
    // 20 points from the win less 5 for the loss.
    EXPECT_EQ(lost.Json()["ranked_results"]["results"]["rank_points"], 15);
    EXPECT_EQ(lost.Json()["character"]["change"], 40);
    EXPECT_EQ(lost.Json()["gacha"]["change"], 3);
    json stats = server.Get("/users/me/profile", me).Json();
    EXPECT_EQ(stats["stats_total"]["total"], (json{{"total", 2}, {"win", 1}, {"loss", 1}}));
    ASSERT_EQ(stats["stats_total"]["character_stats"].size(), 1u);
    EXPECT_EQ(stats["stats_total"]["character_stats"][0]["character_id"], 1);
    EXPECT_EQ(stats["stats_this_month"]["total"]["total"], 2);
}

TEST_F(BattleTest, AFreeBattleLeavesTheRankAlone) {
    Answer done = Fight("free", true);
    ASSERT_EQ(done.status, 200) << done.body;
    json r = done.Json()["ranked_results"];
    // Compares the whole object, so rank, points and ranking must all be unchanged.
    EXPECT_EQ(r["before_match"], r["results"]);
    EXPECT_EQ(done.Json()["character"]["change"], 100);
    EXPECT_EQ(server.Me(me)["play_points"]["battle_points"], 5);
    EXPECT_EQ(server.Me(me)["matchmaking_points"]["rank_points"], 0);
}

TEST_F(BattleTest, NoContestChangesNothingAndGivesTheBattlePointBack) {
    // The report claims a victory but is marked invalid, and the invalid flag decides: no
    // experience, no gacha points, no rank points and no entry in the statistics.
    Answer done = Fight("ranked", true, false);
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.Json()["character"]["change"], 0);
    EXPECT_EQ(done.Json()["gacha"]["change"], 0);
    json me1 = server.Me(me);
    // Matching took the count to 4, so 5 here means the point was returned.
    EXPECT_EQ(me1["play_points"]["battle_points"], 5);
    EXPECT_EQ(me1["matchmaking_points"]["rank_points"], 0);
    EXPECT_EQ(server.Get("/users/me/profile", me).Json()["stats_total"]["total"]["total"], 0);
}

TEST_F(BattleTest, LeavingMatchmakingGivesTheBattlePointBack) {
    ASSERT_EQ(server.Post("/battles/matching/ranked", nullptr, me).status, 200);
    EXPECT_EQ(server.Me(me)["play_points"]["battle_points"], 4);
    Answer left = server.Delete("/battles/matching", me);
    EXPECT_EQ(left.status, 200);
    EXPECT_EQ(left.Json()["cancelled"], true);
    EXPECT_EQ(server.Me(me)["play_points"]["battle_points"], 5);
    // Leaving a second time finds nothing to cancel, and so cannot return a second point.
    EXPECT_EQ(server.Delete("/battles/matching", me).Json()["cancelled"], false);
    EXPECT_EQ(server.Post("/battles/complete", Report(true), me).status, 409);
}

TEST_F(BattleTest, BattlePointsRunOutAndRechargeOneByOne) {
    // The clock stands still during these battles, so no point recharges between them and the five
    // wins use up all five.
    for (int i = 0; i < 5; ++i)
        Fight("ranked", true);
    json record = server.Me(me);
    EXPECT_EQ(record["play_points"]["battle_points"], 0);
    Answer refused = server.Post("/battles/matching/ranked", nullptr, me);
    EXPECT_EQ(refused.status, 409);
    EXPECT_FALSE(refused.Message().empty());
    EXPECT_EQ(server.Post("/battles/matching/free", nullptr, me).status, 200); // free battles cost nothing
    EXPECT_EQ(server.Delete("/battles/matching", me).status, 200);

    std::string due = record["play_points"]["battle_points_recharge_from"];
    EXPECT_EQ(due, "2026-04-01T03:20:00Z"); // from the first point spent
    // Exactly one interval passes: one point arrives and the next falls due 20 minutes later, at
    // 03:40.
    server.Clock().Advance(20 * 60);
    record = server.Me(me);
    EXPECT_EQ(record["play_points"]["battle_points"], 1);
    EXPECT_EQ(record["play_points"]["battle_points_recharge_from"], "2026-04-01T03:40:00Z");
    // Four more intervals add four points, 1 + 4 = 5. At the maximum nothing is due, so the field
    // disappears from the answer.
    server.Clock().Advance(4 * 20 * 60);
    record = server.Me(me);
    EXPECT_EQ(record["play_points"]["battle_points"], 5);
    EXPECT_FALSE(record["play_points"].contains("battle_points_recharge_from"));
}

// The promotion test fights at least twelve ranked battles without moving the clock, which the
// usual five battle points would not cover.
class PromotionTest : public BattleTest {
protected:
    PromotionTest()
        : BattleTest([](Server::ServerConfig&, Server::GameRules& r) { r.maxBattlePoints = 40; }) {}
};

TEST_F(PromotionTest, AFirstPromotionInTheSeasonBringsItsReward) {
    for (int i = 0; i < 4; ++i)
        Fight("ranked", true);
    // Four wins make 80 points. The balance is read here, just before the fifth win reaches 100
    // and promotes.
    int64_t gachaBefore = server.Me(me)["draw_points"]["gacha_points"];
    Answer up = Fight("ranked", true);
    ASSERT_EQ(up.status, 200) << up.body;
    json r = up.Json();
    EXPECT_EQ(r["ranked_results"]["before_match"]["rank_id"], 1);
    EXPECT_EQ(r["ranked_results"]["results"]["rank_id"], 2);
    EXPECT_EQ(r["ranked_results"]["results"]["rank_points"], 100);
    ASSERT_EQ(r["ranked_results"]["rewards"].size(), 1u);
    json reward = r["ranked_results"]["rewards"][0];
    EXPECT_EQ(reward["reward_type"], 3);
    EXPECT_EQ(reward["quantity"], RankOf(2).rewardStones);
    EXPECT_TRUE(reward["name"].is_string());
    EXPECT_TRUE(reward["icon_uri"].is_string());
    // The gacha answer counts the stones of the reward too.
    EXPECT_EQ(r["gacha"]["before"], gachaBefore);
    EXPECT_EQ(r["gacha"]["after"], gachaBefore + 10 + RankOf(2).rewardStones);
    EXPECT_EQ(server.Me(me)["matchmaking_points"]["rank_id"], 2);

    // Falling back and rising again in the same season brings no second reward.
    for (int i = 0; i < 6; ++i)
        Fight("ranked", false);
    // At 5 points a loss, six losses lead from 100 to 70, which is exactly the relegation line of
    // rank 2.
    EXPECT_EQ(server.Me(me)["matchmaking_points"]["rank_id"], 1);
    Answer again;
    // Stops after the battle that brings rank 2 back, so `again` holds the answer of that
    // promotion and not of an earlier win.
    while (server.Me(me)["matchmaking_points"]["rank_id"] == 1)
        again = Fight("ranked", true);
    EXPECT_TRUE(again.Json()["ranked_results"]["rewards"].empty());
    // What the battles gave is in the books.
    server.ExpectBooksBalance();
}

// The limits are one and a half wins' worth, so the second win is cut short instead of dropped:
// 150 - 100 leaves 50 experience and 15 - 10 leaves 5 gacha points.
class DailyLimitTest : public BattleTest {
protected:
    DailyLimitTest()
        : BattleTest([](Server::ServerConfig&, Server::GameRules& r) {
              r.dailyExperienceLimit = 150;
              r.dailyGachaLimit = 15;
          }) {}
};

TEST_F(DailyLimitTest, ExperienceAndGachaPointsStopAtTheDailyLimitUntilTheNextDay) {
    // Free battles keep battle points and rank rewards out of the sums.
    Fight("free", true);
    Answer second = Fight("free", true);
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(second.Json()["character"]["change"], 50);
    EXPECT_EQ(second.Json()["character"]["daily_limit"], true);
    EXPECT_EQ(second.Json()["gacha"]["change"], 5);
    EXPECT_EQ(second.Json()["gacha"]["limit"], true);
    EXPECT_EQ(server.Me(me)["limits"], (json{{"experience", true}, {"free_gacha", true}}));
    EXPECT_EQ(Fight("free", true).Json()["character"]["change"], 0);

    // The game day turns at midnight in Japan (15:00 UTC).
    server.Clock().Set(1775012400 + 12 * 3600);
    EXPECT_EQ(server.Me(me)["limits"], (json{{"experience", false}, {"free_gacha", false}}));
    EXPECT_EQ(Fight("free", true).Json()["character"]["change"], 100);
}

TEST_F(BattleTest, ReportsOutOfOrderAreRefused) {
    EXPECT_EQ(server.Post("/battles/begin", {{"opponent_id", rivalId}, {"room_id", "1"}}, me).status, 409);
    EXPECT_EQ(server.Post("/battles/complete", Report(true), me).status, 409);
    ASSERT_EQ(server.Post("/battles/matching/free", nullptr, me).status, 200);
    // Nobody can be their own opponent.
    EXPECT_EQ(server.Post("/battles/begin", {{"opponent_id", myId}, {"room_id", "1"}}, me).status, 409);
    EXPECT_EQ(server.Post("/battles/begin", {{"opponent_id", "424242"}, {"room_id", "1"}}, me).status, 404);
    EXPECT_EQ(server.Post("/battles/begin", {{"opponent_id", "rival"}, {"room_id", "1"}}, me).status, 400);
    // The refused attempts above did not use up the matching, so a correct begin still succeeds.
    ASSERT_EQ(server.Post("/battles/begin", {{"opponent_id", rivalId}, {"room_id", "1"}}, me).status, 200);
    // Another room while this battle runs.
    EXPECT_EQ(server.Post("/battles/begin", {{"opponent_id", rivalId}, {"room_id", "2"}}, me).status, 409);
    EXPECT_EQ(server.Delete("/battles/matching", me).status, 409); // the battle has begun
}

TEST_F(BattleTest, MatchingRequestsArrivingTogetherSpendOneBattlePoint) {
    // The battle screen and the home screen may both ask at once; each request has its own connection.
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", server.Port());
            // All four requests carry the same token, so they compete for the same player's
            // points.
            auto r = client.Post("/battles/matching/ranked", {{"Authorization", "Bearer " + me}}, "",
                                 "application/json");
            if (r && r->status == 200) ++ok;
        });
    for (auto& t : threads)
        t.join();
    // The requests that lose the race must succeed as well, not be refused; only the spending
    // happens once.
    EXPECT_EQ(ok.load(), 4);
    EXPECT_EQ(server.Me(me)["play_points"]["battle_points"], 4);
}

TEST_F(BattleTest, AMatchingNobodyRefreshesRunsOut) {
    ASSERT_EQ(server.Post("/battles/matching/ranked", nullptr, me).status, 200);
    // Six minutes without a repeated request outlast the matching, yet are far short of the
    // 20-minute recharge. The fifth point below can therefore only be the returned one.
    server.Clock().Advance(6 * 60);
    EXPECT_EQ(server.Post("/battles/begin", {{"opponent_id", rivalId}, {"room_id", "1"}}, me).status, 409);
    // Its battle point came back (and five minutes of recharge did not add one above the maximum).
    EXPECT_EQ(server.Me(me)["play_points"]["battle_points"], 5);
}

} // namespace
} // namespace Tallowmere::Testing
