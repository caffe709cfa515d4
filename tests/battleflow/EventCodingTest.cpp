// The typed battle events: every code's content read and written back, the values each one logs, its
// display form, and the contents that must not decode (too short, or an element of another kind).
#include "battleflow/GameEvents.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <set>

using namespace Tallowmere;
using Platform::ContentValue;
using Value = BattleLogger::SingleLogValue;

namespace {

// One row of the table: the event code, its class name, a content that decodes, and the values
// expected in the log. Fields a row doesn't set in its logged value keep their defaults, so
// comparing the whole struct also catches an event that fills a log field it shouldn't.
struct CodeCase {
    EEventType type;
    std::string_view className;
    CustomEventContent content;
    Value logged;
    // Set for the codes that accept whatever content they get. The test of contents that must not
    // decode skips these rows, since no content could make them fail.
    bool ignoresContent = false;
};

// The rows are built once, on the first call, and shared by reference between the tests, so no
// test may depend on changing them.
const std::vector<CodeCase>& Cases() {
    // The logged values follow the meaning of the elements, not their position. For
    // SYSTEM_CREATE_OBJECT, {3, 1, 5, 9, 20} logs its third element, 5, as object_unique_id, then
    // 9 as attribute and 20 as buff. Some elements are not logged: OBJECT_REMOVE {1, 4} logs just
    // the 4, and INITIAL_DATA logs the character's id and level but not the user, time or rank.
    static const std::vector<CodeCase> cases = {
        {EEventType::INITIAL_DATA,
         "Tallowmere::InitializeDataEvent",
         {"user-7", 3, 12, 512, 4, 1200},
         {.chara_id = 3, .chara_lv = 12}},
        {EEventType::CHARA_MOVE, "Tallowmere::MoveCharacterEvent", {2, 1}, {.x = 2, .y = 1}},
        {EEventType::CHARA_HP_CHANGE, "Tallowmere::ChangeHPEvent", {450, 101}, {.hp = 450, .attack_id = 101}},
        {EEventType::CHARA_ATTACK,
         "Tallowmere::AttackEvent",
         {1, 2, 101, 1, 15},
         {.x = 1, .y = 2, .attack_id = 101, .attribute = 1, .buff = 15}},
        {EEventType::SYSTEM_STANDBY, "Tallowmere::StandbyEvent", {}, {}, true},
        {EEventType::SYSTEM_CARD_SKILL,
         "Tallowmere::InvokeCardSkill",
         {0, 1, 42},
         {.x = 0, .y = 1, .card_id = 42}},
        {EEventType::SYSTEM_TURN_END, "Tallowmere::EndTurnEvent", {0}, {}, true},
        {EEventType::SYSTEM_AREA_CHANGE,
         "Tallowmere::ChangeAreaEvent",
         {5, 0, 2},
         {.x = 5, .y = 0, .area_type = 2}},
        {EEventType::SYSTEM_CREATE_OBJECT,
         "Tallowmere::CreateObjectEvent",
         {3, 1, 5, 9, 20},
         {.x = 3, .y = 1, .attribute = 9, .buff = 20, .object_unique_id = 5}},
        {EEventType::OBJECT_HP_CHANGE,
         "Tallowmere::ChangeObjectHPEvent",
         {20, 3, 304},
         {.hp = 20, .attack_id = 304, .object_unique_id = 3}},
        {EEventType::SYSTEM_CARD_STOP,
         "Tallowmere::InvokeCutinCardSkillEvent",
         {1, 2, 60},
         {.x = 1, .y = 2, .card_id = 60}},
        {EEventType::SYSTEM_CARD_STOP_RETURN_FAILED,
         "Tallowmere::InvokeCutinCardSkillFailureEvent",
         {1, 0, 61},
         {.x = 1, .y = 0, .card_id = 61}},
        {EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS,
         "Tallowmere::InvokeCutinCardSkillSuccessEvent",
         {2, 2, 62},
         {.x = 2, .y = 2, .card_id = 62}},
        {EEventType::CHARA_DEBUFF_ADD, "Tallowmere::AddDebuffEvent", {5}, {.debuff_id = 5}},
        {EEventType::CHARA_DEBUFF_REMOVE, "Tallowmere::RemoveDebuffEvent", {3}, {.debuff_id = 3}},
        {EEventType::OBJECT_REMOVE, "Tallowmere::DestroyObjectEvent", {1, 4}, {.object_unique_id = 4}},
    };
    return cases;
}

// A value of every other kind than v's.
std::vector<ContentValue> OtherKinds(const ContentValue& v) {
    // For an int such as 450 this gives the double, the float and the string, so three wrong
    // values come back for an element of one of the four kinds tried here.
    std::vector<ContentValue> out;
    for (ContentValue other : {ContentValue(7), ContentValue(7.0), ContentValue(7.0f), ContentValue("7")})
        if (other.GetKind() != v.GetKind()) out.push_back(other);
    return out;
}

} // namespace

