/*
 * Runs the relay's turns on one ENet host. Run calls Poll until Stop is asked for; a turn reads
 * what has arrived, hands datagrams to each peer's stream, and passes the messages that come out
 * to OnReceive. Replies are only queued in the streams, and FlushStreams sends them once the
 * reading is done. A peer whose stream cannot take more is marked and ended there, so lists of
 * peers do not change while they are walked. Poll does nothing before Start has opened the host,
 * and Shutdown takes effect once.
 */
#include "RelayImpl.h"

#include <algorithm>
#include <fmt/ranges.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <thread>

namespace Tallowmere::Relay {

// Looks for an existing logger first, because spdlog throws when a name is registered twice. One
// already registered as "relay" is used, with its pattern replaced.
std::shared_ptr<spdlog::logger> RelayLogger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::get("relay");
        if (!l) l = spdlog::stderr_color_mt("relay");
        l->set_pattern("%H:%M:%S.%e relay %^%l%$ %v");
        return l;
    }();
    return logger;
}

namespace {

// Unknown names fall back to info. The constructor calls this before Start has validated the
// options, so such a name can get this far.
spdlog::level::level_enum ToLevel(const std::string& name) {
    if (name == "debug") return spdlog::level::debug;
    if (name == "warn") return spdlog::level::warn;
    if (name == "error") return spdlog::level::err;
    if (name == "off") return spdlog::level::off;
    return spdlog::level::info;
}

} // namespace

