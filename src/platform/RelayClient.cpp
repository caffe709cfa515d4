/*
 * Runs a client's connection to a relay over ENet, from name server handshake through region
 * choice and authentication to lobbies and rooms. Requests check and change the state, then queue
 * a message. Service sends the queue, feeds received messages through Handle and HandleMessage,
 * and reports results through the callbacks. The ENet host, the peer and the stream are shared
 * with an optional keep-alive thread, so they are used under hostMutex_, while callbacks run
 * outside it. A generation number tells the current connection's events from those of earlier
 * ones. Because a callback may destroy the client, code that goes on after one first checks a copy
 * of alive_.
 */
#include "platform/RelayClient.h"

#include "net/Log.h"
#include "platform/App.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <enet/enet.h>

namespace Tallowmere::Platform {

namespace {

// ENet is initialised at the first call and the result is kept, so a failed start is not tried
// again later in the process.
bool EnsureEnet() {
    static const bool ok = enet_initialize() == 0;
    return ok;
}

// Steady rather than wall-clock time, so a change of the system clock can neither trip a deadline
// nor postpone it.
int64_t SteadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Counts from 1, which leaves 0 free to mean "no connection" in generation_ and in events whose
// peer carries no number.
uintptr_t NextGeneration() {
    static std::atomic<uintptr_t> next{0};
    return ++next;
}

RelayPlayer ToPlayer(const RelayWire::PlayerEntry& p, int localActor) {
    return {p.actor, p.userId, p.displayName, p.actor == localActor};
}

RelayRoomInfo ToRoomInfo(const RelayWire::RoomListEntry& e) {
    return {e.name, e.playerCount, e.maxPlayers, e.properties};
}

} // namespace

// What Drain hands to Service. A Receive entry holds one whole message taken out of the stream,
// not a datagram; data is ENet's event data, which Handle reads as the cause of a Disconnect.
struct RelayClient::Incoming {
    enum class Type { Connect, Disconnect, Receive } type = Type::Receive;
    uintptr_t generation = 0;
    uint32_t data = 0;
    std::string bytes;
};

// One queue entry. For an ordinary message bytes is already encoded and count stays 0; an event
// batch gets its final form in FlushOutgoing, since count is not known until then.
struct RelayClient::Outgoing {
    bool events = false; // an event batch (bytes are its events, count of them)
    uint32_t count = 0;
    std::string bytes;
};

std::string_view ToString(RelayClientState state) {
    switch (state) {
    case RelayClientState::Disconnected:
        return "Disconnected";
    case RelayClientState::ConnectingToNameServer:
        return "ConnectingToNameServer";
    case RelayClientState::ConnectedToNameServer:
        return "ConnectedToNameServer";
    case RelayClientState::PingingRegions:
        return "PingingRegions";
    case RelayClientState::Authenticating:
        return "Authenticating";
    case RelayClientState::ConnectedToMaster:
        return "ConnectedToMaster";
    case RelayClientState::JoiningLobby:
        return "JoiningLobby";
    case RelayClientState::JoinedLobby:
        return "JoinedLobby";
    case RelayClientState::Joining:
        return "Joining";
    case RelayClientState::Joined:
        return "Joined";
    case RelayClientState::Leaving:
        return "Leaving";
    case RelayClientState::Disconnecting:
        return "Disconnecting";
    }
    return "Unknown";
}

// The pointer leads into the properties map, so it must not be kept past a callback or call that
// may replace the room.
const RelayPropertyValue* RelayRoom::Property(const std::string& key) const {
    auto it = properties.find(key);
    return it == properties.end() ? nullptr : &it->second;
}

// The pointer leads into the players vector and becomes invalid when a player is added or removed.
const RelayPlayer* RelayRoom::Player(int actor) const {
    for (auto& p : players)
        if (p.actorNumber == actor) return &p;
    return nullptr;
}

RelayClient::RelayClient(RelayCallbacks* callbacks) : callbacks_(callbacks) {}

// Clearing the flag first tells a Service or HandleMessage still on the stack, below the callback
// that destroyed the client, not to touch members again.
RelayClient::~RelayClient() {
    *alive_ = false;
    // The keep-alive thread has to be gone before hostMutex_ is taken below: it may be waiting for
    // that mutex, and joining it while holding the mutex would deadlock. It also uses the host
    // that is about to be destroyed.
    SetBackgroundKeepAlive(false);
    // app_ may point to an app that no longer exists, so it is compared with the current one
    // before it is used.
    if (app_ && App::HasCurrent() && &App::Current() == app_) app_->RemoveNetworkService(serviceId_);
    std::lock_guard<std::mutex> lock(hostMutex_);
    if (!host_) return;
    // Tell the relay at once; there is no later service step to finish a graceful disconnect.
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* p = &host_->peers[i];
        if (p->state != ENET_PEER_STATE_DISCONNECTED)
            enet_peer_disconnect_now(p, static_cast<uint32_t>(RelayDisconnectCause::DisconnectByClient));
    }
    enet_host_flush(host_);
    enet_host_destroy(host_);
    host_ = nullptr;
}

