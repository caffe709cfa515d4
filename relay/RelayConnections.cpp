/*
 * Takes a client connection from its first datagram through sign-in to its end. A datagram that
 * would open a connection must pass token buckets before ENet acts on it; OnConnect then makes the
 * Peer, Admit checks a message's size and rate, and OnReceive hands it on according to the peer's
 * state. Sign-in runs through a queue of HTTP lookups whose answers find their peer by id, since
 * it may have left meanwhile. Kick and Remove destroy the Peer, so callers must not touch it
 * afterwards. Admission counts the connections not yet signed in, and the login check walks the
 * same set.
 */
#include "RelayImpl.h"
#include "net/Json.h"

#include <algorithm>

namespace Tallowmere::Relay {

namespace {

// A bearer token goes into a request header: only visible ASCII, so it can never add header lines.
bool PlausibleToken(const std::string& token) {
    if (token.empty() || token.size() > kMaxTokenBytes) return false;
    // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they are
    // above 0x7f). Space fails too.
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

struct UsersMeAnswer {
    std::string user_id;
    std::string display_name;
    TM_FIELDS(UsersMeAnswer, user_id, display_name)
};

std::string PeerAddress(const ENetPeer* peer) {
    // The question mark remains if ENet cannot write the address.
    char ip[64] = "?";
    enet_address_get_host_ip(&peer->address, ip, sizeof ip);
    return fmt::format("{}:{}", ip, peer->address.port);
}

// Whether a datagram opens a connection: ENet's connect command from a sender without a peer id.
bool OpensConnection(const enet_uint8* data, size_t length) {
    if (length < 2) return false;
    // ENet sends this field in network byte order, with flags and a session number above the
    // 12-bit peer id. For example 0x8F 0xFF gives 0x8FFF: the sent-time flag is set, so the header
    // takes 4 bytes, and the remaining 0xFFF is the id of a sender that has no peer yet. A command
    // byte of 0x82 at offset 4 then masks to 2, connect.
    auto peerId = static_cast<enet_uint16>(data[0] << 8 | data[1]);
    if (peerId & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false; // not ours to look into
    size_t header = (peerId & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    peerId &= ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    // The length test also keeps the read of data[header] below inside the datagram.
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID || length <= header) return false;
    return (data[header] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT;
}

} // namespace

// One pointer per thread, so relays polled on different threads of one process each find their
// own.
thread_local RelayServer::Impl* RelayServer::Impl::polling = nullptr;

// Returning 1 tells ENet that the datagram is dealt with, so it drops it and reads the next. The
// hook from the options therefore does not see a deferred connect.
int RelayServer::Impl::Intercept(ENetHost* host, ENetEvent* event) {
    Impl* relay = polling;
    if (relay && relay->host == host && OpensConnection(host->receivedData, host->receivedDataLength) &&
        !relay->AdmitConnect(host->receivedAddress.host))
        return 1;
    return relay && relay->options.intercept ? relay->options.intercept(host, event) : 0;
}

// The rate is also the bucket's capacity, so at most one second's worth passes in a burst. A new
// bucket (at below 0) starts full. At a rate of 5, an empty bucket holds 0.5 after 0.1 s and
// refuses, and holds 1 after 0.2 s and admits one. A rate below 1 admits nothing.
bool RelayServer::Impl::TakeConnect(Bucket& b, double rate, double now) {
    b.tokens = b.at < 0 ? rate : std::min(rate, b.tokens + (now - b.at) * rate);
    b.at = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

bool RelayServer::Impl::AdmitConnect(enet_uint32 address) {
    double now = Now();
    // Buckets that have filled up again say nothing: forget them now and then.
    if (now - bucketsPurgedAt > 10 || addressConnects.size() > kMaxAddressBuckets) {
        bucketsPurgedAt = now;
        double rate = options.maxConnectsPerAddress;
        // A bucket is dropped only once it would be full again; a new one starts full, so
        // forgetting it changes no later decision.
        for (auto it = addressConnects.begin(); it != addressConnects.end();)
            it = (now - it->second.at) * rate + it->second.tokens >= rate ? addressConnects.erase(it) : ++it;
    }
    const char* why = nullptr;
    // The order matters. The size test comes before addressConnects[address], which would insert a
    // bucket, and so bounds the map. The address's own bucket comes before the shared one, so an
    // address over its rate uses up none of the tokens that others need.
    if (unauthenticated.size() >= MaxWaitingSignIn()) {
        why = "too many wait to sign in";
    } else if (addressConnects.size() >= kMaxAddressBuckets && !addressConnects.count(address)) {
        why = "too many addresses at once";
    } else if (!TakeConnect(addressConnects[address], options.maxConnectsPerAddress, now)) {
        why = "over the rate of one address";
    } else if (!TakeConnect(allConnects, options.maxConnectsPerSecond, now)) {
        why = "over the rate in all";
    }
    if (!why) return true;
    ++counters.deferredConnects;
    // The reason is part of the throttle's key, so one frequent reason does not silence the
    // others.
    if (Loggable(fmt::format("deferring new connections: {}", why)))
        log->warn("deferring a new connection: {}", why);
    return false;
}

void RelayServer::Impl::Kick(Peer& p, RelayDisconnectCause cause) {
    if (Loggable(fmt::format("ending connections: {}", Platform::ToString(cause))))
        log->warn("ending {} ({}): {}", p.address, p.userId.empty() ? "not signed in" : p.userId,
                  Platform::ToString(cause));
    ++counters.kicked;
    // Taken before Remove destroys p. Clearing data then keeps later ENet events for this peer
    // from reaching the freed Peer, and the cause travels to the client as the disconnect data.
    ENetPeer* enet = p.enet;
    Remove(p);
    enet->data = nullptr;
    enet_peer_disconnect(enet, static_cast<uint32_t>(cause));
}

void RelayServer::Impl::Remove(Peer& p) {
    // Tells the code reading this peer's datagram that the peer is gone.
    if (&p == receiving) receiving = nullptr;
    RemoveSlot(p);
    if (p.room) LeaveRoom(p);
    if (p.lobby) p.lobby->lobby.erase(&p);
    // A lookup still under way gives its place back here; one that completed has done so in its
    // callback. An id still waiting in lookupQueue stays there, and StartLookups skips it.
    if (p.lookup.Valid() && !p.lookup.Done()) {
        p.lookup.Abort();
        --lookupsRunning;
    }
    // Copied because p.id is destroyed with the map entry being erased.
    uint64_t id = p.id;
    unauthenticated.erase(id);
    peers.erase(id); // p is gone from here on
    counters.peers = peers.size();
}

void RelayServer::Impl::OnConnect(ENetPeer* enet, uint32_t data) {
    // Both refusals return before a Peer exists, so enet->data is not set for them.
    if (data != RelayConnectData()) {
        ++counters.refusedConnections;
        if (Loggable("refusing connections: not this protocol version"))
            log->warn("refusing {}: not this protocol version", PeerAddress(enet));
        enet_peer_disconnect(enet, static_cast<uint32_t>(RelayDisconnectCause::ProtocolMismatch));
        return;
    }
    if (peers.size() >= static_cast<size_t>(options.maxPeers)) {
        ++counters.refusedConnections;
        if (Loggable("refusing connections: full"))
            log->warn("refusing {}: {} connections already", PeerAddress(enet), peers.size());
        enet_peer_disconnect(enet, static_cast<uint32_t>(RelayDisconnectCause::ServerFull));
        return;
    }
    auto p = std::make_unique<Peer>();
    // Ids count up and are not reused, so a late lookup answer cannot reach a newer connection.
    p->id = nextPeerId++;
    p->enet = enet;
    p->stream = RelayStream(streamOptions);
    p->address = PeerAddress(enet);
    p->connectedAt = p->refilledAt = Now();
    p->tokens = options.maxMessagesPerSecond;
    enet->data = p.get();
    ConfigureRelayPeer(enet);
    // The 0 keeps ENet's default limit. With peerTimeoutMs at 10000, ENet may give up on an
    // unacknowledged peer after 5 s and does so after 10 s at the latest.
    enet_peer_timeout(enet, 0, static_cast<enet_uint32>(options.peerTimeoutMs / 2),
                      static_cast<enet_uint32>(options.peerTimeoutMs));
    unauthenticated.insert(p->id);
    log->debug("connection from {}", p->address);
    AddSlot(*p);
    peers[p->id] = std::move(p);
    ++counters.connections;
    counters.peers = peers.size();
}

bool RelayServer::Impl::TakeToken(Peer& p) {
    double now = Now();
    double rate = options.maxMessagesPerSecond;
    // Refills for the time passed, up to one second's worth: at 100 a second, 0.05 s adds 5
    // tokens, and a minute of silence still leaves 100.
    p.tokens = std::min(rate, p.tokens + (now - p.refilledAt) * rate);
    p.refilledAt = now;
    if (p.tokens < 1) return false;
    p.tokens -= 1;
    return true;
}

bool RelayServer::Impl::Admit(Peer& p, std::string_view bytes) {
    // Set before the checks; any message, even a ping, ends the short wait for a first one but not
    // the login time.
    p.heard = true;
    ++counters.messages;
    counters.bytes += bytes.size();
    if (bytes.size() > options.maxMessageSize) {
        ++counters.droppedTooLarge;
        Kick(p, RelayDisconnectCause::MessageTooLarge);
        return false;
    }
    if (!TakeToken(p)) {
        ++counters.droppedFlood;
        Kick(p, RelayDisconnectCause::Flooding);
        return false;
    }
    return true;
}

void RelayServer::Impl::OnReceive(Peer& p, std::string_view bytes) {
    // Nearly all traffic is events in our client's plain form: counted in place, not decoded.
    if (auto count = Wire::CountPlainRaiseEvents(bytes)) {
        // This path bypasses Dispatch, so it has to make the state check itself.
        if (p.state != Peer::State::Authenticated) return OutOfState(p, Wire::Kind::RaiseEvents);
        return RaiseEvents(p, *count, bytes);
    }
    auto decoded = Wire::Decode(bytes);
    if (decoded.status == Wire::DecodeStatus::UnknownKind) {
        ++counters.droppedUnknownKind;
        log->debug("{}: {}", p.address, decoded.error);
        Kick(p, RelayDisconnectCause::UnknownMessage);
        return;
    }
    if (decoded.status != Wire::DecodeStatus::Ok) {
        ++counters.droppedMalformed;
        log->debug("{}: {}", p.address, decoded.error);
        Kick(p, RelayDisconnectCause::MalformedMessage);
        return;
    }
    Dispatch(p, decoded.message, bytes);
}

void RelayServer::Impl::OutOfState(Peer& p, Wire::Kind kind) {
    ++counters.droppedOutOfState;
    log->debug("{}: {} is not allowed now", p.address, Wire::ToString(kind));
    Kick(p, RelayDisconnectCause::ProtocolViolation);
}

void RelayServer::Impl::Dispatch(Peer& p, Wire::Message& message, std::string_view bytes) {
    using State = Peer::State;
    Wire::Kind kind = Wire::KindOf(message);
    // Regions and pings are answered in any state, so a client can choose a region before it signs
    // in.
    if (auto* m = std::get_if<Wire::GetRegions>(&message)) {
        if (m->appId != options.appId) return Kick(p, RelayDisconnectCause::InvalidAppId);
        return Send(p, Regions());
    }
    if (auto* m = std::get_if<Wire::Ping>(&message)) return Send(p, Wire::Pong{m->sequence, m->region});
    if (auto* m = std::get_if<Wire::Authenticate>(&message)) {
        if (p.state != State::Connected) return OutOfState(p, kind);
        return Authenticate(p, *m);
    }
    // From here on the peer is signed in. Kinds that are not a client's to send end the
    // connection.
    if (p.state != State::Authenticated || !Wire::IsClientKind(kind)) return OutOfState(p, kind);

    if (std::get_if<Wire::JoinLobby>(&message)) return JoinLobby(p);
    if (std::get_if<Wire::LeaveLobby>(&message)) {
        if (p.lobby) p.lobby->lobby.erase(&p);
        p.lobby = nullptr;
        return Send(p, Wire::LobbyLeft{});
    }
    if (auto* m = std::get_if<Wire::CreateRoom>(&message)) return CreateRoom(p, *m);
    if (auto* m = std::get_if<Wire::JoinRoom>(&message)) return JoinRoom(p, m->name);
    if (std::get_if<Wire::LeaveRoom>(&message)) {
        // A mistake in a valid state gets an error answer and keeps the connection, unlike the
        // violations above.
        if (!p.room) return Fail(p, kind, RelayErrorCode::InvalidOperation, "not in a room");
        LeaveRoom(p);
        return Send(p, Wire::RoomLeft{});
    }
    if (auto* m = std::get_if<Wire::SetRoomProperties>(&message)) return SetProperties(p, *m);
    if (auto* m = std::get_if<Wire::SetRoomState>(&message)) return SetState(p, *m);
    // Reached by events that are not in the plain form; the original bytes go along with the
    // decoded count.
    if (auto* m = std::get_if<Wire::RaiseEvents>(&message)) return RaiseEvents(p, m->events.size(), bytes);
}

void RelayServer::Impl::Authenticate(Peer& p, const Wire::Authenticate& m) {
    // The local checks come first, so a request that fails them costs no HTTP lookup.
    if (m.appId != options.appId) return Kick(p, RelayDisconnectCause::InvalidAppId);
    if (!regions.count(m.region)) return Kick(p, RelayDisconnectCause::InvalidRegion);
    if (!PlausibleToken(m.token)) {
        ++counters.authRejected;
        return Kick(p, RelayDisconnectCause::InvalidAuthentication);
    }
    p.state = Peer::State::Authenticating;
    p.region = m.region;
    p.token = m.token;
    lookupQueue.push_back(p.id);
    StartLookups();
}

void RelayServer::Impl::StartLookups() {
    // With 32 lookups running, the next peer waits in the queue while its login time goes on.
    while (lookupsRunning < kMaxConcurrentLookups && !lookupQueue.empty()) {
        uint64_t id = lookupQueue.front();
        lookupQueue.pop_front();
        auto it = peers.find(id);
        if (it == peers.end()) continue;
        Peer& p = *it->second;
        HttpHeaders headers = {{"Authorization", "Bearer " + p.token}, {"Accept", "application/json"}};
        p.token.clear(); // kept no longer than needed
        p.lookup = http.Start("GET", apiUrl, nullptr, headers);
        ++lookupsRunning;
        // Captures the id and not the Peer, which may be destroyed before the answer comes.
        p.lookup.OnComplete([this, id](const HttpResponse& r) {
            --lookupsRunning;
            OnLookup(id, r);
        });
    }
}

void RelayServer::Impl::OnLookup(uint64_t id, const HttpResponse& r) {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    Peer& p = *it->second;
    // These statuses count as a verdict on the token. Other failures, such as a 503 or a network
    // error, are reported as the service being unavailable, so the client can tell the two apart.
    if (r.status == 400 || r.status == 401 || r.status == 404) {
        ++counters.authRejected;
        return Kick(p, RelayDisconnectCause::InvalidAuthentication);
    }
    if (r.error || r.status != 200) {
        ++counters.authUnavailable;
        if (Loggable("identity lookups failing"))
            log->warn("the API server could not identify {}: {}", p.address,
                      r.errorText.empty() ? std::to_string(r.status) : r.errorText);
        return Kick(p, RelayDisconnectCause::AuthenticationUnavailable);
    }
    auto answer = Json::Decode<UsersMeAnswer>(r.body);
    if (!answer || answer->user_id.empty()) {
        ++counters.authUnavailable;
        if (Loggable("identity answers naming no user"))
            log->warn("the API server's answer for {} names no user: {}", p.address,
                      answer ? std::string("no user_id") : answer.Error());
        return Kick(p, RelayDisconnectCause::AuthenticationUnavailable);
    }
    p.state = Peer::State::Authenticated;
    p.userId = answer->user_id;
    p.displayName = answer->display_name;
    // Stops the login clock and frees a place for admission, which defers new connections while
    // too many wait.
    unauthenticated.erase(p.id);
    ++counters.authenticated;
    if (Loggable("sign-ins"))
        log->info("{} is {} ({}), region {}", p.address, p.userId, p.displayName, p.region);
    Send(p, Wire::Authenticated{p.userId, p.displayName, static_cast<uint32_t>(options.maxMessageSize),
                                static_cast<uint32_t>(options.maxMessagesPerSecond)});
}

// Connections that have not signed in within the login time, or not said anything within a few seconds,
// are ended: a few dozen a check (ten checks a second), so that a storm's worth never stalls a turn.
void RelayServer::Impl::CheckLoginTimes() {
    double now = Now();
    if (now - lastLoginCheck < kLoginCheckInterval) return;
    lastLoginCheck = now;
    // Collected first, because Kick erases from unauthenticated and would invalidate the loop's
    // iterator.
    std::vector<uint64_t> late;
    for (uint64_t id : unauthenticated) {
        auto it = peers.find(id);
        if (it == peers.end()) continue;
        const Peer& p = *it->second;
        double waited = now - p.connectedAt;
        // With a login time of 10 s, a silent connection ends at 3 s, while one that sent a ping
        // after 1 s has until 10 s.
        if (waited >= options.loginTimeout || (!p.heard && waited >= kFirstMessageSeconds))
            late.push_back(id);
        // The rest wait for the next check, 0.1 s later: at most 64 a check, about 640 a second.
        if (late.size() >= static_cast<size_t>(kMaxLoginDropsPerCheck)) break;
    }
    for (uint64_t id : late) {
        auto it = peers.find(id);
        if (it == peers.end()) continue;
        Peer& p = *it->second;
        if (p.state == Peer::State::Authenticating) {
            ++counters.authUnavailable;
            Kick(p, RelayDisconnectCause::AuthenticationUnavailable); // the API server did not answer in time
        } else {
            ++counters.authTimeouts;
            Kick(p, RelayDisconnectCause::AuthenticationTimeout);
        }
    }
}

} // namespace Tallowmere::Relay
