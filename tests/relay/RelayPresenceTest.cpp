// Several relays side by side, sharing their lobby through a Redis of the test's own: every lobby lists
// the rooms of all, a client joining a room of another relay is sent there and joins it, the region list
// names the relays; a relay that stops or dies leaves the other lobbies within seconds, and without Redis
// each relay lists its own rooms until Redis is back.
#include "RelayTestSupport.h"

#include <algorithm>
#include <csignal>
#include <thread>

using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

const RelayRoomInfo* Listed(const TestClient& c, const std::string& name) {
    for (auto& r : c.client.RoomList())
        if (r.name == name) return &r;
    return nullptr;
}

RelayRoomOptions Ranked(int rank) {
    RelayRoomOptions o;
    o.properties = {{"RankId", rank}, {"Started", false}};
    o.lobbyProperties = {"RankId"};
    return o;
}

} // namespace

class RelayPresenceTest : public RelayTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(redis.Running());
        StartRelay(Shared());
        other = std::make_unique<InProcessRelay>(Shared());
    }
    void TearDown() override {
        other.reset();
        RelayTest::TearDown();
    }
    Tallowmere::Relay::RelayOptions Shared() const {
        auto o = Options();
        o.presence = redis.Url();
        return o;
    }
    std::unique_ptr<TestClient> CreatorOn(int port, const std::string& token, int rank) {
        auto c = Connected(token, port);
        EXPECT_TRUE(c->client.CreateRoom(Ranked(rank)));
        EXPECT_TRUE(RunUntil([&] { return c->client.InRoom(); }));
        return c;
    }
    std::unique_ptr<TestClient> InLobbyOf(int port, const std::string& token) {
        auto c = Connected(token, port);
        EXPECT_TRUE(c->client.JoinLobby());
        EXPECT_TRUE(RunUntil([&] { return c->client.InLobby(); }));
        return c;
    }

    RedisServer redis;
    std::unique_ptr<InProcessRelay> other;
};

TEST_F(RelayPresenceTest, ARoomOfOneRelayIsListedByTheOtherAndJoinedThere) {
    auto a = CreatorOn(relay->Port(), "tok-a", 5);
    const std::string room = a->client.Room()->name;
    auto b = InLobbyOf(other->Port(), "tok-b");
    ASSERT_TRUE(RunUntil([&] { return Listed(*b, room) != nullptr; })) << "the other relay's lobby lists it";
    EXPECT_EQ(Listed(*b, room)->properties, (RelayProperties{{"RankId", 5}})) << "with its lobby properties";
    EXPECT_EQ(Listed(*b, room)->playerCount, 1);

    ASSERT_TRUE(b->client.JoinRoom(room));
    ASSERT_TRUE(RunUntil([&] { return b->client.InRoom() || !b->record.joinFailures.empty(); }));
    ASSERT_TRUE(b->client.InRoom());
    EXPECT_EQ(b->client.Room()->name, room);
    EXPECT_EQ(b->client.Room()->players.size(), 2u);
    EXPECT_EQ(b->record.connectedToMaster, 1) << "the move to the room's relay is not reported";
    EXPECT_TRUE(b->record.disconnects.empty());
    ASSERT_TRUE(RunUntil([&] { return a->record.entered.size() == 1; }));
    EXPECT_EQ(a->record.entered[0].userId, "user-b");

    a->client.RaiseEvent(3, {1, 2});
    b->client.RaiseEvent(4, {3});
    ASSERT_TRUE(RunUntil([&] { return a->record.events.size() == 1 && b->record.events.size() == 1; }));
    EXPECT_EQ(b->record.events[0].content, (ContentArray{1, 2}));
    EXPECT_EQ(relay->Stats().rooms, 1u);
    EXPECT_EQ(other->Stats().rooms, 0u) << "the room lives on its own relay only";
    EXPECT_EQ(other->Stats().peers, 0u) << "b left the relay it first reached";
}