// Attaching again first removes the earlier registration, so that the same app does not service
// the client twice.
void RelayClient::AttachTo(App& app) {
    if (app_ && App::HasCurrent() && &App::Current() == app_) app_->RemoveNetworkService(serviceId_);
    app_ = &app;
    serviceId_ = app.AddNetworkService([this] { Service(); });
}

// True from the end of authentication until a disconnect begins. The handshake states and
// Disconnecting count as not connected.
bool RelayClient::IsConnected() const {
    switch (state_) {
    case RelayClientState::ConnectedToMaster:
    case RelayClientState::JoiningLobby:
    case RelayClientState::JoinedLobby:
    case RelayClientState::Joining:
    case RelayClientState::Joined:
    case RelayClientState::Leaving:
        return true;
    default:
        return false;
    }
}

// Clearing hopRoom_ marks this as a connection the game asked for: its handshake ends in
// OnConnectedToMaster instead of an automatic JoinRoom.
bool RelayClient::Connect(const RelaySettings& settings) {
    if (state_ != RelayClientState::Disconnected) return false;
    hopRoom_.clear();
    return Open(settings);
}

// Shared by Connect and Hop. Until the peer exists nothing of the session is changed, so a false
// return leaves state_ and settings_ as they were; after that, everything belonging to the
// previous connection is reset.
bool RelayClient::Open(const RelaySettings& settings) {
    if (!EnsureEnet()) {
        Log::Error("relay: ENet could not be initialised");
        return false;
    }
    ENetAddress address;
    // The port is checked here because the cast below keeps 16 bits: 70000 would silently become
    // 4464.
    if (enet_address_set_host(&address, settings.host.c_str()) != 0 || settings.port <= 0 ||
        settings.port > 65535) {
        Log::Errorf("relay: cannot resolve the relay address {}:{}", settings.host, settings.port);
        return false;
    }
    address.port = static_cast<enet_uint16>(settings.port);

    // From here on the keep-alive thread could otherwise use the host at the same time.
    std::lock_guard<std::mutex> lock(hostMutex_);
    if (!host_) {
        // A few peers: connections being closed gracefully linger while a new one starts.
        host_ = enet_host_create(nullptr, 4, kRelayChannelCount, 0, 0);
        if (!host_) {
            Log::Error("relay: cannot open a UDP socket");
            return false;
        }
        // A hook set before the host existed was just remembered; this is where it takes effect.
        host_->intercept = receiveHook_;
    }
    ENetPeer* peer = enet_host_connect(host_, &address, kRelayChannelCount, RelayConnectData());
    if (!peer) {
        // Every slot holds a lingering connection: drop them.
        for (size_t i = 0; i < host_->peerCount; ++i)
            enet_peer_reset(&host_->peers[i]);
        peer = enet_host_connect(host_, &address, kRelayChannelCount, RelayConnectData());
        if (!peer) {
            Log::Error("relay: cannot start a connection");
            return false;
        }
    }
    // With timeoutMs 10000, ENet may give up on an unanswering peer after 5 to 10 seconds, and the
    // handshake deadline below lies 20 seconds ahead (2000 microseconds per millisecond of
    // timeout). Values under 100 are raised to 100.
    int timeout = std::max(100, settings.timeoutMs);
    enet_peer_timeout(peer, 0, static_cast<enet_uint32>(timeout / 2), static_cast<enet_uint32>(timeout));
    // The number is stored in the peer too, so Drain can stamp it on the events and Service can
    // drop those of another connection, even when ENet reuses a peer slot.
    generation_ = NextGeneration();
    peer->data = reinterpret_cast<void*>(generation_);
    peer_ = peer;
    // Numbering and unacknowledged messages belong to one connection, so the new one starts with
    // an empty stream.
    stream_ = RelayStream();
    streamBroken_ = false;
    streamCause_ = RelayDisconnectCause::None;

    settings_ = settings;
    handshakeDeadline_ = SteadyMicros() + 2000LL * timeout;
    state_ = RelayClientState::ConnectingToNameServer;
    lastCause_ = RelayDisconnectCause::None;
    pendingLocalDisconnect_ = false;
    userId_.clear();
    displayName_.clear();
    region_.clear();
    regions_.clear();
    roomList_.clear();
    room_ = {};
    inLobbyAtRelay_ = false;
    outgoing_.clear();
    buffered_.clear();
    return true;
}

// Returns before the disconnect is reported: OnDisconnected comes from the next Service. Until
// then the state is Disconnecting and Connect refuses. The flush must come before peer_ is
// cleared, because FlushOutgoing sends to peer_.
void RelayClient::Disconnect() {
    if (state_ == RelayClientState::Disconnected || state_ == RelayClientState::Disconnecting) return;
    std::lock_guard<std::mutex> lock(hostMutex_);
    FlushOutgoing(true); // what the game queued still goes out before the disconnect
    if (peer_)
        enet_peer_disconnect_later(peer_, static_cast<uint32_t>(RelayDisconnectCause::DisconnectByClient));
    peer_ = nullptr; // it lingers until the relay has seen everything; its events are ignored
    // Zero matches no message, so whatever remains of a batch that Service is working through is
    // skipped.
    generation_ = 0;
    state_ = RelayClientState::Disconnecting;
    pendingLocalDisconnect_ = true;
}

