// The wire form shared by the relay and its client: content values keep their kind, every message
// survives a round trip, and hostile bytes are refused without crashing or allocating what they claim.
#include "net/RelayProtocol.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Tallowmere::Platform;
using namespace Tallowmere::Platform::RelayWire;

namespace {

// Gives the one byte that opens a packet, so a test can append a hand-made body. A body holding a
// zero byte has to be added as a std::string with its length, since a plain literal would end at
// that zero.
std::string K(Kind k) {
    return std::string(1, static_cast<char>(k));
}

// Sends one value down the whole path an event takes: AppendEvent writes it, FinishRaiseEvents
// closes the batch with its count, ForwardEvents marks it as coming from sender 2, and Decode
// reads it back. A kind lost in any of these steps shows in the returned event.
RelayEvent RoundTripOne(const ContentValue& v) {
    std::string batch;
    AppendEvent(batch, 7, {v});
    auto d = Decode(ForwardEvents(2, FinishRaiseEvents(batch, 1)));
    EXPECT_EQ(d.status, DecodeStatus::Ok) << d.error;
    auto* events = std::get_if<Events>(&d.message);
    // GoogleTest's ASSERT macros can't be used in a function that returns a value. So the failure
    // is recorded by hand and an event without content goes back, which the callers' size check or
    // at(0) then stops on.
    if (!events || events->events.size() != 1) {
        ADD_FAILURE() << "no event came back";
        return {};
    }
    EXPECT_EQ(events->sender, 2);
    return events->events[0];
}

} // namespace

TEST(RelayProtocolTest, ContentValuesKeepTheirKindAndValue) {
    struct Case {
        const char* what;
        ContentValue value;
    };
    // The whole-numbered doubles and floats are the cases where an encoder could pick a shorter
    // integer form and lose the kind. The string with a zero byte is built with its length of 3,
    // or it would end after "a".
    const Case cases[] = {
        {"zero int", ContentValue(0)},
        {"negative int", ContentValue(-1)},
        {"smallest int", ContentValue(std::numeric_limits<int32_t>::min())},
        {"largest int", ContentValue(std::numeric_limits<int32_t>::max())},
        {"integral double", ContentValue(1775044800.0)}, // a TEST_PING time that happens to be whole
        {"fractional double", ContentValue(1775044800.125)},
        {"huge double", ContentValue(1e300)},
        {"integral float", ContentValue(2.0f)},
        {"zero float", ContentValue(0.0f)},
        {"fractional float", ContentValue(0.1f)},
        {"empty string", ContentValue("")},
        {"japanese string", ContentValue("参加できるRoomを検索")},
        {"string with a zero byte", ContentValue(std::string("a\0b", 3))},
    };
    for (auto& c : cases) {
        RelayEvent e = RoundTripOne(c.value);
        ASSERT_EQ(e.content.size(), 1u) << c.what;
        EXPECT_EQ(e.code, 7) << c.what;
        EXPECT_EQ(e.content[0].GetKind(), c.value.GetKind()) << c.what;
        EXPECT_EQ(e.content[0], c.value) << c.what << ": " << e.content[0].ToString();
    }
}

// Equality can't test these two: -0.0 equals 0.0, and NaN is unequal even to itself. The sign bit
// and isnan are read instead.
TEST(RelayProtocolTest, SignedZeroAndNanSurvive) {
    auto negZero = RoundTripOne(ContentValue(-0.0)).content.at(0);
    EXPECT_TRUE(negZero.IsDouble());
    EXPECT_TRUE(std::signbit(negZero.AsDouble()));
    auto nan = RoundTripOne(ContentValue(std::numeric_limits<float>::quiet_NaN())).content.at(0);
    EXPECT_TRUE(nan.IsFloat());
    EXPECT_TRUE(std::isnan(nan.AsFloat()));
}

TEST(RelayProtocolTest, ValuesOfDifferentKindsNeverCompareEqual) {
    EXPECT_NE(ContentValue(2), ContentValue(2.0));
    EXPECT_NE(ContentValue(2.0), ContentValue(2.0f));
    EXPECT_NE(ContentValue(2), ContentValue("2"));
    // Reading a value as another kind gives zero, never a converted value.
    EXPECT_EQ(ContentValue(2.5).AsInt(), 0);
    EXPECT_EQ(ContentValue(3).AsDouble(), 0.0);
    EXPECT_EQ(ContentValue(3).AsString(), "");
    // The printed form keeps the kinds apart as well: a float ends in f and a text is quoted.
    EXPECT_EQ(ToString(ContentArray{1, 2.5, 0.5f, "x"}), "[1, 2.5, 0.5f, \"x\"]");
}