TEST_F(RelayPresenceTest, TheRegionListNamesTheRelaysOfEachRegion) {
    // The list comes with the handshake: a client connects again until both relays know of each other
    // (a relay reads a new one's presence within its second's heartbeat).
    std::vector<std::string> relays;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (relays.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        auto c = Connected("tok-c", other->Port());
        ASSERT_EQ(c->client.Regions().size(), 1u);
        relays = c->client.Regions()[0].relays;
        if (relays.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::sort(relays.begin(), relays.end());
    std::vector<std::string> expected = {"127.0.0.1:" + std::to_string(relay->Port()),
                                         "127.0.0.1:" + std::to_string(other->Port())};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(relays, expected);
}

TEST_F(RelayPresenceTest, ARelayThatStopsOrDiesLeavesTheOtherLobbiesWithinSeconds) {
    // Stopping: it says so, and its rooms go at once.
    auto a = CreatorOn(relay->Port(), "tok-a", 3);
    const std::string stopped = a->client.Room()->name;
    auto b = InLobbyOf(other->Port(), "tok-b");
    ASSERT_TRUE(RunUntil([&] { return Listed(*b, stopped) != nullptr; }));
    relay.reset();
    ASSERT_TRUE(RunUntil([&] { return Listed(*b, stopped) == nullptr; }, 10));

    // Dying: the program killed, its keys expire and the others forget its rooms.
    Process program(RelayBinary(), {"--port", "0", "--api", api.Url(), "--app-id", kTestAppId, "--log-level",
                                    "error", "--presence", redis.Url()});
    int port = program.WaitListening();
    ASSERT_NE(port, 0) << program.Stderr();
    auto c = CreatorOn(port, "tok-c", 4);
    const std::string died = c->client.Room()->name;
    ASSERT_TRUE(RunUntil([&] { return Listed(*b, died) != nullptr; }));
    program.Signal(SIGKILL);
    auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil([&] { return Listed(*b, died) == nullptr; }, 20));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    RecordProperty("forgottenAfterSeconds", std::to_string(seconds));
}

TEST_F(RelayPresenceTest, WithoutRedisEachRelayListsItsOwnRoomsAndSharesAgainWhenItIsBack) {
    auto a = CreatorOn(relay->Port(), "tok-a", 1);
    auto d = CreatorOn(other->Port(), "tok-d", 2);
    const std::string theirs = a->client.Room()->name, own = d->client.Room()->name;
    auto b = InLobbyOf(other->Port(), "tok-b");
    ASSERT_TRUE(RunUntil([&] { return Listed(*b, theirs) && Listed(*b, own); }));

    redis.Stop();
    ASSERT_TRUE(RunUntil([&] { return Listed(*b, theirs) == nullptr; }, 20)) << "the other relay's room goes";
    EXPECT_NE(Listed(*b, own), nullptr) << "its own room stays";
    a->client.RaiseEvent(1, {1});
    EXPECT_TRUE(a->client.InRoom()) << "every relay goes on serving its rooms";

    ASSERT_TRUE(redis.Start());
    ASSERT_TRUE(RunUntil([&] { return Listed(*b, theirs) != nullptr; }, 20)) << "shared again";
    EXPECT_NE(Listed(*b, own), nullptr);
}

// What the other relay knows of a room's door is checked before the client is sent there.
TEST_F(RelayPresenceTest, AFullOrClosedRoomOfAnotherRelayIsRefusedWhereTheClientIs) {
    auto a = CreatorOn(relay->Port(), "tok-a", 1);
    const std::string room = a->client.Room()->name;
    auto c = Connected("tok-c", relay->Port());
    ASSERT_TRUE(c->client.JoinRoom(room));
    ASSERT_TRUE(RunUntil([&] { return c->client.InRoom(); }));
    auto b = InLobbyOf(other->Port(), "tok-b");
    ASSERT_TRUE(RunUntil([&] { return Listed(*b, room) && Listed(*b, room)->playerCount == 2; }));
    ASSERT_TRUE(b->client.JoinRoom(room));
    ASSERT_TRUE(RunUntil([&] { return !b->record.joinFailures.empty(); }));
    EXPECT_EQ(b->record.joinFailures[0], RelayErrorCode::RoomFull);
    EXPECT_TRUE(b->client.IsConnected()) << "it stays where it was";
}