// Ends the connection at once, telling the relay the cause. Unlike Disconnect it does not wait for
// queued data to be delivered, and OnDisconnected is called before it returns.
void RelayClient::Fail(RelayDisconnectCause cause) {
    {
        // The lock has its own block because Finish calls back into the game, which may call
        // Connect; that locks hostMutex_ again, and a std::mutex cannot be locked twice by one
        // thread.
        std::lock_guard<std::mutex> lock(hostMutex_);
        if (peer_) enet_peer_disconnect(peer_, static_cast<uint32_t>(cause));
        peer_ = nullptr;
        generation_ = 0;
    }
    Finish(cause);
}

// The fields are reset before the callback, so the game finds a disconnected client and may call
// Connect from inside OnDisconnected. The callback comes last because it may destroy the client;
// callers check alive_ before going on.
void RelayClient::Finish(RelayDisconnectCause cause) {
    state_ = RelayClientState::Disconnected;
    lastCause_ = cause;
    room_ = {};
    roomList_.clear();
    inLobbyAtRelay_ = false;
    outgoing_.clear();
    if (callbacks_) callbacks_->OnDisconnected(cause);
}

// The state moves on at once, which blocks a second request; LobbyJoined completes the move and
// OperationFailed takes it back.
bool RelayClient::JoinLobby() {
    if (state_ != RelayClientState::ConnectedToMaster) return false;
    Queue(RelayWire::JoinLobby{});
    state_ = RelayClientState::JoiningLobby;
    return true;
}

// The state stays JoinedLobby until the relay confirms with LobbyLeft, so a refusal has nothing to
// undo.
bool RelayClient::LeaveLobby() {
    if (state_ != RelayClientState::JoinedLobby) return false;
    Queue(RelayWire::LeaveLobby{});
    return true;
}

bool RelayClient::CreateRoom(const RelayRoomOptions& options) {
    if (state_ != RelayClientState::ConnectedToMaster && state_ != RelayClientState::JoinedLobby)
        return false;
    RelayWire::CreateRoom m;
    m.visible = options.visible;
    m.open = options.open;
    m.maxPlayers = options.maxPlayers;
    m.properties = options.properties;
    m.lobbyProperties = options.lobbyProperties;
    Queue(m);
    // Saved before state_ is overwritten: a failed create or join returns to the lobby or to the
    // master state, whichever it came from.
    stateBeforeJoin_ = state_;
    state_ = RelayClientState::Joining;
    return true;
}

// Called by the game, and by HandleMessage once a hop has authenticated at the room's relay.
bool RelayClient::JoinRoom(const std::string& name) {
    if (state_ != RelayClientState::ConnectedToMaster && state_ != RelayClientState::JoinedLobby)
        return false;
    Queue(RelayWire::JoinRoom{name});
    stateBeforeJoin_ = state_;
    state_ = RelayClientState::Joining;
    return true;
}

bool RelayClient::LeaveRoom() {
    if (state_ != RelayClientState::Joined) return false;
    Queue(RelayWire::LeaveRoom{});
    state_ = RelayClientState::Leaving;
    return true;
}

// The local copy changes at once, without waiting for the relay. This is a merge: keys not named
// in properties keep their values.
bool RelayClient::SetRoomProperties(const RelayProperties& properties) {
    if (state_ != RelayClientState::Joined) return false;
    for (auto& [k, v] : properties)
        room_.properties[k] = v;
    Queue(RelayWire::SetRoomProperties{properties});
    return true;
}

bool RelayClient::SetRoomOpen(bool open) {
    if (state_ != RelayClientState::Joined) return false;
    // Changed locally ahead of the relay's answer; a later RoomStateChanged overwrites both open
    // and visible with the relay's values.
    room_.open = open;
    RelayWire::SetRoomState m;
    m.open = open;
    Queue(m);
    return true;
}

bool RelayClient::SetRoomVisible(bool visible) {
    if (state_ != RelayClientState::Joined) return false;
    room_.visible = visible;
    RelayWire::SetRoomState m;
    m.visible = visible;
    Queue(m);
    return true;
}

// Encodes the event and appends it to the last queue entry if that is an event batch with room
// left; otherwise it opens a new batch. Any other message queued in between therefore ends the
// batch, which keeps events and messages in the order they were made.
bool RelayClient::RaiseEvent(uint8_t code, const ContentArray& content) {
    if (state_ != RelayClientState::Joined) return false;
    scratch_.clear();
    RelayWire::AppendEvent(scratch_, code, content);
    // An event too big for a batch of its own could not be sent at all, so it is refused here and
    // nothing is queued.
    if (scratch_.size() + RelayWire::kRaiseEventsOverhead > maxMessageSize_) {
        Log::Errorf("relay: event {} takes {} bytes, more than the relay accepts ({})", code, scratch_.size(),
                    maxMessageSize_);
        return false;
    }
    // The limit covers batch, new event and overhead together. If the limit were 1200 and the
    // overhead 20, a batch of 1000 bytes would take an event of 180 bytes, but one of 181 would
    // start a new batch.
    if (outgoing_.empty() || !outgoing_.back().events ||
        outgoing_.back().bytes.size() + scratch_.size() + RelayWire::kRaiseEventsOverhead > maxMessageSize_)
        outgoing_.push_back({true, 0, {}});
    outgoing_.back().bytes += scratch_;
    ++outgoing_.back().count;
    return true;
}