// Runs each row through the whole cycle: content to event, event back to content, then log value
// and display form. The trace names the code, because the assertions are the same for every row.
TEST(EventCodingTest, EveryCodeWithAClassReadsItsContentAndWritesItBackUnchanged) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(EventTypeName(c.type));
        auto event = EventCreator::CreateFrom(c.type, c.content);
        // The lines below dereference the event, so a null one has to end the test here instead of
        // being counted as a plain failure.
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->EventType, c.type);
        EXPECT_EQ(event->ClassName(), c.className);
        EXPECT_EQ(event->Serialize(), c.content);
        EXPECT_EQ(event->ToLogValue(), c.logged);

        // The display form is built from the event alone: it has no date, and its owner is ME
        // until something else sets one. The description is the class name inside quotation marks.
        BattleLogger::LogDetail detail = event->ToTypeDetail();
        EXPECT_EQ(detail.Name, EventTypeName(c.type));
        EXPECT_EQ(detail.Description, fmt::format("\"{}\"", c.className));
        EXPECT_EQ(detail.Date, "");
        EXPECT_EQ(detail.Owner, BattleLogger::OWNER::ME);
    }
}

// Guards the table itself. A code added with a class but without a row would otherwise go
// untested; here it fails, because every code outside the four listed ones must appear in the
// table.
TEST(EventCodingTest, TheTableCoversEveryCodeExceptThoseWithoutAClass) {
    std::set<EEventType> covered;
    for (const auto& c : Cases())
        covered.insert(c.type);
    for (EEventType type : AllEventTypes()) {
        bool classless = type == EEventType::TEST_PING || type == EEventType::TEST_PONG ||
                         type == EEventType::MEASURE_DELAY || type == EEventType::SYSTEM_STATE_DIGEST;
        // A set counts an element as 0 or 1, so the check works both ways: a code without a class
        // must not have a row either.
        EXPECT_EQ(covered.count(type), classless ? 0u : 1u) << EventTypeName(type);
    }
}

TEST(EventCodingTest, AContentTooShortOrWithAnElementOfAnotherKindDoesNotDecode) {
    for (const auto& c : Cases()) {
        // These codes decode from an empty or wrong content too, so the null results expected
        // below would not come.
        if (c.ignoresContent) continue;
        SCOPED_TRACE(EventTypeName(c.type));
        // Tries each proper prefix of the content. Elements are read in order and the first
        // missing one is reported, so the index in the message equals the length: CHARA_MOVE {2,
        // 1} cut to one element must say that element 1 is missing.
        for (size_t n = 0; n < c.content.size(); ++n) {
            CustomEventContent shorter(c.content.begin(), c.content.begin() + static_cast<std::ptrdiff_t>(n));
            std::string why;
            EXPECT_EQ(EventCreator::CreateFrom(c.type, shorter, &why), nullptr) << n << " elements";
            EXPECT_NE(why.find("element " + std::to_string(n) + " is missing"), std::string::npos) << why;
        }
        for (size_t i = 0; i < c.content.size(); ++i) {
            // Changes one element at a time and leaves the others valid, so the reported index has
            // to be that of the changed element.
            for (const ContentValue& wrong : OtherKinds(c.content[i])) {
                CustomEventContent changed = c.content;
                changed[i] = wrong;
                std::string why;
                EXPECT_EQ(EventCreator::CreateFrom(c.type, changed, &why), nullptr)
                    << Platform::ToString(changed);
                EXPECT_NE(why.find("element " + std::to_string(i) + " is"), std::string::npos) << why;
            }
        }
    }
}

TEST(EventCodingTest, StandbyAndTurnEndIgnoreTheirContent) {
    for (EEventType type : {EEventType::SYSTEM_STANDBY, EEventType::SYSTEM_TURN_END}) {
        // One content is empty and the other holds a string, a double and a float with no integer
        // at all, so an event that read its first element as an integer would fail on both.
        for (const CustomEventContent& content : {CustomEventContent{}, CustomEventContent{"x", 1.5, 2.5f}}) {
            auto event = EventCreator::CreateFrom(type, content);
            ASSERT_NE(event, nullptr) << EventTypeName(type);
            EXPECT_EQ(event->EventType, type);
        }
    }
    // The 0 is written by the event and not kept from what was read, which is why the table's {0}
    // row for the turn end comes back unchanged.
    EXPECT_EQ(EndTurnEvent().Serialize(), (CustomEventContent{0})) << "always one integer 0";
    EXPECT_TRUE(StandbyEvent().Serialize().empty());
}

// The extra elements are dropped, not carried along: four elements go in, and writing the event
// back gives the two it holds.
TEST(EventCodingTest, ElementsBeyondThoseACodeNeedsAreIgnored) {
    auto event = EventCreator::CreateFrom(EEventType::CHARA_MOVE, {2, 1, "more", 3.5});
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Serialize(), (CustomEventContent{2, 1}));
}

