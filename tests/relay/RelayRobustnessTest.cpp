// The relay against misbehaving peers: bad, oversized, unknown and out-of-place messages, floods, peers
// that never sign in, an API server that never answers, and random garbage. Each is dropped and counted,
// the sender is disconnected with a cause, and the relay goes on serving everyone else.
#include "RelayTestSupport.h"

#include <random>

using namespace Tallowmere::Platform;
using namespace Tallowmere::Platform::RelayWire;
using namespace Tallowmere::Testing;
using Tallowmere::Relay::RelayStats;

namespace {

std::string K(Kind k) {
    return std::string(1, static_cast<char>(k));
}

// Signs a raw peer in with a token the fake API knows.
bool SignIn(RawPeer& peer, const std::string& token) {
    peer.Send(Authenticate{kTestAppId, "local", token});
    // Other messages that arrive first are read and dropped. The loop ends with false as soon as
    // WaitMessage gives nothing, so a refused token shows as a failed sign-in.
    while (auto m = peer.WaitMessage()) {
        if (std::holds_alternative<Authenticated>(*m)) return true;
    }
    return false;
}

} // namespace

class RelayRobustnessTest : public RelayTest {
protected:
    // Two clients in a room still exchange events: the relay is alive and well.
    void ExpectRelayServes() {
        // Both clients are new, so signing in, creating, joining and forwarding are all tried
        // again after whatever the test did before. Each side waits for exactly one event although
        // two are raised, because an event goes to the other player and not back to its sender.
        auto a = InNewRoom("tok-a");
        auto b = InRoom("tok-b", a->client.Room()->name);
        a->client.RaiseEvent(4, {});
        b->client.RaiseEvent(2, {100, -1});
        ASSERT_TRUE(RunUntil([&] { return a->record.events.size() == 1 && b->record.events.size() == 1; }));
        EXPECT_EQ(a->record.events[0].content, (ContentArray{100, -1}));
    }
};

TEST_F(RelayRobustnessTest, BadMessagesAreCountedAndEndTheSendersConnection) {
    struct Case {
        const char* what;
        bool signedIn;
        std::string bytes;
        RelayDisconnectCause cause;
        // Points to the RelayStats field that must rise, so one loop can check a different counter
        // for each case; after.*c.counter reads that field from a snapshot.
        uint64_t RelayStats::*counter;
    };
    // signedIn sets the state a message arrives in, and the state decides the outcome: JoinLobby
    // is a violation before signing in, and Authenticate is one after it. In the last case the
    // counter is kicked itself, so both checks at the end of the loop read the same field.
    const Case cases[] = {
        {"an empty message", false, "", RelayDisconnectCause::MalformedMessage,
         &RelayStats::droppedMalformed},
        {"an unknown kind", true, "\xee\x90", RelayDisconnectCause::UnknownMessage,
         &RelayStats::droppedUnknownKind},
        {"bytes that are no MessagePack", true, K(Kind::JoinRoom) + "\xc1",
         RelayDisconnectCause::MalformedMessage, &RelayStats::droppedMalformed},
        {"fields of the wrong kind", true, K(Kind::CreateRoom) + "\x95\x01\x02\x03\x04\x05",
         RelayDisconnectCause::MalformedMessage, &RelayStats::droppedMalformed},
        {"a message over the size limit", true, Encode(JoinRoom{std::string(5000, 'r')}),
         RelayDisconnectCause::MessageTooLarge, &RelayStats::droppedTooLarge},
        {"a kind only the relay sends", true, Encode(RoomLeft{}), RelayDisconnectCause::ProtocolViolation,
         &RelayStats::droppedOutOfState},
        {"an operation before signing in", false, Encode(JoinLobby{}),
         RelayDisconnectCause::ProtocolViolation, &RelayStats::droppedOutOfState},
        {"a second sign-in", true, Encode(Authenticate{kTestAppId, "local", "tok-b"}),
         RelayDisconnectCause::ProtocolViolation, &RelayStats::droppedOutOfState},
        {"another application's request", false, Encode(GetRegions{"someone-else"}),
         RelayDisconnectCause::InvalidAppId, &RelayStats::kicked},
    };
    for (auto& c : cases) {
        RawPeer peer(relay->Port());
        ASSERT_TRUE(peer.WaitConnected()) << c.what;
        if (c.signedIn) {
            ASSERT_TRUE(SignIn(peer, "tok-a")) << c.what;
        }
        // The snapshot is taken after signing in, so the difference belongs to the one bad
        // message. WaitDisconnect then holds the second snapshot back until the relay has acted.
        RelayStats before = relay->Stats();
        peer.Send(c.bytes);
        EXPECT_EQ(peer.WaitDisconnect(), c.cause) << c.what;
        RelayStats after = relay->Stats();
        EXPECT_EQ(after.*c.counter, before.*c.counter + 1) << c.what;
        EXPECT_EQ(after.kicked, before.kicked + 1) << c.what;
    }
    ExpectRelayServes();
}

