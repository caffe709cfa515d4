#pragma once
// The relay client: a connection to tallowmere-relay over ENet (relay/PROTOCOL.md).
//
//   RelayClient client(&myCallbacks);
//   client.AttachTo(App::Current());           // Service() runs in every frame's network phase
//   client.Connect({.appId = id, .token = accessToken});
//   // OnConnectedToMaster -> client.JoinLobby(); OnRoomListUpdate -> client.JoinRoom(name) or
//   CreateRoom(...) client.RaiseEvent(code, {x, y});           // sent with the frame's other events at the
//   next Service()
//
// Contract:
// - Connecting runs name service -> region list -> region ping (skipped when a region is set) ->
//   authentication with the player's API access token. The relay asks the API server whose token it is
//   and reports that user id and display name (UserId(), DisplayName()); a client cannot choose them.
// - Every callback runs inside Service(), on the thread that calls it (the main thread), never inside
//   another method. Operations only queue requests; their results arrive as callbacks.
// - Everything queued since the last Service() (events and operations, in call order, and what the
//   callbacks of this Service() queue) leaves at the end of the next Service(): once per frame. Events
//   queued together travel in one message (several only past the relay's size limit), and one frame's
//   messages in one datagram where they fit. The connection's stream is reliable and ordered: messages
//   are never lost, duplicated or reordered while the connection lasts; a relay that stops
//   acknowledging them for timeoutMs ends the connection with Timeout.
// - A handshake (region list, ping, authentication) that does not finish within twice the settings'
//   timeoutMs ends with Timeout; the relay itself answers within its login time.
// - Several relays may share one lobby: joining a room that lives on another relay moves the connection
//   there (a new handshake in the same region, reported by no callback) and joins it; the outcome
//   arrives as OnJoinedRoom or OnJoinRoomFailed, or OnDisconnected when that relay cannot be reached.
// - A callback may call any method, including Disconnect, and may destroy the client.
// - The optional background keep-alive acknowledges what the relay sends while the main thread is busy
//   (a long load); it never runs a callback and touches no game state: what it receives waits for the
//   next Service().
#include "net/ContentArray.h"
#include "net/RelayProtocol.h"
#include "net/RelayStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace Tallowmere::Platform {

class App;

struct RelaySettings {
    std::string host = "127.0.0.1"; // the name service (a numeric address or a host name)
    int port = 8490;
    std::string appId;     // the application id the relay serves
    std::string region;    // a fixed region; empty: ping every listed region and take the fastest
    std::string token;     // the player's API access token
    int timeoutMs = 10000; // the connection counts as lost after this long without answers
};

enum class RelayClientState : uint8_t {
    Disconnected,
    ConnectingToNameServer,
    ConnectedToNameServer, // asking for the region list
    PingingRegions,
    Authenticating,
    ConnectedToMaster,
    JoiningLobby,
    JoinedLobby,
    Joining, // creating or joining a room
    Joined,
    Leaving,
    Disconnecting,
};
std::string_view ToString(RelayClientState state);

struct RelayRegion {
    std::string name;
    double pingMs = -1;              // -1: not measured
    std::vector<std::string> relays; // the relays serving it ("host:port"), as the name service lists them
};

struct RelayRoomInfo {
    std::string name;
    int playerCount = 0, maxPlayers = 0;
    RelayProperties properties; // the lobby-visible ones
};

struct RelayPlayer {
    int actorNumber = 0;
    std::string userId, displayName;
    bool isLocal = false;
};

struct RelayRoomOptions {
    bool visible = true, open = true;
    int maxPlayers = 2;
    RelayProperties properties;
    std::vector<std::string> lobbyProperties; // the keys shown in the lobby's room list
};

// The room the client is in.
struct RelayRoom {
    std::string name;
    bool created = false; // this client created it
    int localActor = 0, maxPlayers = 0;
    bool open = true, visible = true;
    RelayProperties properties;
    std::vector<std::string> lobbyProperties;
    std::vector<RelayPlayer> players; // by actor number
    const RelayPropertyValue* Property(const std::string& key) const;
    const RelayPlayer* Player(int actor) const;
};

struct RelayReceivedEvent {
    uint8_t code = 0;
    ContentArray content;
    int senderActor = 0;
};

