/*
 * Turns relay messages into packets and back, and tunes the ENet peers that carry them. A packet
 * is one kind byte followed by one MessagePack array. Encode picks the WriteFields overload for a
 * message; Decode unpacks the array and lets the matching ReadFields copy it into a typed message,
 * so each pair must agree on the order of fields. Events have a shorter path as well: batches are
 * joined from events already packed, counted by a byte-level reader and forwarded by splicing,
 * without building typed messages. The last functions adjust ENet's timing and throttle state and
 * queue datagrams.
 */
#include "net/RelayProtocol.h"

#include <cstring>
#include <enet/enet.h>
#include <fmt/format.h>
#include <limits>
#include <msgpack.hpp>

namespace Tallowmere::Platform {

RelayDisconnectCause StreamFailureCause(RelayStream::ReceiveStatus status) {
    using Status = RelayStream::ReceiveStatus;
    if (status == Status::Truncated) return RelayDisconnectCause::MalformedMessage;
    if (status == Status::HeldTooMuch) return RelayDisconnectCause::Flooding;
    // Every status other than the two above ends up here, including any added to the enumeration
    // later.
    return RelayDisconnectCause::ProtocolViolation;
}

std::string_view ToString(RelayDisconnectCause cause) {
    switch (cause) {
    case RelayDisconnectCause::None:
        return "None";
    case RelayDisconnectCause::DisconnectByClient:
        return "DisconnectByClient";
    case RelayDisconnectCause::ExceptionOnConnect:
        return "ExceptionOnConnect";
    case RelayDisconnectCause::Timeout:
        return "Timeout";
    case RelayDisconnectCause::ServerShutdown:
        return "ServerShutdown";
    case RelayDisconnectCause::InvalidAppId:
        return "InvalidAppId";
    case RelayDisconnectCause::InvalidRegion:
        return "InvalidRegion";
    case RelayDisconnectCause::InvalidAuthentication:
        return "InvalidAuthentication";
    case RelayDisconnectCause::AuthenticationUnavailable:
        return "AuthenticationUnavailable";
    case RelayDisconnectCause::AuthenticationTimeout:
        return "AuthenticationTimeout";
    case RelayDisconnectCause::ProtocolMismatch:
        return "ProtocolMismatch";
    case RelayDisconnectCause::MessageTooLarge:
        return "MessageTooLarge";
    case RelayDisconnectCause::MalformedMessage:
        return "MalformedMessage";
    case RelayDisconnectCause::UnknownMessage:
        return "UnknownMessage";
    case RelayDisconnectCause::ProtocolViolation:
        return "ProtocolViolation";
    case RelayDisconnectCause::Flooding:
        return "Flooding";
    case RelayDisconnectCause::ServerFull:
        return "ServerFull";
    }
    // Reached by a number that matches no enumerator, which a cast from an integer can produce.
    return "Unknown";
}

std::string_view ToString(RelayErrorCode code) {
    switch (code) {
    case RelayErrorCode::None:
        return "None";
    case RelayErrorCode::InvalidOperation:
        return "InvalidOperation";
    case RelayErrorCode::InvalidArguments:
        return "InvalidArguments";
    case RelayErrorCode::RoomNotFound:
        return "RoomNotFound";
    case RelayErrorCode::RoomFull:
        return "RoomFull";
    case RelayErrorCode::RoomClosed:
        return "RoomClosed";
    case RelayErrorCode::RoomLimit:
        return "RoomLimit";
    case RelayErrorCode::PropertyLimit:
        return "PropertyLimit";
    }
    return "Unknown";
}

std::string ToString(const RelayPropertyValue& value) {
    if (auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    if (auto* i = std::get_if<int32_t>(&value)) return std::to_string(*i);
    // Texts are quoted so that the text "5" and the number 5 look different; quotes inside the
    // text are not escaped.
    return "\"" + std::get<std::string>(value) + "\"";
}

namespace RelayWire {

// Decode also uses this as its test for a known kind: a result of "Unknown" makes it refuse the
// packet. A new kind therefore needs a case here as well as in Decode's switch.
std::string_view ToString(Kind kind) {
    switch (kind) {
    case Kind::GetRegions:
        return "GetRegions";
    case Kind::Ping:
        return "Ping";
    case Kind::Authenticate:
        return "Authenticate";
    case Kind::JoinLobby:
        return "JoinLobby";
    case Kind::LeaveLobby:
        return "LeaveLobby";
    case Kind::CreateRoom:
        return "CreateRoom";
    case Kind::JoinRoom:
        return "JoinRoom";
    case Kind::LeaveRoom:
        return "LeaveRoom";
    case Kind::SetRoomProperties:
        return "SetRoomProperties";
    case Kind::SetRoomState:
        return "SetRoomState";
    case Kind::RaiseEvents:
        return "RaiseEvents";
    case Kind::RegionList:
        return "RegionList";
    case Kind::Pong:
        return "Pong";
    case Kind::Authenticated:
        return "Authenticated";
    case Kind::LobbyJoined:
        return "LobbyJoined";
    case Kind::LobbyLeft:
        return "LobbyLeft";
    case Kind::RoomList:
        return "RoomList";
    case Kind::RoomJoined:
        return "RoomJoined";
    case Kind::OperationFailed:
        return "OperationFailed";
    case Kind::PlayerJoined:
        return "PlayerJoined";
    case Kind::PlayerLeft:
        return "PlayerLeft";
    case Kind::RoomPropertiesChanged:
        return "RoomPropertiesChanged";
    case Kind::RoomStateChanged:
        return "RoomStateChanged";
    case Kind::Events:
        return "Events";
    case Kind::RoomLeft:
        return "RoomLeft";
    case Kind::RoomElsewhere:
        return "RoomElsewhere";
    }
    return "Unknown";
}

namespace {

// ---- writing ----
struct Sink {
    // Not owned: the string must outlive the Sink. Bytes are appended, so whatever the string
    // already holds, such as the kind byte, stays in front.
    std::string* out;
    void write(const char* data, size_t size) { out->append(data, size); }
};

class Writer {
public:
    // Calls chain and write straight to the string. Array and Map emit only a header with a count,
    // so the caller must follow with exactly that many values, or key and value pairs for Map;
    // nothing here checks it.
    explicit Writer(std::string& out) : sink_{&out}, packer_(sink_) {}

    Writer& Array(uint32_t n) {
        packer_.pack_array(n);
        return *this;
    }
    Writer& Map(uint32_t n) {
        packer_.pack_map(n);
        return *this;
    }
    Writer& Int(int64_t v) {
        packer_.pack_int64(v); // the shortest integer form
        return *this;
    }
    Writer& Bool(bool v) {
        v ? packer_.pack_true() : packer_.pack_false();
        return *this;
    }
    Writer& Nil() {
        packer_.pack_nil();
        return *this;
    }
    Writer& Str(std::string_view s) {
        packer_.pack_str(static_cast<uint32_t>(s.size()));
        packer_.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
        return *this;
    }
    // Always float 32 / float 64: the stock packer turns integral values into integers.
    Writer& Float(float f) {
        uint32_t bits;
        // The bits are copied out and shifted, so the bytes come out in MessagePack's big-endian
        // order on any machine. 1.0f has the bits 3f800000 and is written as ca 3f 80 00 00.
        std::memcpy(&bits, &f, 4);
        char b[5] = {static_cast<char>(0xca), static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                     static_cast<char>(bits >> 8), static_cast<char>(bits)};
        sink_.write(b, 5);
        return *this;
    }
    Writer& Double(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        char b[9];
        b[0] = static_cast<char>(0xcb);
        // The shift runs from 56 down to 0, which puts the highest byte first, right after the
        // type byte.
        for (int i = 0; i < 8; ++i)
            b[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
        sink_.write(b, 9);
        return *this;
    }
    Writer& Value(const ContentValue& v) {
        switch (v.GetKind()) {
        case ContentValue::Kind::Int:
            return Int(v.AsInt());
        case ContentValue::Kind::Double:
            return Double(v.AsDouble());
        case ContentValue::Kind::Float:
            return Float(v.AsFloat());
        case ContentValue::Kind::String:
            return Str(v.AsString());
        }
        // Any other kind would be written as nil, which ReadValue does not accept on the receiving
        // side.
        return Nil();
    }
    Writer& Content(const ContentArray& content) {
        Array(static_cast<uint32_t>(content.size()));
        for (auto& v : content)
            Value(v);
        return *this;
    }
    // An event is a two-element array: the code, then an array of its values. Code 5 with the
    // single integer 1 becomes 92 05 91 01.
    Writer& Event(const RelayEvent& e) { return Array(2).Int(e.code).Content(e.content); }
    Writer& Events(const std::vector<RelayEvent>& events) {
        Array(static_cast<uint32_t>(events.size()));
        for (auto& e : events)
            Event(e);
        return *this;
    }
    Writer& Property(const RelayPropertyValue& v) {
        if (auto* b = std::get_if<bool>(&v)) return Bool(*b);
        if (auto* i = std::get_if<int32_t>(&v)) return Int(*i);
        return Str(std::get<std::string>(v));
    }
    Writer& Properties(const RelayProperties& props) {
        Map(static_cast<uint32_t>(props.size()));
        for (auto& [k, v] : props) {
            Str(k);
            Property(v);
        }
        return *this;
    }
    Writer& Strings(const std::vector<std::string>& list) {
        Array(static_cast<uint32_t>(list.size()));
        for (auto& s : list)
            Str(s);
        return *this;
    }
    // Nil stands for "not given", which keeps an empty optional distinct from an explicit false.
    Writer& OptionalBool(const std::optional<bool>& b) { return b ? Bool(*b) : Nil(); }
    Writer& Player(const PlayerEntry& p) { return Array(3).Int(p.actor).Str(p.userId).Str(p.displayName); }

private:
    // Must stay declared before packer_: members are built in declaration order, and the packer
    // keeps a reference to this sink.
    Sink sink_;
    msgpack::packer<Sink> packer_;
};

// There is one overload for each message type. The number given to Array must equal the count of
// top-level fields written after it, and the order must match the ReadFields overload of the same
// type, because fields travel without names.
void WriteFields(Writer& w, const GetRegions& m) {
    w.Array(1).Str(m.appId);
}
void WriteFields(Writer& w, const Ping& m) {
    w.Array(2).Int(m.sequence).Str(m.region);
}
void WriteFields(Writer& w, const Authenticate& m) {
    w.Array(3).Str(m.appId).Str(m.region).Str(m.token);
}
void WriteFields(Writer& w, const JoinLobby&) {
    w.Array(0);
}
void WriteFields(Writer& w, const LeaveLobby&) {
    w.Array(0);
}
void WriteFields(Writer& w, const CreateRoom& m) {
    w.Array(5)
        .Bool(m.visible)
        .Bool(m.open)
        .Int(m.maxPlayers)
        .Properties(m.properties)
        .Strings(m.lobbyProperties);
}
void WriteFields(Writer& w, const JoinRoom& m) {
    w.Array(1).Str(m.name);
}
void WriteFields(Writer& w, const LeaveRoom&) {
    w.Array(0);
}
void WriteFields(Writer& w, const SetRoomProperties& m) {
    w.Array(1).Properties(m.properties);
}
void WriteFields(Writer& w, const SetRoomState& m) {
    w.Array(2).OptionalBool(m.open).OptionalBool(m.visible);
}
void WriteFields(Writer& w, const RaiseEvents& m) {
    w.Events(m.events); // the body is the array of events itself
}
void WriteFields(Writer& w, const RegionList& m) {
    // The second Array call is itself the second field: it opens the relay list, and the loop
    // supplies its elements, each a pair of region and address list.
    w.Array(2).Strings(m.regions).Array(static_cast<uint32_t>(m.relays.size()));
    for (auto& r : m.relays)
        w.Array(2).Str(r.region).Strings(r.addresses);
}
void WriteFields(Writer& w, const Pong& m) {
    w.Array(2).Int(m.sequence).Str(m.region);
}
void WriteFields(Writer& w, const Authenticated& m) {
    w.Array(4).Str(m.userId).Str(m.displayName).Int(m.maxMessageSize).Int(m.maxMessagesPerSecond);
}
void WriteFields(Writer& w, const LobbyJoined&) {
    w.Array(0);
}
void WriteFields(Writer& w, const LobbyLeft&) {
    w.Array(0);
}
void WriteFields(Writer& w, const RoomList& m) {
    w.Array(2).Bool(m.complete).Array(static_cast<uint32_t>(m.rooms.size()));
    for (auto& r : m.rooms)
        w.Array(5).Str(r.name).Bool(r.removed).Int(r.playerCount).Int(r.maxPlayers).Properties(r.properties);
}
void WriteFields(Writer& w, const RoomJoined& m) {
    // The nine fields are the eight values chained below and the player array, whose header ends
    // the chain and whose entries follow in the loop.
    w.Array(9)
        .Str(m.name)
        .Bool(m.created)
        .Int(m.localActor)
        .Int(m.maxPlayers)
        .Bool(m.open)
        .Bool(m.visible)
        .Properties(m.properties)
        .Strings(m.lobbyProperties)
        .Array(static_cast<uint32_t>(m.players.size()));
    for (auto& p : m.players)
        w.Player(p);
}
void WriteFields(Writer& w, const OperationFailed& m) {
    w.Array(3).Int(static_cast<uint8_t>(m.operation)).Int(static_cast<int32_t>(m.code)).Str(m.message);
}
void WriteFields(Writer& w, const PlayerJoined& m) {
    w.Array(1).Player(m.player);
}
void WriteFields(Writer& w, const PlayerLeft& m) {
    w.Array(1).Int(m.actor);
}
void WriteFields(Writer& w, const RoomPropertiesChanged& m) {
    w.Array(2).Int(m.actor).Properties(m.properties);
}
void WriteFields(Writer& w, const RoomStateChanged& m) {
    w.Array(2).Bool(m.open).Bool(m.visible);
}
void WriteFields(Writer& w, const Events& m) {
    w.Array(2).Int(m.sender).Events(m.events);
}
void WriteFields(Writer& w, const RoomLeft&) {
    w.Array(0);
}
void WriteFields(Writer& w, const RoomElsewhere& m) {
    w.Array(2).Str(m.name).Str(m.address);
}

// ---- reading ----
bool ReadInt(const msgpack::object& o, int64_t lo, int64_t hi, int64_t& out) {
    // MessagePack's unpacker reports any non-negative value as a positive integer, whatever width
    // it was sent in. The comparison with hi is made unsigned, before the cast, so a value of 2^63
    // or more is refused instead of turning negative. This relies on hi not being negative. For
    // the range 0 to 255, 256 fails here and -1 fails in the branch below.
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<uint64_t>(hi)) return false;
        out = static_cast<int64_t>(o.via.u64);
        return out >= lo;
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) {
        out = o.via.i64;
        return out >= lo && out <= hi;
    }
    return false;
}

bool ReadValue(const msgpack::object& o, ContentValue& out) {
    switch (o.type) {
    case msgpack::type::POSITIVE_INTEGER:
    case msgpack::type::NEGATIVE_INTEGER: {
        int64_t v = 0;
        // Event integers are limited to int32; a wider one makes the whole event unreadable rather
        // than being cut down.
        if (!ReadInt(o, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
            return false;
        out = ContentValue(static_cast<int32_t>(v));
        return true;
    }
    case msgpack::type::FLOAT32:
        // The unpacker widens a 32-bit float into the double member, so narrowing it again gives
        // back the value that was sent.
        out = ContentValue(static_cast<float>(o.via.f64));
        return true;
    case msgpack::type::FLOAT64:
        out = ContentValue(o.via.f64);
        return true;
    case msgpack::type::STR:
        // Copied, because the text in the unpacked object lasts only as long as the tree it
        // belongs to.
        out = ContentValue(std::string(o.via.str.ptr, o.via.str.size));
        return true;
    default:
        return false;
    }
}

// The fields of one message (or of one nested array), read in order.
class Fields {
public:
    // A value that is not an array starts out failed with size 0, so the reads that follow fail
    // too and need no test of their own.
    explicit Fields(const msgpack::object& o) {
        if (o.type != msgpack::type::ARRAY) {
            ok_ = false;
            return;
        }
        items_ = o.via.array.ptr;
        size_ = o.via.array.size;
    }
    bool Ok() const { return ok_; }
    uint32_t Size() const { return size_; }

    // Failure is sticky: once ok_ is false, each later read gets nullptr. That is why calls can be
    // chained and checked by one Ok() at the end. Running out of elements is a failure, while
    // surplus elements are simply never asked for, so a sender may append fields without breaking
    // older readers.
    const msgpack::object* Next() {
        if (!ok_ || next_ >= size_) {
            ok_ = false;
            return nullptr;
        }
        return &items_[next_++];
    }
    Fields& Check(bool good) {
        ok_ = ok_ && good;
        return *this;
    }
    template <class T>
    Fields& Int(T& out) {
        auto* o = Next();
        int64_t v = 0;
        // The limits of the target type are the accepted range, so a uint8_t field takes 0 to 255
        // and 256 fails the message.
        if (!o || !ReadInt(*o, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v))
            return Check(false);
        out = static_cast<T>(v);
        return *this;
    }
    Fields& Bool(bool& out) {
        auto* o = Next();
        if (!o || o->type != msgpack::type::BOOLEAN) return Check(false);
        out = o->via.boolean;
        return *this;
    }
    Fields& OptionalBool(std::optional<bool>& out) {
        auto* o = Next();
        // Next has already marked the failure, so returning without Check still fails the chain.
        if (!o) return *this;
        if (o->type == msgpack::type::NIL) {
            out.reset();
            return *this;
        }
        if (o->type != msgpack::type::BOOLEAN) return Check(false);
        out = o->via.boolean;
        return *this;
    }
    Fields& Str(std::string& out) {
        auto* o = Next();
        if (!o || o->type != msgpack::type::STR) return Check(false);
        out.assign(o->via.str.ptr, o->via.str.size);
        return *this;
    }
    Fields& Strings(std::vector<std::string>& out) {
        auto* o = Next();
        if (!o) return *this;
        // The nested array gets its own reader; its failure reaches the outer one only through the
        // Check at the end.
        Fields list(*o);
        // The size is taken from the packet before any element is examined. Decode's unpack limits
        // keep it no larger than the number of bytes received, which bounds this allocation.
        out.assign(list.Size(), {});
        for (auto& s : out)
            list.Str(s);
        return Check(list.Ok());
    }
    Fields& Properties(RelayProperties& out) {
        auto* o = Next();
        if (!o || o->type != msgpack::type::MAP) return Check(false);
        out.clear();
        for (uint32_t i = 0; i < o->via.map.size; ++i) {
            auto& kv = o->via.map.ptr[i];
            // Only text keys are allowed. If a key occurs twice, the later value overwrites the
            // earlier one.
            if (kv.key.type != msgpack::type::STR) return Check(false);
            std::string key(kv.key.via.str.ptr, kv.key.via.str.size);
            int64_t n = 0;
            if (kv.val.type == msgpack::type::BOOLEAN)
                out[key] = kv.val.via.boolean;
            else if (kv.val.type == msgpack::type::STR)
                out[key] = std::string(kv.val.via.str.ptr, kv.val.via.str.size);
            else if (ReadInt(kv.val, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                             n))
                out[key] = static_cast<int32_t>(n);
            else
                return Check(false);
        }
        return *this;
    }
    Fields& Content(ContentArray& out) {
        auto* o = Next();
        if (!o || o->type != msgpack::type::ARRAY) return Check(false);
        // Resized first so that each slot can be filled in place. After a failure some slots keep
        // their earlier or default value, so the result is usable only when the reader is still
        // Ok.
        out.resize(o->via.array.size);
        for (uint32_t i = 0; i < o->via.array.size; ++i)
            if (!ReadValue(o->via.array.ptr[i], out[i])) return Check(false);
        return *this;
    }
    Fields& Events(std::vector<RelayEvent>& out) {
        auto* o = Next();
        if (!o) return *this;
        return Check(ReadEvents(*o, out));
    }
    Fields& Player(PlayerEntry& out) {
        auto* o = Next();
        if (!o) return *this;
        Fields p(*o);
        p.Int(out.actor).Str(out.userId).Str(out.displayName);
        return Check(p.Ok());
    }
    template <class T, class Fn>
    Fields& List(std::vector<T>& out, Fn&& readOne) {
        auto* o = Next();
        if (!o || o->type != msgpack::type::ARRAY) return Check(false);
        out.assign(o->via.array.size, T{});
        // The loop ends at the first element that readOne refuses, since Check clears ok_.
        for (uint32_t i = 0; i < o->via.array.size && ok_; ++i)
            Check(readOne(o->via.array.ptr[i], out[i]));
        return *this;
    }

    // Static because it starts from an array object rather than from the current position: Events
    // uses it for a nested field, and Read uses it for RaiseEvents, whose body has no enclosing
    // field array.
    static bool ReadEvents(const msgpack::object& o, std::vector<RelayEvent>& out) {
        if (o.type != msgpack::type::ARRAY) return false;
        out.assign(o.via.array.size, {});
        for (uint32_t i = 0; i < o.via.array.size; ++i) {
            Fields e(o.via.array.ptr[i]);
            e.Int(out[i].code).Content(out[i].content);
            if (!e.Ok()) return false;
        }
        return true;
    }

private:
    // Points into the unpacked tree and owns nothing, so a Fields object must not outlive that
    // tree.
    const msgpack::object* items_ = nullptr;
    uint32_t size_ = 0, next_ = 0;
    bool ok_ = true;
};

// These overloads mirror WriteFields. Each must read the same fields in the same order; a swap of
// two fields of the same type would go unnoticed, because only types and ranges are checked.
bool ReadFields(Fields& f, GetRegions& m) {
    return f.Str(m.appId).Ok();
}
bool ReadFields(Fields& f, Ping& m) {
    return f.Int(m.sequence).Str(m.region).Ok();
}
bool ReadFields(Fields& f, Authenticate& m) {
    return f.Str(m.appId).Str(m.region).Str(m.token).Ok();
}
bool ReadFields(Fields& f, JoinLobby&) {
    // With no fields to read, this still checks that the body was an array.
    return f.Ok();
}
bool ReadFields(Fields& f, LeaveLobby&) {
    return f.Ok();
}
bool ReadFields(Fields& f, CreateRoom& m) {
    return f.Bool(m.visible)
        .Bool(m.open)
        .Int(m.maxPlayers)
        .Properties(m.properties)
        .Strings(m.lobbyProperties)
        .Ok();
}
bool ReadFields(Fields& f, JoinRoom& m) {
    return f.Str(m.name).Ok();
}
bool ReadFields(Fields& f, LeaveRoom&) {
    return f.Ok();
}
bool ReadFields(Fields& f, SetRoomProperties& m) {
    return f.Properties(m.properties).Ok();
}
bool ReadFields(Fields& f, SetRoomState& m) {
    return f.OptionalBool(m.open).OptionalBool(m.visible).Ok();
}
bool ReadFields(Fields& f, RegionList& m) {
    f.Strings(m.regions);
    if (f.Size() < 2) return f.Ok(); // from a relay that names no relays
    return f
        .List(m.relays,
              [](const msgpack::object& o, RegionRelays& r) {
                  Fields one(o);
                  return one.Str(r.region).Strings(r.addresses).Ok();
              })
        .Ok();
}
bool ReadFields(Fields& f, Pong& m) {
    return f.Int(m.sequence).Str(m.region).Ok();
}
bool ReadFields(Fields& f, Authenticated& m) {
    return f.Str(m.userId).Str(m.displayName).Int(m.maxMessageSize).Int(m.maxMessagesPerSecond).Ok();
}
bool ReadFields(Fields& f, LobbyJoined&) {
    return f.Ok();
}
bool ReadFields(Fields& f, LobbyLeft&) {
    return f.Ok();
}
bool ReadFields(Fields& f, RoomList& m) {
    // The result is not tested here: a failure stays in f, makes List return at once and shows up
    // in the final Ok.
    f.Bool(m.complete);
    return f
        .List(m.rooms,
              [](const msgpack::object& o, RoomListEntry& r) {
                  Fields e(o);
                  return e.Str(r.name)
                      .Bool(r.removed)
                      .Int(r.playerCount)
                      .Int(r.maxPlayers)
                      .Properties(r.properties)
                      .Ok();
              })
        .Ok();
}
bool ReadFields(Fields& f, RoomJoined& m) {
    f.Str(m.name).Bool(m.created).Int(m.localActor).Int(m.maxPlayers).Bool(m.open).Bool(m.visible);
    f.Properties(m.properties).Strings(m.lobbyProperties);
    return f
        .List(m.players,
              [](const msgpack::object& o, PlayerEntry& p) {
                  Fields e(o);
                  return e.Int(p.actor).Str(p.userId).Str(p.displayName).Ok();
              })
        .Ok();
}
bool ReadFields(Fields& f, OperationFailed& m) {
    // Both codes are read as plain integers and cast without a check against the enumerators. An
    // unfamiliar error code therefore does not fail the message, and ToString shows it as
    // "Unknown".
    uint8_t op = 0;
    int32_t code = 0;
    f.Int(op).Int(code).Str(m.message);
    m.operation = static_cast<Kind>(op);
    m.code = static_cast<RelayErrorCode>(code);
    return f.Ok();
}
bool ReadFields(Fields& f, PlayerJoined& m) {
    return f.Player(m.player).Ok();
}
bool ReadFields(Fields& f, PlayerLeft& m) {
    return f.Int(m.actor).Ok();
}
bool ReadFields(Fields& f, RoomPropertiesChanged& m) {
    return f.Int(m.actor).Properties(m.properties).Ok();
}
bool ReadFields(Fields& f, RoomStateChanged& m) {
    return f.Bool(m.open).Bool(m.visible).Ok();
}
bool ReadFields(Fields& f, Events& m) {
    return f.Int(m.sender).Events(m.events).Ok();
}
bool ReadFields(Fields& f, RoomLeft&) {
    return f.Ok();
}
bool ReadFields(Fields& f, RoomElsewhere& m) {
    return f.Str(m.name).Str(m.address).Ok();
}

template <class T>
Decoded Read(const msgpack::object& body) {
    // The status turns to Ok and the message is stored only after all fields have passed. On
    // failure the half-filled message is dropped and just the error text is set.
    Decoded d;
    T m;
    if constexpr (std::is_same_v<T, RaiseEvents>) {
        // the body is the array of events itself
        if (!Fields::ReadEvents(body, m.events)) {
            d.error = "RaiseEvents: events of the wrong form";
            return d;
        }
    } else {
        Fields f(body);
        if (!ReadFields(f, m)) {
            d.error = fmt::format("{}: fields of the wrong form", ToString(T::kKind));
            return d;
        }
    }
    d.status = DecodeStatus::Ok;
    d.message = std::move(m);
    return d;
}

} // namespace

Kind KindOf(const Message& m) {
    // Works at compile time from each type's kKind, so the variant's order of alternatives need
    // not follow the numbering of the kinds.
    return std::visit([](const auto& msg) { return std::decay_t<decltype(msg)>::kKind; }, m);
}

std::string Encode(const Message& m) {
    std::string out;
    std::visit(
        [&](const auto& msg) {
            // The kind byte goes in before the body, as Writer only appends. A Ping with sequence
            // 7 and region "eu" becomes its kind byte followed by 92 07 a2 65 75.
            out.push_back(static_cast<char>(std::decay_t<decltype(msg)>::kKind));
            Writer w(out);
            WriteFields(w, msg);
        },
        m);
    return out;
}

// Checks run from cheap to costly: an empty packet, the kind byte, the MessagePack form, leftover
// bytes, and last the fields of the particular message. The first two have statuses of their own,
// so a caller can tell an unknown kind from a damaged message.
Decoded Decode(std::string_view packet) {
    Decoded d;
    if (packet.empty()) {
        d.status = DecodeStatus::Empty;
        d.error = "empty message";
        return d;
    }
    auto kind = static_cast<Kind>(static_cast<uint8_t>(packet[0]));
    // Tested before the body is touched, so an unfamiliar kind is reported as such even when its
    // body could not be unpacked.
    if (ToString(kind) == "Unknown") {
        d.status = DecodeStatus::UnknownKind;
        d.error = fmt::format("unknown message kind {}", static_cast<uint8_t>(packet[0]));
        return d;
    }
    const char* data = packet.data() + 1;
    size_t size = packet.size() - 1, offset = 0;
    // No count can exceed the bytes present (every element takes at least one byte); no binary or
    // extension values occur; nesting is at most four deep, and trailing fields may nest to eight. Events
    // forward a RaiseEvents body one array deeper, so they may nest one more: whatever a relay accepted
    // to forward, its receivers can read.
    msgpack::unpack_limit limit(size, size, size, 0, 0, kind == Kind::Events ? 9 : 8);
    // The typed message is copied out of the object before returning, so one zone per thread is
    // reused instead of allocating a fresh one for every packet (most of a small event's decoding).
    thread_local msgpack::zone zone;
    // Cleared at the start rather than at the end, so leaving early or through an exception needs
    // no cleanup. It also ends the life of the previous packet's tree, so no pointer into that
    // tree may be kept between calls.
    zone.clear();
    msgpack::object body;
    try {
        // Throws when bytes are missing or a limit is passed. A packet of only a kind byte fails
        // here too: even a message without fields carries an empty array, the byte 90.
        body = msgpack::unpack(zone, data, size, offset, nullptr, nullptr, limit);
    } catch (const std::exception& e) {
        d.error = fmt::format("{}: not readable ({})", ToString(kind), e.what());
        return d;
    }
    // unpack leaves offset just past the first complete value. A packet holds exactly one message,
    // so anything beyond that point is an error.
    if (offset != size) {
        d.error = fmt::format("{}: {} bytes after the message", ToString(kind), size - offset);
        return d;
    }
    switch (kind) {
    case Kind::GetRegions:
        return Read<GetRegions>(body);
    case Kind::Ping:
        return Read<Ping>(body);
    case Kind::Authenticate:
        return Read<Authenticate>(body);
    case Kind::JoinLobby:
        return Read<JoinLobby>(body);
    case Kind::LeaveLobby:
        return Read<LeaveLobby>(body);
    case Kind::CreateRoom:
        return Read<CreateRoom>(body);
    case Kind::JoinRoom:
        return Read<JoinRoom>(body);
    case Kind::LeaveRoom:
        return Read<LeaveRoom>(body);
    case Kind::SetRoomProperties:
        return Read<SetRoomProperties>(body);
    case Kind::SetRoomState:
        return Read<SetRoomState>(body);
    case Kind::RaiseEvents:
        return Read<RaiseEvents>(body);
    case Kind::RegionList:
        return Read<RegionList>(body);
    case Kind::Pong:
        return Read<Pong>(body);
    case Kind::Authenticated:
        return Read<Authenticated>(body);
    case Kind::LobbyJoined:
        return Read<LobbyJoined>(body);
    case Kind::LobbyLeft:
        return Read<LobbyLeft>(body);
    case Kind::RoomList:
        return Read<RoomList>(body);
    case Kind::RoomJoined:
        return Read<RoomJoined>(body);
    case Kind::OperationFailed:
        return Read<OperationFailed>(body);
    case Kind::PlayerJoined:
        return Read<PlayerJoined>(body);
    case Kind::PlayerLeft:
        return Read<PlayerLeft>(body);
    case Kind::RoomPropertiesChanged:
        return Read<RoomPropertiesChanged>(body);
    case Kind::RoomStateChanged:
        return Read<RoomStateChanged>(body);
    case Kind::Events:
        return Read<Events>(body);
    case Kind::RoomLeft:
        return Read<RoomLeft>(body);
    case Kind::RoomElsewhere:
        return Read<RoomElsewhere>(body);
    }
    // Not reached as long as this switch and ToString list the same kinds.
    return d;
}

// Appends one packed event with no outer array header, so a batch is just events laid end to end.
// The caller keeps the count, which FinishRaiseEvents needs.
void AppendEvent(std::string& batch, uint8_t code, const ContentArray& content) {
    Writer(batch).Array(2).Int(code).Content(content);
}

// The count must equal the number of events in the batch, since it becomes the array header in
// front of them. The header is written last because its length depends on the count: one byte up
// to 15 events, three up to 65535, five beyond that.
std::string FinishRaiseEvents(std::string_view batch, uint32_t count) {
    std::string out;
    out.reserve(batch.size() + kRaiseEventsOverhead);
    out.push_back(static_cast<char>(Kind::RaiseEvents));
    Writer(out).Array(count);
    out.append(batch);
    return out;
}

std::string ForwardEvents(int32_t sender, std::string_view raiseEventsPacket) {
    std::string out;
    ForwardEventsInto(out, sender, raiseEventsPacket);
    return out;
}

// Copies the packed events as they are, so forwarding costs no decoding. The packet should already
// have been accepted as a RaiseEvents message, because its contents are not looked at here. It
// must not be a view into out, which is cleared first; reusing the same out for several calls
// keeps its capacity.
void ForwardEventsInto(std::string& out, int32_t sender, std::string_view raiseEventsPacket) {
    out.clear();
    // The new prefix takes at most seven bytes: the kind, the array header and up to five for the
    // sender. The packet's own kind byte is dropped, so eight extra bytes are enough to avoid a
    // second allocation.
    out.reserve(raiseEventsPacket.size() + 8);
    out.push_back(static_cast<char>(Kind::Events));
    Writer(out).Array(2).Int(sender);
    // substr(1) leaves out the old kind byte; what remains is the event array, which becomes the
    // second element after the sender.
    if (!raiseEventsPacket.empty()) out.append(raiseEventsPacket.substr(1));
}

namespace {

// Reads the plain event form front to back; any byte it does not expect makes it give up (the caller
// then decodes the packet in full), so it never accepts what Decode refuses.
class PlainEventReader {
public:
    // Holds only two pointers into the caller's bytes and allocates nothing, so those bytes must
    // stay alive while it is in use.
    explicit PlainEventReader(std::string_view bytes)
        : p_(reinterpret_cast<const uint8_t*>(bytes.data())), end_(p_ + bytes.size()) {}

    bool AtEnd() const { return p_ == end_; }

    bool ArrayHeader(uint32_t& n) {
        if (!Has(1)) return false;
        uint8_t b = *p_;
        // The short form keeps the count in the low four bits: 93 means three elements. The two
        // longer forms below carry it in two or four bytes after the type byte.
        if ((b & 0xf0) == 0x90) {
            n = b & 0x0f;
            return Skip(1);
        }
        // Has is asked before Be reads, here and in the cases below, because Be does not check the
        // end itself.
        if (b == 0xdc && Has(3)) {
            n = Be(1, 2);
            return Skip(3);
        }
        if (b == 0xdd && Has(5)) {
            n = Be(1, 4);
            return Skip(5);
        }
        return false;
    }

    // Takes the two shortest encodings of a value from 0 to 255: a single byte below 80, or cc and
    // one byte. A code sent in a wider form, such as cd 00 05, is not plain and is left to the
    // full decoder.
    bool Code() {
        if (!Has(1)) return false;
        if (*p_ < 0x80) return Skip(1);
        return *p_ == 0xcc && Skip(2);
    }

    // An integer within int32, a float 32 or 64, or a text.
    bool Value() {
        if (!Has(1)) return false;
        uint8_t b = *p_;
        if (b < 0x80 || b >= 0xe0) return Skip(1); // fixints
        // Short texts keep their length in the low five bits: a3 is followed by three bytes, so
        // four are skipped.
        if ((b & 0xe0) == 0xa0) return Skip(1 + (b & 0x1f));
        switch (b) {
        case 0xcc: // uint 8, 16
        case 0xd0: // int 8, 16, 32
            return Skip(2);
        case 0xcd:
        case 0xd1:
            return Skip(3);
        case 0xd2:
        case 0xca: // float 32
            return Skip(5);
        case 0xce: // uint 32: only up to the int32 maximum
            // The type byte alone does not settle this one: ce ff ff ff ff is well formed but
            // exceeds int32, and ReadInt would refuse it in the full decoder.
            return Has(5) && Be(1, 4) <= 0x7fffffffu && Skip(5);
        case 0xcb:
            return Skip(9);
        case 0xd9:
            return Has(2) && Skip(2 + Be(1, 1));
        case 0xda:
            return Has(3) && Skip(3 + Be(1, 2));
        case 0xdb:
            // Widened before the addition, since in 32 bits a length of ffffffff plus 5 would wrap
            // round to 4. Skip then compares the whole sum with the bytes that are left.
            return Has(5) && Skip(5 + static_cast<size_t>(Be(1, 4)));
        default:
            // Covers nil, booleans, binary, nested values and the 64-bit integer forms. The full
            // decoder may still accept a small number sent in 64 bits, so false here means "not
            // plain", not "invalid".
            return false;
        }
    }

private:
    // Compares against the bytes remaining instead of forming p_ + n, which could point past the
    // end of the buffer.
    bool Has(size_t n) const { return static_cast<size_t>(end_ - p_) >= n; }
    bool Skip(size_t n) {
        if (!Has(n)) return false;
        p_ += n;
        return true;
    }
    // Joins width bytes, highest first: 01 2c gives 1 * 256 + 44 = 300. The width is at most four,
    // to fit the result.
    uint32_t Be(size_t at, size_t width) const {
        uint32_t v = 0;
        for (size_t i = 0; i < width; ++i)
            v = v << 8 | p_[at + i];
        return v;
    }
    const uint8_t* p_;
    const uint8_t* end_;
};

} // namespace

// Checks and counts the events of a packet without building them. An empty result means only that
// the quick reader gave up, so the packet still needs Decode; a packet with an empty event array
// gives 0, which is a valid count.
std::optional<uint32_t> CountPlainRaiseEvents(std::string_view packet) {
    if (packet.empty() || static_cast<uint8_t>(packet[0]) != static_cast<uint8_t>(Kind::RaiseEvents))
        return std::nullopt;
    PlainEventReader r(packet.substr(1));
    uint32_t events = 0;
    if (!r.ArrayHeader(events)) return std::nullopt;
    // The claimed count is not trusted with any allocation: if it is larger than the data, the
    // loop ends at the first event whose bytes are missing.
    for (uint32_t i = 0; i < events; ++i) {
        uint32_t fields = 0, values = 0;
        // Exactly two fields are required here. Decode tolerates extra fields in an event, so such
        // a packet goes the long way instead of being rejected.
        if (!r.ArrayHeader(fields) || fields != 2 || !r.Code() || !r.ArrayHeader(values)) return std::nullopt;
        for (uint32_t v = 0; v < values; ++v)
            if (!r.Value()) return std::nullopt;
    }
    // Leftover bytes are refused, just as Decode refuses them.
    if (!r.AtEnd()) return std::nullopt;
    return events;
}

} // namespace RelayWire

void KeepRelayResendFloor(ENetPeer* peer) {
    // ENet's resend time is roundTripTime + 4 * roundTripTimeVariance. The deviation is raised rather
    // than the round trip, which stays the measured one; a wider deviation also keeps ENet's throttle
    // (which shrinks the window of data in flight) from reading ordinary jitter as congestion.
    if (!peer || peer->roundTripTime >= kRelayMinResendMs) return;
    // Adding 3 rounds the division up, so four times the result covers the gap. For a gap of 50
    // ms, 53 / 4 gives 13 and 4 * 13 = 52, while 50 / 4 would give 12 and only 48.
    enet_uint32 variance = (kRelayMinResendMs - peer->roundTripTime + 3) / 4;
    // Only raised, never lowered, so a connection with greater measured jitter keeps its longer
    // resend time.
    if (peer->roundTripTimeVariance < variance) peer->roundTripTimeVariance = variance;
}

// ENet puts its own throttle settings back when a peer slot is reset, so a slot reused for a new
// connection needs this call again.
void ConfigureRelayPeer(ENetPeer* peer) {
    if (!peer) return;
    // ENet drops an unreliable send when its throttle counter passes packetThrottle (out of
    // ENET_PEER_PACKET_THROTTLE_SCALE); with no deceleration the throttle never falls from the full scale.
    peer->packetThrottleDeceleration = 0;
    // ENet caps the throttle at this limit, so the limit is set to full scale along with the
    // current value.
    peer->packetThrottleLimit = ENET_PEER_PACKET_THROTTLE_SCALE;
    peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
}

void NoteRelayPeerHeard(ENetPeer* peer) {
    // ENet counts its ping interval from lastReceiveTime, so this puts off the next ping as if the
    // peer had just answered. The host's serviceTime is used because ENet compares the two on that
    // same clock.
    if (peer && peer->host) peer->lastReceiveTime = peer->host->serviceTime;
}

// True means that ENet has queued the datagram, not that it has arrived. Unreliable datagrams go
// unsequenced, so they can be lost or overtake one another.
bool SendRelayDatagram(ENetPeer* peer, std::string_view datagram, bool reliable) {
    if (!peer) return false;
    // Done before each reliable send: ENet works out the resend time from the deviation when the
    // packet goes out, and acknowledgements keep changing that deviation.
    if (reliable) KeepRelayResendFloor(peer);
    // With these flags ENet copies the bytes, so the datagram's memory may be reused as soon as
    // this function returns.
    ENetPacket* packet =
        enet_packet_create(datagram.data(), datagram.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (!packet) return false;
    if (enet_peer_send(peer, kRelayChannel, packet) < 0) {
        // ENet takes ownership of the packet only when the send succeeds; after a failure it is
        // still ours to destroy, or it would leak.
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

} // namespace Tallowmere::Platform
