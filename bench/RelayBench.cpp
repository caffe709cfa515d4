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

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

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
            pthread_setname_np(pthread_self(), "tm-relay"); // to find it in a profile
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

// ---- 1,000 rooms, 30 events a second per player ----
// Players are bare ENet peers speaking the relay's protocol (its stream included), 500 to a thread.
class LoadThread {
public:
    LoadThread(int port, int first, int players) : first_(first), players_(players) {
        host_ = enet_host_create(nullptr, static_cast<size_t>(players), kRelayChannelCount, 0, 0);
        // Hundreds of players share this socket (each would have its own): room for the relay's bursts.
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
        enet_address_set_host(&address_, "127.0.0.1");
        address_.port = static_cast<enet_uint16>(port);
    }
    ~LoadThread() {
        for (auto* p : peers_)
            enet_peer_disconnect_now(p, 0);
        enet_host_destroy(host_);
    }

    // Connects, signs in and pairs the players into rooms; true when all are in their rooms.
    bool Prepare() {
        auto deadline = Clock::now() + std::chrono::seconds(90);
        int ready = 0;
        std::vector<bool> signedIn(static_cast<size_t>(players_)), joinSent(static_cast<size_t>(players_));
        std::vector<std::string> roomOf(static_cast<size_t>(players_));
        ENetEvent ev;
        auto nextConnect = Clock::now();
        while (ready < players_ && Clock::now() < deadline) {
            // Players arrive a few at a time (200 a second per thread), as real ones would.
            if (peers_.size() < static_cast<size_t>(players_) && Clock::now() >= nextConnect) {
                for (int n = 0; n < 2 && peers_.size() < static_cast<size_t>(players_); ++n) {
                    ENetPeer* p = enet_host_connect(host_, &address_, kRelayChannelCount, RelayConnectData());
                    p->data = reinterpret_cast<void*>(static_cast<intptr_t>(peers_.size()));
                    peers_.push_back(p);
                    streams_.emplace_back();
                }
                nextConnect += std::chrono::milliseconds(10);
            }
            if (enet_host_service(host_, &ev, 1) <= 0) continue;
            do {
                int i = static_cast<int>(reinterpret_cast<intptr_t>(ev.peer->data));
                auto at = static_cast<size_t>(i);
                if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                    ConfigureRelayPeer(ev.peer);
                    Send(i, RelayWire::Authenticate{"tallowmere-local", "local",
                                                    "bench-" + std::to_string(first_ + i)});
                } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    std::vector<RelayWire::Message> messages;
                    streams_[at].Receive(
                        {reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength}, NowMicros(),
                        [&](std::string_view m) {
                            messages.push_back(RelayWire::Decode(m).message);
                            return true;
                        });
                    enet_packet_destroy(ev.packet);
                    for (auto& message : messages) {
                        if (std::holds_alternative<RelayWire::Authenticated>(message)) {
                            signedIn[at] = true;
                            if (i % 2 == 0)
                                Send(i, RelayWire::CreateRoom{true, true, 2, {{"RankId", 1}}, {"RankId"}});
                        } else if (auto* j = std::get_if<RelayWire::RoomJoined>(&message)) {
                            ++ready;
                            if (j->created) roomOf[at] = j->name;
                        }
                    }
                } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                    std::fprintf(stderr,
                                 "player %d disconnected (cause %u) while preparing (signed in %d, rtt %u)\n",
                                 first_ + i, ev.data, static_cast<int>(signedIn[at]), ev.peer->roundTripTime);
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
            FlushStreams();
        }
        if (ready != players_) std::fprintf(stderr, "%d of %d players in rooms\n", ready, players_);
        return ready == players_;
    }

    // Plays the players for `seconds`, as game clients do: once a frame (here every millisecond, for all
    // of this thread's players at once) it takes what arrived without waiting on the socket, raises the
    // events that are due and sends them. Blocking on the socket instead would make nearly every datagram
    // the relay sends wake this thread, and the relay's send pays for that wake-up.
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
        RelayStreamStats before = StreamTotals();
        enet_uint32 sentBefore = host_->totalSentPackets;
        for (auto frame = start; frame < end; frame += kFrame) {
            std::this_thread::sleep_until(frame);
            enet_uint32 readBefore = host_->totalReceivedPackets;
            for (int r = enet_host_service(host_, &ev, 0); r > 0; r = NextEvent(ev, readBefore)) {
                if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
                auto at = static_cast<size_t>(reinterpret_cast<intptr_t>(ev.peer->data));
                NoteRelayPeerHeard(ev.peer); // as RelayClient does
                streams_[at].Receive({reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength},
                                     NowMicros(), [&](std::string_view message) {
                                         auto d = RelayWire::Decode(message);
                                         if (auto* m = std::get_if<RelayWire::Events>(&d.message)) {
                                             double now = std::chrono::duration<double, std::micro>(
                                                              Clock::now().time_since_epoch())
                                                              .count();
                                             for (auto& e : m->events) {
                                                 ++received;
                                                 if (received % 16 == 0)
                                                     latencies.push_back(now - e.content[2].AsDouble());
                                             }
                                         }
                                         return true;
                                     });
                enet_packet_destroy(ev.packet);
            }
            auto now = Clock::now();
            double sentAt = std::chrono::duration<double, std::micro>(now.time_since_epoch()).count();
            for (int i = 0; i < players_; ++i) {
                auto& due = next[static_cast<size_t>(i)];
                if (now < due) continue;
                due += period;
                batch.clear();
                RelayWire::AppendEvent(batch, 1, {i % 6, 1, sentAt});
                SendBytes(i, RelayWire::FinishRaiseEvents(batch, 1));
                ++sent;
            }
            FlushStreams();
        }
        RelayStreamStats after = StreamTotals();
        resent = after.resends - before.resends;
        bareAcks = after.bareAcks - before.bareAcks;
        datagramsSent = host_->totalSentPackets - sentBefore;
    }

    uint64_t sent = 0, received = 0, resent = 0, bareAcks = 0, datagramsSent = 0;
    std::vector<double> latencies;

