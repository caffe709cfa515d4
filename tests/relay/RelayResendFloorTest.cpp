// On loopback ENet measures a round trip of a millisecond or so and would resend a reliable message after
// a few milliseconds without an acknowledgement; the floor keeps that at kRelayMinResendMs, for the message
// ENet actually sends next, while a slow path keeps its own longer time.
#include "net/RelayProtocol.h"

#include <chrono>
#include <enet/enet.h>
#include <gtest/gtest.h>

using namespace Tallowmere::Platform;

namespace {

// Two ENet hosts on 127.0.0.1, connected, each serviced by hand.
class RelayResendFloorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enet_initialize(), 0);
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        server_ = enet_host_create(&address, 1, 1, 0, 0);
        ASSERT_NE(server_, nullptr);
        ENetAddress bound;
        enet_socket_get_address(server_->socket, &bound);
        bound.host = address.host;
        client_ = enet_host_create(nullptr, 1, 1, 0, 0);
        ASSERT_NE(client_, nullptr);
        peer_ = enet_host_connect(client_, &bound, 1, 0);
        ASSERT_NE(peer_, nullptr);
        ASSERT_TRUE(Until([&] { return peer_->state == ENET_PEER_STATE_CONNECTED; }));
    }
    void TearDown() override {
        if (client_) enet_host_destroy(client_);
        if (server_) enet_host_destroy(server_);
    }

    // Services both hosts until done() holds; false after a hard time-out.
    template <typename F>
    bool Until(F done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ENetEvent ev;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            for (ENetHost* h : {server_, client_})
                while (enet_host_service(h, &ev, 1) > 0)
                    if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
        return true;
    }

    void Send() {
        char byte = 1;
        enet_peer_send(peer_, 0, enet_packet_create(&byte, 1, ENET_PACKET_FLAG_RELIABLE));
    }
    // Sends reliable messages until ENet has learnt the loopback round trip from their acknowledgements.
    void LearnRoundTrip() {
        for (int i = 0; i < 20; ++i) {
            Send();
            enet_host_flush(client_);
            ASSERT_TRUE(Until([&] { return enet_list_empty(&peer_->sentReliableCommands); }));
        }
    }
    // The resend time ENet gave the message it sent last.
    enet_uint32 ResendTimeOfSent() {
        auto* sent = reinterpret_cast<ENetOutgoingCommand*>(enet_list_begin(&peer_->sentReliableCommands));
        return sent->roundTripTimeout;
    }

    ENetHost *server_ = nullptr, *client_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

TEST_F(RelayResendFloorTest, AQueuedMessageWaitsAtLeastTheFloorBeforeItIsResent) {
    LearnRoundTrip();
    ASSERT_LT(peer_->roundTripTime + 4 * peer_->roundTripTimeVariance, kRelayMinResendMs)
        << "loopback should measure a short round trip (else this shows nothing)";

    KeepRelayResendFloor(peer_);
    Send();
    enet_host_flush(client_);
    ASSERT_FALSE(enet_list_empty(&peer_->sentReliableCommands));
    EXPECT_GE(ResendTimeOfSent(), kRelayMinResendMs);
    EXPECT_LT(peer_->roundTripTime, kRelayMinResendMs) << "the measured round trip itself is kept";
}

TEST_F(RelayResendFloorTest, ASlowPathKeepsItsOwnLongerResendTime) {
    peer_->roundTripTime = 3 * kRelayMinResendMs;
    peer_->roundTripTimeVariance = 7;
    KeepRelayResendFloor(peer_);
    EXPECT_EQ(peer_->roundTripTime, 3 * kRelayMinResendMs);
    EXPECT_EQ(peer_->roundTripTimeVariance, 7u);
    KeepRelayResendFloor(nullptr); // a connection already gone: nothing to do
}

} // namespace
