// What one connection can make the relay keep: messages that wait ahead of a gap in its stream meet the
// size and rate limits when they arrive and are capped; a sign-in lookup of a connection that leaves is
// ended with its socket at once.
#include "RelayTestSupport.h"
#include "StreamDatagrams.h"

#include <fstream>
#include <sstream>

using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;
using Tallowmere::Relay::RelayStats;

namespace {

// Sends stream messages 2, 3, ... up to `last` of `bytes` bytes each, one a datagram, and never message
// 1, until the relay ends the connection; `between` runs after each datagram. Each datagram waits until
// ENet has delivered the one before, so the sender never queues more than one.
void SendAheadOfAGap(RawPeer& peer, size_t bytes, uint32_t last, const std::function<void()>& between) {
    const std::string message(bytes, 'h');
    for (uint32_t seq = 2; seq <= last && !peer.Disconnected(); ++seq) {
        peer.SendDatagram(WithMessage(StreamHeader(0, 0), seq, message));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            peer.Service();
            between();
        } while (!peer.Idle() && std::chrono::steady_clock::now() < deadline);
    }
}

// A pair in a room that plays ping-pong with events: each step answers what has arrived.
struct PingPong {
    TestClient *a, *b;
    int pings = 0, echoes = 0;
    void Step() {
        while (echoes < static_cast<int>(b->record.events.size()))
            b->client.RaiseEvent(2, {echoes++});
        if (static_cast<int>(a->record.events.size()) == pings) a->client.RaiseEvent(1, {pings++});
    }
    int RoundTrips() const { return static_cast<int>(a->record.events.size()); }
};

// The most memory the process has had resident so far (VmHWM), in KiB; 0 when it cannot be read.
long PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Established TCP connections of this machine whose far end is that port of 127.0.0.1.
int ConnectionsTo(int port) {
    int count = 0;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line); // the column names
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        auto colon = remote.find(':');
        if (colon == std::string::npos) continue;
        if (remote.substr(0, colon) == "0100007F" &&
            std::stoi(remote.substr(colon + 1), nullptr, 16) == port && state == "01")
            ++count;
    }
    return count;
}

} // namespace

class RelayHoldingBoundsTest : public RelayTest {};

