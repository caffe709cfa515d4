// The home screen end to end: the real client, headless, runs the automation scripts of scripts/ against
// the real sandbox server (its own process, free ports, a fresh data folder): a new player signs up, then
// lands on the home screen on the next start (the first-visit name, its record, news read marks, the
// tutorial question, the deck choice and a training battle started from it), uses a potion when a ranked
// battle finds no battle points, and logs out.
#include "SandboxProcesses.h"
#include "SqliteStorage.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class HomeFlowTest : public ::testing::Test {
protected:
    ClientRun Run(const std::string& script) {
        return RunClientScript(*server, dir / "client", ScriptFile(script), dir.Path());
    }
    std::string Explain(const ClientRun& r) { return ExplainRun(r, *server); }
    void SetUp() override {
        server = std::make_unique<SandboxServer>(dir / "server", SourceDir() / "data" / "master");
        ASSERT_TRUE(server->Ready()) << server->Failure();
        ClientRun first = Run("first_start_signup.json");
        ASSERT_EQ(first.exitCode, 0) << Explain(first);
    }
    // The player's token, through the API as any client gets it.
    std::string SignIn() {
        httplib::Client http(server->Url());
        auto r = http.Post("/login", R"({"email":"hero@example.com","password":"candle-light"})",
                           "application/json");
        if (!r || r->status != 200) return "";
        return nlohmann::json::parse(r->body, nullptr, false).value("access_token", "");
    }
    // The player has chosen a name: the first-visit popup does not come again.
    void Named(const std::string& token) {
        httplib::Client http(server->Url());
        auto r = http.Put("/users/me", {{"Authorization", "Bearer " + token}},
                          R"({"display_name":"ろうそく"})", "application/json");
        ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    }
    TempDir dir;
    std::unique_ptr<SandboxServer> server;
};

TEST_F(HomeFlowTest, ThePlayerLandsOnTheHomeScreenReadsTheNewsAndIsAskedAboutTheTutorial) {
    ClientRun r = Run("home_after_signin.json");
    EXPECT_EQ(r.exitCode, 0) << Explain(r);
}

TEST_F(HomeFlowTest, ARankedBattleWithoutPointsUsesAPotionAndThePointComesBack) {
    std::string token = SignIn();
    ASSERT_FALSE(token.empty());
    Named(token);
    httplib::Client http(server->Url());
    httplib::Headers auth{{"Authorization", "Bearer " + token}};
    auto bought = http.Post("/shops/1/2", auth, "", "application/json"); // five potions
    ASSERT_TRUE(bought && bought->status == 200);
    // No battle points left, the next one in twenty minutes (a state no single request makes).
    std::string error;
    auto storage = Server::OpenSqliteStorage(dir / "server" / "tallowmere.sqlite3", 1, &error);
    ASSERT_TRUE(storage) << error;
    storage->Write([](Server::SqlSession& s) {
        s.Execute(
            "UPDATE users SET battle_points = 0, bp_next_at = CAST(strftime('%s','now') AS INTEGER) + 1200");
    });
    storage.reset();

    ClientRun r = Run("home_ranked_potion.json");
    EXPECT_EQ(r.exitCode, 0) << Explain(r);
    auto items = http.Get("/items/list", auth);
    ASSERT_TRUE(items && items->status == 200);
    for (const auto& item : nlohmann::json::parse(items->body))
        if (item["item_id"] == 1) {
            EXPECT_EQ(item["quantity"], 4);
        }
}

TEST_F(HomeFlowTest, LogoutReturnsToTheStartScreen) {
    Named(SignIn());
    ClientRun r = Run("home_logout.json");
    EXPECT_EQ(r.exitCode, 0) << Explain(r);
    std::string token = SignIn();
    EXPECT_FALSE(token.empty()) << "the account is still there";
}

} // namespace
