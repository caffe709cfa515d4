// Relay benchmarks on loopback:
// - RawEnetRoundTrip: a 16-byte reliable packet to an ENet echo host and back (the yardstick);
// - RelayEventDelivery: one battle event from a RelayClient through the relay to another RelayClient,
//   both serviced in a tight loop (budget: 1.5 times the raw round trip);
// - RelayRooms/N: 2N players in N rooms (250, 500 and the 1,000 of the budget), each raising 30 events a
//   second; the relay runs on its own thread and its CPU time is reported as a share of one core.
// Each reports the median and the 99th percentile of its latencies as counters (microseconds).
#include "RelayServer.h"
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

namespace {

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

void ReportLatencies(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Answers GET /users/me for any token "bench-N" as user "bench-N".
class BenchApi {
public:
    BenchApi() {
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(100000);
        server_.Get("/users/me", [](const httplib::Request& req, httplib::Response& res) {
            std::string token = req.get_header_value("Authorization").substr(7);
            res.set_content("{\"user_id\":\"" + token + "\",\"display_name\":\"" + token + "\"}",
                            "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~BenchApi() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

class BenchRelay {
public:
    BenchRelay(const std::string& api, int maxMessagesPerSecond)
        : server_(MakeOptions(api, maxMessagesPerSecond)) {
        std::string error;
        if (!server_.Start(&error)) std::abort();
        thread_ = std::thread([this] {
            tid_ = static_cast<pid_t>(syscall(SYS_gettid));
            server_.Run();
        });
        while (tid_ == 0)
            std::this_thread::yield();
    }
    ~BenchRelay() {
        server_.Stop();
        thread_.join();
    }
    int Port() const { return server_.Port(); }
    // CPU seconds the relay's thread has used.
    double CpuSeconds() {
        clockid_t id;
        timespec ts{};
        if (pthread_getcpuclockid(thread_.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    Relay::RelayStats Stats() const { return server_.Stats(); }
    // User and system CPU seconds of the relay's thread (from /proc, in clock ticks).
    std::pair<double, double> UserSystemSeconds() const {
        std::ifstream in("/proc/self/task/" + std::to_string(tid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        double user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) user = std::stod(f);
            if (i == 15) system = std::stod(f);
        }
        double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        return {user / tick, system / tick};
    }

private:
    static Relay::RelayOptions MakeOptions(const std::string& api, int maxMessagesPerSecond) {
        Relay::RelayOptions o;
        o.maxMessagesPerSecond = maxMessagesPerSecond;
        o.port = 0;
        o.api = api;
        o.logLevel = getenv("BENCH_LOG") ? getenv("BENCH_LOG") : "error";
        o.loginTimeout = 60;
        return o;
    }
    Relay::RelayServer server_;
    std::thread thread_;
    std::atomic<pid_t> tid_{0};
};

// ---- the yardstick: a raw ENet round trip ----
void RawEnetRoundTrip(benchmark::State& state) {
    enet_initialize();
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* echo = enet_host_create(&address, 4, 1, 0, 0);
    ENetAddress bound;
    enet_socket_get_address(echo->socket, &bound);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        ENetEvent ev;
        while (!stop) {
            if (enet_host_service(echo, &ev, 10) <= 0) continue;
            do {
                if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_peer_send(ev.peer, 0, ev.packet); // back as it came
            } while (enet_host_service(echo, &ev, 0) > 0);
        }
    });
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    bound.host = address.host;
    ENetPeer* peer = enet_host_connect(client, &bound, 1, 0);
    ENetEvent ev;
    while (!(enet_host_service(client, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)) {
    }
    std::vector<double> latencies;
    char payload[16] = {1, 2, 3, 4};
    for (auto _ : state) {
        auto start = Clock::now();
        enet_peer_send(peer, 0, enet_packet_create(payload, sizeof payload, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client);
        bool back = false;
        while (!back) {
            while (enet_host_service(client, &ev, 0) > 0) {
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(ev.packet);
                    back = true;
                }
            }
        }
        latencies.push_back(MicrosSince(start));
    }
    ReportLatencies(state, latencies);
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
    stop = true;
    server.join();
    enet_host_destroy(echo);
}
BENCHMARK(RawEnetRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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

void RelayEventDelivery(benchmark::State& state) {
    BenchApi api;
    BenchRelay relay(api.Url(), 100000000); // a tight loop sends far more than a game's 60 a second
    Counter ca, cb;
    RelayClient a(&ca), b(&cb);
    auto settings = [&](const std::string& token) {
        RelaySettings s;
        s.port = relay.Port();
        s.appId = "tallowmere-local";
        s.token = token;
        return s;
    };
    a.Connect(settings("bench-1"));
    b.Connect(settings("bench-2"));
    if (!ServiceUntil({&a, &b}, [&] { return a.IsConnected() && b.IsConnected(); })) {
        state.SkipWithError("no connection");
        return;
    }
    a.CreateRoom({});
    ServiceUntil({&a}, [&] { return a.InRoom(); });
    b.JoinRoom(a.Room()->name);
    if (!ServiceUntil({&a, &b}, [&] { return b.InRoom() && a.Room()->players.size() == 2; })) {
        state.SkipWithError("no room");
        return;
    }
    std::vector<double> latencies;
    int x = 0;
    for (auto _ : state) {
        int before = cb.events;
        auto start = Clock::now();
        if (!a.RaiseEvent(1, {x++ % 6, 1})) { // a fighter's move
            state.SkipWithError("the relay ended the connection");
            break;
        }
        a.Service();
        while (cb.events == before)
            b.Service();
        latencies.push_back(MicrosSince(start));
        a.Service(); // the relay's acknowledgement
    }
    ReportLatencies(state, latencies);
}
BENCHMARK(RelayEventDelivery)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// ---- 1,000 rooms, 30 events a second per player ----
// Players are bare ENet peers speaking the relay's protocol, 250 to a thread.
class LoadThread {
public:
    LoadThread(int port, int first, int players) : first_(first), players_(players) {
        host_ = enet_host_create(nullptr, static_cast<size_t>(players), kRelayChannelCount, 0, 0);
        // Hundreds of players share this socket (each would have its own): room for the relay's bursts.
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port);
        for (int i = 0; i < players; ++i) {
            ENetPeer* p = enet_host_connect(host_, &address, kRelayChannelCount, RelayConnectData());
            p->data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
            peers_.push_back(p);
        }
    }
    ~LoadThread() {
        for (auto* p : peers_)
            enet_peer_disconnect_now(p, 0);
        enet_host_destroy(host_);
    }

    // Connects, signs in and pairs the players into rooms; true when all are in their rooms.
    bool Prepare() {
        auto deadline = Clock::now() + std::chrono::seconds(60);
        int ready = 0;
        std::vector<bool> signedIn(static_cast<size_t>(players_)), joinSent(static_cast<size_t>(players_));
        std::vector<std::string> roomOf(static_cast<size_t>(players_));
        ENetEvent ev;
        while (ready < players_ && Clock::now() < deadline) {
            if (enet_host_service(host_, &ev, 5) <= 0) continue;
            do {
                int i = static_cast<int>(reinterpret_cast<intptr_t>(ev.peer->data));
                auto at = static_cast<size_t>(i);
                if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                    Send(i, RelayWire::Authenticate{"tallowmere-local", "local",
                                                    "bench-" + std::to_string(first_ + i)});
                } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    auto d = RelayWire::Decode(
                        {reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength});
                    enet_packet_destroy(ev.packet);
                    if (std::holds_alternative<RelayWire::Authenticated>(d.message)) {
                        signedIn[at] = true;
                        if (i % 2 == 0)
                            Send(i, RelayWire::CreateRoom{true, true, 2, {{"RankId", 1}}, {"RankId"}});
                    } else if (auto* j = std::get_if<RelayWire::RoomJoined>(&d.message)) {
                        ++ready;
                        if (j->created) roomOf[at] = j->name;
                    }
                } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                    std::fprintf(stderr, "player %d disconnected (cause %u) while preparing\n", first_ + i,
                                 ev.data);
                    return false;
                }
            } while (enet_host_service(host_, &ev, 0) > 0);
            // The partner joins once its room exists and it is signed in.
            for (int i = 0; i + 1 < players_; i += 2) {
                auto at = static_cast<size_t>(i);
                if (!roomOf[at].empty() && signedIn[at + 1] && !joinSent[at + 1]) {
                    joinSent[at + 1] = true;
                    Send(i + 1, RelayWire::JoinRoom{roomOf[at]});
                }
            }
        }
        if (ready != players_) std::fprintf(stderr, "%d of %d players in rooms\n", ready, players_);
        return ready == players_;
    }

    void Run(double seconds) {
        auto start = Clock::now();
        auto end =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        const auto period = std::chrono::microseconds(1000000 / 30);
        std::vector<Clock::time_point> next(static_cast<size_t>(players_));
        for (int i = 0; i < players_; ++i)
            next[static_cast<size_t>(i)] = start + period * i / players_; // spread over the period
        std::string batch;
        ENetEvent ev;
        while (Clock::now() < end) {
            auto now = Clock::now();
            for (int i = 0; i < players_; ++i) {
                auto& due = next[static_cast<size_t>(i)];
                if (now < due) continue;
                due += period;
                batch.clear();
                double sentAt = std::chrono::duration<double, std::micro>(now.time_since_epoch()).count();
                RelayWire::AppendEvent(batch, 1, {i % 6, 1, sentAt});
                SendBytes(i, RelayWire::FinishRaiseEvents(batch, 1));
                ++sent;
            }
            while (enet_host_service(host_, &ev, 0) > 0) {
                if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
                auto d = RelayWire::Decode(
                    {reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength});
                enet_packet_destroy(ev.packet);
                if (auto* m = std::get_if<RelayWire::Events>(&d.message)) {
                    double at =
                        std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count();
                    for (auto& e : m->events) {
                        ++received;
                        if (received % 16 == 0) latencies.push_back(at - e.content[2].AsDouble());
                    }
                }
            }
            enet_host_flush(host_);
        }
    }

    uint64_t sent = 0, received = 0;
    std::vector<double> latencies;

private:
    void SendBytes(int i, const std::string& bytes) {
        ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peers_[static_cast<size_t>(i)], kRelayChannel, p) < 0) enet_packet_destroy(p);
    }
    void Send(int i, const RelayWire::Message& m) { SendBytes(i, RelayWire::Encode(m)); }

    ENetHost* host_ = nullptr;
    std::vector<ENetPeer*> peers_;
    int first_, players_;
};

void RelayRooms(benchmark::State& state) {
    enet_initialize();
    BenchApi api;
    BenchRelay relay(api.Url(), Relay::RelayOptions{}.maxMessagesPerSecond); // the limits as shipped
    const int rooms = static_cast<int>(state.range(0)), kPerThread = 250;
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
        uint64_t sent = 0, received = 0;
        std::vector<double> latencies;
        for (auto& l : load) {
            sent += l->sent;
            received += l->received;
            latencies.insert(latencies.end(), l->latencies.begin(), l->latencies.end());
        }
        state.counters["rooms"] = static_cast<double>(relay.Stats().rooms);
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
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