// Runs before Validate, so nothing here may rely on the options being in range.
RelayServer::Impl::Impl(RelayOptions o) : options(std::move(o)) {
    if (!options.clock) {
        auto start = std::chrono::steady_clock::now();
        // Seconds since construction, unaffected by changes to the system's date.
        options.clock = [start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    }
    apiUrl = options.api;
    while (!apiUrl.empty() && apiUrl.back() == '/')
        apiUrl.pop_back();
    apiUrl += "/users/me";
    // Creates the regions up front; the room code then finds them by name.
    for (auto& name : options.regions)
        regions[name].name = name;
    log->set_level(ToLevel(options.logLevel));
    // At least 1, since a negative rate would become a huge number in the unsigned cast. The
    // 64-bit type also keeps the products below from overflowing an int before they are capped.
    auto burst = static_cast<uint64_t>(std::max(1, options.maxMessagesPerSecond));
    streamOptions.maxHeldMessages =
        static_cast<uint32_t>(std::min<uint64_t>(streamOptions.window, kHeldBursts * burst));
    streamOptions.maxHeldBytes =
        static_cast<size_t>(std::min<uint64_t>(kMaxHeldBytes, kHeldBursts * burst * options.maxMessageSize));
}

// Queues the bytes in the peer's stream and notes the peer for FlushStreams; no datagram leaves
// here. Returns false once the stream has refused a message, and from then on takes nothing more
// for this peer. The id is noted, not the pointer, because the peer may be gone by the time of the
// flush.
bool RelayServer::Impl::SendBytes(Peer& to, std::string_view bytes) {
    if (to.full) return false;
    if (!to.stream.Send(bytes, turnUs)) {
        to.full = true; // ended at the turn's end: it may be a member of a room being walked now
    } else if (to.dirty) {
        return true;
    }
    to.dirty = true;
    dirty.push_back(to.id);
    return !to.full;
}

// Returns how many streams took the message, which RaiseEvents uses for its count. It removes no
// peer, so `to` may be a room's own member list.
size_t RelayServer::Impl::Broadcast(const std::vector<Peer*>& to, std::string_view bytes,
                                    const Peer* except) {
    size_t sent = 0;
    for (Peer* p : to)
        if (p != except && SendBytes(*p, bytes)) ++sent;
    return sent;
}

void RelayServer::Impl::FlushStream(Peer& p) {
    const RelayStreamStats& s = p.stream.Stats();
    // The stream's figures are running totals, so they are copied before the flush and the
    // difference is added after it: 7 resends before and 9 after add 2.
    uint64_t resends = s.resends, bare = s.bareAcks;
    p.stream.Flush(turnUs, [&](std::string_view d) {
        SendRelayDatagram(p.enet, d);
        queued = true;
    });
    if (s.resends != resends) counters.retransmissions += s.resends - resends;
    if (s.bareAcks != bare) counters.bareAcks += s.bareAcks - bare;
    // Tells the timer pass of FlushStreams when this stream next needs attention.
    dueAt[p.slot] = p.stream.NextDueUs();
}

// `connected` and `dueAt` run in parallel, and p.slot is the index into both. INT64_MAX means
// nothing is due until a flush or a datagram sets a time.
void RelayServer::Impl::AddSlot(Peer& p) {
    p.slot = connected.size();
    connected.push_back(&p);
    dueAt.push_back(INT64_MAX);
}

// Fills the gap with the last entry instead of shifting the rest: with five peers, removing slot 1
// moves the peer of slot 4 there and corrects its slot. The order is not kept. The peer must have
// been added by AddSlot; for the last peer the copies change nothing.
void RelayServer::Impl::RemoveSlot(Peer& p) {
    size_t last = connected.size() - 1;
    connected[p.slot] = connected[last];
    dueAt[p.slot] = dueAt[last];
    connected[p.slot]->slot = p.slot;
    connected.pop_back();
    dueAt.pop_back();
}

// Ends stalled and full peers first, then flushes the streams with something new, so that the
// notices caused by the endings still leave in this turn. Streams that merely have a timer due
// come last.
void RelayServer::Impl::FlushStreams() {
    bool timers = turnUs - timersCheckedUs >= kStreamTimerMicros;
    if (timers) timersCheckedUs = turnUs;
    if (turnUs - stallsCheckedUs >= kStreamStallMicros) {
        stallsCheckedUs = turnUs;
        // Widened before multiplying: 10000 ms gives 10000000 microseconds, while an int would
        // overflow from about 36 minutes on.
        int64_t timeoutUs = static_cast<int64_t>(options.peerTimeoutMs) * 1000;
        // Ids are collected first, because ending a peer here would change `connected` during the
        // walk.
        for (Peer* p : connected)
            if (p->stream.Stalled(turnUs, timeoutUs)) ending.push_back(p->id);
    }
    for (uint64_t id : dirty)
        if (auto it = peers.find(id); it != peers.end() && it->second->full) ending.push_back(id);
    for (uint64_t id : ending) {
        // An id can be in the list twice, as stalled and as full; the lookup skips one whose peer
        // has gone.
        auto it = peers.find(id);
        if (it == peers.end()) continue;
        ++counters.streamTimeouts;
        Kick(*it->second, RelayDisconnectCause::Timeout); // may queue PlayerLeft to the others
    }
    ending.clear();
    for (size_t i = 0; i < dirty.size(); ++i) {
        auto it = peers.find(dirty[i]);
        if (it == peers.end()) continue;
        // Cleared so that the next SendBytes notes the peer again.
        it->second->dirty = false;
        FlushStream(*it->second);
    }
    dirty.clear();
    if (timers)
        for (size_t i = 0; i < connected.size(); ++i)
            if (dueAt[i] <= turnUs) FlushStream(*connected[i]);
}

void RelayServer::Impl::Fail(Peer& to, Wire::Kind op, RelayErrorCode code, std::string message) {
    Send(to, Wire::OperationFailed{op, code, std::move(message)});
}

// `receiving` marks the peer whose datagram is being read. Handling a message can end that peer,
// in which case the member is null afterwards and the callback tells the stream to stop.
void RelayServer::Impl::OnDatagram(Peer& p, std::string_view datagram) {
    NoteRelayPeerHeard(p.enet);
    receiving = &p;
    auto status = p.stream.Receive(
        datagram, turnUs, [this](std::string_view message) { return Admit(*receiving, message); },
        [this](std::string_view message) {
            OnReceive(*receiving, message);
            return receiving != nullptr;
        });
    receiving = nullptr;
    using Status = RelayStream::ReceiveStatus;
    // The peer may no longer exist, so nothing of `p` is touched on this path.
    if (status == Status::Stopped) return;
    if (status == Status::Ok) {
        dueAt[p.slot] = p.stream.NextDueUs(); // an acknowledgement owed, or resends moved
        return;
    }
    // Any other status is a stream that cannot go on: it is counted under one of two headings and
    // the connection is ended.
    ++(status == Status::HeldTooMuch ? counters.droppedHeldAhead : counters.droppedStream);
    log->debug("{}: {}", p.address, RelayStream::ToString(status));
    Kick(p, StreamFailureCause(status));
}

// ENet's data pointer leads to the Peer, and null means the relay has already let go of it, so its
// remaining events are ignored.
void RelayServer::Impl::Handle(ENetEvent& ev) {
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
        OnConnect(ev.peer, ev.data);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        if (auto* p = static_cast<Peer*>(ev.peer->data)) {
            log->debug("{} disconnected", p->address);
            // Cleared before Remove, so that no later event on this ENet peer leads to an object
            // that is gone.
            ev.peer->data = nullptr;
            Remove(*p);
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        if (auto* p = static_cast<Peer*>(ev.peer->data))
            OnDatagram(
                *p, std::string_view(reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength));
        // Destroyed whether or not a peer was found. The datagram is a view into this packet, so
        // whatever is needed beyond OnDatagram has to be copied by then.
        enet_packet_destroy(ev.packet);
        break;
    default:
        break;
    }
}

// One turn: wait at most `timeoutMs`, read, answer, then do the slower chores. If an event was
// left over, the wait is skipped.
void RelayServer::Impl::Poll(int timeoutMs) {
    if (!host) return;
    polling = this;
    // While lookups run, come back soon to step them.
    int wait = lookupsRunning > 0 ? std::min(timeoutMs, 1) : timeoutMs;
    ENetEvent ev;
    int handled = 0;
    int r = enet_host_check_events(host, &ev); // left over from a turn that stopped at its limit
    if (r == 0) {
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
        enet_socket_wait(host->socket, &condition, static_cast<enet_uint32>(std::max(0, wait)));
    }
    // Both times are taken after the wait: the work measured by CountTurn leaves out the sleep,
    // and turnUs serves as the single "now" for all streams in this turn.
    auto workStart = std::chrono::steady_clock::now();
    turnUs = SteadyMicros();
    if (r == 0) r = enet_host_service(host, &ev, 0);
    for (;;) {
        // ENet stops reading at a connection's event (a connect or disconnect completed), and after 256
        // datagrams a call: in either case more may be waiting. Leaving them for the next turn would let
        // a storm of handshakes fill the socket's buffer while the loop sleeps between turns, and then
        // the kernel drops everyone's datagrams.
        bool more = r > 0;
        if (r > 0) {
            do
                Handle(ev);
            while (++handled < kMaxEventsPerPoll && enet_host_check_events(host, &ev) > 0);
        }
        // Bounds the work before the answers are sent; events beyond it are picked up at the start
        // of the next turn.
        if (handled >= kMaxEventsPerPoll) break;
        // Stops when the last call brought neither an event nor a full batch: 40 datagrams without
        // an event end the loop, 256 mean another call.
        if (!more && host->totalReceivedPackets - received < kEnetDatagramsPerCall) break;
        received = host->totalReceivedPackets;
        r = enet_host_service(host, &ev, 0);
    }
    received = host->totalReceivedPackets;
    // What the turn's datagrams asked for leaves first: rooms are served before the connections that
    // are still signing in (lookups, sign-in times) and the lobbies' lists, whose messages leave with the
    // next turn.
    FlushStreams();
    if (queued) enet_host_flush(host);
    queued = false;
    if (lookupsRunning > 0) http.Step();
    StartLookups();
    counters.lookupsInFlight = http.InFlight();
    CheckLoginTimes();
    throttle.Flush(Now(), [this](const std::string& summary) { log->warn("{}", summary); });
    // Before PushLobbies, so that rooms reported by other relays are part of the lists built
    // there.
    ApplyPresence();
    PushLobbies();
    CountTurn(workStart);
}

// A turn counts as a stall when its work took longer than the default resend floor of the streams.
// ENet's packet counts are running totals, so just the growth since the last turn is added.
void RelayServer::Impl::CountTurn(std::chrono::steady_clock::time_point workStart) {
    if (std::chrono::steady_clock::now() - workStart >
        std::chrono::microseconds(RelayStreamOptions{}.resendFloorUs))
        ++counters.stalls;
    counters.datagramsSent += host->totalSentPackets - sentSeen;
    counters.datagramsReceived += host->totalReceivedPackets - receivedSeen;
    sentSeen = host->totalSentPackets;
    receivedSeen = host->totalReceivedPackets;
    ++counters.turns;
}

// Spaces the starts of turns by a gap that grows with the number of connections. The previous
// turn's work counts towards it: with a gap of 2 ms and 0.5 ms gone, it sleeps 1.5 ms. A turn that
// took longer is followed at once.
void RelayServer::Impl::Pace(std::chrono::steady_clock::time_point& lastTurn) {
    auto gap = std::chrono::nanoseconds(static_cast<int64_t>(peers.size()) * kPaceNanosPerConnection);
    auto since = std::chrono::steady_clock::now() - lastTurn;
    if (Paced() && since < gap) std::this_thread::sleep_for(gap - since);
    lastTurn = std::chrono::steady_clock::now();
}

// Called by Run and again by the destructor; the second call, or one without a started host,
// returns at once.
void RelayServer::Impl::Shutdown() {
    if (!host || shutDown) return;
    polling = this;
    shutDown = true;
    std::vector<Peer*> all;
    for (auto& [id, p] : peers)
        all.push_back(p.get());
    for (Peer* p : all) {
        ENetPeer* enet = p->enet;
        // The Peer objects are freed below while ENet keeps working for a moment, so its pointers
        // to them have to go first.
        enet->data = nullptr;
        enet_peer_disconnect(enet, static_cast<uint32_t>(RelayDisconnectCause::ServerShutdown));
    }
    peers.clear();
    connected.clear();
    dueAt.clear();
    unauthenticated.clear();
    for (auto& [name, region] : regions) {
        region.rooms.clear();
        region.remote.clear();
        region.lobby.clear();
        region.changed.clear();
        region.toShare.clear();
    }
    presence.reset(); // tells the other relays that this one's rooms are gone
    counters.peers = 0;
    counters.rooms = 0;
    enet_host_flush(host);
    // Give the disconnects a moment to be acknowledged (real time: the process is ending).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    ENetEvent ev;
    // ENet handles acknowledgements only while it is serviced. The loop ends early once all slots
    // are disconnected, and frees packets that still arrive, as nobody else takes them.
    while (std::chrono::steady_clock::now() < deadline) {
        bool anyLeft = false;
        for (size_t i = 0; i < host->peerCount; ++i)
            anyLeft = anyLeft || host->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
        if (!anyLeft) break;
        if (enet_host_service(host, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
    }
    log->info("stopped: {} connections, {} events, {} messages dropped; {} datagrams sent, {} received",
              counters.connections.load(), counters.events.load(),
              counters.droppedTooLarge + counters.droppedMalformed + counters.droppedUnknownKind +
                  counters.droppedFlood + counters.droppedOutOfState,
              host->totalSentPackets, host->totalReceivedPackets);
}

RelayServer::RelayServer(RelayOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// The host outlives Shutdown, which still needs it for the disconnects, and is freed here.
RelayServer::~RelayServer() {
    impl_->Shutdown();
    if (impl_->host) enet_host_destroy(impl_->host);
}

// On failure the reason is logged and, if `error` is not null, stored there. A server that has
// been shut down cannot be started again, because its host stays set until destruction.
bool RelayServer::Start(std::string* error) {
    auto fail = [&](std::string why) {
        impl_->log->error("{}", why);
        if (error) *error = std::move(why);
        return false;
    };
    if (impl_->host) return fail("already started");
    if (auto err = Validate(impl_->options)) return fail(*err);
    // Initialised once for the whole process, whichever server starts first, and a failure is
    // remembered.
    static const bool enetReady = enet_initialize() == 0;
    if (!enetReady) return fail("ENet could not be initialised");
    ENetAddress address;
    if (enet_address_set_host(&address, impl_->options.host.c_str()) != 0)
        return fail("cannot resolve the address " + impl_->options.host);
    address.port = static_cast<enet_uint16>(impl_->options.port);
    // A few slots over the limit, so that a connection over it is told why instead of timing out.
    size_t slots =
        std::min<size_t>(static_cast<size_t>(impl_->options.maxPeers) + 16, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    impl_->host = enet_host_create(&address, slots, kRelayChannelCount, 0, 0);
    if (!impl_->host)
        return fail(fmt::format("cannot listen on {}:{} (is the port taken?)", impl_->options.host,
                                impl_->options.port));
    // ENet assembles messages up to this size, so that the relay sees (and counts) oversized ones; larger
    // ones the transport refuses by itself.
    impl_->host->maximumPacketSize = std::max<size_t>(64 * 1024, 2 * impl_->options.maxMessageSize);
    // What ENet itself keeps for one connection between reading and handing over: packets being
    // assembled from fragments and reliable ones waiting behind a missing one (32 MB by default). Past it,
    // ENet drops what arrives (the stream sends it again).
    impl_->host->maximumWaitingData = 4 * impl_->host->maximumPacketSize;
    impl_->host->intercept = &Impl::Intercept;
    // Room for bursts from thousands of connections (the system caps it at its own maximum).
    enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    ENetAddress bound;
    // Asks the socket, since with port 0 the system has picked one.
    if (enet_socket_get_address(impl_->host->socket, &bound) == 0)
        impl_->port = bound.port;
    else
        impl_->port = impl_->options.port;
    Impl& i = *impl_;
    // Has to follow the port lookup, as the fallback address is built from the real port.
    i.publicAddress = i.options.publicAddress;
    if (i.publicAddress.empty()) // a relay on every interface is reached on this machine's loopback
        i.publicAddress =
            fmt::format("{}:{}", i.options.host == "0.0.0.0" ? "127.0.0.1" : i.options.host, i.port);
    // Comes last because presence gives the other relays the public address, which has to be final
    // by then.
    if (!i.options.presence.empty()) {
        i.presence = std::make_unique<RedisPresence>(i.options.presence, i.publicAddress, i.options.regions,
                                                     i.options.appId);
        i.presence->Start();
    }
    i.log->info("relay for {} on {}:{}, regions {}{}", i.options.appId, i.options.host, i.port,
                fmt::join(i.options.regions, ","),
                i.presence
                    ? fmt::format(", sharing its lobby through {} as {}", i.options.presence, i.publicAddress)
                    : std::string());
    return true;
}

const std::string& RelayServer::Host() const {
    return impl_->options.host;
}

// The port actually bound, which differs from the option when that was 0.
int RelayServer::Port() const {
    return impl_->port;
}

void RelayServer::Poll(int timeoutMs) {
    impl_->Poll(timeoutMs);
}

// The flag is read once a turn and Poll waits up to 10 ms, so a stop takes effect after the
// current turn. Shutdown then runs on the same thread as the turns.
void RelayServer::Run() {
    auto lastTurn = std::chrono::steady_clock::now();
    while (!impl_->stop.load()) {
        impl_->Pace(lastTurn);
        impl_->Poll(10);
    }
    impl_->Shutdown();
}

// Only sets the flag; closing the connections is left to Run, so that no turn is cut off midway.
void RelayServer::Stop() {
    impl_->stop.store(true);
}

// Reads the counters one after another, so figures taken while a turn is running may not belong to
// one moment.
RelayStats RelayServer::Stats() const {
    auto& c = impl_->counters;
    RelayStats s;
    s.connections = c.connections;
    s.peers = c.peers;
    s.authenticated = c.authenticated;
    s.authRejected = c.authRejected;
    s.authUnavailable = c.authUnavailable;
    s.authTimeouts = c.authTimeouts;
    s.messages = c.messages;
    s.bytes = c.bytes;
    s.droppedTooLarge = c.droppedTooLarge;
    s.droppedMalformed = c.droppedMalformed;
    s.droppedUnknownKind = c.droppedUnknownKind;
    s.droppedFlood = c.droppedFlood;
    s.droppedOutOfState = c.droppedOutOfState;
    s.droppedEventsOutsideRoom = c.droppedEventsOutsideRoom;
    s.refusedConnections = c.refusedConnections;
    s.kicked = c.kicked;
    s.eventMessages = c.eventMessages;
    s.events = c.events;
    s.eventDeliveries = c.eventDeliveries;
    s.rooms = c.rooms;
    s.roomsCreated = c.roomsCreated;
    s.datagramsSent = c.datagramsSent;
    s.datagramsReceived = c.datagramsReceived;
    s.turns = c.turns;
    s.retransmissions = c.retransmissions;
    s.stalls = c.stalls;
    s.bareAcks = c.bareAcks;
    s.droppedStream = c.droppedStream;
    s.streamTimeouts = c.streamTimeouts;
    s.droppedHeldAhead = c.droppedHeldAhead;
    s.lookupsInFlight = c.lookupsInFlight;
    s.deferredConnects = c.deferredConnects;
    return s;
}

} // namespace Tallowmere::Relay