TEST(EventCodingTest, CodesWithoutAClassAndUnassignedCodesGiveNoEvent) {
    // The list mixes codes that are assigned but have no class, such as 19 and 20, with unassigned
    // ones, such as 6 and 21. The creator answers null for both sorts, so callers who need to tell
    // them apart must ask IsAssignedEventType.
    for (int code : {6, 17, 18, 19, 20, 21, 200, 255}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(EventCreator::CreateFrom(static_cast<EEventType>(code), {1.0}), nullptr);
        EXPECT_EQ(EventCreator::CreateFrom(static_cast<EEventType>(code), {}), nullptr);
    }
    EXPECT_FALSE(IsAssignedEventType(6));
    EXPECT_FALSE(IsAssignedEventType(21));
    EXPECT_TRUE(IsAssignedEventType(19));
    EXPECT_TRUE(IsAssignedEventType(20));
}

TEST(EventCodingTest, FieldsHoldTheElementsInContentOrderWithEnumerationsConverted) {
    // Six different values are used, so two fields swapped in both reading and writing would still
    // show up here, though they would pass a plain round trip.
    auto data = InitializeDataEvent::Deserialize(InitializeDataEvent("u", 3, 12, 999, 4, 1200).Serialize());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->UserId, "u");
    EXPECT_EQ(data->CharaId, 3);
    EXPECT_EQ(data->CharaLv, 12);
    EXPECT_EQ(data->CurrentTime, 999);
    EXPECT_EQ(data->RankId, 4);
    EXPECT_EQ(data->RankPoint, 1200);

    // From here on, integers become enumeration values: attribute 5 reads as BLACK, effect type 3
    // as DEBUFF_FREEZE and side 1 as ENEMY.
    auto attack = AttackEvent::Deserialize({1, 2, 101, 5, 15});
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->AttType, CARD_ATTRIBUTE::BLACK);
    auto removed = RemoveDebuffEvent::Deserialize({3});
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->DebuffType, DEBUFF_TYPE::DEBUFF_FREEZE);
    auto destroyed = DestroyObjectEvent::Deserialize({1, 4});
    ASSERT_NE(destroyed, nullptr);
    EXPECT_EQ(destroyed->PlayerSide, PlayerSide::ENEMY);
    EXPECT_EQ(destroyed->ObjectId, 4);
}

TEST(EventCodingTest, AnAreaTypeOutsideTheAssignedOnesKeepsItsValue) {
    // 258 would read as AREA_CRACK if it were cut to the byte of the enumeration.
    for (int32_t value : {1, 8, 258, -1}) {
        // The event keeps the full integer beside the enumeration. Cut to a byte, 258 would become
        // 258 - 256 = 2, and neither the log nor the content written back would show what was
        // received.
        auto area = ChangeAreaEvent::Deserialize({5, 0, value});
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->AreaTypeValue, value);
        EXPECT_EQ(area->Serialize(), (CustomEventContent{5, 0, value}));
        EXPECT_EQ(area->ToLogValue().area_type, value);
    }
}

// The digest of a turn end: three integers, the digest's 32 bits kept whatever their sign.
TEST(EventCodingTest, TheStateDigestCarriesTheTurnTheDigestAndTheSeenCount) {
    // 0xfedcba98 is above the largest int32, so as a signed 32-bit integer it is -19088744.
    // Reading it back has to restore the same unsigned bits.
    StateDigestEvent sent(4, 0xfedcba98u, 37);
    EXPECT_EQ(sent.EventType, EEventType::SYSTEM_STATE_DIGEST);
    // Decoded through its own class, because the table test counts this code among those the
    // general creator has no class for.
    auto read = StateDigestEvent::Deserialize(sent.Serialize());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Turn, 4);
    EXPECT_EQ(read->Digest, 0xfedcba98u);
    EXPECT_EQ(read->Seen, 37);
    EXPECT_EQ(StateDigestEvent::Deserialize({4, 5}), nullptr) << "three elements";
    EXPECT_EQ(StateDigestEvent::Deserialize({4, 5.0, 6}), nullptr) << "all integers";
    EXPECT_EQ(EventTypeName(EEventType::SYSTEM_STATE_DIGEST), "SYSTEM_STATE_DIGEST");
}

TEST(EventCodingTest, TheDelayEventCarriesAFloat) {
    // 0.25 is exact both as float and as double, so equality is a fair check, and the refusal of
    // the double below comes from its kind, not from a rounded value.
    auto delay = DelayEvent::Deserialize({0.25f});
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->Time, 0.25f);
    EXPECT_EQ(delay->Serialize(), (CustomEventContent{0.25f}));
    EXPECT_EQ(DelayEvent::Deserialize({0.25}), nullptr) << "a double is not a float";
}

TEST(EventCodingTest, CodeNamesReadBackToTheirCodes) {
    for (EEventType type : AllEventTypes())
        EXPECT_EQ(EventTypeFromName(EventTypeName(type)), type) << EventTypeName(type);
    // A code without a name is shown as its number, but that number is not accepted as a name: the
    // two functions are inverses for assigned codes only. Names are also matched with their case.
    EXPECT_EQ(EventTypeName(static_cast<EEventType>(6)), "6");
    EXPECT_EQ(EventTypeFromName("6"), std::nullopt);
    EXPECT_EQ(EventTypeFromName("chara_move"), std::nullopt);
    // The loops over all codes would pass on an empty list, so the size is pinned. Adding a code
    // means changing this number.
    EXPECT_EQ(AllEventTypes().size(), 20u);
}
