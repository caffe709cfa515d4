#include "RelayServer.h"

#include "net/Http.h"
#include "net/Json.h"
#include "net/RelayProtocol.h"
#include "net/RelayStream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <enet/enet.h>
#include <fmt/ranges.h>
#include <map>
#include <random>
#include <set>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace Tallowmere::Relay {

using namespace Tallowmere::Platform;
namespace Wire = Tallowmere::Platform::RelayWire;

namespace {

constexpr int kMaxPlayersPerRoom = 64;
constexpr size_t kMaxRoomProperties = 64;
constexpr size_t kMaxPropertyKeyBytes = 64;
constexpr size_t kMaxTokenBytes = 4096;
constexpr int kMaxConcurrentLookups = 32;
constexpr int kMaxEventsPerPoll = 4096;
constexpr enet_uint32 kEnetDatagramsPerCall = 256;
constexpr double kLoginCheckInterval = 0.1;
constexpr size_t kPacedConnections = 64;
constexpr int64_t kPaceNanosPerConnection = 1000;
constexpr int64_t kStreamTimerMicros = 5000;   // how often the streams' resend and ack timers are looked at
constexpr int64_t kStreamStallMicros = 100000; // how often every stream is checked for a peer that never acks
// What a connection may have waiting ahead of a gap in its stream: twice the one-second burst that the
// rate limit allows, and never more than this many bytes, whatever the limits are set to.
constexpr uint32_t kHeldBursts = 2;
constexpr size_t kMaxHeldBytes = 4u << 20;

int64_t SteadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<spdlog::logger> Logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::get("relay");
        if (!l) l = spdlog::stderr_color_mt("relay");
        l->set_pattern("%H:%M:%S.%e relay %^%l%$ %v");
        return l;
    }();
    return logger;
}

spdlog::level::level_enum ToLevel(const std::string& name) {
    if (name == "debug") return spdlog::level::debug;
    if (name == "warn") return spdlog::level::warn;
    if (name == "error") return spdlog::level::err;
    if (name == "off") return spdlog::level::off;
    return spdlog::level::info;
}

// A bearer token goes into a request header: only visible ASCII, so it can never add header lines.
bool PlausibleToken(const std::string& token) {
    if (token.empty() || token.size() > kMaxTokenBytes) return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

struct UsersMeAnswer {
    std::string user_id;
    std::string display_name;
    TM_FIELDS(UsersMeAnswer, user_id, display_name)
};

std::string PeerAddress(const ENetPeer* peer) {
    char ip[64] = "?";
    enet_address_get_host_ip(&peer->address, ip, sizeof ip);
    return fmt::format("{}:{}", ip, peer->address.port);
}

} // namespace

struct RelayServer::Impl {
    struct Room;
    struct Region;

    struct Peer {
        uint64_t id = 0;
        ENetPeer* enet = nullptr;
        enum class State { Connected, Authenticating, Authenticated } state = State::Connected;
        std::string address, token, region, userId, displayName;
        Region* lobby = nullptr;
        Room* room = nullptr;
        int actor = 0;
        double connectedAt = 0, tokens = 0, refilledAt = 0;
        int roomsCreated = 0;
        HttpCall lookup;
        RelayStream stream; // every message both ways
        bool dirty = false; // queued messages this turn
        bool full = false;  // the stream's window filled up: the peer does not acknowledge
        size_t slot = 0;    // in `connected` and `dueAt`
    };

    struct Room {
        std::string name;
        uint64_t sequence = 0;
        Region* region = nullptr;
        bool visible = true, open = true;
        int maxPlayers = 2;
        RelayProperties properties;
        std::vector<std::string> lobbyProperties;
        std::vector<Peer*> members; // in joining order
        int nextActor = 1;
        bool Listed() const { return visible && open; }
    };

    struct Region {
        std::string name;
        std::map<std::string, std::unique_ptr<Room>> rooms;
        std::unordered_set<Peer*> lobby;
        std::set<std::string> changed; // rooms whose list entry the lobby has not seen yet
    };