private:
    static constexpr auto kFrame = std::chrono::milliseconds(1);

    // The next event of this frame: those already read, then (when ENet stopped at its 256 datagrams a
    // call) another read.
    int NextEvent(ENetEvent& ev, enet_uint32& readBefore) {
        if (int r = enet_host_check_events(host_, &ev); r != 0) return r;
        if (host_->totalReceivedPackets - readBefore < 256) return 0;
        readBefore = host_->totalReceivedPackets;
        return enet_host_service(host_, &ev, 0);
    }
    RelayStreamStats StreamTotals() const {
        RelayStreamStats t;
        for (auto& s : streams_) {
            t.resends += s.Stats().resends;
            t.bareAcks += s.Stats().bareAcks;
        }
        return t;
    }
    // What each player's stream has due (its frame's messages, resends, owed acknowledgements), as
    // RelayClient does once a frame.
    void FlushStreams() {
        int64_t now = NowMicros();
        for (size_t i = 0; i < streams_.size(); ++i)
            streams_[i].Flush(now, [&](std::string_view d) { SendRelayDatagram(peers_[i], d); });
        enet_host_flush(host_);
    }

    void SendBytes(int i, const std::string& bytes) {
        if (!streams_[static_cast<size_t>(i)].Send(bytes, NowMicros()))
            std::abort(); // the relay stopped reading
    }
    void Send(int i, const RelayWire::Message& m) { SendBytes(i, RelayWire::Encode(m)); }

    ENetHost* host_ = nullptr;
    ENetAddress address_{};
    std::vector<ENetPeer*> peers_;
    std::vector<RelayStream> streams_;
    int first_, players_;
};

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
