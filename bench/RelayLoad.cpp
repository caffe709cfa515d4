#include "RelayLoad.h"

#include "TcpPorts.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pthread.h>
#include <spawn.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace Tallowmere::Bench {

using namespace Tallowmere::Platform;

namespace {
constexpr auto kFrame = std::chrono::milliseconds(1);
} // namespace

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

BenchApi::BenchApi() {
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(100000);
    // A thread per kept-alive connection: room for every relay's 32 lookups at once.
    server_.new_task_queue = [] { return new httplib::ThreadPool(256); };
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

BenchApi::~BenchApi() {
    server_.stop();
    thread_.join();
}

BenchRedis::BenchRedis() {
    char dir[] = "/tmp/tm-bench-redis-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    port_ = Testing::FreeTcpPort();
    std::vector<std::string> args = {
        "redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1",  "--dir",  dir_,
        "--save",       "",       "--appendonly",        "no",     "--loglevel", "warning"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "redis-server", nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return;
    }
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!Testing::TcpPortAnswers(port_) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!Testing::TcpPortAnswers(port_)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

BenchRedis::~BenchRedis() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

Relay::RelayOptions BenchOptions(const std::string& api, int maxMessagesPerSecond) {
    Relay::RelayOptions o;
    o.maxMessagesPerSecond = maxMessagesPerSecond;
    o.port = 0;
    o.api = api;
    o.logLevel = getenv("BENCH_LOG") ? getenv("BENCH_LOG") : "error";
    o.loginTimeout = 60;
    o.maxConnectsPerSecond = o.maxConnectsPerAddress = 1000000; // thousands of players from one address
    return o;
}

BenchRelay::BenchRelay(Relay::RelayOptions options) : server_(std::move(options)) {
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

BenchRelay::~BenchRelay() {
    server_.Stop();
    thread_.join();
}

double BenchRelay::CpuSeconds() {
    clockid_t id;
    timespec ts{};
    if (pthread_getcpuclockid(thread_.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::pair<double, double> BenchRelay::UserSystemSeconds() const {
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

LoadThread::LoadThread(int port, int first, int players)
    : LoadThread(std::vector<int>{port}, first, players) {}

LoadThread::LoadThread(std::vector<int> ports, int first, int players)
    : ports_(std::move(ports)), first_(first), players_(players) {
    // Twice the players: a player that moves to its room's relay takes a second connection.
    host_ = enet_host_create(nullptr, static_cast<size_t>(2 * players), kRelayChannelCount, 0, 0);
    // Hundreds of players share this socket (each would have its own): room for the relay's bursts.
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
}

LoadThread::~LoadThread() {
    for (auto* p : peers_)
        if (p) enet_peer_disconnect_now(p, 0);
    enet_host_destroy(host_);
}

int LoadThread::HomePort(int i) const {
    // Pairs take the relays in turn; with several, the partner starts on the next relay.
    auto n = static_cast<int>(ports_.size());
    int pair = (first_ + i) / 2;
    return ports_[static_cast<size_t>((pair + (i % 2 == 1 && n > 1 ? 1 : 0)) % n)];
}

void LoadThread::ConnectPlayer(int i, int port) {
    auto at = static_cast<size_t>(i);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    if (peers_[at]) enet_peer_disconnect_now(peers_[at], 0);
    portOf_[at] = port;
    peers_[at] = enet_host_connect(host_, &address, kRelayChannelCount, RelayConnectData());
    peers_[at]->data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
    streams_[at] = RelayStream();
}

bool LoadThread::Prepare() {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    int ready = 0, started = 0;
    auto count = static_cast<size_t>(players_);
    peers_.assign(count, nullptr);
    portOf_.assign(count, 0);
    streams_.assign(count, RelayStream());
    std::vector<bool> signedIn(count), joinSent(count);
    std::vector<std::string> roomOf(count), hopTo(count);
    std::vector<Clock::time_point> retryAt(count);
    std::vector<std::optional<Clock::time_point>> comeBackAt(count);
    ENetEvent ev;
    auto nextConnect = Clock::now();
    while (ready < players_ && Clock::now() < deadline) {
        // Creators arrive a few at a time (100 a second per thread), as real ones would; each partner
        // once its room exists, so that few partners wait on a relay they are about to leave (four
        // relays of 4,000 players have only 79 slots to spare between them).
        if (started < players_ && Clock::now() >= nextConnect) {
            ConnectPlayer(started, HomePort(started));
            started += 2;
            nextConnect += std::chrono::milliseconds(10);
        }
        if (enet_host_service(host_, &ev, 1) > 0) {
            do {
                int i = static_cast<int>(reinterpret_cast<intptr_t>(ev.peer->data));
                auto at = static_cast<size_t>(i);
                if (ev.peer != peers_[at]) { // a connection left behind by a move
                    if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                    continue;
                }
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
                            if (!hopTo[at].empty()) {
                                Send(i, RelayWire::JoinRoom{hopTo[at]});
                                hopTo[at].clear();
                            } else if (i % 2 == 0) {
                                Send(i, RelayWire::CreateRoom{true, true, 2, {{"RankId", 1}}, {"RankId"}});
                            }
                        } else if (auto* j = std::get_if<RelayWire::RoomJoined>(&message)) {
                            ++ready;
                            if (j->created) roomOf[at] = j->name;
                        } else if (auto* e = std::get_if<RelayWire::RoomElsewhere>(&message)) {
                            // The room lives on another relay: the partner moves there and joins.
                            ++moved;
                            hopTo[at] = e->name;
                            ConnectPlayer(i, std::stoi(e->address.substr(e->address.rfind(':') + 1)));
                            break; // what followed belonged to the old connection
                        } else if (auto* f = std::get_if<RelayWire::OperationFailed>(&message)) {
                            // Not known there yet (the presence takes a moment): ask again shortly.
                            joinSent[at] = false;
                            retryAt[at] = Clock::now() + std::chrono::milliseconds(50);
                            if (f->code != RelayErrorCode::RoomNotFound)
                                std::fprintf(stderr, "player %d: %s\n", first_ + i, f->message.c_str());
                        }
                    }
                } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT &&
                           ev.data == static_cast<enet_uint32>(RelayDisconnectCause::ServerFull)) {
                    // The relay is full for a moment (of players about to leave it for their room's
                    // relay): come back shortly, as a player would.
                    ++turnedAway;
                    peers_[at] = nullptr;
                    comeBackAt[at] = Clock::now() + std::chrono::milliseconds(100);
                } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                    std::fprintf(stderr,
                                 "player %d disconnected (cause %u) while preparing (signed in %d, rtt %u)\n",
                                 first_ + i, ev.data, static_cast<int>(signedIn[at]), ev.peer->roundTripTime);
                    return false;
                }
            } while (enet_host_service(host_, &ev, 0) > 0);
        }
        auto now = Clock::now();
        for (size_t at = 0; at < count; ++at)
            if (comeBackAt[at] && now >= *comeBackAt[at]) {
                comeBackAt[at].reset();
                ConnectPlayer(static_cast<int>(at), portOf_[at]);
            }
        // The partner comes once its room exists, and joins once it is signed in.
        for (int i = 0; i + 1 < players_; i += 2) {
            auto at = static_cast<size_t>(i);
            if (roomOf[at].empty() || now < retryAt[at + 1]) continue;
            if (portOf_[at + 1] == 0) ConnectPlayer(i + 1, HomePort(i + 1));
            if (signedIn[at + 1] && !joinSent[at + 1]) {
                joinSent[at + 1] = true;
                Send(i + 1, RelayWire::JoinRoom{roomOf[at]});
            }
        }
        FlushStreams();
    }
    if (ready != players_) std::fprintf(stderr, "%d of %d players in rooms\n", ready, players_);
    return ready == players_;
}

void LoadThread::Run(double seconds, double drainSeconds) {
    auto start = Clock::now();
    auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto drained =
        end + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(drainSeconds));
    const auto period = std::chrono::microseconds(1000000 / 30);
    std::vector<Clock::time_point> next(static_cast<size_t>(players_));
    for (int i = 0; i < players_; ++i)
        next[static_cast<size_t>(i)] = start + period * i / players_; // spread over the period
    std::string batch;
    ENetEvent ev;
    RelayStreamStats before = StreamTotals();
    enet_uint32 sentBefore = host_->totalSentPackets;
    // A frame that starts late starts the next one at once: a thread that falls behind skips frames
    // rather than making the run last longer.
    for (auto frame = start; frame < drained; frame = std::max(frame + kFrame, Clock::now())) {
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
        for (int i = 0; i < players_ && frame < end; ++i) {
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

// The next event of this frame: those already read, then (when ENet stopped at its 256 datagrams a
// call) another read.
int LoadThread::NextEvent(ENetEvent& ev, enet_uint32& readBefore) {
    if (int r = enet_host_check_events(host_, &ev); r != 0) return r;
    if (host_->totalReceivedPackets - readBefore < 256) return 0;
    readBefore = host_->totalReceivedPackets;
    return enet_host_service(host_, &ev, 0);
}

RelayStreamStats LoadThread::StreamTotals() const {
    RelayStreamStats t;
    for (auto& s : streams_) {
        t.resends += s.Stats().resends;
        t.bareAcks += s.Stats().bareAcks;
    }
    return t;
}

// What each player's stream has due (its frame's messages, resends, owed acknowledgements), as
// RelayClient does once a frame.
void LoadThread::FlushStreams() {
    int64_t now = NowMicros();
    for (size_t i = 0; i < streams_.size(); ++i)
        streams_[i].Flush(now, [&](std::string_view d) { SendRelayDatagram(peers_[i], d); });
    enet_host_flush(host_);
}

void LoadThread::SendBytes(int i, const std::string& bytes) {
    if (!streams_[static_cast<size_t>(i)].Send(bytes, NowMicros())) std::abort(); // the relay stopped reading
}

void PlayRooms(benchmark::State& state, const std::vector<BenchRelay*>& relays, int rooms) {
    constexpr int kPerThread = 500;
    constexpr double kSeconds = 10, kDrain = 1;
    const int kThreads = (rooms * 2 + kPerThread - 1) / kPerThread;
    std::vector<int> ports;
    for (auto* r : relays)
        ports.push_back(r->Port());
    std::vector<std::unique_ptr<LoadThread>> load;
    for (int t = 0; t < kThreads; ++t)
        load.push_back(std::make_unique<LoadThread>(ports, t * kPerThread,
                                                    std::min(kPerThread, 2 * rooms - t * kPerThread)));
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
    auto sum = [&](auto field) {
        uint64_t total = 0;
        for (auto* r : relays)
            total += r->Stats().*field;
        return total;
    };
    for (auto _ : state) {
        uint64_t eventsBefore = sum(&Relay::RelayStats::events),
                 sentDgramsBefore = sum(&Relay::RelayStats::datagramsSent),
                 readDgramsBefore = sum(&Relay::RelayStats::datagramsReceived),
                 resentBefore = sum(&Relay::RelayStats::retransmissions),
                 bareBefore = sum(&Relay::RelayStats::bareAcks),
                 stallsBefore = sum(&Relay::RelayStats::stalls), turnsBefore = sum(&Relay::RelayStats::turns);
        std::vector<double> cpuBefore, userBefore, systemBefore;
        for (auto* r : relays) {
            cpuBefore.push_back(r->CpuSeconds());
            auto [u, s] = r->UserSystemSeconds();
            userBefore.push_back(u);
            systemBefore.push_back(s);
        }
        std::vector<std::thread> run;
        for (auto& l : load)
            run.emplace_back([p = l.get()] { p->Run(kSeconds, kDrain); });
        for (auto& t : run)
            t.join();
        double wall = kSeconds;
        double cpu = 0, user = 0, system = 0;
        for (size_t i = 0; i < relays.size(); ++i) { // the busiest relay
            double c = relays[i]->CpuSeconds() - cpuBefore[i];
            auto [u, s] = relays[i]->UserSystemSeconds();
            if (c > cpu) {
                cpu = c;
                user = u - userBefore[i];
                system = s - systemBefore[i];
            }
        }
        uint64_t sent = 0, received = 0, playerResends = 0, playerBareAcks = 0, playerDatagrams = 0;
        int moved = 0, turnedAway = 0;
        std::vector<double> latencies;
        for (auto& l : load) {
            sent += l->sent;
            received += l->received;
            playerResends += l->resent;
            playerBareAcks += l->bareAcks;
            playerDatagrams += l->datagramsSent;
            moved += l->moved;
            turnedAway += l->turnedAway;
            latencies.insert(latencies.end(), l->latencies.begin(), l->latencies.end());
        }
        state.counters["relays"] = static_cast<double>(relays.size());
        state.counters["rooms"] = static_cast<double>(sum(&Relay::RelayStats::rooms));
        state.counters["moved_to_their_room"] = moved;
        state.counters["turned_away_while_pairing"] = turnedAway;
        // What the relays' time goes to: datagrams (a system call each) and turns (a visit of every peer
        // slot).
        double forwarded =
            std::max<double>(1, static_cast<double>(sum(&Relay::RelayStats::events) - eventsBefore));
        state.counters["dgrams_out_per_event"] =
            static_cast<double>(sum(&Relay::RelayStats::datagramsSent) - sentDgramsBefore) / forwarded;
        state.counters["dgrams_in_per_event"] =
            static_cast<double>(sum(&Relay::RelayStats::datagramsReceived) - readDgramsBefore) / forwarded;
        // Stream messages sent again for want of a timely acknowledgement, and datagrams holding only an
        // acknowledgement, by the relays and by the players.
        state.counters["relay_resent_per_s"] =
            static_cast<double>(sum(&Relay::RelayStats::retransmissions) - resentBefore) / wall;
        state.counters["relay_bare_acks_per_s"] =
            static_cast<double>(sum(&Relay::RelayStats::bareAcks) - bareBefore) / wall;
        state.counters["players_resent_per_s"] = static_cast<double>(playerResends) / wall;
        state.counters["players_bare_acks_per_s"] = static_cast<double>(playerBareAcks) / wall;
        state.counters["players_dgrams_out_per_event"] = static_cast<double>(playerDatagrams) / forwarded;
        state.counters["relay_stalls"] = static_cast<double>(sum(&Relay::RelayStats::stalls) - stallsBefore);
        state.counters["turns_per_s"] =
            static_cast<double>(sum(&Relay::RelayStats::turns) - turnsBefore) / wall;
        state.counters["relay_cpu_percent"] = 100.0 * cpu / (wall + kDrain);
        // System time includes the loopback delivery to the receiving socket, which a network moves to the
        // receiving machine.
        state.counters["relay_user_percent"] = 100.0 * user / (wall + kDrain);
        state.counters["relay_system_percent"] = 100.0 * system / (wall + kDrain);
        state.counters["events_sent_per_s"] = static_cast<double>(sent) / wall;
        state.counters["events_delivered_per_s"] = static_cast<double>(received) / wall;
        state.counters["events_lost"] = static_cast<double>(sent) - static_cast<double>(received);
        ReportLatencies(state, latencies);
    }
}

} // namespace Tallowmere::Bench