    struct Counters {
        std::atomic<uint64_t> connections{0}, peers{0}, authenticated{0}, authRejected{0}, authUnavailable{0},
            authTimeouts{0}, messages{0}, bytes{0}, droppedTooLarge{0}, droppedMalformed{0},
            droppedUnknownKind{0}, droppedFlood{0}, droppedOutOfState{0}, droppedEventsOutsideRoom{0},
            refusedConnections{0}, kicked{0}, eventMessages{0}, events{0}, eventDeliveries{0}, rooms{0},
            roomsCreated{0}, datagramsSent{0}, datagramsReceived{0}, turns{0}, retransmissions{0}, stalls{0},
            bareAcks{0}, droppedStream{0}, streamTimeouts{0}, droppedHeldAhead{0}, lookupsInFlight{0};
    };

    RelayOptions options;
    std::string apiUrl;
    ENetHost* host = nullptr;
    int port = 0;
    std::atomic<bool> stop{false};
    bool shutDown = false;
    Counters counters;
    HttpClient http;
    std::unordered_map<uint64_t, std::unique_ptr<Peer>> peers;
    std::unordered_set<uint64_t> unauthenticated;
    std::deque<uint64_t> lookupQueue;
    int lookupsRunning = 0;
    std::map<std::string, Region> regions;
    uint64_t nextPeerId = 1, nextRoomSequence = 1;
    double lastLoginCheck = 0;
    std::mt19937_64 random{std::random_device{}()};
    std::shared_ptr<spdlog::logger> log = Logger();

    RelayStreamOptions streamOptions;

