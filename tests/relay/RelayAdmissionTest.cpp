// New connections under storms: the relay admits them at a bounded rate in all and per client address
// before ENet's handshake (an attempt over it is never answered, and its client tries again), lets only
// a share of its slots wait to sign in, and ends a connection that says nothing within a few seconds.
// The relay's clock stands still unless a test moves it, so the rates are exact.
#include "RelayTestSupport.h"

using namespace Tallowmere::Platform;
using namespace Tallowmere::Platform::RelayWire;
using namespace Tallowmere::Testing;

class RelayAdmissionTest : public RelayTest {
protected:
    void SetUp() override { frozenClock = true; }
    // Connections opened one after the other; how many of them the relay took within `seconds` each.
    std::vector<std::unique_ptr<RawPeer>> Open(int count, double seconds = 1.5) {
        std::vector<std::unique_ptr<RawPeer>> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(std::make_unique<RawPeer>(relay->Port()));
            if (out.back()->WaitConnected(seconds)) out.back()->Send(GetRegions{kTestAppId});
        }
        return out;
    }
    static int Connected(const std::vector<std::unique_ptr<RawPeer>>& peers) {
        int n = 0;
        for (auto& p : peers)
            n += p->Stream().Stats().messagesSent > 0 ? 1 : 0;
        return n;
    }
};

TEST_F(RelayAdmissionTest, NewConnectionsKeepToTheRateOfTheirAddressAndOfAll) {
    struct Case {
        const char* what;
        int perAddress, inAll, admitted;
    };
    const Case cases[] = {
        {"one address", 3, 1000, 3},
        {"all addresses", 1000, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = Options();
        options.maxConnectsPerAddress = c.perAddress;
        options.maxConnectsPerSecond = c.inAll;
        relayClock->store(0);
        StartRelay(options);
        auto peers = Open(c.admitted + 1);
        EXPECT_EQ(Connected(peers), c.admitted);
        EXPECT_GE(relay->Stats().deferredConnects, 1u) << "the attempt over the rate was left unanswered";
        EXPECT_EQ(relay->Stats().connections, static_cast<uint64_t>(c.admitted));
        // A second later the allowance has filled again.
        relayClock->store(1.0);
        RawPeer later(relay->Port());
        EXPECT_TRUE(later.WaitConnected());
    }
}

// At most a share of the slots (an eighth, at least 64) waits to sign in; the next connection waits for
// one of them to sign in or leave.
TEST_F(RelayAdmissionTest, OnlyAShareOfTheSlotsWaitsToSignIn) {
    auto options = Options();
    options.maxPeers = 100; // an eighth is under 64: 64 may wait
    StartRelay(options);
    auto waiting = Open(64);
    ASSERT_EQ(Connected(waiting), 64);
    RawPeer next(relay->Port());
    EXPECT_FALSE(next.WaitConnected(1.5));
    EXPECT_GE(relay->Stats().deferredConnects, 1u);
    waiting[0]->Send(Authenticate{kTestAppId, "local", "tok-a"});
    ASSERT_TRUE(RunUntil([&] { return relay->Stats().authenticated == 1; }));
    RawPeer later(relay->Port());
    EXPECT_TRUE(later.WaitConnected()) << "in once one of them signed in";
}

// A connection that says nothing within three seconds of connecting is ended, long before the login
// time; one that talks waits its login time.
TEST_F(RelayAdmissionTest, AConnectionThatSaysNothingIsEndedEarly) {
    StartRelay(Options());
    RawPeer silent(relay->Port()), talking(relay->Port());
    ASSERT_TRUE(silent.WaitConnected());
    ASSERT_TRUE(talking.WaitConnected());
    talking.Send(Ping{1, "local"});
    ASSERT_TRUE(talking.WaitMessage().has_value());
    relayClock->store(2.9);
    EXPECT_FALSE(silent.WaitDisconnect(0.5).has_value());
    relayClock->store(3.1);
    EXPECT_EQ(silent.WaitDisconnect(), RelayDisconnectCause::AuthenticationTimeout);
    EXPECT_FALSE(talking.Disconnected());
    EXPECT_EQ(relay->Stats().authTimeouts, 1u);
}
