// Two servers on one PostgreSQL database, as two processes behind one address are: a token, a limit and
// the books are the same whichever answers; a race spread over both adds up; a season's end is settled
// once however many servers see it come.
#include "MoneyRace.h"
#include "ServerFixture.h"

namespace Tallowmere::Testing {
namespace {

class SharedDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestsOnPostgres())
            GTEST_SKIP() << "several servers share a PostgreSQL database (the run on PostgreSQL)";
        // The same data folder: the same server key, and through it the same database.
        first = std::make_unique<TestServer>(dir.Path(), Adjust());
        second = std::make_unique<TestServer>(dir.Path(), Adjust());
    }
    static std::function<void(Server::ServerConfig&, Server::GameRules&)> Adjust() {
        return [](Server::ServerConfig& c, Server::GameRules&) { c.tokenLifetime = 365LL * 24 * 3600; };
    }
    TempDir dir;
    std::unique_ptr<TestServer> first, second;
};

TEST_F(SharedDatabaseTest, TokensLimitsAndBooksAreTheSameOnEitherServer) {
    std::string token = first->SignUp("both@example.com");
    EXPECT_EQ(second->Get("/users/me", token).status, 200);
    EXPECT_EQ(second->Delete("/logout", token).status, 200);
    EXPECT_EQ(first->Get("/users/me", token).status, 401);
    // Wrong passwords counted on one server count on the other too.
    for (int i = 0; i < 5; ++i)
        (i % 2 ? first : second)->Post("/login", {{"email", "both@example.com"}, {"password", "wrong"}});
    EXPECT_EQ(first->Post("/login", {{"email", "both@example.com"}, {"password", "candle-light"}}).status,
              429);
    EXPECT_EQ(second->Post("/login", {{"email", "both@example.com"}, {"password", "candle-light"}}).status,
              429);
}

TEST_F(SharedDatabaseTest, ARaceOverBothServersAddsUpAndASeasonEndIsSettledOnce) {
    std::vector<Load::RacePlayer> players;
    for (int i = 0; i < 4; ++i) {
        std::string token = first->SignUp("racer" + std::to_string(i) + "@example.com");
        players.push_back({token, first->Me(token)["user_id"].get<std::string>()});
    }
    std::string rival = players[1].userId;
    first->WinRankedBattles(players[0].token, 2, rival);
    second->WinRankedBattles(players[2].token, 1, rival);
    // Each server ranks what the other recorded.
    EXPECT_EQ(second->Me(players[0].token)["matchmaking_points"]["ranking"], 1);
    EXPECT_EQ(first->Me(players[2].token)["matchmaking_points"]["ranking"], 2);

    Load::RaceOutcome race = Load::RunMoneyRace({first->Port(), second->Port()}, players, 16, 25, 5);
    for (const std::string& problem : race.problems)
        ADD_FAILURE() << problem;
    EXPECT_EQ(race.failed, 0);
    EXPECT_GT(race.answered, 100);

    // Both see the season end at once and both are asked: the settlement runs once.
    int64_t end = 0;
    json season = first->Get("/battles/season", players[0].token).Json()["current_season"];
    ASSERT_TRUE(Server::ParseIsoTime(season["end_date"].get<std::string>(), end));
    first->Clock().Set(end + 60);
    second->Clock().Set(end + 60);
    std::thread a([&] { first->Get("/battles/season", players[0].token); });
    std::thread b([&] { second->Get("/battles/season", players[0].token); });
    a.join();
    b.join();
    first->Sql([&](Server::SqlSession& s) {
        int64_t id = season["season_id"].get<int64_t>();
        EXPECT_EQ(s.QueryInt("SELECT COUNT(*) FROM settlements WHERE kind = 'season' AND ref_id = ?", {id}),
                  1);
        EXPECT_EQ(
            s.QueryInt("SELECT COUNT(*) FROM economy_history WHERE action = 'season_reward' AND ref_id = ?",
                       {id}),
            2);
        for (const char* kind : {"season", "auction"}) {
            auto once = s.QueryOne("SELECT COUNT(*), COUNT(DISTINCT ref_id) FROM settlements WHERE kind = ?",
                                   {std::string(kind)});
            EXPECT_EQ(once->Int(0), once->Int(1)) << kind;
        }
    });
    first->ExpectBooksBalance();
}

} // namespace
} // namespace Tallowmere::Testing
