// A storm of connections beside an honest pair, on loopback: 3 × 1,000 connections that never sign in
// (above the relay's 2,048) arrive at once while two clients in a room play ping-pong with events. The
// counter that matters is the pair's longest gap without a completed round trip (budget: under 100 ms),
// over the storm's arrival and the login time-out that ends what the relay took of it.
#include "RelayLoad.h"
#include "platform/RelayClient.h"

#include <enet/enet.h>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Bench;

namespace {

// Two clients in a room of the relay: A raises an event, B raises one back as it arrives, and each
// round trip starts the next. Runs on its own thread, servicing both in a tight loop.
class PingPongPair : RelayCallbacks {
public:
    explicit PingPongPair(int port) : a_(this), b_(&echo_) {
        echo_.pair = this;
        auto settings = [&](const std::string& token) {
            RelaySettings s;
            s.port = port;
            s.appId = "tallowmere-local";
            s.token = token;
            return s;
        };
        a_.Connect(settings("bench-a"));
        b_.Connect(settings("bench-b"));
        if (!Until([&] { return a_.IsConnected() && b_.IsConnected(); })) return;
        a_.CreateRoom({});
        if (!Until([&] { return a_.InRoom(); })) return;
        b_.JoinRoom(a_.Room()->name);
        ready_ = Until([&] { return b_.InRoom() && a_.Room()->players.size() == 2; });
    }
    bool Ready() const { return ready_; }

    // Plays for `seconds`; the times of the completed round trips (microseconds from the start).
    void Run(double seconds) {
        auto start = Clock::now();
        auto end =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        start_ = start;
        Ping();
        while (Clock::now() < end && a_.InRoom() && b_.InRoom()) {
            a_.Service();
            b_.Service();
        }
        disconnected = !a_.InRoom() || !b_.InRoom();
        if (getenv("BENCH_GAPS"))
            std::fprintf(stderr, "a resent %llu, b resent %llu; a dgrams in %llu out %llu\n",
                         (unsigned long long)a_.Stream().Stats().resends,
                         (unsigned long long)b_.Stream().Stats().resends,
                         (unsigned long long)a_.Stream().Stats().datagramsReceived,
                         (unsigned long long)a_.Stream().Stats().datagramsSent);
    }
    std::vector<double> doneAt, roundTrips; // microseconds
    bool disconnected = false;

private:
    struct Echo : RelayCallbacks {
        PingPongPair* pair = nullptr;
        void OnEvent(const RelayReceivedEvent& e) override { pair->b_.RaiseEvent(2, e.content); }
    };
    void OnEvent(const RelayReceivedEvent&) override {
        doneAt.push_back(MicrosSince(start_));
        roundTrips.push_back(MicrosSince(sentAt_));
        Ping();
    }
    void Ping() {
        sentAt_ = Clock::now();
        a_.RaiseEvent(1, {++sequence_, 1});
    }
    bool Until(const std::function<bool()>& done) {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!done() && Clock::now() < deadline) {
            a_.Service();
            b_.Service();
        }
        return done();
    }

    Echo echo_;
    RelayClient a_, b_;
    bool ready_ = false;
    int sequence_ = 0;
    Clock::time_point start_, sentAt_;
};

// A thousand connections from one socket that complete ENet's handshake and never say a word.
class Storm {
public:
    Storm(int port, int connections) {
        host_ = enet_host_create(nullptr, static_cast<size_t>(connections), kRelayChannelCount, 0, 0);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port);
        for (int i = 0; i < connections; ++i)
            enet_host_connect(host_, &address, kRelayChannelCount, RelayConnectData());
    }
    ~Storm() { enet_host_destroy(host_); }
    // Answers ENet (acknowledgements, pings) until `end`; counts what the relay did to the connections.
    void Run(Clock::time_point end) {
        ENetEvent ev;
        while (Clock::now() < end) {
            if (enet_host_service(host_, &ev, 5) <= 0) continue;
            do {
                if (ev.type == ENET_EVENT_TYPE_CONNECT) ++connected;
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT) ++ended;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            } while (enet_host_service(host_, &ev, 0) > 0);
        }
    }
    int connected = 0, ended = 0;

private:
    ENetHost* host_ = nullptr;
};

void RelayStorm(benchmark::State& state) {
    enet_initialize();
    BenchApi api;
    Relay::RelayOptions options = BenchOptions(api.Url(), Relay::RelayOptions{}.maxMessagesPerSecond);
    // The limits as shipped (the login time-out ends the storm within the run), but for the pair's rate:
    // it plays far faster than a game.
    const Relay::RelayOptions shipped;
    options.loginTimeout = shipped.loginTimeout;
    options.maxConnectsPerSecond = shipped.maxConnectsPerSecond;
    options.maxConnectsPerAddress = shipped.maxConnectsPerAddress;
    options.maxMessagesPerSecond = 1000000;
    BenchRelay relay(options);
    PingPongPair pair(relay.Port());
    if (getenv("BENCH_GAPS")) std::fprintf(stderr, "relay on port %d\n", relay.Port());
    if (!pair.Ready()) {
        state.SkipWithError("the pair did not get into its room");
        return;
    }
    constexpr int kStorms = 3, kConnections = 1000;
    constexpr double kSeconds = 16, kStormAt = 1; // the login time-out (10 s) falls within the run
    for (auto _ : state) {
        auto start = Clock::now();
        std::vector<std::unique_ptr<Storm>> storms;
        std::vector<std::thread> threads;
        std::thread player([&] { pair.Run(kSeconds); });
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kStormAt)));
        for (int s = 0; s < kStorms; ++s)
            storms.push_back(std::make_unique<Storm>(relay.Port(), kConnections));
        auto end =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSeconds));
        for (auto& s : storms)
            threads.emplace_back([&, p = s.get()] { p->Run(end); });
        for (auto& t : threads)
            t.join();
        player.join();
        double longest = 0, previous = 0;
        for (double t : pair.doneAt) {
            longest = std::max(longest, t - previous);
            if (getenv("BENCH_GAPS") && t - previous > 20000)
                std::fprintf(stderr, "gap of %.1f ms ending at %.3f s\n", (t - previous) / 1000, t / 1e6);
            previous = t;
        }
        longest = std::max(longest, kSeconds * 1e6 - previous);
        int connected = 0, ended = 0;
        for (auto& s : storms) {
            connected += s->connected;
            ended += s->ended;
        }
        Relay::RelayStats stats = relay.Stats();
        state.counters["longest_gap_ms"] = longest / 1000;
        state.counters["round_trips"] = static_cast<double>(pair.doneAt.size());
        state.counters["pair_disconnected"] = pair.disconnected ? 1 : 0;
        state.counters["storm_connected"] = connected;
        state.counters["storm_ended"] = ended;
        state.counters["refused"] = static_cast<double>(stats.refusedConnections);
        state.counters["deferred"] = static_cast<double>(stats.deferredConnects);
        state.counters["login_timeouts"] = static_cast<double>(stats.authTimeouts);
        state.counters["relay_stalls"] = static_cast<double>(stats.stalls);
        state.counters["relay_resent"] = static_cast<double>(stats.retransmissions);
        state.counters["relay_turns"] = static_cast<double>(stats.turns);
        ReportLatencies(state, pair.roundTrips);
    }
}
BENCHMARK(RelayStorm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