TEST_F(RelayRobustnessTest, AConnectionOfAnotherProtocolIsRefused) {
    // The version travels in the connect data, so the relay can refuse before the connection
    // counts as a peer. That is why there is no WaitConnected here and the peer count stays 0.
    RawPeer peer(relay->Port(), RelayConnectData(kRelayProtocolVersion + 1));
    EXPECT_EQ(peer.WaitDisconnect(), RelayDisconnectCause::ProtocolMismatch);
    EXPECT_EQ(relay->Stats().refusedConnections, 1u);
    EXPECT_EQ(relay->Stats().peers, 0u);
}

TEST_F(RelayRobustnessTest, EventsOfAConnectionInNoRoomAreDroppedQuietly) {
    RawPeer peer(relay->Port());
    ASSERT_TRUE(peer.WaitConnected());
    ASSERT_TRUE(SignIn(peer, "tok-a"));
    peer.Send(RaiseEvents{{{1, {2, 3}}}});
    // The ping follows the event on the same connection, so its pong shows that the connection was
    // kept and is still answered. The counters are read after that.
    peer.Send(Ping{9, "local"});
    auto pong = peer.WaitMessage();
    ASSERT_TRUE(pong && std::holds_alternative<Pong>(*pong)) << "still connected";
    EXPECT_EQ(relay->Stats().droppedEventsOutsideRoom, 1u);
    EXPECT_EQ(relay->Stats().kicked, 0u);
}

// With the relay's clock standing still, a connection has exactly one second's worth of messages.
TEST_F(RelayRobustnessTest, AFloodEndsTheConnectionAtTheLimit) {
    // Set before StartRelay so that the new relay runs on the test's clock from the start. With
    // real time, part of the allowance could refill while messages travel, and the exact limit
    // between 20 and 21 wouldn't hold.
    frozenClock = true;
    auto options = Options();
    options.maxMessagesPerSecond = 20;
    StartRelay(options);
    {
        RawPeer peer(relay->Port());
        ASSERT_TRUE(peer.WaitConnected());
        for (int i = 0; i < 20; ++i)
            peer.Send(Ping{static_cast<uint32_t>(i), "local"});
        int pongs = 0;
        while (pongs < 20 && peer.WaitMessage())
            ++pongs;
        EXPECT_EQ(pongs, 20);
        EXPECT_FALSE(peer.Disconnected());
    }
    {
        RawPeer peer(relay->Port());
        ASSERT_TRUE(peer.WaitConnected());
        // One more than the limit: 20 messages use up the allowance and the 21st is the one
        // dropped, which is why droppedFlood is 1 after both peers.
        for (int i = 0; i < 21; ++i)
            peer.Send(Ping{static_cast<uint32_t>(i), "local"});
        EXPECT_EQ(peer.WaitDisconnect(), RelayDisconnectCause::Flooding);
    }
    EXPECT_EQ(relay->Stats().droppedFlood, 1u);

    // Time passes: the allowance refills.
    RawPeer later(relay->Port());
    ASSERT_TRUE(later.WaitConnected());
    for (int second = 0; second < 3; ++second) {
        for (int i = 0; i < 20; ++i)
            later.Send(Ping{static_cast<uint32_t>(i), "local"});
        int pongs = 0;
        while (pongs < 20 && later.WaitMessage())
            ++pongs;
        EXPECT_EQ(pongs, 20) << "second " << second;
        // The clock moves only after the round's pongs have been waited for, so its pings are
        // charged to the old second. Three rounds make 60 messages, three times one allowance, so
        // they pass only if each added second refills it.
        relayClock->store(relayClock->load() + 1.0);
    }
    EXPECT_FALSE(later.Disconnected());
}

