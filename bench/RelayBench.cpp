// Relay benchmarks on loopback:
// - RawEnetRoundTrip: a 16-byte reliable packet to an ENet echo host and back (the yardstick);
// - RelayEventDelivery: one battle event from a RelayClient through the relay to another RelayClient,
//   both serviced in a tight loop (budget: 1.5 times the raw round trip);
// - RelayOverRawEnet: the two alternating, for a ratio measured under the same load of the machine;
// - RelayRooms/N: 2N players in N rooms (250, 500, 750 and the 1,000 of the budget), each raising 30 events a
//   second; the relay runs on its own thread and its CPU time is reported as a share of one core.
//   Delivered below sent means the relay fell behind: its queues and latencies then grow. The players are
//   serviced once a millisecond without waiting on their sockets, as game clients are once a frame. It
//   also reports the relay's datagrams per event, turns per second and stalls, and the stream messages
//   resent and bare acknowledgements sent by the relay and by the players;
// - EnetIdleService/N: the fixed cost of one turn of a relay holding N connections.
// Each reports the median and the 99th percentile of its latencies as counters (microseconds).
#include "RelayLoad.h"
#include "RelayServer.h"
#include "net/RelayStream.h"
#include "platform/RelayClient.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <enet/enet.h>
#include <fstream>
#include <httplib.h>
#include <pthread.h>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Bench;