// Sends nothing itself; the message leaves with the next FlushOutgoing, from Service, Disconnect
// or Hop.
void RelayClient::Queue(const RelayWire::Message& m) {
    outgoing_.push_back({false, 0, RelayWire::Encode(m)});
}

// Under hostMutex_. The frame's messages go into the stream and leave together; the last ones before a
// graceful disconnect (and everything still unacknowledged) go on ENet's reliable channel, which
// delivers them before the disconnect.
void RelayClient::FlushOutgoing(bool last) {
    if (!host_) return;
    // Without a connected peer or with a broken stream the queue is not kept for later: the clear
    // at the end drops it.
    if (peer_ && peer_->state == ENET_PEER_STATE_CONNECTED && !streamBroken_) {
        int64_t now = SteadyMicros();
        for (auto& o : outgoing_) {
            std::string bytes =
                o.events ? RelayWire::FinishRaiseEvents(o.bytes, o.count) : std::move(o.bytes);
            if (!stream_.Send(bytes, now)) {
                streamBroken_ = true; // thousands of messages unacknowledged: the relay is not reading
                streamCause_ = RelayDisconnectCause::Timeout;
                break;
            }
        }
        outgoing_.clear();
        if (last)
            stream_.FlushAll(now, [&](std::string_view d) { SendRelayDatagram(peer_, d, true); });
        else
            stream_.Flush(now, [&](std::string_view d) { SendRelayDatagram(peer_, d); });
    }
    outgoing_.clear();
    enet_host_flush(host_);
}

// Under hostMutex_: resends and owed acknowledgements, when due.
void RelayClient::FlushStream() {
    // Called on the main thread and on the keep-alive thread, so a stall is just marked here.
    // Service turns the mark into Fail, which keeps callbacks off the keep-alive thread.
    if (!host_ || !peer_ || peer_->state != ENET_PEER_STATE_CONNECTED || streamBroken_) return;
    int64_t now = SteadyMicros();
    if (stream_.Stalled(now, 1000LL * std::max(100, settings_.timeoutMs))) {
        streamBroken_ = true;
        streamCause_ = RelayDisconnectCause::Timeout;
        return;
    }
    if (!stream_.HasDue(now)) return;
    stream_.Flush(now, [&](std::string_view d) { SendRelayDatagram(peer_, d); });
    enet_host_flush(host_);
}

// Under hostMutex_.
void RelayClient::Drain(std::vector<Incoming>& into) {
    if (!host_) return;
    ENetEvent ev;
    // A timeout of 0 makes ENet return at once, so this loop handles what has already arrived and
    // does not wait for more.
    while (enet_host_service(host_, &ev, 0) > 0) {
        Incoming in;
        in.generation = reinterpret_cast<uintptr_t>(ev.peer ? ev.peer->data : nullptr);
        in.data = ev.data;
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            in.type = Incoming::Type::Connect;
            // Done here rather than in Handle because hostMutex_ is held here, and because the
            // event may sit in buffered_ for a while before Handle sees it.
            if (ev.peer == peer_) ConfigureRelayPeer(ev.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            in.type = Incoming::Type::Disconnect;
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            // Datagrams of the current connection's stream; those of an earlier one are dropped.
            std::string_view datagram(reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength);
            if (ev.peer == peer_ && !streamBroken_) {
                NoteRelayPeerHeard(ev.peer);
                // One datagram may complete no message, one or several; the lambda runs for each.
                // The bytes are copied because message is a view, while the entry has to outlive
                // the packet destroyed below.
                auto status = stream_.Receive(datagram, SteadyMicros(), [&](std::string_view message) {
                    Incoming m;
                    m.generation = in.generation;
                    m.bytes.assign(message);
                    into.push_back(std::move(m));
                    return true;
                });
                if (status != RelayStream::ReceiveStatus::Ok) {
                    Log::Errorf("relay: the relay's datagram broke the stream: {}",
                                RelayStream::ToString(status));
                    // Fail cannot be called here, since it locks hostMutex_ itself. Messages
                    // completed before the break are already in the list and are still handled.
                    streamBroken_ = true;
                    streamCause_ = StreamFailureCause(status);
                }
            }
            // ENet leaves a received packet to the receiver to free. The continue skips the push
            // below, as the messages were added by the lambda.
            enet_packet_destroy(ev.packet);
            continue;
        }
        default:
            continue;
        }
        into.push_back(std::move(in));
    }
}