TEST_F(RelayRobustnessTest, AClientThatFloodsLearnsWhy) {
    frozenClock = true;
    auto options = Options();
    options.maxMessagesPerSecond = 30;
    StartRelay(options);
    auto a = InNewRoom("tok-a");
    for (int frame = 0; frame < 60 && a->record.disconnects.empty(); ++frame) {
        a->client.RaiseEvent(1, {frame, 0});
        Frames(1);
    }
    ASSERT_TRUE(RunUntil([&] { return !a->record.disconnects.empty(); }));
    EXPECT_EQ(a->record.disconnects[0], RelayDisconnectCause::Flooding);
}

TEST_F(RelayRobustnessTest, PeersThatNeverSignInAreDroppedAfterTheLoginTime) {
    frozenClock = true;
    auto options = Options();
    options.loginTimeout = 5;
    StartRelay(options);
    RawPeer silent(relay->Port());
    ASSERT_TRUE(silent.WaitConnected());
    silent.Send(GetRegions{kTestAppId}); // it talks, only never signs in
    ASSERT_TRUE(silent.WaitMessage().has_value());
    // The API server takes forever for this one.
    auto hanging = NewClient();
    ASSERT_TRUE(hanging->client.Connect(Settings("tok-hang")));
    // The request must have reached the API before the clock jumps, or this client would be one
    // that hasn't signed in yet and not one whose check is pending.
    ASSERT_TRUE(RunUntil([&] { return api.Hanging() == 1; }));
    relayClock->store(4.9);
    silent.Send(Ping{1, "local"});
    EXPECT_TRUE(silent.WaitMessage().has_value()) << "not yet";
    relayClock->store(5.2);
    EXPECT_EQ(silent.WaitDisconnect(), RelayDisconnectCause::AuthenticationTimeout);
    ASSERT_TRUE(RunUntil([&] { return !hanging->record.disconnects.empty(); }));
    // The two waits end with different causes: the silent peer never asked to sign in, while this
    // client asked and the API gave no answer. Each raises its own counter.
    EXPECT_EQ(hanging->record.disconnects[0], RelayDisconnectCause::AuthenticationUnavailable);
    EXPECT_EQ(relay->Stats().authTimeouts, 1u);
    EXPECT_EQ(relay->Stats().authUnavailable, 1u);
    // The held answer is let go after its connection has ended, so the relay must cope with a late
    // reply before it serves new clients.
    api.ReleaseHanging();
    ExpectRelayServes();
}

