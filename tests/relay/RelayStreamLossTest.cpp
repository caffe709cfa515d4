// The connection's stream through the real relay: datagrams lost and reordered on the way in and out
// of the relay, every event still arrives exactly once and in order, room properties in their place
// among them; peers that break the stream or never acknowledge are ended with a cause.
#include "RelayTestSupport.h"
#include "StreamDatagrams.h"

#include <cstring>
#include <enet/enet.h>
#include <map>
#include <mutex>
#include <random>

using namespace Tallowmere::Platform;
using namespace Tallowmere::Platform::RelayWire;
using namespace Tallowmere::Testing;

namespace {

// ENet's receive hook: of the datagrams from one sender, a tenth is lost and a tenth is held back and
// arrives in the place of the next one, which is lost: a fifth lost, a tenth reordered, drawn at random
// (a generator per sender, seeded in the order the senders appear). A fixed pattern would fall into step
// with the ends' exchange once traffic is quiet (a resend, its acknowledgement, the next resend) and lose
// the same message on every try, which no network does.
struct LossyLink {
    struct Sender {
        std::mt19937 random;
        std::string held;
        char buffer[ENET_PROTOCOL_MAXIMUM_MTU];
    };
    std::mutex mutex;
    std::map<std::pair<ENetHost*, enet_uint16>, Sender> senders;
    std::atomic<bool> armed{false};
    std::atomic<int> lost{0}, reordered{0};
};
LossyLink gLink;

int Lossy(ENetHost* host, ENetEvent*) {
    if (!gLink.armed) return 0;
    std::lock_guard<std::mutex> lock(gLink.mutex);
    auto key = std::pair{host, host->receivedAddress.port};
    auto it = gLink.senders.find(key);
    if (it == gLink.senders.end()) {
        it = gLink.senders.try_emplace(key).first;
        it->second.random.seed(static_cast<unsigned>(gLink.senders.size()));
    }
    LossyLink::Sender& s = it->second;
    if (!s.held.empty()) { // the held one takes this one's place
        ++gLink.lost;
        ++gLink.reordered;
        std::memcpy(s.buffer, s.held.data(), s.held.size());
        host->receivedData = reinterpret_cast<enet_uint8*>(s.buffer);
        host->receivedDataLength = s.held.size();
        s.held.clear();
        return 0;
    }
    switch (s.random() % 10) {
    case 0:
        if (host->receivedDataLength > sizeof s.buffer) return 0;
        s.held.assign(reinterpret_cast<const char*>(host->receivedData), host->receivedDataLength);
        return 1;
    case 1:
        ++gLink.lost;
        return 1;
    default:
        return 0;
    }
}

} // namespace

class RelayStreamLossTest : public RelayTest {
protected:
    void TearDown() override {
        gLink.armed = false;
        RelayTest::TearDown();
        std::lock_guard<std::mutex> lock(gLink.mutex);
        gLink.senders.clear();
    }
};