// Runs on the app's thread, in a fixed order: collect under the lock, handle without it, check the
// handshake, then send. Replies queued while handling thus leave in the same call.
void RelayClient::Service() {
    // Tells the keep-alive thread that the main thread is running, so it stays out of the way.
    lastServiceMicros_ = SteadyMicros();
    std::vector<Incoming> incoming;
    {
        std::lock_guard<std::mutex> lock(hostMutex_);
        // What the keep-alive thread collected is older than what Drain will add, so it must come
        // first to keep the messages in order.
        incoming.swap(buffered_);
        Drain(incoming);
    }
    // A copy, because alive_ itself is gone once a callback has destroyed the client.
    auto alive = alive_;
    // Reports an earlier Disconnect. The game may connect again inside the callback; the entries
    // collected above carry an older generation and are skipped below.
    if (pendingLocalDisconnect_) {
        pendingLocalDisconnect_ = false;
        Finish(RelayDisconnectCause::DisconnectByClient);
        if (!*alive) return;
    }
    for (auto& in : incoming) {
        // Compared anew for each entry, since handling the one before may have disconnected or
        // hopped to another relay.
        if (in.generation == 0 || in.generation != generation_) continue; // an earlier connection
        Handle(in);
        if (!*alive) return;
    }
    // A peer that accepts the connection but never finishes the handshake must not leave the client
    // waiting forever.
    bool handshaking = state_ == RelayClientState::ConnectingToNameServer ||
                       state_ == RelayClientState::ConnectedToNameServer ||
                       state_ == RelayClientState::PingingRegions ||
                       state_ == RelayClientState::Authenticating;
    if (handshaking && SteadyMicros() > handshakeDeadline_) {
        Fail(RelayDisconnectCause::Timeout);
        return;
    }
    RelayDisconnectCause broken = RelayDisconnectCause::None;
    {
        std::lock_guard<std::mutex> lock(hostMutex_);
        if (!outgoing_.empty()) FlushOutgoing();
        // Needed even when nothing was queued: resends and acknowledgements fall due on their own
        // schedule.
        FlushStream();
        // The cause is copied under the lock and acted on after it, because Fail takes the same
        // mutex. Once Fail has cleared peer_, the same break is not reported again.
        if (streamBroken_ && peer_) broken = streamCause_;
    }
    if (broken != RelayDisconnectCause::None) Fail(broken);
}

void RelayClient::Handle(Incoming& in) {
    switch (in.type) {
    case Incoming::Type::Connect:
        if (state_ == RelayClientState::ConnectingToNameServer) {
            state_ = RelayClientState::ConnectedToNameServer;
            Queue(RelayWire::GetRegions{settings_.appId});
        }
        return;
    case Incoming::Type::Disconnect: {
        auto cause = static_cast<RelayDisconnectCause>(in.data);
        // No cause was given, as when ENet gives up on a silent peer. During the first connect
        // that means the relay was not reached; later it means the connection was lost.
        if (cause == RelayDisconnectCause::None)
            cause = state_ == RelayClientState::ConnectingToNameServer
                        ? RelayDisconnectCause::ExceptionOnConnect
                        : RelayDisconnectCause::Timeout;
        {
            // The peer is forgotten before the callback runs, because ENet may reuse its slot for
            // the next connection.
            std::lock_guard<std::mutex> lock(hostMutex_);
            peer_ = nullptr;
            generation_ = 0;
        }
        Finish(cause);
        return;
    }
    case Incoming::Type::Receive: {
        // A single unreadable message ends the connection; it is not skipped.
        auto decoded = RelayWire::Decode(in.bytes);
        if (decoded.status != RelayWire::DecodeStatus::Ok) {
            Log::Errorf("relay: unreadable message from the relay: {}", decoded.error);
            Fail(decoded.status == RelayWire::DecodeStatus::UnknownKind
                     ? RelayDisconnectCause::UnknownMessage
                     : RelayDisconnectCause::MalformedMessage);
            return;
        }
        HandleMessage(decoded.message);
        return;
    }
    }
}

// region_ must be set before this call, as it goes into the request.
void RelayClient::StartAuthentication() {
    state_ = RelayClientState::Authenticating;
    Queue(RelayWire::Authenticate{settings_.appId, region_, settings_.token});
}