// Each message waiting ahead of a gap counts against the size and rate limits when it arrives, and what
// waits is capped (twice the one-second burst, at most 4 MiB): the sender is cut off with the cause and
// counted.
TEST_F(RelayHoldingBoundsTest, MessagesAheadOfAGapMeetTheLimitsWhenTheyArrive) {
    struct Case {
        const char* what;
        int messagesPerSecond;
        size_t bytes;
        RelayDisconnectCause cause;
        uint64_t RelayStats::*counter;
    };
    const Case cases[] = {
        {"64 KiB messages", 1000000, 65000, RelayDisconnectCause::MessageTooLarge,
         &RelayStats::droppedTooLarge},
        {"more than a second's worth", 240, 16, RelayDisconnectCause::Flooding, &RelayStats::droppedFlood},
        {"more bytes than are held", 1000000, 4000, RelayDisconnectCause::Flooding,
         &RelayStats::droppedHeldAhead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = Options();
        options.maxMessagesPerSecond = c.messagesPerSecond;
        StartRelay(options);
        RawPeer peer(relay->Port());
        ASSERT_TRUE(peer.WaitConnected());
        SendAheadOfAGap(peer, c.bytes, 4096, [] {});
        EXPECT_EQ(peer.WaitDisconnect(), c.cause);
        RelayStats s = relay->Stats();
        EXPECT_EQ(s.*(c.counter), 1u);
        EXPECT_EQ(s.Dropped(), 1u);
        EXPECT_EQ(s.eventMessages + s.authenticated, 0u) << "nothing held was handled";
    }
}

// The attack as it is run against the program: a connection that never sends message 1 and sends
// messages 2 to 4,096 of 64 KiB (and then of 4,000 bytes, under the size limit) is cut off, the relay's
// memory stays bounded, and a pair in another room keeps playing.
TEST_F(RelayHoldingBoundsTest, AConnectionCannotMakeTheProgramHoldMessagesAheadOfAGap) {
    Process program(RelayBinary(), {"--port", "0", "--api", api.Url(), "--app-id", kTestAppId, "--log-level",
                                    "error", "--max-messages-per-second", "1000000"});
    int port = program.WaitListening();
    ASSERT_NE(port, 0) << program.Stderr();
    auto a = Connected("tok-a", port);
    ASSERT_TRUE(a->client.CreateRoom({}));
    ASSERT_TRUE(RunUntil([&] { return a->client.InRoom(); }));
    auto b = Connected("tok-b", port);
    ASSERT_TRUE(b->client.JoinRoom(a->client.Room()->name));
    ASSERT_TRUE(RunUntil([&] { return b->client.InRoom(); }));
    PingPong game{a.get(), b.get()};
    ASSERT_TRUE(RunUntil([&] {
        game.Step();
        return game.RoundTrips() >= 10;
    }));

    long before = PeakResidentKb(program.Pid());
    ASSERT_GT(before, 0);
    for (size_t bytes : {65000, 4000}) {
        SCOPED_TRACE(bytes);
        int roundTrips = game.RoundTrips();
        RawPeer attacker(port);
        ASSERT_TRUE(attacker.WaitConnected());
        SendAheadOfAGap(attacker, bytes, 4096, [&] {
            game.Step();
            Frames(1);
        });
        EXPECT_EQ(attacker.WaitDisconnect(),
                  bytes > 4096 ? RelayDisconnectCause::MessageTooLarge : RelayDisconnectCause::Flooding);
        ASSERT_TRUE(RunUntil([&] {
            game.Step();
            return game.RoundTrips() >= roundTrips + 10;
        })) << "the pair in the other room still plays";
    }
    long growthKb = PeakResidentKb(program.Pid()) - before;
    // Unbounded, the first attacker alone would make it hold 256 MiB.
    EXPECT_LT(growthKb, 48 * 1024) << "the relay grew by " << growthKb << " KiB";
    RecordProperty("relayGrowthKb", static_cast<int>(growthKb));
    EXPECT_TRUE(a->record.disconnects.empty());
    EXPECT_TRUE(b->record.disconnects.empty());
}

// A connection that leaves while the API server is asked who it is takes its request (the handle and the
// socket) with it at once, even when nobody else signs in afterwards.
TEST_F(RelayHoldingBoundsTest, LookupsOfConnectionsThatLeaveEndAtOnce) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 100; ++i) {
        peers.push_back(std::make_unique<RawPeer>(relay->Port()));
        ASSERT_TRUE(peers.back()->WaitConnected());
    }
    for (auto& p : peers)
        p->Send(RelayWire::Authenticate{kTestAppId, "local", "tok-hang"});
    // The relay asks about 32 at once; the fake API holds each of them until it is released.
    auto asking = [&] {
        return relay->Stats().lookupsInFlight == 32 && api.Hanging() >= 8 && ConnectionsTo(api.Port()) == 32;
    };
    ASSERT_TRUE(RunUntil(asking, 20)) << relay->Stats().lookupsInFlight << " lookups, " << api.Hanging()
                                      << " held by the API, " << ConnectionsTo(api.Port()) << " connections";
    peers.clear(); // all leave at once
    auto gone = [&] {
        RelayStats s = relay->Stats();
        return s.peers == 0 && s.lookupsInFlight == 0 && ConnectionsTo(api.Port()) == 0;
    };
    EXPECT_TRUE(RunUntil(gone, 20)) << relay->Stats().peers << " peers, " << relay->Stats().lookupsInFlight
                                    << " lookups, " << ConnectionsTo(api.Port()) << " connections to the API";
    api.ReleaseHanging();
}
