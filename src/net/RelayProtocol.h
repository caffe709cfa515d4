#pragma once
// The wire protocol between RelayClient and tallowmere-relay. relay/PROTOCOL.md describes it for people;
// this file is its one definition in code, shared by both ends.
//
// A message travels in the connection's stream (RelayStream.h: reliable and ordered, over ENet's
// unsequenced packets on channel 0): byte 0 is the message kind, the rest
// is one MessagePack array holding the message's fields in order. Floats and doubles are always written
// as MessagePack float 32 and float 64 (never shortened to integers, which the stock packer does), so a
// content value keeps its kind end to end. Decoding never throws and trusts no length: every count is
// bounded by the bytes present, and anything unexpected is reported as Malformed.
#include "net/ContentArray.h"
#include "net/RelayStream.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct _ENetPeer;

namespace Tallowmere::Platform {

constexpr uint32_t kRelayProtocolVersion = 2;
// The ENet connect data of a relay connection: "TMR" and the protocol version in the low byte.
constexpr uint32_t RelayConnectData(uint32_t version = kRelayProtocolVersion) {
    return 0x544D5200u | (version & 0xffu);
}
constexpr uint8_t kRelayChannel = 0;
constexpr size_t kRelayChannelCount = 1;

// The shortest time either end waits for an acknowledgement before it sends a reliable datagram again.
// ENet takes the measured round trip plus four deviations, which on loopback or a LAN is a millisecond or
// two: then any short hitch of the other end (a busy turn of the relay, a long frame of a client) resends
// everything in flight, and that extra load makes the next hitch longer. Across the internet the round
// trip alone takes tens of milliseconds, so this changes nothing there.
constexpr uint32_t kRelayMinResendMs = 50;
// Keeps a connection's resend time at kRelayMinResendMs or more. ENet estimates the round trip anew with
// every acknowledgement and fixes a message's resend time when it first sends it, so this runs when a
// message is queued (enet_peer_send), after the turn's or frame's receiving and before its send pass.
void KeepRelayResendFloor(_ENetPeer* peer);

// Sets up a connected relay peer (both ends): ENet's packet throttle never drops our unsequenced
// datagrams. ENet lowers a peer's throttle when its round trip grows and then throws away that share of
// unreliable sends; the stream would resend them, at the price of a resend time.
void ConfigureRelayPeer(_ENetPeer* peer);
// Tells ENet that the peer was just heard from (a stream datagram arrived). ENet pings a peer that it has
// not heard from for its ping interval, and only its own acknowledgements count as hearing: without
// this, every connection would cost two pings and two acknowledgements a second while it carries
// events. Once the stream falls silent, ENet's pings and time-outs take over again.
void NoteRelayPeerHeard(_ENetPeer* peer);
// Sends one stream datagram: unsequenced, or reliable for the last ones before a graceful disconnect.
// False when ENet refused it.
bool SendRelayDatagram(_ENetPeer* peer, std::string_view datagram, bool reliable = false);

// Why a connection ended. The relay sends its cause as the ENet disconnect data; the client adds the
// causes it detects itself (DisconnectByClient, ExceptionOnConnect, Timeout, and a fixed region that the
// relay does not list: InvalidRegion).
enum class RelayDisconnectCause : uint32_t {
    None = 0,
    DisconnectByClient = 1,        // this client asked to disconnect
    ExceptionOnConnect = 2,        // no connection could be made
    Timeout = 3,                   // the connection stopped answering
    ServerShutdown = 4,            // the relay is shutting down
    InvalidAppId = 5,              // the relay serves another application
    InvalidRegion = 6,             // the region is not served
    InvalidAuthentication = 7,     // the API server did not accept the access token
    AuthenticationUnavailable = 8, // the API server could not be asked (down, or an unreadable answer)
    AuthenticationTimeout = 9,     // no authentication within the relay's login time
    ProtocolMismatch = 10,         // the connection does not speak this protocol version
    MessageTooLarge = 11,          // a message over the relay's size limit
    MalformedMessage = 12,         // a message that does not decode
    UnknownMessage = 13,           // a message kind the receiver does not know
    ProtocolViolation = 14,        // a message the sender may not send in its state
    Flooding = 15,                 // more messages per second than the relay allows
    ServerFull = 16,               // the relay holds as many connections as it allows
};
std::string_view ToString(RelayDisconnectCause cause);
// The cause an end gives when the other end's datagram broke the stream: a truncated one is malformed,
// too much held ahead of a gap is a flood, the rest break the protocol.
RelayDisconnectCause StreamFailureCause(RelayStream::ReceiveStatus status);

// Why an operation (create, join, properties, ...) failed; the connection stays up.
enum class RelayErrorCode : int32_t {
    None = 0,
    InvalidOperation = 1, // not possible in the current state (already in a room, not in a room, ...)
    InvalidArguments = 2, // bad maximum players, empty or overlong property keys, ...
    RoomNotFound = 3,
    RoomFull = 4,
    RoomClosed = 5,
    RoomLimit = 6,     // this connection created as many rooms as the relay allows
    PropertyLimit = 7, // the room would hold more properties than the relay allows
};
std::string_view ToString(RelayErrorCode code);

// Room custom properties: the kinds the game uses.
using RelayPropertyValue = std::variant<bool, int32_t, std::string>;
using RelayProperties = std::map<std::string, RelayPropertyValue>;
std::string ToString(const RelayPropertyValue& value);

// One event: a one-byte code and its content.
struct RelayEvent {
    uint8_t code = 0;
    ContentArray content;
    bool operator==(const RelayEvent&) const = default;
};

namespace RelayWire {

enum class Kind : uint8_t {
    // client to relay
    GetRegions = 1,
    Ping = 2,
    Authenticate = 3,
    JoinLobby = 4,
    LeaveLobby = 5,
    CreateRoom = 6,
    JoinRoom = 7,
    LeaveRoom = 8,
    SetRoomProperties = 9,
    SetRoomState = 10,
    RaiseEvents = 11,
    // relay to client
    RegionList = 64,
    Pong = 65,
    Authenticated = 66,
    LobbyJoined = 67,
    LobbyLeft = 68,
    RoomList = 69,
    RoomJoined = 70,
    OperationFailed = 71,
    PlayerJoined = 72,
    PlayerLeft = 73,
    RoomPropertiesChanged = 74,
    RoomStateChanged = 75,
    Events = 76,
    RoomLeft = 77,
    RoomElsewhere = 78,
};
std::string_view ToString(Kind kind);
inline bool IsClientKind(Kind k) {
    return static_cast<uint8_t>(k) < 64;
}

// ---- client to relay ----
struct GetRegions {
    static constexpr Kind kKind = Kind::GetRegions;
    std::string appId;
};
struct Ping {
    static constexpr Kind kKind = Kind::Ping;
    uint32_t sequence = 0;
    std::string region;
};
struct Authenticate {
    static constexpr Kind kKind = Kind::Authenticate;
    std::string appId, region, token;
};
struct JoinLobby {
    static constexpr Kind kKind = Kind::JoinLobby;
};
struct LeaveLobby {
    static constexpr Kind kKind = Kind::LeaveLobby;
};
struct CreateRoom {
    static constexpr Kind kKind = Kind::CreateRoom;
    bool visible = true, open = true;
    int32_t maxPlayers = 2;
    RelayProperties properties;
    std::vector<std::string> lobbyProperties; // keys shown in the lobby's room list
};
struct JoinRoom {
    static constexpr Kind kKind = Kind::JoinRoom;
    std::string name;
};
struct LeaveRoom {
    static constexpr Kind kKind = Kind::LeaveRoom;
};
struct SetRoomProperties {
    static constexpr Kind kKind = Kind::SetRoomProperties;
    RelayProperties properties;
};
struct SetRoomState {
    static constexpr Kind kKind = Kind::SetRoomState;
    std::optional<bool> open, visible; // nullopt: unchanged
};
struct RaiseEvents {
    static constexpr Kind kKind = Kind::RaiseEvents;
    std::vector<RelayEvent> events;
};

// ---- relay to client ----
// The relays that serve a region (their addresses, "host:port").
struct RegionRelays {
    std::string region;
    std::vector<std::string> addresses;
    bool operator==(const RegionRelays&) const = default;
};
struct RegionList {
    static constexpr Kind kKind = Kind::RegionList;
    std::vector<std::string> regions;
    std::vector<RegionRelays> relays; // may be left out (an older relay): empty then
};
struct Pong {
    static constexpr Kind kKind = Kind::Pong;
    uint32_t sequence = 0;
    std::string region;
};
struct Authenticated {
    static constexpr Kind kKind = Kind::Authenticated;
    std::string userId, displayName;
    uint32_t maxMessageSize = 0, maxMessagesPerSecond = 0;
};
struct LobbyJoined {
    static constexpr Kind kKind = Kind::LobbyJoined;
};
struct LobbyLeft {
    static constexpr Kind kKind = Kind::LobbyLeft;
};
struct RoomListEntry {
    std::string name;
    bool removed = false; // no longer listed (gone, closed or hidden)
    int32_t playerCount = 0, maxPlayers = 0;
    RelayProperties properties; // the lobby-visible ones only
    bool operator==(const RoomListEntry&) const = default;
};
struct RoomList {
    static constexpr Kind kKind = Kind::RoomList;
    bool complete = false; // the whole list (on joining the lobby); otherwise only the changed rooms
    std::vector<RoomListEntry> rooms;
};
struct PlayerEntry {
    int32_t actor = 0;
    std::string userId, displayName;
    bool operator==(const PlayerEntry&) const = default;
};
struct RoomJoined {
    static constexpr Kind kKind = Kind::RoomJoined;
    std::string name;
    bool created = false;
    int32_t localActor = 0, maxPlayers = 0;
    bool open = true, visible = true;
    RelayProperties properties;
    std::vector<std::string> lobbyProperties;
    std::vector<PlayerEntry> players;
};
struct OperationFailed {
    static constexpr Kind kKind = Kind::OperationFailed;
    Kind operation = Kind::CreateRoom;
    RelayErrorCode code = RelayErrorCode::None;
    std::string message;
};
struct PlayerJoined {
    static constexpr Kind kKind = Kind::PlayerJoined;
    PlayerEntry player;
};
struct PlayerLeft {
    static constexpr Kind kKind = Kind::PlayerLeft;
    int32_t actor = 0;
};
struct RoomPropertiesChanged {
    static constexpr Kind kKind = Kind::RoomPropertiesChanged;
    int32_t actor = 0; // who set them
    RelayProperties properties;
};
struct RoomStateChanged {
    static constexpr Kind kKind = Kind::RoomStateChanged;
    bool open = true, visible = true;
};
struct Events {
    static constexpr Kind kKind = Kind::Events;
    int32_t sender = 0; // actor number of the member that raised them
    std::vector<RelayEvent> events;
};
struct RoomLeft {
    static constexpr Kind kKind = Kind::RoomLeft;
};
// The answer to JoinRoom for a room that lives on another relay (several share one lobby): connect
// there, sign in again and join it by name.
struct RoomElsewhere {
    static constexpr Kind kKind = Kind::RoomElsewhere;
    std::string name, address; // address: "host:port"
};

using Message =
    std::variant<GetRegions, Ping, Authenticate, JoinLobby, LeaveLobby, CreateRoom, JoinRoom, LeaveRoom,
                 SetRoomProperties, SetRoomState, RaiseEvents, RegionList, Pong, Authenticated, LobbyJoined,
                 LobbyLeft, RoomList, RoomJoined, OperationFailed, PlayerJoined, PlayerLeft,
                 RoomPropertiesChanged, RoomStateChanged, Events, RoomLeft, RoomElsewhere>;

Kind KindOf(const Message& m);
std::string Encode(const Message& m);

enum class DecodeStatus { Ok, Empty, UnknownKind, Malformed };
struct Decoded {
    DecodeStatus status = DecodeStatus::Malformed;
    Message message;
    std::string error; // what was wrong, for the log
};
Decoded Decode(std::string_view packet);

// ---- the event path, without building intermediate messages ----
// A RaiseEvents message is built event by event: AppendEvent adds one encoded event to a batch,
// FinishRaiseEvents frames the batch of `count` events.
void AppendEvent(std::string& batch, uint8_t code, const ContentArray& content);
std::string FinishRaiseEvents(std::string_view batch, uint32_t count);
// Bytes a RaiseEvents frame adds around its events (kind byte and the largest array header).
constexpr size_t kRaiseEventsOverhead = 6;
// The Events message that forwards a RaiseEvents message (already decoded and found sound) unchanged.
std::string ForwardEvents(int32_t sender, std::string_view raiseEventsPacket);
// The same into `out` (cleared first), so that a caller can reuse one buffer for every message.
void ForwardEventsInto(std::string& out, int32_t sender, std::string_view raiseEventsPacket);
// The number of events of a RaiseEvents packet in the plain form our client writes (events of exactly a
// code and a content of integers, floats and texts), read in place without allocating; nullopt for any
// other packet, which Decode then judges. Whatever this accepts, Decode accepts with the same count.
std::optional<uint32_t> CountPlainRaiseEvents(std::string_view packet);

} // namespace RelayWire
} // namespace Tallowmere::Platform