// Applies one relay message to the state and the room, then tells the game. Returns false once a
// callback has destroyed the client, after which no member may be touched. Most branches first
// check the state and ignore a message that no longer fits, for instance a reply that arrives
// after the game has disconnected.
bool RelayClient::HandleMessage(RelayWire::Message& message) {
    using namespace RelayWire;
    auto alive = alive_;
    RelayCallbacks* cb = callbacks_;
    // Once fn has run the client may be gone, so this reads the local copies cb and alive and no
    // members.
    auto call = [&](auto&& fn) {
        if (cb) fn(*cb);
        return *alive;
    };

    if (auto* m = std::get_if<RegionList>(&message)) {
        if (state_ != RelayClientState::ConnectedToNameServer) return true;
        regions_.clear();
        for (auto& name : m->regions) {
            RelayRegion r{name, -1, {}};
            // A region without an entry in relays keeps an empty address list.
            for (auto& relays : m->relays)
                if (relays.region == name) r.relays = relays.addresses;
            regions_.push_back(std::move(r));
        }
        // During a hop the game is not told, since it did not ask for this connection. Hop also
        // sets settings_.region to the region already chosen, so the ping round below is skipped.
        if (hopRoom_.empty() && !call([&](RelayCallbacks& c) { c.OnRegionListReceived(regions_); }))
            return false;
        if (state_ != RelayClientState::ConnectedToNameServer) return true; // the callback disconnected
        if (!settings_.region.empty()) {
            bool listed = std::any_of(regions_.begin(), regions_.end(),
                                      [&](const RelayRegion& r) { return r.name == settings_.region; });
            if (!listed) {
                Fail(RelayDisconnectCause::InvalidRegion);
                return *alive;
            }
            region_ = settings_.region;
            StartAuthentication();
            return true;
        }
        if (regions_.empty()) {
            Fail(RelayDisconnectCause::InvalidRegion);
            return *alive;
        }
        state_ = RelayClientState::PingingRegions;
        // The ping's sequence number is the region's index, which is how a Pong finds its region
        // again; a pingMs of -1 marks a region still unanswered.
        pingSentAt_.assign(regions_.size(), SteadyMicros());
        pongsMissing_ = regions_.size();
        for (size_t i = 0; i < regions_.size(); ++i)
            Queue(Ping{static_cast<uint32_t>(i), regions_[i].name});
        return true;
    }
    if (auto* m = std::get_if<Pong>(&message)) {
        // The sequence comes from the relay, so it is checked before it is used as an index.
        if (state_ != RelayClientState::PingingRegions || m->sequence >= regions_.size()) return true;
        auto& r = regions_[m->sequence];
        // A second Pong for one region must not lower pongsMissing_ again, or the choice would be
        // made before all had answered.
        if (r.pingMs >= 0) return true;
        r.pingMs = static_cast<double>(SteadyMicros() - pingSentAt_[m->sequence]) / 1000.0;
        // The choice waits for every region; if one stays silent, the handshake deadline in
        // Service ends the attempt.
        if (--pongsMissing_ > 0) return true;
        size_t best = 0;
        std::string summary;
        for (size_t i = 0; i < regions_.size(); ++i) {
            // With eu at 23.5 ms and us at 101.25 ms, best stays 0 and the summary reads
            // "eu=23.50;us=101.25". On a tie the earlier region wins.
            if (regions_[i].pingMs < regions_[best].pingMs) best = i;
            if (i) summary += ";";
            summary += fmt::format("{}={:.2f}", regions_[i].name, regions_[i].pingMs);
        }
        region_ = regions_[best].name;
        // A copy, so that the reference given to the callback stays valid even if the callback
        // destroys the client.
        RelayRegion chosen = regions_[best];
        if (!call([&](RelayCallbacks& c) { c.OnRegionPingCompleted(chosen, summary); })) return false;
        if (state_ == RelayClientState::PingingRegions) StartAuthentication();
        return true;
    }
    if (auto* m = std::get_if<Authenticated>(&message)) {
        if (state_ != RelayClientState::Authenticating) return true;
        userId_ = m->userId;
        displayName_ = m->displayName;
        // A size of 0 leaves the present limit in place.
        if (m->maxMessageSize > 0) maxMessageSize_ = m->maxMessageSize;
        state_ = RelayClientState::ConnectedToMaster;
        if (!hopRoom_.empty()) { // arrived at the room's relay: on into the room
            // Emptied before the join, so that a later Authenticated does not repeat it. JoinRoom
            // saves ConnectedToMaster as the state to return to, so a join refused after a hop
            // ends there and not in the old relay's lobby.
            std::string room = std::move(hopRoom_);
            hopRoom_.clear();
            JoinRoom(room);
            return true;
        }
        return call([](RelayCallbacks& c) { c.OnConnectedToMaster(); });
    }
    if (std::get_if<LobbyJoined>(&message)) {
        // Kept apart from state_, which leaves JoinedLobby as soon as a join starts although the
        // relay still counts the client as in the lobby.
        inLobbyAtRelay_ = true;
        roomList_.clear();
        if (state_ != RelayClientState::JoiningLobby) return true;
        state_ = RelayClientState::JoinedLobby;
        return call([](RelayCallbacks& c) { c.OnJoinedLobby(); });
    }
    if (std::get_if<LobbyLeft>(&message)) {
        inLobbyAtRelay_ = false;
        roomList_.clear();
        if (state_ != RelayClientState::JoinedLobby) return true;
        state_ = RelayClientState::ConnectedToMaster;
        return call([](RelayCallbacks& c) { c.OnLeftLobby(); });
    }
    if (auto* m = std::get_if<RelayWire::RoomList>(&message)) {
        // Also while a join is under way: a failed join returns to the lobby with a current list.
        if (!inLobbyAtRelay_) return true;
        // A complete list replaces the old one; otherwise the entries are changes. With A and B
        // listed, an update that removes A and adds C leaves B and C.
        if (m->complete) roomList_.clear();
        for (auto& e : m->rooms) {
            auto it = std::find_if(roomList_.begin(), roomList_.end(),
                                   [&](const RelayRoomInfo& r) { return r.name == e.name; });
            if (e.removed) {
                if (it != roomList_.end()) roomList_.erase(it);
            } else if (it != roomList_.end()) {
                *it = ToRoomInfo(e);
            } else {
                roomList_.push_back(ToRoomInfo(e));
            }
        }
        return call([&](RelayCallbacks& c) { c.OnRoomListUpdate(roomList_); });
    }
    if (auto* m = std::get_if<RoomJoined>(&message)) {
        if (state_ != RelayClientState::Joining) return true;
        inLobbyAtRelay_ = false;
        roomList_.clear();
        room_ = {};
        room_.name = m->name;
        room_.created = m->created;
        room_.localActor = m->localActor;
        room_.maxPlayers = m->maxPlayers;
        room_.open = m->open;
        room_.visible = m->visible;
        room_.properties = m->properties;
        room_.lobbyProperties = m->lobbyProperties;
        for (auto& p : m->players)
            room_.players.push_back(ToPlayer(p, m->localActor));
        // PlayerJoined finds its place by binary search, which needs this order by actor number.
        std::sort(room_.players.begin(), room_.players.end(),
                  [](const RelayPlayer& a, const RelayPlayer& b) { return a.actorNumber < b.actorNumber; });
        state_ = RelayClientState::Joined;
        // The room is filled in and the state is Joined before either callback. The creator gets
        // OnCreatedRoom and then OnJoinedRoom, unless the first callback already left or
        // disconnected.
        if (m->created && !call([](RelayCallbacks& c) { c.OnCreatedRoom(); })) return false;
        if (state_ != RelayClientState::Joined) return true;
        return call([](RelayCallbacks& c) { c.OnJoinedRoom(); });
    }
    if (auto* m = std::get_if<RoomElsewhere>(&message)) {
        if (state_ != RelayClientState::Joining) return true;
        return Hop(m->name, m->address);
    }
    if (auto* m = std::get_if<OperationFailed>(&message)) {
        if (m->operation == Kind::CreateRoom || m->operation == Kind::JoinRoom) {
            if (state_ != RelayClientState::Joining) return true;
            // room_ and the lobby list were not touched by the attempt, so restoring the state is
            // enough.
            state_ = stateBeforeJoin_;
            if (m->operation == Kind::CreateRoom)
                return call([&](RelayCallbacks& c) { c.OnCreateRoomFailed(m->code, m->message); });
            return call([&](RelayCallbacks& c) { c.OnJoinRoomFailed(m->code, m->message); });
        }
        // The state goes back only if it is still waiting for this very operation; the game hears
        // of the failure either way.
        if (m->operation == Kind::JoinLobby && state_ == RelayClientState::JoiningLobby)
            state_ = RelayClientState::ConnectedToMaster;
        if (m->operation == Kind::LeaveRoom && state_ == RelayClientState::Leaving)
            state_ = RelayClientState::Joined;
        return call([&](RelayCallbacks& c) { c.OnOperationFailed(m->operation, m->code, m->message); });
    }
    if (auto* m = std::get_if<PlayerJoined>(&message)) {
        if (!InRoom()) return true;
        RelayPlayer p = ToPlayer(m->player, room_.localActor);
        // Keeps the list sorted: with actors 1, 3 and 5 present, actor 4 goes in before 5.
        auto it = std::lower_bound(room_.players.begin(), room_.players.end(), p.actorNumber,
                                   [](const RelayPlayer& a, int actor) { return a.actorNumber < actor; });
        room_.players.insert(it, p);
        return call([&](RelayCallbacks& c) { c.OnPlayerEnteredRoom(p); });
    }
    if (auto* m = std::get_if<PlayerLeft>(&message)) {
        if (!InRoom()) return true;
        auto it = std::find_if(room_.players.begin(), room_.players.end(),
                               [&](const RelayPlayer& p) { return p.actorNumber == m->actor; });
        if (it == room_.players.end()) return true;
        // Copied before the erase so that the callback can still name the player, while the room's
        // list no longer has them.
        RelayPlayer p = *it;
        room_.players.erase(it);
        return call([&](RelayCallbacks& c) { c.OnPlayerLeftRoom(p); });
    }
    if (auto* m = std::get_if<RoomPropertiesChanged>(&message)) {
        if (!InRoom()) return true;
        // Merged as in SetRoomProperties; the callback receives just the changed properties, not
        // the whole set.
        for (auto& [k, v] : m->properties)
            room_.properties[k] = v;
        return call([&](RelayCallbacks& c) { c.OnRoomPropertiesUpdate(m->properties); });
    }
    if (auto* m = std::get_if<RoomStateChanged>(&message)) {
        if (!InRoom()) return true;
        room_.open = m->open;
        room_.visible = m->visible;
        return call([&](RelayCallbacks& c) { c.OnRoomStateUpdate(m->open, m->visible); });
    }
    if (auto* m = std::get_if<Events>(&message)) {
        if (!InRoom()) return true;
        RelayReceivedEvent e;
        e.senderActor = m->sender;
        for (auto& ev : m->events) {
            e.code = ev.code;
            // Moved rather than copied, as the message is not read again.
            e.content = std::move(ev.content);
            if (!call([&](RelayCallbacks& c) { c.OnEvent(e); })) return false;
        }
        return true;
    }
    if (std::get_if<RoomLeft>(&message)) {
        if (!InRoom()) return true;
        room_ = {};
        // Leaving a room ends in the master state even if the game came from the lobby; it has to
        // call JoinLobby again to get room lists.
        state_ = RelayClientState::ConnectedToMaster;
        return call([](RelayCallbacks& c) { c.OnLeftRoom(); });
    }
    if (std::get_if<Pong>(&message)) return true;
    // A message kind that only clients send.
    Log::Errorf("relay: the relay sent a {} message", ToString(KindOf(message)));
    Fail(RelayDisconnectCause::ProtocolViolation);
    return *alive;
}

