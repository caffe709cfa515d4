#pragma once
// The relay's state and its one thread's work, shared by the files that implement it: the loop and the
// streams (RelayServer.cpp), connections, admission and identity (RelayConnections.cpp), the lobby and
// rooms (RelayRooms.cpp). Not for use outside relay/.
#include "LogThrottle.h"
#include "RedisPresence.h"
#include "RelayServer.h"
#include "net/Http.h"
#include "net/RelayProtocol.h"
#include "net/RelayStream.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <enet/enet.h>
#include <map>
#include <memory>
#include <set>
#include <spdlog/spdlog.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tallowmere::Relay {

using namespace Tallowmere::Platform;
namespace Wire = Tallowmere::Platform::RelayWire;

inline constexpr int kMaxPlayersPerRoom = 64;
inline constexpr size_t kMaxRoomProperties = 64;
inline constexpr size_t kMaxPropertyKeyBytes = 64;
inline constexpr size_t kMaxTokenBytes = 4096;
inline constexpr int kMaxConcurrentLookups = 32;
inline constexpr int kMaxEventsPerPoll = 4096;
inline constexpr enet_uint32 kEnetDatagramsPerCall = 256;
inline constexpr double kLoginCheckInterval = 0.1;
inline constexpr double kFirstMessageSeconds = 3; // a connection says something this soon or is dropped
inline constexpr int kMaxLoginDropsPerCheck = 64; // connections ended for their sign-in time, per check
inline constexpr size_t kMaxAddressBuckets = 65536;
inline constexpr size_t kPacedConnections = 64;
inline constexpr int64_t kPaceNanosPerConnection = 1000;
inline constexpr int64_t kStreamTimerMicros =
    5000; // how often the streams' resend and ack timers are looked at
inline constexpr int64_t kStreamStallMicros =
    100000; // how often every stream is checked for a peer that never acks
// What a connection may have waiting ahead of a gap in its stream: twice the one-second burst that the
// rate limit allows, and never more than this many bytes, whatever the limits are set to.
inline constexpr uint32_t kHeldBursts = 2;
inline constexpr size_t kMaxHeldBytes = 4u << 20;

// The relay's log ("relay", to stderr).
std::shared_ptr<spdlog::logger> RelayLogger();