// What the client reports. Every method has an empty default.
class RelayCallbacks {
public:
    virtual ~RelayCallbacks() = default;
    virtual void OnRegionListReceived(const std::vector<RelayRegion>&) {}
    // best: the region chosen; summary: "name=ms" of every region, separated by ';'
    virtual void OnRegionPingCompleted(const RelayRegion& /*best*/, const std::string& /*summary*/) {}
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    // The whole current list of the lobby, after every change.
    virtual void OnRoomListUpdate(const std::vector<RelayRoomInfo>&) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(RelayErrorCode, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {} // also after creating
    virtual void OnJoinRoomFailed(RelayErrorCode, const std::string& /*message*/) {}
    virtual void OnPlayerEnteredRoom(const RelayPlayer&) {}
    virtual void OnPlayerLeftRoom(const RelayPlayer&) {}
    // Only the properties that changed (the room's copy is already updated).
    virtual void OnRoomPropertiesUpdate(const RelayProperties&) {}
    virtual void OnRoomStateUpdate(bool /*open*/, bool /*visible*/) {}
    // Failures of other operations (properties, room state, leaving).
    virtual void OnOperationFailed(RelayWire::Kind, RelayErrorCode, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnEvent(const RelayReceivedEvent&) {}
    virtual void OnDisconnected(RelayDisconnectCause) {}
};

class RelayClient {
public:
    explicit RelayClient(RelayCallbacks* callbacks = nullptr);
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    void SetCallbacks(RelayCallbacks* callbacks) { callbacks_ = callbacks; }
    // Runs Service() in the network phase of every frame of that App until the client is destroyed.
    void AttachTo(App& app);

    // Starts connecting (only from Disconnected; false otherwise, or when the address does not resolve).
    bool Connect(const RelaySettings& settings);
    // Ends the connection (anything queued is sent first); OnDisconnected(DisconnectByClient) follows in
    // the next Service(). Nothing happens when already disconnected.
    void Disconnect();

    // Operations: false when not possible in the current state (nothing is sent then).
    bool JoinLobby();                                 // from ConnectedToMaster
    bool LeaveLobby();                                // from JoinedLobby
    bool CreateRoom(const RelayRoomOptions& options); // from ConnectedToMaster or JoinedLobby
    bool JoinRoom(const std::string& name);           // from ConnectedToMaster or JoinedLobby
    bool LeaveRoom();                                 // from Joined
    // In a room: updates the local copy at once and every member's copy (this one's included) through
    // the relay, so all members end with the same values even when two set the same key.
    bool SetRoomProperties(const RelayProperties& properties);
    bool SetRoomOpen(bool open); // a closed room takes no newcomers and leaves the lobby's list
    bool SetRoomVisible(bool visible);
    // To the other members of the room. False when not in a room or when the event alone is larger than
    // the relay accepts (an error is logged then).
    bool RaiseEvent(uint8_t code, const ContentArray& content);

    // Sends what is queued, receives, and runs the callbacks. Once per frame.
    void Service();

    RelayClientState State() const { return state_; }
    // Authenticated with the relay (ConnectedToMaster or any later state before Disconnecting).
    bool IsConnected() const;
    bool InLobby() const { return state_ == RelayClientState::JoinedLobby; }
    bool InRoom() const { return state_ == RelayClientState::Joined || state_ == RelayClientState::Leaving; }
    // As the relay knows this player (empty before authentication).
    const std::string& UserId() const { return userId_; }
    const std::string& DisplayName() const { return displayName_; }
    const std::vector<RelayRegion>& Regions() const { return regions_; }
    const std::string& RegionName() const { return region_; }
    const std::vector<RelayRoomInfo>& RoomList() const { return roomList_; }
    // The room the client is in, or null.
    const RelayRoom* Room() const { return InRoom() ? &room_ : nullptr; }
    RelayDisconnectCause LastDisconnectCause() const { return lastCause_; }

    // A non-negative hash of a room name, equal on every client (FNV-1a, 31 bits).
    static int32_t RoomNameHash(std::string_view name);

    // Starts or stops the background keep-alive (off by default).
    void SetBackgroundKeepAlive(bool on);
    // Messages the background keep-alive received and that wait for Service() (for tests).
    size_t BufferedMessages() const;
    // Tests: ENet's hook on every datagram this client receives (1: drop it), to make loss.
    void SetReceiveHook(int (*hook)(_ENetHost*, _ENetEvent*));
    // The connection's stream (for tests and statistics; read on the thread that calls Service()).
    const RelayStream& Stream() const { return stream_; }

private:
    struct Incoming;
    struct Outgoing;
    void Fail(RelayDisconnectCause cause);
    void Finish(RelayDisconnectCause cause);
    void Handle(Incoming& in);
    bool HandleMessage(RelayWire::Message& m); // false: a callback destroyed the client
    void Queue(const RelayWire::Message& m);
    void FlushOutgoing(bool last = false);
    void FlushStream();
    void Drain(std::vector<Incoming>& into);
    void StartAuthentication();
    bool Open(const RelaySettings& settings); // a new connection (under no lock)
    // The room asked for lives on another relay: ends this connection quietly and joins it there.
    bool Hop(const std::string& room, const std::string& address);
    void KeepAliveLoop();

    RelayCallbacks* callbacks_ = nullptr;
    App* app_ = nullptr;
    int serviceId_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    RelaySettings settings_;
    RelayClientState state_ = RelayClientState::Disconnected;
    RelayClientState stateBeforeJoin_ = RelayClientState::ConnectedToMaster;
    RelayDisconnectCause lastCause_ = RelayDisconnectCause::None;
    bool pendingLocalDisconnect_ = false;
    int64_t handshakeDeadline_ = 0; // steady-clock microseconds

    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    int (*receiveHook_)(_ENetHost*, _ENetEvent*) = nullptr;
    uintptr_t generation_ = 0; // marks the ENet peer of the current connection

    std::string userId_, displayName_, region_;
    std::vector<RelayRegion> regions_;
    std::vector<int64_t> pingSentAt_; // steady-clock microseconds per region
    size_t pongsMissing_ = 0;
    uint32_t maxMessageSize_ = 4096;
    std::vector<RelayRoomInfo> roomList_;
    bool inLobbyAtRelay_ = false; // the relay counts this client as a lobby member
    RelayRoom room_;
    std::string hopRoom_; // joining it on the relay that holds it: the handshake there reports nothing

    std::vector<Outgoing> outgoing_;
    RelayStream stream_;        // of the current connection, under hostMutex_
    bool streamBroken_ = false; // under hostMutex_: the relay's datagrams broke the stream, or it stopped
                                // acknowledging
    RelayDisconnectCause streamCause_ = RelayDisconnectCause::None;
    std::string scratch_;

    // The background keep-alive: the ENet host is shared with it under hostMutex_.
    mutable std::mutex hostMutex_;
    std::vector<Incoming> buffered_;
    std::thread keepAlive_;
    std::mutex keepAliveMutex_;
    std::condition_variable keepAliveWake_;
    bool keepAliveStop_ = false;
    std::atomic<int64_t> lastServiceMicros_{0};
};

} // namespace Tallowmere::Platform