TEST_F(RelayStreamLossTest, EveryEventArrivesOnceInOrderThroughLossBothWays) {
    // A burst of 1,500 frames in a fraction of a second, a fifth of it lost both ways: the repair takes
    // several resend rounds, longer than the fixture's short time-out.
    clientTimeoutMs = 10000;
    auto options = Options();
    options.intercept = Lossy;
    StartRelay(options);
    auto a = InNewRoom("tok-a");
    auto b = InRoom("tok-b", a->client.Room()->name);
    ASSERT_TRUE(RunUntil([&] { return a->client.Room()->players.size() == 2; }));
    a->client.SetReceiveHook(Lossy);
    b->client.SetReceiveHook(Lossy);
    size_t aBefore = a->record.order.size(), bBefore = b->record.order.size();
    gLink.armed = true;

    constexpr int kFrames = 1500; // two events a frame each way: 3,000 each
    for (int f = 0; f < kFrames; ++f) {
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(a->client.RaiseEvent(1, {f, k}));
            ASSERT_TRUE(b->client.RaiseEvent(2, {f, k}));
        }
        if (f % 50 == 49) {
            ASSERT_TRUE(a->client.SetRoomProperties({{"P", f}}));
        }
        Frames(1);
    }
    // Both sides get every property change: b as the other member, a as the setter (the relay echoes it).
    constexpr size_t kUpdates = kFrames / 50;
    ASSERT_TRUE(RunUntil([&] {
        return a->record.events.size() == 2 * kFrames && b->record.events.size() == 2 * kFrames &&
               a->record.propertyUpdates.size() >= kUpdates && b->record.propertyUpdates.size() >= kUpdates;
    })) << a->record.events.size()
        << " and " << b->record.events.size() << " events arrived; a waits for "
        << a->client.Stream().Unacknowledged() << " acks and holds " << a->client.Stream().HeldEarly()
        << ", b waits for " << b->client.Stream().Unacknowledged() << " and holds "
        << b->client.Stream().HeldEarly() << "; the relay resent " << relay->Stats().retransmissions << ", a "
        << a->client.Stream().Stats().resends << ", b " << b->client.Stream().Stats().resends << "; lost "
        << gLink.lost << "; " << a->client.Stream().Stats().datagramsReceived << " datagrams to a, "
        << b->client.Stream().Stats().datagramsReceived << " to b; disconnects "
        << (a->record.disconnects.empty() ? 0 : static_cast<int>(a->record.disconnects[0])) << "/"
        << (b->record.disconnects.empty() ? 0 : static_cast<int>(b->record.disconnects[0])) << " kicked "
        << relay->Stats().kicked << " stream timeouts " << relay->Stats().streamTimeouts;
    Frames(30);
    EXPECT_EQ(a->record.events.size(), 2u * kFrames);
    EXPECT_EQ(b->record.events.size(), 2u * kFrames);
    for (auto [to, code] : {std::pair{a.get(), 2}, std::pair{b.get(), 1}}) {
        auto& events = to->record.events;
        for (size_t i = 0; i < events.size(); ++i) {
            ASSERT_EQ(events[i].code, code);
            ASSERT_EQ(events[i].content, (ContentArray{static_cast<int>(i / 2), static_cast<int>(i % 2)}))
                << i;
        }
    }
    // The property set after frame f's events comes after exactly those events, on both sides.
    for (auto [c, before] : {std::pair{a.get(), aBefore}, std::pair{b.get(), bBefore}}) {
        auto& order = c->record.order;
        auto& updates = c->record.propertyUpdates;
        ASSERT_EQ(updates.size(), kUpdates) << "each change once";
        size_t events = 0, seen = 0;
        for (size_t i = before; i < order.size(); ++i) {
            if (order[i] == "Event") ++events;
            if (order[i] != "Properties") continue;
            ASSERT_LT(seen, updates.size());
            int f = std::get<int32_t>(updates[seen++].at("P"));
            EXPECT_EQ(f, static_cast<int>(50 * seen - 1)) << "in the order set";
            if (c == b.get()) {
                EXPECT_EQ(events, static_cast<size_t>(2 * (f + 1))) << "property " << f;
            }
        }
        EXPECT_EQ(seen, kUpdates);
    }
    // The share lost is fixed; how many datagrams carry the burst depends on how fast each end runs.
    EXPECT_GT(gLink.lost.load(), 50);
    EXPECT_GT(gLink.reordered.load(), 25);
    EXPECT_GT(relay->Stats().retransmissions, 0u);
    EXPECT_GT(a->client.Stream().Stats().resends, 0u);
    EXPECT_TRUE(a->client.InRoom());
    EXPECT_TRUE(b->client.InRoom());
}

TEST_F(RelayStreamLossTest, DatagramsThatBreakTheStreamEndTheConnection) {
    struct Case {
        const char* what;
        std::string datagram;
        RelayDisconnectCause cause;
    };
    const Case cases[] = {
        {"a short header", "\1\2\3", RelayDisconnectCause::MalformedMessage},
        {"a message past the end", StreamHeader(0, 0) + std::string("\0\0\0\1\x40xy", 7),
         RelayDisconnectCause::MalformedMessage},
        {"a sequence far ahead", StreamHeader(0, 0) + std::string("\0\1\0\0\1x", 6),
         RelayDisconnectCause::ProtocolViolation},
        {"an acknowledgement of what was never sent", StreamHeader(1000, 0),
         RelayDisconnectCause::ProtocolViolation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer peer(relay->Port());
        ASSERT_TRUE(peer.WaitConnected());
        peer.SendDatagram(c.datagram);
        EXPECT_EQ(peer.WaitDisconnect(), c.cause);
    }
    EXPECT_EQ(relay->Stats().droppedStream, std::size(cases));
    auto x = InNewRoom("tok-a");
    auto y = InRoom("tok-b", x->client.Room()->name);
    x->client.RaiseEvent(3, {1});
    ASSERT_TRUE(RunUntil([&] { return y->record.events.size() == 1; })) << "the relay still serves";
}

TEST_F(RelayStreamLossTest, APeerThatNeverAcknowledgesIsEndedAfterThePeerTimeout) {
    auto options = Options();
    options.peerTimeoutMs = 600;
    StartRelay(options);
    RawPeer deaf(relay->Port());
    ASSERT_TRUE(deaf.WaitConnected());
    deaf.StopAcknowledging(); // ENet still answers; the stream never does
    deaf.Send(GetRegions{kTestAppId});
    EXPECT_EQ(deaf.WaitDisconnect(5), RelayDisconnectCause::Timeout);
    EXPECT_EQ(relay->Stats().streamTimeouts, 1u);
    EXPECT_GT(relay->Stats().retransmissions, 0u);
}