inline int64_t SteadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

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
        bool heard = false; // a first message arrived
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
        std::map<std::string, SharedRoom> remote; // the other relays' rooms (with a shared presence)
        std::unordered_set<Peer*> lobby;
        std::set<std::string> changed; // rooms whose list entry the lobby has not seen yet
        std::set<std::string> toShare; // own rooms whose change the other relays have not been told
    };

    struct Counters {
        std::atomic<uint64_t> connections{0}, peers{0}, authenticated{0}, authRejected{0}, authUnavailable{0},
            authTimeouts{0}, messages{0}, bytes{0}, droppedTooLarge{0}, droppedMalformed{0},
            droppedUnknownKind{0}, droppedFlood{0}, droppedOutOfState{0}, droppedEventsOutsideRoom{0},
            refusedConnections{0}, kicked{0}, eventMessages{0}, events{0}, eventDeliveries{0}, rooms{0},
            roomsCreated{0}, datagramsSent{0}, datagramsReceived{0}, turns{0}, retransmissions{0}, stalls{0},
            bareAcks{0}, droppedStream{0}, streamTimeouts{0}, droppedHeldAhead{0}, lookupsInFlight{0},
            deferredConnects{0};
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
    std::shared_ptr<spdlog::logger> log = RelayLogger();
    LogThrottle throttle; // lines written once per connection: one of each kind and a count per 10 s
    bool Loggable(std::string_view kind) { return throttle.Admit(kind, Now()); }

    RelayStreamOptions streamOptions;
    std::string publicAddress;               // where clients reach this relay ("host:port")
    std::unique_ptr<RedisPresence> presence; // the rooms of the relays side by side, when there are several

    explicit Impl(RelayOptions o);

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
    bool SendBytes(Peer& to, std::string_view bytes);
    void Send(Peer& to, const Wire::Message& m) { SendBytes(to, Wire::Encode(m)); }
    size_t Broadcast(const std::vector<Peer*>& to, std::string_view bytes, const Peer* except = nullptr);

    void FlushStream(Peer& p);

    // Every connection, and when its stream's timers next want a flush: the timer pass reads one flat
    // array instead of visiting every connection.
    std::vector<Peer*> connected;
    std::vector<int64_t> dueAt;
    void AddSlot(Peer& p);
    void RemoveSlot(Peer& p);

    // The turn's queued messages, then (every few milliseconds) every stream's resends and owed
    // acknowledgements; a peer whose window filled up, or whose oldest message has waited for an
    // acknowledgement longer than the peer time-out, is ended.
    int64_t timersCheckedUs = 0, stallsCheckedUs = 0;
    std::vector<uint64_t> ending;
    void FlushStreams();

    void Fail(Peer& to, Wire::Kind op, RelayErrorCode code, std::string message);

    // ---- connections ----
    // ---- admission ----
    // A datagram that would open a connection (ENet's connect command from a sender with no connection)
    // is looked at before ENet makes one: it passes while new connections keep to their rate in all and
    // from its address, and while fewer than a share of the slots wait to sign in. Otherwise ENet never
    // sees it, the handshake costs nothing, and the client tries again (ENet resends its connect).
    struct Bucket {
        double tokens = 0, at = -1;
    };
    Bucket allConnects;
    std::unordered_map<enet_uint32, Bucket> addressConnects;
    double bucketsPurgedAt = 0;
    size_t MaxWaitingSignIn() const {
        return std::max<size_t>(64, static_cast<size_t>(options.maxPeers) / 8);
    }
    bool TakeConnect(Bucket& b, double rate, double now);
    bool AdmitConnect(enet_uint32 address);
    // ENet's hook on every datagram the host reads: the admission, then the tests' own hook. ENet gives the
    // hook no user pointer: the relay whose thread is polling is the one.
    static int Intercept(ENetHost* host, ENetEvent* event);
    static thread_local Impl* polling;

    void Kick(Peer& p, RelayDisconnectCause cause);

    // Forgets a connection: leaves its room and lobby, stops its lookup.
    void Remove(Peer& p);

    void OnConnect(ENetPeer* enet, uint32_t data);

    bool TakeToken(Peer& p);

    // A message as it arrives in the stream, before the stream delivers or holds it: the size and rate
    // limits hold for messages that wait ahead of a gap too. False: the sender is gone.
    bool Admit(Peer& p, std::string_view bytes);

    void OnReceive(Peer& p, std::string_view bytes);

    void OutOfState(Peer& p, Wire::Kind kind);

    void Dispatch(Peer& p, Wire::Message& message, std::string_view bytes);

    // ---- identity ----
    void Authenticate(Peer& p, const Wire::Authenticate& m);

    void StartLookups();

    void OnLookup(uint64_t id, const HttpResponse& r);

    void CheckLoginTimes();

    // ---- lobby ----
    static Wire::RoomListEntry Entry(const Room& r);

    void JoinLobby(Peer& p);

    void LeaveLobby(Peer& p);

    // Pushes the changed list entries of every lobby to its members, once per turn of the loop.
    void PushLobbies();
    // A room's list entry changed (or it went): its lobby's members and the other relays are told.
    void Changed(Region& region, const std::string& name);
    static SharedRoom Shared(const Room& room, const std::string& relay);
    static Wire::RoomListEntry Entry(const SharedRoom& r);
    // The other relays' changes, taken once a turn.
    void ApplyPresence();
    Wire::RegionList Regions() const;

    // ---- rooms ----
    static std::optional<std::string> CheckProperties(const RelayProperties& props);

    // 48 bits from the system's cryptographic source: a hidden room is found only by its name, so a name
    // must not follow from the ones seen before.
    static std::string RandomRoomName();
    std::string NewRoomName(const Region& region);

    static Wire::PlayerEntry Entry(const Peer& p) { return {p.actor, p.userId, p.displayName}; }

    Wire::RoomJoined Joined(const Room& room, const Peer& p, bool created);

    void CreateRoom(Peer& p, const Wire::CreateRoom& m);

    void Enter(Peer& p, Room& room, bool created);

    void JoinRoom(Peer& p, const std::string& name);

    void LeaveRoom(Peer& p);

    void SetProperties(Peer& p, const Wire::SetRoomProperties& m);

    void SetState(Peer& p, const Wire::SetRoomState& m);

    void RaiseEvents(Peer& p, size_t count, std::string_view bytes);

    // ---- loop ----
    Peer* receiving = nullptr; // the peer whose datagram is being read; null once it is gone
    void OnDatagram(Peer& p, std::string_view datagram);

    void Handle(ENetEvent& ev);

    // One turn: waits for traffic, lets ENet send what is due, receive what the socket holds (up to 256
    // datagrams a call) and acknowledge it; handles every event; sends what the handlers queued in one more
    // pass. The loop waits on the socket itself: ENet's own wait would visit every slot twice before it
    // and twice again after it.
    void Poll(int timeoutMs);

    // ENet's datagram counts are 32 bits wide: accumulate their growth. A turn whose work (after its wait)
    // takes longer than the shortest resend time is a stall: every connection with a message in flight
    // then resends it.
    enet_uint32 sentSeen = 0, receivedSeen = 0;
    void CountTurn(std::chrono::steady_clock::time_point workStart);

    bool Paced() const { return peers.size() >= kPacedConnections; }

    // A turn costs its datagrams plus a fixed part: ENet visits every peer slot in each of its three passes
    // (about 60 us for 2,000 connections, bench EnetIdleService). With many connections the loop therefore
    // lets traffic gather between turns, one microsecond per connection (2 ms for 2,000: the fixed part
    // stays near 3% of a core, a turn's datagrams within one read of ENet's, and an event waits 1 ms on
    // average); with few it never waits, so a tight loop gets every event through at once.
    void Pace(std::chrono::steady_clock::time_point& lastTurn);

    void Shutdown();
};

} // namespace Tallowmere::Relay