TEST(RelayProtocolTest, EveryMessageSurvivesARoundTrip) {
    RelayProperties props = {{"Started", false}, {"RankId", 10}, {"UserId", "user-a"}, {"Neg", -5}};
    std::vector<RelayEvent> events = {
        {0, {"user-a", 1, 2, 345, 10, 0}}, {4, {}}, {17, {1775044800.5}}, {19, {0.25f}}};
    // Only open is set and visible stays empty. The checks at the end need visible to come back as
    // nullopt, since false would be a change to the room that nobody asked for.
    SetRoomState onlyOpen;
    onlyOpen.open = false;
    RoomListEntry gone;
    gone.name = "r2";
    gone.removed = true;
    // A message type takes part in this test only by standing in this list, so a new one needs an
    // entry here.
    const Message messages[] = {
        GetRegions{"app"},
        Ping{3, "local"},
        Authenticate{"app", "local", "token-123"},
        JoinLobby{},
        LeaveLobby{},
        CreateRoom{true, false, 2, props, {"Started", "RankId"}},
        JoinRoom{"abcdef012345"},
        LeaveRoom{},
        SetRoomProperties{props},
        onlyOpen,
        RaiseEvents{events},
        RegionList{{"local", "asia"}},
        Pong{3, "asia"},
        Authenticated{"user-a", "Alice", 4096, 240},
        LobbyJoined{},
        LobbyLeft{},
        RoomList{true, {{"r1", false, 1, 2, {{"RankId", 10}}}, gone}},
        RoomJoined{"r1",
                   true,
                   1,
                   2,
                   true,
                   false,
                   props,
                   {"RankId"},
                   {{1, "user-a", "Alice"}, {2, "user-b", "ボブ"}}},
        OperationFailed{Kind::JoinRoom, RelayErrorCode::RoomFull, "room r1 is full"},
        PlayerJoined{{2, "user-b", "ボブ"}},
        PlayerLeft{2},
        RoomPropertiesChanged{1, props},
        RoomStateChanged{false, true},
        Events{1, events},
        RoomLeft{},
    };
    for (auto& m : messages) {
        std::string bytes = Encode(m);
        auto d = Decode(bytes);
        ASSERT_EQ(d.status, DecodeStatus::Ok) << ToString(KindOf(m)) << ": " << d.error;
        EXPECT_EQ(KindOf(d.message), KindOf(m));
        // Encoding the decoded message again must give the same bytes, which compares the encoded
        // fields without needing an equality operator on the message types.
        EXPECT_EQ(Encode(d.message), bytes) << ToString(KindOf(m)) << " lost a field";
    }
    auto state = std::get<SetRoomState>(Decode(Encode(onlyOpen)).message);
    EXPECT_EQ(state.open, std::optional<bool>(false));
    EXPECT_EQ(state.visible, std::nullopt);
}

