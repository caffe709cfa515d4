// The whole online battle as players run it: the sandbox server, the relay and two headless clients
// (tallowmere --headless --script FILE --start free), each signing in through the start screen with
// scripted input. They are matched, fight; one goes to the background (its battle ends as a loss) and
// quits, the other wins; both reports reach the server's database.
#include "E2eSupport.h"

#include <csignal>
#include <nlohmann/json.hpp>

using namespace Tallowmere::Testing;

namespace {

// Signs in with the mail form, waits for the battle screen, then plays `battle`.
nlohmann::json Script(const Account& account, const nlohmann::json& battle) {
    nlohmann::json steps = SignInSteps(account);
    steps.push_back({{"comment", "--start free enters matchmaking and opens the battle screen"},
                     {"wait_for", "GameScene"},
                     {"timeout", 60}});
    for (const auto& step : battle)
        steps.push_back(step);
    return steps;
}

// A turn's worth of play: moves and attacks.
nlohmann::json Fight() {
    return nlohmann::json::array({
        {{"key", "Up"}},
        {{"hold", "Z"}, {"seconds", 2}},
        {{"key", "Right"}},
        {{"key", "Z"}},
        {{"key", "Down"}},
        {{"key", "Z"}},
    });
}

class HeadlessClientsTest : public ::testing::Test {
protected:
    std::unique_ptr<Process> Client(const std::string& name, const nlohmann::json& script) {
        return sandbox.StartClient(name, script, {"--start", "free"});
    }
    Sandbox sandbox;
};

TEST_F(HeadlessClientsTest, TwoScriptedClientsAreMatchedFightAndTheOneWhoStaysWins) {
    ASSERT_TRUE(sandbox.Ready());
    Account stayer = sandbox.NewAccount("stayer@example.com");
    Account leaver = sandbox.NewAccount("leaver@example.com");

    // The match can take a few rounds of the search; the first card selection shows it has happened, and
    // once its time is up the first turn runs.
    const nlohmann::json untilTheFirstTurn = nlohmann::json::array({
        {{"wait_for", "PopupSelectCard/TextRemaining"}, {"timeout", 180}},
        {{"wait", 22}},
    });
    nlohmann::json stays = untilTheFirstTurn;
    for (const auto& step : Fight())
        stays.push_back(step);
    stays.push_back({{"wait", 300}});
    // The leaver plays into the first turn, then the application goes to the background after the match:
    // its battle ends as a loss and is reported; quitting then empties its side of the room.
    nlohmann::json leaves = untilTheFirstTurn;
    for (const auto& step : Fight())
        leaves.push_back(step);
    leaves.push_back({{"pause", true}});
    leaves.push_back({{"wait", 10}});

    auto a = Client("stayer", Script(stayer, stays));
    ASSERT_TRUE(a->Started());
    auto b = Client("leaver", Script(leaver, leaves));
    ASSERT_TRUE(b->Started());

    auto rows =
        sandbox.WaitForRows("SELECT user_id, state, mode, opponent_id, result, disconnected FROM battles "
                            "WHERE state = 'complete' ORDER BY user_id",
                            2, 400);
    if (rows.size() < 2) {
        ADD_FAILURE() << "the reports did not both arrive\nstayer:\n"
                      << a->Stdout() << a->Stderr() << "\nleaver:\n"
                      << b->Stdout() << b->Stderr();
        return;
    }
    EXPECT_EQ(b->WaitExit(60), 0) << b->Stdout() << b->Stderr();
    a->Signal(SIGTERM);
    a->WaitExit(30);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{stayer.userId, "complete", "free", leaver.userId, "win", "1"}));
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{leaver.userId, "complete", "free", stayer.userId, "loss", "0"}));
    auto logs = sandbox.Query("SELECT COUNT(*) FROM battle_logs WHERE logs LIKE '%INITIAL_DATA%'");
    EXPECT_EQ(logs[0][0], "2");
}

} // namespace