// Random bytes and damaged real messages from many peers at once, some signed in and in rooms.
TEST_F(RelayRobustnessTest, GarbageNeverBringsTheRelayDown) {
    // A fixed seed repeats the same draws in each run with the same standard library, so a failure
    // can be reproduced. pick includes both of its ends, hence the size() - 1 wherever it chooses
    // an index.
    std::mt19937 random(20260401);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<std::string> samples = {
        Encode(GetRegions{kTestAppId}),
        Encode(Ping{1, "local"}),
        Encode(JoinLobby{}),
        Encode(CreateRoom{true, true, 2, {{"RankId", 3}, {"Started", false}}, {"RankId"}}),
        Encode(JoinRoom{"000000000000"}),
        Encode(SetRoomProperties{{{"Stop", true}}}),
        Encode(SetRoomState{false, std::nullopt}),
        Encode(RaiseEvents{{{1, {2, 3}}, {17, {1.5}}, {19, {0.5f}}, {0, {"u", 1, 2, 3, 4, 5}}}}),
        Encode(LeaveRoom{}),
    };
    constexpr int kPeers = 60;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        std::string token = "tok-fuzz-" + std::to_string(i);
        api.AddUser(token, "fuzz-" + std::to_string(i), "Fuzz");
        peers.push_back(std::make_unique<RawPeer>(relay->Port()));
        ASSERT_TRUE(peers.back()->WaitConnected());
        // Of the 60 peers, the 30 with even numbers sign in and 15 of those also ask for a room,
        // so the garbage comes from connections in different states.
        if (i % 2 == 0) {
            ASSERT_TRUE(SignIn(*peers.back(), token));
            if (i % 4 == 0) peers.back()->Send(samples[3]); // into a room of its own
        }
    }
    for (auto& peer : peers) {
        for (int n = pick(1, 6); n > 0; --n) {
            std::string bytes;
            switch (pick(0, 2)) {
            case 0: // noise
                bytes.resize(static_cast<size_t>(pick(0, 300)));
                for (auto& b : bytes)
                    b = static_cast<char>(pick(0, 255));
                break;
            case 1: // a real message with a few bytes changed
                bytes = samples[static_cast<size_t>(pick(0, static_cast<int>(samples.size()) - 1))];
                // A change may hit the same byte twice or write the value already there, so a
                // message can stay valid. The checks below therefore look at totals over the whole
                // run and not at single messages.
                for (int flips = pick(1, 3); flips > 0; --flips)
                    bytes[static_cast<size_t>(pick(0, static_cast<int>(bytes.size()) - 1))] =
                        static_cast<char>(pick(0, 255));
                break;
            default: // a real message cut short
                bytes = samples[static_cast<size_t>(pick(0, static_cast<int>(samples.size()) - 1))];
                bytes.resize(static_cast<size_t>(pick(0, static_cast<int>(bytes.size()) - 1)));
                break;
            }
            peer->Send(bytes);
        }
    }
    // Every peer reads what the relay answered, until the relay and the peers agree on who is left.
    auto stillConnected = [&] {
        return static_cast<uint64_t>(
            std::count_if(peers.begin(), peers.end(), [](auto& p) { return !p->Disconnected(); }));
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The relay and its peers can learn of a disconnect at different moments, so the two counts
    // are compared until they agree or ten seconds are over. After a time-out, the check below
    // reports the difference that is left.
    do {
        for (auto& peer : peers)
            peer->WaitDisconnect(0.001);
    } while (relay->Stats().peers != stillConnected() && std::chrono::steady_clock::now() < deadline);
    RelayStats s = relay->Stats();
    EXPECT_EQ(s.peers, stillConnected());
    EXPECT_GT(s.messages, 0u);
    EXPECT_GT(s.Dropped(), 0u);
    EXPECT_GT(s.kicked, 0u);
    peers.clear();
    ExpectRelayServes();
}

// With many connections the relay paces its turns; two players still get everything, in order.
TEST_F(RelayRobustnessTest, ManyIdleConnectionsDoNotHoldUpAMatch) {
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 80; ++i) {
        idle.push_back(std::make_unique<RawPeer>(relay->Port()));
        ASSERT_TRUE(idle.back()->WaitConnected());
    }
    ASSERT_TRUE(RunUntil([&] { return relay->Stats().peers == 80; }));
    auto watcher = InLobby("tok-c");
    auto a = InNewRoom("tok-a");
    auto b = InRoom("tok-b", a->client.Room()->name);
    for (int i = 0; i < 300; ++i) {
        a->client.RaiseEvent(1, {i});
        b->client.RaiseEvent(2, {-i});
        if (i % 10 == 0) Frames(1);
    }
    ASSERT_TRUE(RunUntil([&] { return a->record.events.size() == 300 && b->record.events.size() == 300; }));
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(b->record.events[i].content, ContentArray{i});
        ASSERT_EQ(a->record.events[i].content, ContentArray{-i});
    }
    // A closed room must leave the watcher's list. The list from before the room existed can be
    // empty too, so an empty list alone proves nothing, and more than one list must have arrived
    // as well.
    a->client.SetRoomOpen(false);
    ASSERT_TRUE(
        RunUntil([&] { return watcher->record.LastList().empty() && watcher->record.roomLists.size() > 1; }));
}
