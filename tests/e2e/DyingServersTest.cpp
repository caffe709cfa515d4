// Battles and screens that survive a dying server, on the shipped programs: the sandbox server, the relay
// and scripted headless clients as processes, one of the servers killed (SIGKILL) while the clients run.
// - The API server dies in the middle of an online battle: the battle's reports fail, both players get
//   the error popup, its OK goes through the connection check's popup to the home screen.
// - The relay dies in the middle of a battle: both clients count the connection lost within the relay
//   client's time-out, end the battle as a loss, report it and show the result.
// - The API server is restarted while the client sits on the home screen: the next screen's requests
//   work, with no error and no restart of the client.
// Each client writes a file (a "dump" step) when it has reached the point where the test lets the server
// die, and waits long enough for the test to act.
#include "E2eSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>

using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

// The client's time-out of a relay connection that stops answering (RelaySettings::timeoutMs).
constexpr double kRelayTimeoutSeconds = 10;

class DyingServersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.Ready()); }

    // A player with a name, so the first visit of the home screen asks for none.
    Account Player(const std::string& email, const std::string& name) {
        Account account = sandbox.NewAccount(email);
        auto [status, body] = sandbox.Call("PUT", "/users/me", account, json{{"display_name", name}}.dump());
        EXPECT_EQ(status, 200) << body;
        return account;
    }

    // Signs in, enters a free battle (--start free) and waits for the match: the first card selection.
    static json UntilMatched(const Account& account) {
        json steps = SignInSteps(account);
        for (const json& step : json::array({
                 {{"wait_for", "GameScene"}, {"timeout", 60}},
                 {{"wait_for", "PopupSelectCard/TextRemaining"}, {"timeout", 180}},
             }))
            steps.push_back(step);
        return steps;
    }

    // Two new players' clients, started together into a free battle; once matched, both play `afterMatch`.
    void StartBattle(const std::string& first, const std::string& second, const json& afterMatch) {
        json scripts[2] = {UntilMatched(Player(first + "@example.com", first)),
                           UntilMatched(Player(second + "@example.com", second))};
        for (json& script : scripts)
            for (const json& step : afterMatch)
                script.push_back(step);
        a = sandbox.StartClient("a", scripts[0], {"--start", "free"});
        b = sandbox.StartClient("b", scripts[1], {"--start", "free"});
        ASSERT_TRUE(a->Started() && b->Started());
    }

    // Both clients have written `file`; on failure, what they printed.
    void BothReach(const std::string& file, double seconds) {
        for (auto [name, client] : {std::pair{"a", a.get()}, std::pair{"b", b.get()}})
            ASSERT_TRUE(WaitForFile(sandbox.ClientDir(name) / file, seconds))
                << name << " did not reach " << file << ":\n"
                << client->Stdout() << client->Stderr();
    }

    // Both scripts pass to their end.
    void BothFinish(double seconds) {
        for (auto [name, client] : {std::pair{"a", a.get()}, std::pair{"b", b.get()}})
            EXPECT_EQ(client->WaitExit(seconds), 0) << name << ":\n" << client->Stdout() << client->Stderr();
    }

    Sandbox sandbox;
    std::unique_ptr<Process> a, b;
};

