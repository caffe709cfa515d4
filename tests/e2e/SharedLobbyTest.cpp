// Two relays side by side on the shipped programs, sharing their lobby through a Redis of the test's own:
// two scripted headless clients first reach different relays, are matched through the shared lobby (one
// of them is sent to the other's relay to join its room), fight into the first turn; then the room's
// relay is killed (SIGKILL), and both clients end the battle as a lost connection (a loss, reported)
// within the relay client's time-out, and their scripts run to the end: nothing hangs.
#include "E2eSupport.h"
#include "support/RedisServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>

using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

// The client's time-out of a relay connection that stops answering (RelaySettings::timeoutMs).
constexpr double kRelayTimeoutSeconds = 10;

class SharedLobbyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox.Ready());
        ASSERT_TRUE(redis.Running());
        for (int i = 0; i < 2; ++i) {
            relays[i] = std::make_unique<Process>(
                BinaryDir() / "relay" / "tallowmere-relay",
                std::vector<std::string>{"--port", "0", "--app-id", Sandbox::kAppId, "--api",
                                         sandbox.ApiUrl(), "--log-level", "warn", "--presence", redis.Url()});
            ports[i] = relays[i]->WaitListening();
            ASSERT_NE(ports[i], 0) << relays[i]->Stderr();
        }
    }

    Account Player(const std::string& email, const std::string& name) {
        Account account = sandbox.NewAccount(email);
        auto [status, body] = sandbox.Call("PUT", "/users/me", account, json{{"display_name", name}}.dump());
        EXPECT_EQ(status, 200) << body;
        return account;
    }

    // Signs in, enters a free battle, waits for the match (the first card selection), plays `after`.
    static json Script(const Account& account, const json& after) {
        json steps = SignInSteps(account);
        for (const json& step : json::array({
                 {{"wait_for", "GameScene"}, {"timeout", 60}},
                 {{"wait_for", "PopupSelectCard/TextRemaining"}, {"timeout", 180}},
             }))
            steps.push_back(step);
        for (const json& step : after)
            steps.push_back(step);
        return steps;
    }

    // The rooms a relay holds, as it shares them in Redis.
    int RoomsOf(int port) {
        ProcessResult r = RunProcess(
            "redis-cli",
            {"-p", std::to_string(redis.Port()), "--raw", "HLEN",
             std::string("tallowmere:") + Sandbox::kAppId + ":rooms:127.0.0.1:" + std::to_string(port)},
            20);
        return r.exitCode == 0 ? std::atoi(r.out.c_str()) : -1;
    }

    Sandbox sandbox;
    RedisServer redis;
    std::unique_ptr<Process> relays[2];
    int ports[2] = {0, 0};
};

TEST_F(SharedLobbyTest, ClientsOfTwoRelaysMeetFightAndBothEndTheBattleWhenTheRoomsRelayDies) {
    json afterTheKill = json::array({
        {{"wait", 22}}, // into the first turn: the card selection and the start popups take under 20 s
        {{"key", "Up"}},
        {{"key", "Z"}},
        {{"dump", "in_turn.json"}},
        {{"wait_for", "PopupResultFree/HomeButton"}, {"timeout", 90}},
        {{"wait", 2}},
        {{"expect_active", "PopupCommon"}, {"is", false}},
    });
    auto a = sandbox.StartClient("a", Script(Player("fern@example.com", "Fern"), afterTheKill),
                                 {"--start", "free", "--relay", "127.0.0.1:" + std::to_string(ports[0])});
    auto b = sandbox.StartClient("b", Script(Player("gale@example.com", "Gale"), afterTheKill),
                                 {"--start", "free", "--relay", "127.0.0.1:" + std::to_string(ports[1])});
    ASSERT_TRUE(a->Started() && b->Started());
    for (auto [name, client] : {std::pair{"a", a.get()}, std::pair{"b", b.get()}})
        ASSERT_TRUE(WaitForFile(sandbox.ClientDir(name) / "in_turn.json", 400))
            << name << " did not reach its first turn:\n"
            << client->Stdout() << client->Stderr();
    ASSERT_EQ(sandbox.WaitForRows("SELECT id FROM battles WHERE state = 'begun'", 2, 60).size(), 2u);

    // The battle's room lives on one relay; the other relay holds none (its client moved).
    int rooms[2] = {RoomsOf(ports[0]), RoomsOf(ports[1])};
    ASSERT_EQ(rooms[0] + rooms[1], 1) << rooms[0] << " and " << rooms[1] << " rooms";
    int roomsRelay = rooms[0] == 1 ? 0 : 1;
    auto killed = std::chrono::steady_clock::now();
    relays[roomsRelay]->Signal(SIGKILL);

    auto rows = sandbox.WaitForRows(
        "SELECT result, disconnected, valid FROM battles WHERE state = 'complete'", 2, 120);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    ASSERT_EQ(rows.size(), 2u) << "the battles were not both reported after the room's relay died\na:\n"
                               << a->Stdout() << a->Stderr() << "\nb:\n"
                               << b->Stdout() << b->Stderr();
    for (const auto& row : rows)
        EXPECT_EQ(row, (std::vector<std::string>{"loss", "0", "1"})) << "a lost connection is a loss";
    // The time-out, the report's round trip and a loaded machine's slow frames.
    EXPECT_LT(seconds, kRelayTimeoutSeconds + 20) << "the battles ended " << seconds << " s after";
    std::printf("both battles were reported %.1f s after the room's relay died\n", seconds);
    for (auto [name, client] : {std::pair{"a", a.get()}, std::pair{"b", b.get()}})
        EXPECT_EQ(client->WaitExit(120), 0) << name << ":\n" << client->Stdout() << client->Stderr();
    EXPECT_EQ(RoomsOf(ports[1 - roomsRelay]), 0);
}

} // namespace