TEST(RelayProtocolTest, HostileBytesAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
        DecodeStatus expected;
    };
    const std::string nothing;
    // The cases that claim 4 billion entries or 4 GB have no data behind the claim, so a claimed
    // size has to be checked against the bytes that are left. The cut string is written as two
    // literals because a hex escape takes in every hex digit that follows, and "ab" would become
    // part of it.
    const Case cases[] = {
        {"no bytes", nothing, DecodeStatus::Empty},
        {"unknown kind", "\xee\x90", DecodeStatus::UnknownKind},
        {"a kind without a body", K(Kind::JoinLobby), DecodeStatus::Malformed},
        {"a cut string",
         K(Kind::JoinRoom) + "\x91\xa5"
                             "ab",
         DecodeStatus::Malformed},
        {"bytes after the body", K(Kind::JoinLobby) + std::string("\x90\x00", 2), DecodeStatus::Malformed},
        {"a body that is no array", K(Kind::JoinRoom) + "\xa1x", DecodeStatus::Malformed},
        {"a text where a number belongs", K(Kind::Ping) + "\x92\xa1x\xa0", DecodeStatus::Malformed},
        {"missing fields", K(Kind::Authenticate) + "\x91\xa1x", DecodeStatus::Malformed},
        {"a boolean in a content", K(Kind::RaiseEvents) + "\x91\x92\x01\x91\xc3", DecodeStatus::Malformed},
        {"nil in a content", K(Kind::RaiseEvents) + "\x91\x92\x01\x91\xc0", DecodeStatus::Malformed},
        {"binary in a content", K(Kind::RaiseEvents) + std::string("\x91\x92\x01\x91\xc4\x01\x00", 7),
         DecodeStatus::Malformed},
        {"an integer over 32 bits",
         K(Kind::RaiseEvents) + std::string("\x91\x92\x01\x91\xce\x80\x00\x00\x00", 9),
         DecodeStatus::Malformed},
        {"an event code over 255", K(Kind::RaiseEvents) + std::string("\x91\x92\xcd\x01\x00\x90", 6),
         DecodeStatus::Malformed},
        {"an array claiming 4 billion events", K(Kind::RaiseEvents) + "\xdd\xff\xff\xff\xff",
         DecodeStatus::Malformed},
        {"a map claiming 4 billion pairs", K(Kind::SetRoomProperties) + "\x91\xdf\xff\xff\xff\xff",
         DecodeStatus::Malformed},
        {"a string claiming 4 GB", K(Kind::JoinRoom) + "\x91\xdb\xff\xff\xff\xff", DecodeStatus::Malformed},
        {"nesting far too deep", K(Kind::RaiseEvents) + std::string(40, '\x91') + "\x90",
         DecodeStatus::Malformed},
        {"a double property",
         K(Kind::SetRoomProperties) + std::string("\x91\x81\xa1k\xcb\0\0\0\0\0\0\0\0", 13),
         DecodeStatus::Malformed},
        {"an integer property key", K(Kind::SetRoomProperties) + "\x91\x81\x01\xc3", DecodeStatus::Malformed},
    };
    for (auto& c : cases) {
        auto d = Decode(c.bytes);
        EXPECT_EQ(d.status, c.expected) << c.what;
        EXPECT_FALSE(d.error.empty()) << c.what;
    }
}

TEST(RelayProtocolTest, ForwardedEventsCarryTheSenderAndTheSameEvents) {
    std::string batch;
    AppendEvent(batch, 1, {3, 2});
    AppendEvent(batch, 8, {5, 0, 3});
    // The count is passed apart from the batch and has to match the number of AppendEvent calls,
    // here 2.
    std::string raise = FinishRaiseEvents(batch, 2);
    auto asSent = std::get<RaiseEvents>(Decode(raise).message);
    auto forwarded = Decode(ForwardEvents(4, raise));
    ASSERT_EQ(forwarded.status, DecodeStatus::Ok) << forwarded.error;
    auto& m = std::get<Events>(forwarded.message);
    EXPECT_EQ(m.sender, 4);
    EXPECT_EQ(m.events, asSent.events);
    ASSERT_EQ(m.events.size(), 2u);
    EXPECT_EQ(m.events[1].content, (ContentArray{5, 0, 3}));
}

// Trailing fields beyond an event's code and content are ignored, however deep they nest within the
// decoder's limit: the relay forwards such a message one array deeper, and the receivers read it.
TEST(RelayProtocolTest, ForwardedEventsWithDeepTrailingFieldsStillDecode) {
    // At depth 1 the third field is just an empty array; at depth 3 two arrays enclose the empty
    // one, giving [[[]]].
    for (int depth = 1; depth <= 6; ++depth) {
        // [[code, [3], [[...[]...]]]]: the event's third field nests `depth` arrays
        std::string raise =
            K(Kind::RaiseEvents) + "\x91\x93\x01\x91\x03" + std::string(depth - 1, '\x91') + "\x90";
        auto asSent = Decode(raise);
        // The packet must decode as it was sent first; a failure after forwarding then comes from
        // the extra level.
        ASSERT_EQ(asSent.status, DecodeStatus::Ok) << depth << ": " << asSent.error;
        auto forwarded = Decode(ForwardEvents(2, raise));
        ASSERT_EQ(forwarded.status, DecodeStatus::Ok) << depth << ": " << forwarded.error;
        EXPECT_EQ(std::get<Events>(forwarded.message).events, std::get<RaiseEvents>(asSent.message).events);
    }
}

