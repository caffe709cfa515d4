// The season calendar, its rewards, the ranking lists, and a season's end over real HTTP: the final
// ranking, the rewards by band, the season history and the new season's rank.
#include "Clock.h"
#include "ServerFixture.h"

namespace Tallowmere::Testing {
namespace {

// A failed parse is recorded as a failure but does not stop the test, so later comparisons still
// run on whatever t holds. A value that is not a JSON string throws instead.
int64_t Time(const json& text) {
    int64_t t = 0;
    EXPECT_TRUE(Server::ParseIsoTime(text.get<std::string>(), t)) << text;
    return t;
}

// Each test gets its own server with adjusted rules, which is why this fixture does not build on
// ServerTest. The constructor's callback runs before the server starts, so the changed values
// apply from the first request.
class SeasonTest : public ::testing::Test {
protected:
    SeasonTest()
        : server([](Server::ServerConfig& c, Server::GameRules& r) {
              r.maxBattlePoints = 20;
              // The longest jump in these tests is 200 days, so with 365 days a token taken at
              // sign-up still works afterwards and no test has to sign in again.
              c.tokenLifetime = 365LL * 24 * 3600; // the tests jump weeks ahead
          }) {}

    // Registers a player who wins `wins` ranked battles against `rival`.
    std::string Player(const std::string& mail, int wins, const std::string& rivalId) {
        // The rival's id must belong to an existing account, because each win also writes a battle
        // row for the rival. The clock moves forward with each win, by one second plus the report
        // grace time. The tests below count 20 rank points per win.
        std::string token = server.SignUp(mail);
        server.WinRankedBattles(token, wins, rivalId);
        return token;
    }

    // GoogleTest builds a new fixture object for each test, so accounts, seasons and clock changes
    // do not carry over between tests, and two tests can both register the rival's address.
    TestServer server;
};

// Checks a server on which no battle was fought: the three seasons must exist from the calendar
// alone, and the previous one already counts as calculated.
TEST_F(SeasonTest, TheCalendarHasAPreviousACurrentAndANextSeason) {
    std::string token = server.SignUp("calendar@example.com");
    Answer a = server.Get("/battles/season", token);
    ASSERT_EQ(a.status, 200) << a.body;
    json j = a.Json();
    json current = j["current_season"], previous = j["previous_season"], next = j["next_season"];
    for (const json& s : {current, previous, next}) {
        // Fatal, because the lookups below would throw if a season were null.
        ASSERT_TRUE(s.is_object()) << a.body;
        EXPECT_TRUE(s["season_id"].is_number_integer());
        EXPECT_TRUE(s["season_name"].is_string());
        EXPECT_TRUE(s["display_date"].is_string());
    }
    // A season includes its first moment and excludes its end. Together with the two equalities
    // below, which make neighbours share a boundary, this puts every moment of the three seasons
    // in exactly one of them.
    EXPECT_LE(Time(current["begin_date"]), kTestStart);
    EXPECT_GT(Time(current["end_date"]), kTestStart);
    EXPECT_EQ(Time(previous["end_date"]), Time(current["begin_date"]));
    EXPECT_EQ(Time(next["begin_date"]), Time(current["end_date"]));
    EXPECT_EQ(previous["calculated"], true);

    Answer rewards = server.Get("/battles/season/rewards", token);
    ASSERT_EQ(rewards.status, 200);
    json bands = rewards.Json()["current_season"];
    // Fatal, since the checks below read the first band. That band must cover rank 1 alone, which
    // the test of the season's end relies on when it works out the winner's reward.
    ASSERT_GE(bands.size(), 4u);
    EXPECT_EQ(bands[0]["rank_from"], 1);
    EXPECT_EQ(bands[0]["rank_to"], 1);
    EXPECT_EQ(bands[0]["season_id"], current["season_id"]);
    EXPECT_TRUE(bands[0]["created_at"].is_string());
    for (const json& item : bands[0]["rewards"]) {
        for (const char* key : {"name", "icon_uri"})
            EXPECT_TRUE(item[key].is_string()) << key;
        for (const char* key : {"item_type", "item_id", "quantity"})
            EXPECT_TRUE(item[key].is_number()) << key;
    }
    EXPECT_TRUE(rewards.Json()["previous_season"].is_array());
}

// The players register in the order low, high, mid, so a list sorted by registration would fail.
// Their wins give 20, 60 and 40 points, and the expected order is high, mid, low.
TEST_F(SeasonTest, TheRankingOrdersPlayersByRankPoints) {
    std::string rival = server.SignUp("rival@example.com");
    std::string rivalId = server.Me(rival)["user_id"];
    std::string low = Player("low@example.com", 1, rivalId);
    std::string high = Player("high@example.com", 3, rivalId);
    std::string mid = Player("mid@example.com", 2, rivalId);

    Answer all = server.Get("/battles/ranking/all", low);
    ASSERT_EQ(all.status, 200) << all.body;
    json rows = all.Json()["ranking"];
    // The rival has begun battles in the database but no ranked result, so there are three rows
    // and not four. The check is fatal because the loop reads rows 0 to 2.
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]["ranking"], i + 1);
        ids.push_back(rows[i]["user_id"]);
        EXPECT_TRUE(rows[i]["display_name"].is_string());
        EXPECT_TRUE(rows[i]["icon_uri"].is_string());
        // Even the best player has only 60 points here, below the 100 that make rank 2 in the next
        // test.
        EXPECT_EQ(rows[i]["rank_id"], 1);
        EXPECT_TRUE(rows[i]["created_at"].is_string());
        EXPECT_TRUE(rows[i]["updated_at"].is_string());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{server.Me(high)["user_id"], server.Me(mid)["user_id"],
                                             server.Me(low)["user_id"]}));
    EXPECT_EQ(rows[0]["rank_points"], 60);
    EXPECT_EQ(server.Me(mid)["matchmaking_points"]["ranking"], 2);
    EXPECT_EQ(server.Get("/battles/ranking/me", mid).Json()["ranking"].size(), 3u);
    // Someone who has not played ranked is not in the list and has no rows around them.
    EXPECT_EQ(server.Me(rival)["matchmaking_points"]["ranking"], 0);
    EXPECT_TRUE(server.Get("/battles/ranking/me", rival).Json()["ranking"].empty());
}