TEST_F(DyingServersTest, TheApiServerDyingMidBattleEndsItWithTheErrorPopupAndBothPlayersGetHome) {
    // After the kill: the battle's next report fails (the periodic battle-begin report within 10 s, or the
    // result report when the opponent's client left first) and shows the error popup; its OK checks the
    // connection, which fails too and says so; that popup's OK leads home.
    json afterTheKill = json::array({
        {{"dump", "matched.json"}},
        {{"wait_for", "PopupCommon/OKButton"}, {"timeout", 90}},
        {{"wait", 1}},
        {{"expect_text", "PopupCommon/Text_Title"}, {"equals", "エラー"}},
        {{"expect_text", "PopupCommon/TextDescription"}, {"contains", "エラーが発生しました。"}},
        {{"click", "PopupCommon/OKButton"}},
        {{"wait", 2}},
        {{"wait_for", "PopupCommon/OKButton"}, {"timeout", 60}},
        {{"expect_text", "PopupCommon/TextDescription"},
         {"equals", "エラーが発生しました。サーバーに接続できませんでした。"}},
        {{"click", "PopupCommon/OKButton"}},
        {{"wait_for", "RootScene"}, {"timeout", 60}},
        {{"wait", 2}},
        {{"expect_active", "GameScene"}, {"is", false}},
    });
    StartBattle("alice", "bob", afterTheKill);
    BothReach("matched.json", 300);
    // both battles are begun on the server before it dies
    ASSERT_EQ(sandbox.WaitForRows("SELECT id FROM battles WHERE state = 'begun'", 2, 60).size(), 2u);
    sandbox.KillServer();
    BothFinish(240);
}

TEST_F(DyingServersTest, TheRelayDyingMidBattleEndsItAsALossOnBothClientsWithinTheTimeOut) {
    // Into the first turn (the card selection and the start popups take under 20 s), then the relay dies.
    json afterTheKill = json::array({
        {{"wait", 22}},
        {{"dump", "in_turn.json"}},
        {{"wait_for", "PopupResultFree/HomeButton"}, {"timeout", 90}},
        {{"wait", 2}},
        {{"expect_active", "PopupCommon"}, {"is", false}},
    });
    StartBattle("carol", "dave", afterTheKill);
    BothReach("in_turn.json", 400);
    auto killed = std::chrono::steady_clock::now();
    sandbox.KillRelay();

    auto rows = sandbox.WaitForRows(
        "SELECT result, disconnected, valid FROM battles WHERE state = 'complete'", 2, 120);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    ASSERT_EQ(rows.size(), 2u) << "the battles were not both reported after the relay died\na:\n"
                               << a->Stdout() << a->Stderr() << "\nb:\n"
                               << b->Stdout() << b->Stderr();
    for (const auto& row : rows)
        EXPECT_EQ(row, (std::vector<std::string>{"loss", "0", "1"})) << "a lost connection is a loss";
    // The time-out, the report's round trip and a loaded machine's slow frames.
    EXPECT_LT(seconds, kRelayTimeoutSeconds + 20)
        << "the battles ended " << seconds << " s after the relay died";
    std::printf("both battles were reported %.1f s after the relay died\n", seconds);
    BothFinish(120);
}

TEST_F(DyingServersTest, TheApiServerRestartedWhileTheClientSitsOnHomeAnswersItsNextScreen) {
    Account player = Player("erin@example.com", "Erin");
    json steps = SignInSteps(player);
    for (const json& step : json::array({
             {{"wait_for", "HomeScene/Nav_Ranking"}, {"timeout", 30}},
             {{"wait", 2}},
             {{"expect_text", "HomeScene/Text_ARK"}, {"equals", "1,000"}},
             {{"dump", "home.json"}},
             {{"comment", "the server dies and starts again meanwhile"}, {"wait", 20}},
             {{"click", "HomeScene/Nav_Ranking"}},
             {{"wait_for", "RankingScene/CurrentPoint"}, {"timeout", 30}},
             {{"wait", 2}},
             {{"expect_active", "RankingScene/LoadingView"}, {"is", false}},
             {{"expect_active", "PopupCommon"}, {"is", false}},
             {{"expect_text", "RankingScene/SeasonText"}, {"contains", "シーズン"}},
             {{"expect_text", "RankingScene/CurrentPoint"}, {"equals", "0 P"}},
         }))
        steps.push_back(step);
    a = sandbox.StartClient("a", steps);
    ASSERT_TRUE(a->Started());
    ASSERT_TRUE(WaitForFile(sandbox.ClientDir("a") / "home.json", 120)) << a->Stdout() << a->Stderr();
    ASSERT_TRUE(sandbox.RestartServer());
    EXPECT_EQ(a->WaitExit(120), 0) << a->Stdout() << a->Stderr();
}

} // namespace