namespace {

// ---- the yardstick: a raw ENet round trip ----
class RawEcho {
public:
    RawEcho() {
        enet_initialize();
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        echo_ = enet_host_create(&address, 4, 1, 0, 0);
        ENetAddress bound;
        enet_socket_get_address(echo_->socket, &bound);
        bound.host = address.host;
        server_ = std::thread([this] {
            ENetEvent ev;
            while (!stop_) {
                if (enet_host_service(echo_, &ev, 10) <= 0) continue;
                do {
                    if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                        enet_peer_send(ev.peer, 0, ev.packet); // back as it came
                } while (enet_host_service(echo_, &ev, 0) > 0);
            }
        });
        client_ = enet_host_create(nullptr, 1, 1, 0, 0);
        peer_ = enet_host_connect(client_, &bound, 1, 0);
        ENetEvent ev;
        while (!(enet_host_service(client_, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)) {
        }
    }
    ~RawEcho() {
        enet_peer_disconnect_now(peer_, 0);
        enet_host_destroy(client_);
        stop_ = true;
        server_.join();
        enet_host_destroy(echo_);
    }
    // One 16-byte reliable packet there and back; microseconds.
    double RoundTrip() {
        char payload[16] = {1, 2, 3, 4};
        auto start = Clock::now();
        enet_peer_send(peer_, 0, enet_packet_create(payload, sizeof payload, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client_);
        ENetEvent ev;
        for (bool back = false; !back;) {
            while (enet_host_service(client_, &ev, 0) > 0) {
                if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
                enet_packet_destroy(ev.packet);
                back = true;
            }
        }
        return MicrosSince(start);
    }

private:
    ENetHost *echo_ = nullptr, *client_ = nullptr;
    ENetPeer* peer_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

// ---- one event through the relay between two clients ----
struct Counter : RelayCallbacks {
    int events = 0;
    void OnEvent(const RelayReceivedEvent&) override { ++events; }
};

bool ServiceUntil(std::initializer_list<RelayClient*> clients, const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        for (auto* c : clients)
            c->Service();
    }
    return true;
}

// Two clients in one room of a relay (a tight loop sends far more than a game's 60 messages a second,
// so the rate limit is lifted).
class RelayPair {
public:
    RelayPair() : relay_(api_.Url(), 100000000), a_(&ca_), b_(&cb_) {
        auto settings = [&](const std::string& token) {
            RelaySettings s;
            s.port = relay_.Port();
            s.appId = "tallowmere-local";
            s.token = token;
            return s;
        };
        a_.Connect(settings("bench-1"));
        b_.Connect(settings("bench-2"));
        if (!ServiceUntil({&a_, &b_}, [&] { return a_.IsConnected() && b_.IsConnected(); })) return;
        a_.CreateRoom({});
        if (!ServiceUntil({&a_}, [&] { return a_.InRoom(); })) return;
        b_.JoinRoom(a_.Room()->name);
        ready_ = ServiceUntil({&a_, &b_}, [&] { return b_.InRoom() && a_.Room()->players.size() == 2; });
    }
    bool Ready() const { return ready_; }
    // A fighter's move from A until B's callback has it; microseconds, or -1 when A is no longer in the room.
    double Deliver() {
        int before = cb_.events;
        auto start = Clock::now();
        if (!a_.RaiseEvent(1, {x_++ % 6, 1})) return -1;
        a_.Service();
        while (cb_.events == before)
            b_.Service();
        double us = MicrosSince(start);
        a_.Service(); // what the relay sent A meanwhile (its acknowledgements ride or wait the ack delay)
        return us;
    }

private:
    BenchApi api_;
    BenchRelay relay_;
    Counter ca_, cb_;
    RelayClient a_, b_;
    bool ready_ = false;
    int x_ = 0;
};

void RawEnetRoundTrip(benchmark::State& state) {
    RawEcho echo;
    std::vector<double> latencies;
    for (auto _ : state)
        latencies.push_back(echo.RoundTrip());
    ReportLatencies(state, latencies);
}
BENCHMARK(RawEnetRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void RelayEventDelivery(benchmark::State& state) {
    RelayPair pair;
    if (!pair.Ready()) {
        state.SkipWithError("no room");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        double us = pair.Deliver();
        if (us < 0) {
            state.SkipWithError("the relay ended the connection");
            break;
        }
        latencies.push_back(us);
    }
    ReportLatencies(state, latencies);
}
BENCHMARK(RelayEventDelivery)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Both, alternating, so that the machine's load weighs on them alike: ratio = relay p50 / raw p50.
void RelayOverRawEnet(benchmark::State& state) {
    RawEcho echo;
    RelayPair pair;
    if (!pair.Ready()) {
        state.SkipWithError("no room");
        return;
    }
    std::vector<double> raw, relay;
    for (auto _ : state) {
        raw.push_back(echo.RoundTrip());
        double us = pair.Deliver();
        if (us < 0) {
            state.SkipWithError("the relay ended the connection");
            break;
        }
        relay.push_back(us);
    }
    if (raw.empty() || relay.empty()) return;
    std::sort(raw.begin(), raw.end());
    std::sort(relay.begin(), relay.end());
    auto p = [](const std::vector<double>& v, size_t percent) {
        return v[std::min(v.size() - 1, v.size() * percent / 100)];
    };
    state.counters["raw_p50_us"] = p(raw, 50);
    state.counters["relay_p50_us"] = p(relay, 50);
    state.counters["raw_p99_us"] = p(raw, 99);
    state.counters["relay_p99_us"] = p(relay, 99);
    state.counters["ratio_p50"] = p(relay, 50) / p(raw, 50);
}
BENCHMARK(RelayOverRawEnet)->Unit(benchmark::kMicrosecond)->MinTime(4.0);

// ---- the fixed cost of one turn ----
// One enet_host_service call with nothing to receive or send, on a host of N + 16 slots with N connected
// peers, as the relay's is: ENet visits every slot twice. This is what a turn costs besides its datagrams,
// so it sets how long the relay lets traffic gather between turns.
void EnetIdleService(benchmark::State& state) {
    enet_initialize();
    const auto n = static_cast<size_t>(state.range(0));
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* server = enet_host_create(&address, n + 16, 1, 0, 0);
    ENetAddress bound;
    enet_socket_get_address(server->socket, &bound);
    bound.host = address.host;
    ENetHost* clients = enet_host_create(nullptr, n, 1, 0, 0);
    for (size_t i = 0; i < n; ++i)
        enet_host_connect(clients, &bound, 1, 0);
    size_t connected = 0;
    ENetEvent ev;
    for (auto deadline = Clock::now() + std::chrono::seconds(30); connected < n && Clock::now() < deadline;) {
        while (enet_host_service(server, &ev, 0) > 0)
            connected += ev.type == ENET_EVENT_TYPE_CONNECT ? 1 : 0;
        while (enet_host_service(clients, &ev, 0) > 0) {
        }
    }
    if (connected < n) {
        state.SkipWithError("peers did not connect");
    } else {
        // Keep the peers from pinging during the measurement.
        for (size_t i = 0; i < server->peerCount; ++i)
            enet_peer_ping_interval(&server->peers[i], 3600000);
        for (auto _ : state)
            benchmark::DoNotOptimize(enet_host_service(server, &ev, 0));
    }
    for (size_t i = 0; i < clients->peerCount; ++i)
        enet_peer_reset(&clients->peers[i]);
    enet_host_destroy(clients);
    enet_host_destroy(server);
}
BENCHMARK(EnetIdleService)->Arg(2)->Arg(2000)->Unit(benchmark::kMicrosecond);

void RelayRooms(benchmark::State& state) {
    enet_initialize();
    BenchApi api;
    BenchRelay relay(api.Url(), Relay::RelayOptions{}.maxMessagesPerSecond); // the limits as shipped
    const int rooms = static_cast<int>(state.range(0)), kPerThread = 500;
    const int kThreads = rooms * 2 / kPerThread;
    constexpr double kSeconds = 10;
    std::vector<std::unique_ptr<LoadThread>> load;
    for (int t = 0; t < kThreads; ++t)
        load.push_back(std::make_unique<LoadThread>(relay.Port(), t * kPerThread, kPerThread));
    {
        std::vector<std::thread> prepare;
        std::atomic<int> ok{0};
        for (auto& l : load)
            prepare.emplace_back([&, p = l.get()] { ok += p->Prepare() ? 1 : 0; });
        for (auto& t : prepare)
            t.join();
        if (ok != kThreads) {
            state.SkipWithError("players did not get into their rooms");
            return;
        }
    }
    for (auto _ : state) {
        Relay::RelayStats statsBefore = relay.Stats();
        double cpuBefore = relay.CpuSeconds();
        auto [userBefore, systemBefore] = relay.UserSystemSeconds();
        auto start = Clock::now();
        std::vector<std::thread> run;
        for (auto& l : load)
            run.emplace_back([p = l.get()] { p->Run(kSeconds); });
        for (auto& t : run)
            t.join();
        double wall = MicrosSince(start) * 1e-6;
        double cpu = relay.CpuSeconds() - cpuBefore;
        auto [userAfter, systemAfter] = relay.UserSystemSeconds();
        uint64_t sent = 0, received = 0, playerResends = 0, playerBareAcks = 0, playerDatagrams = 0;
        std::vector<double> latencies;
        for (auto& l : load) {
            sent += l->sent;
            received += l->received;
            playerResends += l->resent;
            playerBareAcks += l->bareAcks;
            playerDatagrams += l->datagramsSent;
            latencies.insert(latencies.end(), l->latencies.begin(), l->latencies.end());
        }
        Relay::RelayStats stats = relay.Stats();
        state.counters["rooms"] = static_cast<double>(stats.rooms);
        // What the relay's time goes to: datagrams (a system call each) and turns (a visit of every peer
        // slot).
        double forwarded = std::max<double>(1, static_cast<double>(stats.events - statsBefore.events));
        state.counters["dgrams_out_per_event"] =
            static_cast<double>(stats.datagramsSent - statsBefore.datagramsSent) / forwarded;
        state.counters["dgrams_in_per_event"] =
            static_cast<double>(stats.datagramsReceived - statsBefore.datagramsReceived) / forwarded;
        // Stream messages sent again for want of a timely acknowledgement, and datagrams holding only an
        // acknowledgement, by the relay and by the players.
        state.counters["relay_resent_per_s"] =
            static_cast<double>(stats.retransmissions - statsBefore.retransmissions) / wall;
        state.counters["relay_bare_acks_per_s"] =
            static_cast<double>(stats.bareAcks - statsBefore.bareAcks) / wall;
        state.counters["players_resent_per_s"] = static_cast<double>(playerResends) / wall;
        state.counters["players_bare_acks_per_s"] = static_cast<double>(playerBareAcks) / wall;
        state.counters["players_dgrams_out_per_event"] = static_cast<double>(playerDatagrams) / forwarded;
        state.counters["relay_stalls"] = static_cast<double>(stats.stalls - statsBefore.stalls);
        state.counters["turns_per_s"] = static_cast<double>(stats.turns - statsBefore.turns) / wall;
        state.counters["relay_cpu_percent"] = 100.0 * cpu / wall;
        // System time includes the loopback delivery to the receiving socket, which a network moves to the
        // receiving machine.
        state.counters["relay_user_percent"] = 100.0 * (userAfter - userBefore) / wall;
        state.counters["relay_system_percent"] = 100.0 * (systemAfter - systemBefore) / wall;
        state.counters["events_sent_per_s"] = static_cast<double>(sent) / wall;
        state.counters["events_delivered_per_s"] = static_cast<double>(received) / wall;
        ReportLatencies(state, latencies);
    }
}
BENCHMARK(RelayRooms)
    ->Arg(250)
    ->Arg(500)
    ->Arg(750)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