    explicit Impl(RelayOptions o) : options(std::move(o)) {
        if (!options.clock) {
            auto start = std::chrono::steady_clock::now();
            options.clock = [start] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            };
        }
        apiUrl = options.api;
        while (!apiUrl.empty() && apiUrl.back() == '/')
            apiUrl.pop_back();
        apiUrl += "/users/me";
        for (auto& name : options.regions)
            regions[name].name = name;
        log->set_level(ToLevel(options.logLevel));
        auto burst = static_cast<uint64_t>(std::max(1, options.maxMessagesPerSecond));
        streamOptions.maxHeldMessages =
            static_cast<uint32_t>(std::min<uint64_t>(streamOptions.window, kHeldBursts * burst));
        streamOptions.maxHeldBytes = static_cast<size_t>(
            std::min<uint64_t>(kMaxHeldBytes, kHeldBursts * burst * options.maxMessageSize));
    }

    double Now() const { return options.clock(); }

    // ---- sending ----
    // Every pass of ENet over its peers costs time in proportion to the peer slots, so the loop flushes
    // only when something was queued after ENet's own last pass.
    bool queued = false;
    enet_uint32 received = 0; // ENet's count of datagrams read, at the end of the last turn
    std::string forward;      // the Events message being fanned out (one buffer, reused)

    // Messages go into the peer's stream; what a turn queued for a peer leaves in one datagram at the
    // turn's end (several only past the datagram size).
    int64_t turnUs = 0;          // the streams' clock, read once a turn
    std::vector<uint64_t> dirty; // peers with messages queued this turn
    bool SendBytes(Peer& to, std::string_view bytes) {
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
    void Send(Peer& to, const Wire::Message& m) { SendBytes(to, Wire::Encode(m)); }
    size_t Broadcast(const std::vector<Peer*>& to, std::string_view bytes, const Peer* except = nullptr) {
        size_t sent = 0;
        for (Peer* p : to)
            if (p != except && SendBytes(*p, bytes)) ++sent;
        return sent;
    }

    void FlushStream(Peer& p) {
        const RelayStreamStats& s = p.stream.Stats();
        uint64_t resends = s.resends, bare = s.bareAcks;
        p.stream.Flush(turnUs, [&](std::string_view d) {
            SendRelayDatagram(p.enet, d);
            queued = true;
        });
        if (s.resends != resends) counters.retransmissions += s.resends - resends;
        if (s.bareAcks != bare) counters.bareAcks += s.bareAcks - bare;
        dueAt[p.slot] = p.stream.NextDueUs();
    }

    // Every connection, and when its stream's timers next want a flush: the timer pass reads one flat
    // array instead of visiting every connection.
    std::vector<Peer*> connected;
    std::vector<int64_t> dueAt;
    void AddSlot(Peer& p) {
        p.slot = connected.size();
        connected.push_back(&p);
        dueAt.push_back(INT64_MAX);
    }
    void RemoveSlot(Peer& p) {
        size_t last = connected.size() - 1;
        connected[p.slot] = connected[last];
        dueAt[p.slot] = dueAt[last];
        connected[p.slot]->slot = p.slot;
        connected.pop_back();
        dueAt.pop_back();
    }

    // The turn's queued messages, then (every few milliseconds) every stream's resends and owed
    // acknowledgements; a peer whose window filled up, or whose oldest message has waited for an
    // acknowledgement longer than the peer time-out, is ended.
    int64_t timersCheckedUs = 0, stallsCheckedUs = 0;
    std::vector<uint64_t> ending;
    void FlushStreams() {
        bool timers = turnUs - timersCheckedUs >= kStreamTimerMicros;
        if (timers) timersCheckedUs = turnUs;
        if (turnUs - stallsCheckedUs >= kStreamStallMicros) {
            stallsCheckedUs = turnUs;
            int64_t timeoutUs = static_cast<int64_t>(options.peerTimeoutMs) * 1000;
            for (Peer* p : connected)
                if (p->stream.Stalled(turnUs, timeoutUs)) ending.push_back(p->id);
        }
        for (uint64_t id : dirty)
            if (auto it = peers.find(id); it != peers.end() && it->second->full) ending.push_back(id);
        for (uint64_t id : ending) {
            auto it = peers.find(id);
            if (it == peers.end()) continue;
            ++counters.streamTimeouts;
            Kick(*it->second, RelayDisconnectCause::Timeout); // may queue PlayerLeft to the others
        }
        ending.clear();
        for (size_t i = 0; i < dirty.size(); ++i) {
            auto it = peers.find(dirty[i]);
            if (it == peers.end()) continue;
            it->second->dirty = false;
            FlushStream(*it->second);
        }
        dirty.clear();
        if (timers)
            for (size_t i = 0; i < connected.size(); ++i)
                if (dueAt[i] <= turnUs) FlushStream(*connected[i]);
    }

    void Fail(Peer& to, Wire::Kind op, RelayErrorCode code, std::string message) {
        Send(to, Wire::OperationFailed{op, code, std::move(message)});
    }

    // ---- connections ----
    void Kick(Peer& p, RelayDisconnectCause cause) {
        log->warn("ending {} ({}): {}", p.address, p.userId.empty() ? "not signed in" : p.userId,
                  Platform::ToString(cause));
        ++counters.kicked;
        ENetPeer* enet = p.enet;
        Remove(p);
        enet->data = nullptr;
        enet_peer_disconnect(enet, static_cast<uint32_t>(cause));
    }

    // Forgets a connection: leaves its room and lobby, stops its lookup.
    void Remove(Peer& p) {
        if (&p == receiving) receiving = nullptr;
        RemoveSlot(p);
        if (p.room) LeaveRoom(p);
        if (p.lobby) p.lobby->lobby.erase(&p);
        if (p.lookup.Valid() && !p.lookup.Done()) {
            p.lookup.Abort();
            --lookupsRunning;
        }
        uint64_t id = p.id;
        unauthenticated.erase(id);
        peers.erase(id); // p is gone from here on
        counters.peers = peers.size();
    }

    void OnConnect(ENetPeer* enet, uint32_t data) {
        if (data != RelayConnectData()) {
            ++counters.refusedConnections;
            log->warn("refusing {}: not this protocol version", PeerAddress(enet));
            enet_peer_disconnect(enet, static_cast<uint32_t>(RelayDisconnectCause::ProtocolMismatch));
            return;
        }
        if (peers.size() >= static_cast<size_t>(options.maxPeers)) {
            ++counters.refusedConnections;
            log->warn("refusing {}: {} connections already", PeerAddress(enet), peers.size());
            enet_peer_disconnect(enet, static_cast<uint32_t>(RelayDisconnectCause::ServerFull));
            return;
        }
        auto p = std::make_unique<Peer>();
        p->id = nextPeerId++;
        p->enet = enet;
        p->stream = RelayStream(streamOptions);
        p->address = PeerAddress(enet);
        p->connectedAt = p->refilledAt = Now();
        p->tokens = options.maxMessagesPerSecond;
        enet->data = p.get();
        ConfigureRelayPeer(enet);
        enet_peer_timeout(enet, 0, static_cast<enet_uint32>(options.peerTimeoutMs / 2),
                          static_cast<enet_uint32>(options.peerTimeoutMs));
        unauthenticated.insert(p->id);
        log->debug("connection from {}", p->address);
        AddSlot(*p);
        peers[p->id] = std::move(p);
        ++counters.connections;
        counters.peers = peers.size();
    }

    bool TakeToken(Peer& p) {
        double now = Now();
        double rate = options.maxMessagesPerSecond;
        p.tokens = std::min(rate, p.tokens + (now - p.refilledAt) * rate);
        p.refilledAt = now;
        if (p.tokens < 1) return false;
        p.tokens -= 1;
        return true;
    }

    // A message as it arrives in the stream, before the stream delivers or holds it: the size and rate
    // limits hold for messages that wait ahead of a gap too. False: the sender is gone.
    bool Admit(Peer& p, std::string_view bytes) {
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

    void OnReceive(Peer& p, std::string_view bytes) {
        // Nearly all traffic is events in our client's plain form: counted in place, not decoded.
        if (auto count = Wire::CountPlainRaiseEvents(bytes)) {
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

    void OutOfState(Peer& p, Wire::Kind kind) {
        ++counters.droppedOutOfState;
        log->debug("{}: {} is not allowed now", p.address, Wire::ToString(kind));
        Kick(p, RelayDisconnectCause::ProtocolViolation);
    }

    void Dispatch(Peer& p, Wire::Message& message, std::string_view bytes) {
        using State = Peer::State;
        Wire::Kind kind = Wire::KindOf(message);
        if (auto* m = std::get_if<Wire::GetRegions>(&message)) {
            if (m->appId != options.appId) return Kick(p, RelayDisconnectCause::InvalidAppId);
            return Send(p, Wire::RegionList{options.regions});
        }
        if (auto* m = std::get_if<Wire::Ping>(&message)) return Send(p, Wire::Pong{m->sequence, m->region});
        if (auto* m = std::get_if<Wire::Authenticate>(&message)) {
            if (p.state != State::Connected) return OutOfState(p, kind);
            return Authenticate(p, *m);
        }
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
            if (!p.room) return Fail(p, kind, RelayErrorCode::InvalidOperation, "not in a room");
            LeaveRoom(p);
            return Send(p, Wire::RoomLeft{});
        }
        if (auto* m = std::get_if<Wire::SetRoomProperties>(&message)) return SetProperties(p, *m);
        if (auto* m = std::get_if<Wire::SetRoomState>(&message)) return SetState(p, *m);
        if (auto* m = std::get_if<Wire::RaiseEvents>(&message))
            return RaiseEvents(p, m->events.size(), bytes);
    }

    // ---- identity ----
    void Authenticate(Peer& p, const Wire::Authenticate& m) {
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

    void StartLookups() {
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
            p.lookup.OnComplete([this, id](const HttpResponse& r) {
                --lookupsRunning;
                OnLookup(id, r);
            });
        }
    }

    void OnLookup(uint64_t id, const HttpResponse& r) {
        auto it = peers.find(id);
        if (it == peers.end()) return;
        Peer& p = *it->second;
        if (r.status == 400 || r.status == 401 || r.status == 404) {
            ++counters.authRejected;
            return Kick(p, RelayDisconnectCause::InvalidAuthentication);
        }
        if (r.error || r.status != 200) {
            ++counters.authUnavailable;
            log->warn("the API server could not identify {}: {}", p.address,
                      r.errorText.empty() ? std::to_string(r.status) : r.errorText);
            return Kick(p, RelayDisconnectCause::AuthenticationUnavailable);
        }
        auto answer = Json::Decode<UsersMeAnswer>(r.body);
        if (!answer || answer->user_id.empty()) {
            ++counters.authUnavailable;
            log->warn("the API server's answer for {} names no user: {}", p.address,
                      answer ? std::string("no user_id") : answer.Error());
            return Kick(p, RelayDisconnectCause::AuthenticationUnavailable);
        }
        p.state = Peer::State::Authenticated;
        p.userId = answer->user_id;
        p.displayName = answer->display_name;
        unauthenticated.erase(p.id);
        ++counters.authenticated;
        log->info("{} is {} ({}), region {}", p.address, p.userId, p.displayName, p.region);
        Send(p, Wire::Authenticated{p.userId, p.displayName, static_cast<uint32_t>(options.maxMessageSize),
                                    static_cast<uint32_t>(options.maxMessagesPerSecond)});
    }

    void CheckLoginTimes() {
        double now = Now();
        if (now - lastLoginCheck < kLoginCheckInterval) return;
        lastLoginCheck = now;
        std::vector<uint64_t> late;
        for (uint64_t id : unauthenticated) {
            auto it = peers.find(id);
            if (it != peers.end() && now - it->second->connectedAt >= options.loginTimeout)
                late.push_back(id);
        }
        for (uint64_t id : late) {
            auto it = peers.find(id);
            if (it == peers.end()) continue;
            Peer& p = *it->second;
            bool asking = p.state == Peer::State::Authenticating;
            if (asking) {
                ++counters.authUnavailable;
                Kick(
                    p,
                    RelayDisconnectCause::AuthenticationUnavailable); // the API server did not answer in time
            } else {
                ++counters.authTimeouts;
                Kick(p, RelayDisconnectCause::AuthenticationTimeout);
            }
        }
    }

    // ---- lobby ----
    static Wire::RoomListEntry Entry(const Room& r) {
        Wire::RoomListEntry e;
        e.name = r.name;
        e.playerCount = static_cast<int32_t>(r.members.size());
        e.maxPlayers = r.maxPlayers;
        for (auto& key : r.lobbyProperties)
            if (auto it = r.properties.find(key); it != r.properties.end()) e.properties.insert(*it);
        return e;
    }

    void JoinLobby(Peer& p) {
        if (p.room) return Fail(p, Wire::Kind::JoinLobby, RelayErrorCode::InvalidOperation, "in a room");
        Region& region = regions[p.region];
        region.lobby.insert(&p);
        p.lobby = &region;
        Wire::RoomList list;
        list.complete = true;
        std::vector<const Room*> listed;
        for (auto& [name, room] : region.rooms)
            if (room->Listed()) listed.push_back(room.get());
        std::sort(listed.begin(), listed.end(), [](auto* a, auto* b) { return a->sequence < b->sequence; });
        for (auto* r : listed)
            list.rooms.push_back(Entry(*r));
        Send(p, Wire::LobbyJoined{});
        Send(p, list);
    }

    void LeaveLobby(Peer& p) {
        if (p.lobby) p.lobby->lobby.erase(&p);
        p.lobby = nullptr;
    }

    // Pushes the changed list entries of every lobby to its members, once per turn of the loop.
    void PushLobbies() {
        for (auto& [name, region] : regions) {
            if (region.changed.empty()) continue;
            if (!region.lobby.empty()) {
                Wire::RoomList list;
                for (auto& roomName : region.changed) {
                    auto it = region.rooms.find(roomName);
                    if (it != region.rooms.end() && it->second->Listed()) {
                        list.rooms.push_back(Entry(*it->second));
                    } else {
                        Wire::RoomListEntry gone;
                        gone.name = roomName;
                        gone.removed = true;
                        list.rooms.push_back(std::move(gone));
                    }
                }
                std::vector<Peer*> members(region.lobby.begin(), region.lobby.end());
                Broadcast(members, Wire::Encode(list));
            }
            region.changed.clear();
        }
    }

    // ---- rooms ----
    static std::optional<std::string> CheckProperties(const RelayProperties& props) {
        for (auto& [key, value] : props)
            if (key.empty() || key.size() > kMaxPropertyKeyBytes)
                return fmt::format("property keys take 1 to {} bytes", kMaxPropertyKeyBytes);
        return std::nullopt;
    }

    std::string NewRoomName(const Region& region) {
        for (;;) {
            std::string name = fmt::format("{:012x}", random() & 0xffffffffffffull);
            if (!region.rooms.count(name)) return name;
        }
    }

    static Wire::PlayerEntry Entry(const Peer& p) { return {p.actor, p.userId, p.displayName}; }

    Wire::RoomJoined Joined(const Room& room, const Peer& p, bool created) {
        Wire::RoomJoined m;
        m.name = room.name;
        m.created = created;
        m.localActor = p.actor;
        m.maxPlayers = room.maxPlayers;
        m.open = room.open;
        m.visible = room.visible;
        m.properties = room.properties;
        m.lobbyProperties = room.lobbyProperties;
        for (Peer* member : room.members)
            m.players.push_back(Entry(*member));
        return m;
    }

    void CreateRoom(Peer& p, const Wire::CreateRoom& m) {
        constexpr auto op = Wire::Kind::CreateRoom;
        if (p.room) return Fail(p, op, RelayErrorCode::InvalidOperation, "already in a room");
        if (p.roomsCreated >= options.maxRoomsPerPeer)
            return Fail(p, op, RelayErrorCode::RoomLimit,
                        fmt::format("a connection creates at most {} rooms", options.maxRoomsPerPeer));
        if (m.maxPlayers < 1 || m.maxPlayers > kMaxPlayersPerRoom)
            return Fail(p, op, RelayErrorCode::InvalidArguments,
                        fmt::format("maximum players must be 1 to {}", kMaxPlayersPerRoom));
        if (auto err = CheckProperties(m.properties))
            return Fail(p, op, RelayErrorCode::InvalidArguments, *err);
        if (m.properties.size() > kMaxRoomProperties || m.lobbyProperties.size() > kMaxRoomProperties)
            return Fail(p, op, RelayErrorCode::PropertyLimit,
                        fmt::format("a room holds at most {} properties", kMaxRoomProperties));
        Region& region = regions[p.region];
        auto room = std::make_unique<Room>();
        room->name = NewRoomName(region);
        room->sequence = nextRoomSequence++;
        room->region = &region;
        room->visible = m.visible;
        room->open = m.open;
        room->maxPlayers = m.maxPlayers;
        room->properties = m.properties;
        room->lobbyProperties = m.lobbyProperties;
        Room& r = *room;
        region.rooms[r.name] = std::move(room);
        ++p.roomsCreated;
        ++counters.roomsCreated;
        counters.rooms = counters.rooms + 1;
        log->debug("{} created room {}", p.userId, r.name);
        Enter(p, r, true);
    }

    void Enter(Peer& p, Room& room, bool created) {
        LeaveLobby(p);
        p.room = &room;
        p.actor = room.nextActor++;
        room.members.push_back(&p);
        if (!created) Broadcast(room.members, Wire::Encode(Wire::PlayerJoined{Entry(p)}), &p);
        Send(p, Joined(room, p, created));
        room.region->changed.insert(room.name);
    }

    void JoinRoom(Peer& p, const std::string& name) {
        constexpr auto op = Wire::Kind::JoinRoom;
        if (p.room) return Fail(p, op, RelayErrorCode::InvalidOperation, "already in a room");
        Region& region = regions[p.region];
        auto it = region.rooms.find(name);
        if (it == region.rooms.end()) return Fail(p, op, RelayErrorCode::RoomNotFound, "no room " + name);
        Room& room = *it->second;
        if (!room.open) return Fail(p, op, RelayErrorCode::RoomClosed, "room " + name + " is closed");
        if (room.members.size() >= static_cast<size_t>(room.maxPlayers))
            return Fail(p, op, RelayErrorCode::RoomFull, "room " + name + " is full");
        Enter(p, room, false);
    }

    void LeaveRoom(Peer& p) {
        Room* room = p.room;
        if (!room) return;
        room->members.erase(std::remove(room->members.begin(), room->members.end(), &p), room->members.end());
        p.room = nullptr;
        Region& region = *room->region;
        region.changed.insert(room->name);
        if (room->members.empty()) {
            log->debug("room {} closed: empty", room->name);
            region.rooms.erase(room->name); // room is gone from here on
            counters.rooms = counters.rooms - 1;
            return;
        }
        Broadcast(room->members, Wire::Encode(Wire::PlayerLeft{p.actor}));
    }

    void SetProperties(Peer& p, const Wire::SetRoomProperties& m) {
        constexpr auto op = Wire::Kind::SetRoomProperties;
        if (!p.room) return Fail(p, op, RelayErrorCode::InvalidOperation, "not in a room");
        Room& room = *p.room;
        if (auto err = CheckProperties(m.properties))
            return Fail(p, op, RelayErrorCode::InvalidArguments, *err);
        size_t added = 0;
        for (auto& [key, value] : m.properties)
            added += room.properties.count(key) ? 0 : 1;
        if (room.properties.size() + added > kMaxRoomProperties)
            return Fail(p, op, RelayErrorCode::PropertyLimit,
                        fmt::format("a room holds at most {} properties", kMaxRoomProperties));
        bool listedChange = false;
        for (auto& [key, value] : m.properties) {
            room.properties[key] = value;
            listedChange = listedChange || std::find(room.lobbyProperties.begin(), room.lobbyProperties.end(),
                                                     key) != room.lobbyProperties.end();
        }
        // Every member, the setter too: all end with the relay's order of changes.
        Broadcast(room.members, Wire::Encode(Wire::RoomPropertiesChanged{p.actor, m.properties}));
        if (listedChange) room.region->changed.insert(room.name);
    }

    void SetState(Peer& p, const Wire::SetRoomState& m) {
        if (!p.room)
            return Fail(p, Wire::Kind::SetRoomState, RelayErrorCode::InvalidOperation, "not in a room");
        Room& room = *p.room;
        if (m.open) room.open = *m.open;
        if (m.visible) room.visible = *m.visible;
        Broadcast(room.members, Wire::Encode(Wire::RoomStateChanged{room.open, room.visible}));
        room.region->changed.insert(room.name);
    }

    void RaiseEvents(Peer& p, size_t count, std::string_view bytes) {
        if (!p.room) {
            ++counters.droppedEventsOutsideRoom; // it left the room while these were on the way
            return;
        }
        ++counters.eventMessages;
        counters.events += count;
        if (p.room->members.size() < 2) return;
        Wire::ForwardEventsInto(forward, p.actor, bytes);
        size_t sent = Broadcast(p.room->members, forward, &p);
        counters.eventDeliveries += sent * count;
    }

    // ---- loop ----
    Peer* receiving = nullptr; // the peer whose datagram is being read; null once it is gone
    void OnDatagram(Peer& p, std::string_view datagram) {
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
        if (status == Status::Stopped) return;
        if (status == Status::Ok) {
            dueAt[p.slot] = p.stream.NextDueUs(); // an acknowledgement owed, or resends moved
            return;
        }
        ++(status == Status::HeldTooMuch ? counters.droppedHeldAhead : counters.droppedStream);
        log->debug("{}: {}", p.address, RelayStream::ToString(status));
        Kick(p, StreamFailureCause(status));
    }

    void Handle(ENetEvent& ev) {
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            OnConnect(ev.peer, ev.data);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (auto* p = static_cast<Peer*>(ev.peer->data)) {
                log->debug("{} disconnected", p->address);
                ev.peer->data = nullptr;
                Remove(*p);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (auto* p = static_cast<Peer*>(ev.peer->data))
                OnDatagram(*p, std::string_view(reinterpret_cast<const char*>(ev.packet->data),
                                                ev.packet->dataLength));
            enet_packet_destroy(ev.packet);
            break;
        default:
            break;
        }
    }

    // One turn: waits for traffic, lets ENet send what is due, receive what the socket holds (up to 256
    // datagrams a call) and acknowledge it; handles every event; sends what the handlers queued in one more
    // pass. The loop waits on the socket itself: ENet's own wait would visit every slot twice before it
    // and twice again after it.
    void Poll(int timeoutMs) {
        if (!host) return;
        // While lookups run, come back soon to step them.
        int wait = lookupsRunning > 0 ? std::min(timeoutMs, 1) : timeoutMs;
        ENetEvent ev;
        int handled = 0;
        int r = enet_host_check_events(host, &ev); // left over from a turn that stopped at its limit
        if (r == 0) {
            enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
            enet_socket_wait(host->socket, &condition, static_cast<enet_uint32>(std::max(0, wait)));
        }
        auto workStart = std::chrono::steady_clock::now();
        turnUs = SteadyMicros();
        if (r == 0) r = enet_host_service(host, &ev, 0);
        for (;;) {
            if (r > 0) {
                do
                    Handle(ev);
                while (++handled < kMaxEventsPerPoll && enet_host_check_events(host, &ev) > 0);
            }
            // ENet reads at most 256 datagrams a call: when it read that many, more may be waiting.
            if (host->totalReceivedPackets - received < kEnetDatagramsPerCall || handled >= kMaxEventsPerPoll)
                break;
            received = host->totalReceivedPackets;
            r = enet_host_service(host, &ev, 0);
        }
        received = host->totalReceivedPackets;
        if (lookupsRunning > 0) http.Step();
        StartLookups();
        counters.lookupsInFlight = http.InFlight();
        CheckLoginTimes();
        PushLobbies();
        FlushStreams();
        if (queued) enet_host_flush(host);
        queued = false;
        CountTurn(workStart);
    }

    // ENet's datagram counts are 32 bits wide: accumulate their growth. A turn whose work (after its wait)
    // takes longer than the shortest resend time is a stall: every connection with a message in flight
    // then resends it.
    enet_uint32 sentSeen = 0, receivedSeen = 0;
    void CountTurn(std::chrono::steady_clock::time_point workStart) {
        if (std::chrono::steady_clock::now() - workStart >
            std::chrono::microseconds(RelayStreamOptions{}.resendFloorUs))
            ++counters.stalls;
        counters.datagramsSent += host->totalSentPackets - sentSeen;
        counters.datagramsReceived += host->totalReceivedPackets - receivedSeen;
        sentSeen = host->totalSentPackets;
        receivedSeen = host->totalReceivedPackets;
        ++counters.turns;
    }

    bool Paced() const { return peers.size() >= kPacedConnections; }

    // A turn costs its datagrams plus a fixed part: ENet visits every peer slot in each of its three passes
    // (about 60 us for 2,000 connections, bench EnetIdleService). With many connections the loop therefore
    // lets traffic gather between turns, one microsecond per connection (2 ms for 2,000: the fixed part
    // stays near 3% of a core, a turn's datagrams within one read of ENet's, and an event waits 1 ms on
    // average); with few it never waits, so a tight loop gets every event through at once.
    void Pace(std::chrono::steady_clock::time_point& lastTurn) {
        auto gap = std::chrono::nanoseconds(static_cast<int64_t>(peers.size()) * kPaceNanosPerConnection);
        auto since = std::chrono::steady_clock::now() - lastTurn;
        if (Paced() && since < gap) std::this_thread::sleep_for(gap - since);
        lastTurn = std::chrono::steady_clock::now();
    }

    void Shutdown() {
        if (!host || shutDown) return;
        shutDown = true;
        std::vector<Peer*> all;
        for (auto& [id, p] : peers)
            all.push_back(p.get());
        for (Peer* p : all) {
            ENetPeer* enet = p->enet;
            enet->data = nullptr;
            enet_peer_disconnect(enet, static_cast<uint32_t>(RelayDisconnectCause::ServerShutdown));
        }
        peers.clear();
        connected.clear();
        dueAt.clear();
        unauthenticated.clear();
        for (auto& [name, region] : regions) {
            region.rooms.clear();
            region.lobby.clear();
            region.changed.clear();
        }
        counters.peers = 0;
        counters.rooms = 0;
        enet_host_flush(host);
        // Give the disconnects a moment to be acknowledged (real time: the process is ending).
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        ENetEvent ev;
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
};

RelayServer::RelayServer(RelayOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

RelayServer::~RelayServer() {
    impl_->Shutdown();
    if (impl_->host) enet_host_destroy(impl_->host);
}

bool RelayServer::Start(std::string* error) {
    auto fail = [&](std::string why) {
        impl_->log->error("{}", why);
        if (error) *error = std::move(why);
        return false;
    };
    if (impl_->host) return fail("already started");
    if (auto err = Validate(impl_->options)) return fail(*err);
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
    impl_->host->intercept = impl_->options.intercept;
    // Room for bursts from thousands of connections (the system caps it at its own maximum).
    enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    ENetAddress bound;
    if (enet_socket_get_address(impl_->host->socket, &bound) == 0)
        impl_->port = bound.port;
    else
        impl_->port = impl_->options.port;
    impl_->log->info("relay for {} on {}:{}, regions {}", impl_->options.appId, impl_->options.host,
                     impl_->port, fmt::join(impl_->options.regions, ","));
    return true;
}

const std::string& RelayServer::Host() const {
    return impl_->options.host;
}

int RelayServer::Port() const {
    return impl_->port;
}

void RelayServer::Poll(int timeoutMs) {
    impl_->Poll(timeoutMs);
}

void RelayServer::Run() {
    auto lastTurn = std::chrono::steady_clock::now();
    while (!impl_->stop.load()) {
        impl_->Pace(lastTurn);
        impl_->Poll(10);
    }
    impl_->Shutdown();
}

void RelayServer::Stop() {
    impl_->stop.store(true);
}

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
    return s;
}

} // namespace Tallowmere::Relay