// Moves the client to the relay that holds the room: finish with the old relay, open the new one
// with the same settings but for address and region, and let Authenticated join the room named in
// hopRoom_.
bool RelayClient::Hop(const std::string& room, const std::string& address) {
    auto alive = alive_;
    auto colon = address.rfind(':');
    int port = 0;
    // "host:5055" gives port 5055. If the colon or the digits are missing, port stays 0, which
    // Open refuses.
    if (colon != std::string::npos && colon > 0)
        std::from_chars(address.data() + colon + 1, address.data() + address.size(), port);
    RelaySettings there = settings_;
    there.host = colon == std::string::npos ? "" : address.substr(0, colon);
    there.port = port;
    there.region = region_; // the same region, on the relay that holds the room
    {
        std::lock_guard<std::mutex> lock(hostMutex_);
        FlushOutgoing(true); // what the game queued still goes to the relay it was meant for
        if (peer_)
            enet_peer_disconnect_later(peer_,
                                       static_cast<uint32_t>(RelayDisconnectCause::DisconnectByClient));
        peer_ = nullptr;
        generation_ = 0;
    }
    Log::Infof("relay: room {} lives on {}: connecting there", room, address);
    // Set before Open, which leaves it alone; the handshake that follows depends on it.
    hopRoom_ = room;
    RelaySettings kept = settings_;
    if (!Open(there)) {
        hopRoom_.clear();
        settings_ = kept;
        state_ = stateBeforeJoin_ == RelayClientState::JoinedLobby ? RelayClientState::ConnectedToMaster
                                                                   : stateBeforeJoin_;
        // The old connection was already given up above, so a failed start cannot fall back to it
        // and counts as a disconnect.
        Finish(RelayDisconnectCause::ExceptionOnConnect);
        return *alive;
    }
    return true;
}