// The relay counts events in place for the form our client writes and decodes everything else: the
// shortcut must never accept a packet that decoding refuses, nor count differently.
TEST(RelayProtocolTest, EventsCountedInPlaceAgreeWithDecoding) {
    // Builds a packet with the ordinary event writer, one event of code 200 for each content list.
    // An empty outer list gives a packet with zero events, which is a valid case below.
    auto plain = [](std::vector<ContentArray> contents) {
        std::string batch;
        for (auto& c : contents)
            AppendEvent(batch, 200, c);
        return FinishRaiseEvents(batch, static_cast<uint32_t>(contents.size()));
    };
    // These lengths reach the wider MessagePack text headers: 100 is past the 31 of the shortest
    // form, the 40000 used below is past the 255 of an 8-bit length, and 70000 is past the 65535
    // of a 16-bit one.
    std::string longText(70000, 'x'), midText(100, 'y');
    std::string plainOne = plain({{1, 2}});
    // Sixteen is the first count that no longer fits MessagePack's one-byte array header, which
    // holds up to 15.
    std::string sixteen = plain(std::vector<ContentArray>(16, ContentArray{3, 4.5, 1.5f, "z"}));
    std::string uint32Max = K(Kind::RaiseEvents) + "\x91\x92\x01\x91\xce\xff\xff\xff\xff";
    // 0x7fffffff is 2147483647, the largest int32, so this unsigned value is accepted; 0xffffffff
    // above is past it and must be refused by both readers.
    std::string uint32Ok = K(Kind::RaiseEvents) + "\x91\x92\x01\x91\xce\x7f\xff\xff\xff";
    struct Case {
        const char* what;
        std::string packet;
        // Three pairings occur in the table: both take the packet, neither does, or Decode alone
        // does. The event with a field more is the last of these: the shortcut declines it, which
        // is allowed, because a declined packet can still be decoded. Counted without decoding
        // would break the rule this test guards.
        bool counted; // the shortcut takes it
        bool decodes; // Decode takes it
        uint32_t events;
    };
    const Case cases[] = {
        {"no events", plain({}), true, true, 0},
        {"one event", plainOne, true, true, 1},
        {"sixteen events of every kind", sixteen, true, true, 16},
        {"extreme ints",
         plain({{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -33, 200, 70000}}),
         true, true, 1},
        {"texts of 8, 16 and 32-bit lengths", plain({{midText}, {std::string(40000, 'w')}, {longText}}), true,
         true, 3},
        {"uint 32 within int32", uint32Ok, true, true, 1},
        {"uint 32 past int32", uint32Max, false, false, 0},
        {"an event with a field more", K(Kind::RaiseEvents) + "\x91\x93\x01\x90\xc0", false, true, 1},
        {"a nil value", K(Kind::RaiseEvents) + "\x91\x92\x01\x91\xc0", false, false, 0},
        {"code past a byte", K(Kind::RaiseEvents) + std::string("\x91\x92\xcd\x01\x00\x90", 6), false, false,
         0},
        {"cut short", plainOne.substr(0, plainOne.size() - 1), false, false, 0},
        {"a byte after", plainOne + "\x01", false, false, 0},
        {"text longer than the packet",
         K(Kind::RaiseEvents) + "\x91\x92\x01\x91\xd9\x10"
                                "abc",
         false, false, 0},
        {"more events than present", K(Kind::RaiseEvents) + "\xdd\xff\xff\xff\xff", false, false, 0},
        {"another kind", K(Kind::Events) + plainOne.substr(1), false, false, 0},
    };
    for (auto& c : cases) {
        auto counted = CountPlainRaiseEvents(c.packet);
        auto decoded = Decode(c.packet);
        auto* raise = std::get_if<RaiseEvents>(&decoded.message);
        // The variant can hold another kind after a successful decode, so the status alone isn't
        // enough; the pointer must be set as well.
        bool decodes = decoded.status == DecodeStatus::Ok && raise;
        EXPECT_EQ(counted.has_value(), c.counted) << c.what;
        EXPECT_EQ(decodes, c.decodes) << c.what << ": " << decoded.error;
        // This check doesn't depend on the table's flags: whatever the shortcut accepts must
        // decode too, with the same number of events.
        if (counted) {
            ASSERT_TRUE(decodes) << c.what;
            EXPECT_EQ(*counted, c.events) << c.what;
        }
        if (decodes) {
            EXPECT_EQ(raise->events.size(), c.events) << c.what;
        }
    }
}
