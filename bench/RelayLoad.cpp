#include "RelayLoad.h"

#include <algorithm>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace Tallowmere::Bench {

using namespace Tallowmere::Platform;

namespace {
constexpr auto kFrame = std::chrono::milliseconds(1);
} // namespace

// The streams get their times from here alone, so receiving, sending and resending are judged on
// one time base.
int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double MicrosSince(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

// Sorts the caller's vector in place. With 200 samples the counters take indexes 100 and 198; with
// none they stay unset.
void ReportLatencies(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

BenchApi::BenchApi() {
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(100000);
    server_.Get("/users/me", [](const httplib::Request& req, httplib::Response& res) {
        // Skips the seven characters of "Bearer ". Whatever token follows becomes the user id, so
        // players with different tokens are different users.
        std::string token = req.get_header_value("Authorization").substr(7);
        res.set_content("{\"user_id\":\"" + token + "\",\"display_name\":\"" + token + "\"}",
                        "application/json");
    });
    // Binding comes before the thread starts, so port_ is already set when the constructor
    // returns. The wait below lets callers use the server at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
        std::this_thread::yield();
}

BenchApi::~BenchApi() {
    server_.stop();
    thread_.join();
}

Relay::RelayOptions BenchOptions(const std::string& api, int maxMessagesPerSecond) {
    Relay::RelayOptions o;
    o.maxMessagesPerSecond = maxMessagesPerSecond;
    // Port 0 lets the system choose a free one, so several relays can run side by side.
    o.port = 0;
    o.api = api;
    o.logLevel = getenv("BENCH_LOG") ? getenv("BENCH_LOG") : "error";
    o.loginTimeout = 60;
    o.maxConnectsPerSecond = o.maxConnectsPerAddress = 1000000; // thousands of players from one address
    return o;
}

// Start runs on the caller's thread, so a failure ends the process before any measurement begins.
BenchRelay::BenchRelay(Relay::RelayOptions options) : server_(std::move(options)) {
    std::string error;
    if (!server_.Start(&error)) std::abort();
    thread_ = std::thread([this] {
        tid_ = static_cast<pid_t>(syscall(SYS_gettid));
        pthread_setname_np(pthread_self(), "tm-relay"); // to find it in a profile
        server_.Run();
    });
    // UserSystemSeconds needs the thread id, so construction waits for it. No thread has id 0,
    // which therefore marks "not yet known".
    while (tid_ == 0)
        std::this_thread::yield();
}

BenchRelay::~BenchRelay() {
    server_.Stop();
    thread_.join();
}

// User and system time together, read from the relay thread's own CPU clock by another thread. It
// is a running total, so callers subtract two readings; a failed reading gives 0.
double BenchRelay::CpuSeconds() {
    clockid_t id;
    timespec ts{};
    if (pthread_getcpuclockid(thread_.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::pair<double, double> BenchRelay::UserSystemSeconds() const {
    std::ifstream in("/proc/self/task/" + std::to_string(tid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The thread's name stands in parentheses and may itself hold spaces or parentheses, so
    // splitting starts after the last one. The first field read is then number 3 of the line.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        // Fields 14 and 15 are user and system time in clock ticks: at 100 ticks a second, 250
        // means 2.5 seconds.
        if (i == 14) user = std::stod(f);
        if (i == 15) system = std::stod(f);
    }
    double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {user / tick, system / tick};
}

LoadThread::LoadThread(int port, int first, int players) : first_(first), players_(players) {
    host_ = enet_host_create(nullptr, static_cast<size_t>(players), kRelayChannelCount, 0, 0);
    // Hundreds of players share this socket (each would have its own): room for the relay's bursts.
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    // 4 << 20 is 4 MiB; Linux quietly caps requests above its configured maximum.
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    enet_address_set_host(&address_, "127.0.0.1");
    address_.port = static_cast<enet_uint16>(port);
}

LoadThread::~LoadThread() {
    // Tells the relay at once, without waiting for an answer, since nothing services this host any
    // more. The peers belong to the host, so this must precede its destruction.
    for (auto* p : peers_)
        enet_peer_disconnect_now(p, 0);
    enet_host_destroy(host_);
}

// Takes each player through connecting, signing in and entering a room: even indexes create one,
// odd indexes join their neighbour's. Succeeds when every player has been told it is in a room; a
// disconnection or 90 seconds without completion fails the whole thread.
bool LoadThread::Prepare() {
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
                // The index is taken before the push, so it matches the entries added to peers_
                // and streams_ next. Every later event finds its player through it.
                p->data = reinterpret_cast<void*>(static_cast<intptr_t>(peers_.size()));
                peers_.push_back(p);
                streams_.emplace_back();
            }
            // Counts on from the previous due time, so a late turn is caught up and the average
            // rate holds. 500 players take about 2.5 seconds to start.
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
                // Messages are gathered first and handled after Receive returns, so a reply is not
                // sent on a stream that is still in the middle of receiving.
                std::vector<RelayWire::Message> messages;
                streams_[at].Receive({reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength},
                                     NowMicros(), [&](std::string_view m) {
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
                        // Only the creator's entry is filled, so room names sit at even indexes,
                        // where the joining pass below looks for them.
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
            // This pass runs again after later events, so joinSent keeps a partner from joining
            // twice. Player 5 waits for the name of player 4's room and for its own sign-in, in
            // whichever order they come.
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

// Needs a successful Prepare, as it indexes a stream for every player. Events still under way at
// the end are not counted as received. A further call would add to sent, received and latencies
// but overwrite the other totals.
void LoadThread::Run(double seconds) {
    auto start = Clock::now();
    auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto period = std::chrono::microseconds(1000000 / 30);
    std::vector<Clock::time_point> next(static_cast<size_t>(players_));
    // With 500 players and a period of 33,333 microseconds, player 250 starts 16,666 microseconds
    // in, so the events don't arrive in one burst.
    for (int i = 0; i < players_; ++i)
        next[static_cast<size_t>(i)] = start + period * i / players_; // spread over the period
    std::string batch;
    ENetEvent ev;
    RelayStreamStats before = StreamTotals();
    enet_uint32 sentBefore = host_->totalSentPackets;
    // The frame time advances by a fixed step however long the work took; after a slow frame
    // sleep_until returns at once until the loop has caught up.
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
                                             // One event in 16 is sampled, so 150,000 received
                                             // give 9,375 latencies. The third value is the
                                             // sender's time in microseconds on the same clock,
                                             // which makes the subtraction valid across threads.
                                             if (received % 16 == 0)
                                                 latencies.push_back(now - e.content[2].AsDouble());
                                         }
                                     }
                                     return true;
                                 });
            enet_packet_destroy(ev.packet);
        }
        auto now = Clock::now();
        // Taken once for the whole frame, so a latency includes the time spent on the other
        // players' events and on flushing.
        double sentAt = std::chrono::duration<double, std::micro>(now.time_since_epoch()).count();
        for (int i = 0; i < players_; ++i) {
            auto& due = next[static_cast<size_t>(i)];
            if (now < due) continue;
            // Adding to the due time, not to now, keeps the rate: an event due at 33 ms but sent
            // at 40 ms is followed by one due at 66 ms.
            due += period;
            batch.clear();
            RelayWire::AppendEvent(batch, 1, {i % 6, 1, sentAt});
            SendBytes(i, RelayWire::FinishRaiseEvents(batch, 1));
            ++sent;
        }
        FlushStreams();
    }
    RelayStreamStats after = StreamTotals();
    // Differences from the start of Run leave out the traffic of Prepare.
    resent = after.resends - before.resends;
    bareAcks = after.bareAcks - before.bareAcks;
    // ENet counts datagrams here, in 32 bits; the unsigned subtraction stays right across one
    // wrap.
    datagramsSent = host_->totalSentPackets - sentBefore;
}

// The next event of this frame: those already read, then (when ENet stopped at its 256 datagrams a
// call) another read.
int LoadThread::NextEvent(ENetEvent& ev, enet_uint32& readBefore) {
    if (int r = enet_host_check_events(host_, &ev); r != 0) return r;
    // Fewer than 256 datagrams since the last mark means that read emptied the socket, so the
    // frame's receiving ends. At 256 more may be waiting: the mark moves up and the socket is read
    // again.
    if (host_->totalReceivedPackets - readBefore < 256) return 0;
    readBefore = host_->totalReceivedPackets;
    return enet_host_service(host_, &ev, 0);
}

// Fills in just the two figures that Run compares.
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
    // Sends what ENet has queued now; otherwise it would wait for the next frame's service call
    // and lengthen the latencies.
    enet_host_flush(host_);
}

// The index is local to this thread, without first_, and its player must already have a stream.
void LoadThread::SendBytes(int i, const std::string& bytes) {
    if (!streams_[static_cast<size_t>(i)].Send(bytes, NowMicros())) std::abort(); // the relay stopped reading
}

} // namespace Tallowmere::Bench