// 32-bit FNV-1a over the name's bytes, with the top bit cleared so the result is not negative. The
// loop reads unsigned char so that bytes above 127 are not sign-extended. An empty name gives
// 2166136261 - 2147483648 = 18652613.
int32_t RelayClient::RoomNameHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int32_t>(h & 0x7fffffffu);
}

void RelayClient::SetBackgroundKeepAlive(bool on) {
    // A joinable thread means keep-alive is on, so asking for the present setting does nothing.
    if (on == keepAlive_.joinable()) return;
    if (on) {
        keepAliveStop_ = false;
        // Starts the idle time afresh, so the thread does not take over at once because of an old
        // time.
        lastServiceMicros_ = SteadyMicros();
        keepAlive_ = std::thread([this] { KeepAliveLoop(); });
        return;
    }
    {
        // The flag is set under the mutex the thread holds between its check and its wait; without
        // that the wake-up could fall in between and be missed.
        std::lock_guard<std::mutex> lock(keepAliveMutex_);
        keepAliveStop_ = true;
    }
    keepAliveWake_.notify_all();
    keepAlive_.join();
}

// ENet calls the hook from inside enet_host_service, so it runs with hostMutex_ held and possibly
// on the keep-alive thread. It must not call client methods that lock this mutex.
void RelayClient::SetReceiveHook(int (*hook)(_ENetHost*, _ENetEvent*)) {
    std::lock_guard<std::mutex> lock(hostMutex_);
    receiveHook_ = hook;
    if (host_) host_->intercept = hook;
}

// Counts what the keep-alive thread has set aside, connects and disconnects included; the next
// Service takes it all.
size_t RelayClient::BufferedMessages() const {
    std::lock_guard<std::mutex> lock(hostMutex_);
    return buffered_.size();
}

// Looks every 50 ms and steps in once Service has been absent for 100 ms, so roughly 100 to 150 ms
// after the last call. It collects and acknowledges but handles nothing, leaving state and
// callbacks to Service.
void RelayClient::KeepAliveLoop() {
    constexpr int64_t kIdleMicros = 100000; // the main thread counts as busy after 100 ms without Service()
    std::unique_lock<std::mutex> wait(keepAliveMutex_);
    while (!keepAliveStop_) {
        keepAliveWake_.wait_for(wait, std::chrono::milliseconds(50));
        if (keepAliveStop_) break;
        if (SteadyMicros() - lastServiceMicros_.load() < kIdleMicros) continue;
        // Taken while keepAliveMutex_ is held, so code holding hostMutex_ must not wait for
        // keepAliveMutex_.
        std::lock_guard<std::mutex> lock(hostMutex_);
        Drain(buffered_); // keeps what arrives for the next Service()
        FlushStream();    // and acknowledges it
    }
}

} // namespace Tallowmere::Platform