// Everything to compare with is read before the clock moves: the season, the winner's balances and
// the reward bands. After the jump, "current_season" already means the new season.
TEST_F(SeasonTest, ASeasonEndsWithItsFinalRankingRewardsAndANewSeason) {
    std::string rival = server.SignUp("rival@example.com");
    std::string rivalId = server.Me(rival)["user_id"];
    std::string second = Player("second@example.com", 1, rivalId);
    std::string first = Player("first@example.com", 5, rivalId); // 100 points: rank 2
    json before = server.Get("/battles/season", first).Json()["current_season"];
    // Read after the battles, so that the difference measured later holds only what the season's
    // end granted.
    int64_t gachaFirst = server.Me(first)["draw_points"]["gacha_points"];
    double arkFirst = server.Me(first)["draw_points"]["free_ark"];
    json bands = server.Get("/battles/season/rewards", first).Json()["current_season"];

    // One minute past the end is enough. The very next request must already show the old season as
    // calculated.
    server.Clock().Set(Time(before["end_date"]) + 60);
    json seasons = server.Get("/battles/season", first).Json();
    EXPECT_EQ(seasons["previous_season"]["season_id"], before["season_id"]);
    EXPECT_EQ(seasons["previous_season"]["calculated"], true);
    EXPECT_EQ(Time(seasons["current_season"]["begin_date"]), Time(before["end_date"]));

    Answer previous = server.Get("/battles/ranking/previous", second);
    ASSERT_EQ(previous.status, 200) << previous.body;
    // Only the two players with ranked wins are in the final ranking. The rival gets an own rank
    // of 0 and an empty list below.
    EXPECT_EQ(previous.Json()["ranking"].size(), 2u);
    EXPECT_EQ(previous.Json()["ranking"][0]["user_id"], server.Me(first)["user_id"]);
    EXPECT_EQ(previous.Json()["own_rank"], 2);
    EXPECT_EQ(previous.Json()["own_points"], 20);
    EXPECT_EQ(server.Get("/battles/ranking/previousclose", second).Json()["ranking"].size(), 2u);
    EXPECT_EQ(server.Get("/battles/ranking/previousclose", rival).Json()["own_rank"], 0);
    EXPECT_TRUE(server.Get("/battles/ranking/previousclose", rival).Json()["ranking"].empty());

    // The first place's band: its ARK and gacha points have arrived.
    int64_t stones = 0;
    double ark = 0;
    for (const json& item : bands[0]["rewards"]) {
        // Type 3 is added up as gacha points and type 4 as ARK. Summing allows for a band that
        // lists several items of one type, and a band without that type leaves the expected
        // balance unchanged.
        if (item["item_type"] == 3) stones += item["quantity"].get<int64_t>();
        if (item["item_type"] == 4) ark += item["quantity"].get<double>();
    }
    json record = server.Me(first);
    EXPECT_EQ(record["draw_points"]["gacha_points"].get<int64_t>(), gachaFirst + stones);
    EXPECT_EQ(record["draw_points"]["free_ark"].get<double>(), arkFirst + ark);
    // The new season starts lower (rank 2 falls to rank 1) and unranked.
    EXPECT_EQ(record["matchmaking_points"], (json{{"rank_id", 1}, {"rank_points", 0}, {"ranking", 0}}));

    json history = server.Get("/users/me/profile", first).Json()["season_history"];
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["ranking"], 1);
    EXPECT_EQ(history[0]["rank_points"], 100);
    EXPECT_EQ(history[0]["begin_date"], before["begin_date"]);
    EXPECT_EQ(history[0]["end_date"], before["end_date"]);
    EXPECT_EQ(server.Get("/battles/ranking/all", first).Json()["ranking"].size(), 0u);
    // The rewards are in the books like every other grant, once.
    server.ExpectBooksBalance();
    server.Sql([&](Server::SqlSession& s) {
        // Two reward entries, one for each ranked player, and a single settlement row for the
        // season. The many requests sent since the season ended must not have paid it out again.
        EXPECT_EQ(s.QueryInt("SELECT COUNT(*) FROM economy_history WHERE action = 'season_reward'"), 2);
        EXPECT_EQ(s.QueryInt("SELECT COUNT(*) FROM settlements WHERE kind = 'season' AND ref_id = ?",
                             {before["season_id"].get<int64_t>()}),
                  1);
    });
}

// The clock jumps 200 days with no request in between, so the calendar has to reach a season that
// contains the new time, and still offer a next one.
TEST_F(SeasonTest, AServerAwayForMonthsStartsASeasonAroundNow) {
    std::string token = server.SignUp("away@example.com");
    server.Clock().Set(kTestStart + 200LL * 24 * 3600);
    json j = server.Get("/battles/season", token).Json();
    EXPECT_LE(Time(j["current_season"]["begin_date"]), server.Clock().Now());
    EXPECT_GT(Time(j["current_season"]["end_date"]), server.Clock().Now());
    EXPECT_TRUE(j["next_season"].is_object());
}

} // namespace
} // namespace Tallowmere::Testing
