// The battle log: what is recorded for raised and received events, the JSON form of entries and
// documents, reading a log back, the display form and the attack display names.
#include "battleflow/BattleLogger.h"

#include "BattleFlowFixture.h"
#include "battleflow/GameEvents.h"
#include "platform/Clock.h"

#include <nlohmann/json.hpp>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using Value = BattleLogger::SingleLogValue;

namespace {

// Each test gets a new logger, but the card name source is static and outlives it. TearDown resets
// it so that a source set by one test does not name cards in the next.
class BattleLoggerTest : public HeadlessTest {
protected:
    void TearDown() override {
        BattleLogger::SetCardNameSource(nullptr);
        HeadlessTest::TearDown();
    }
    BattleLogger logger;
};

constexpr double kFixedNow = 1775044800.0; // the fixture's clock, 2026-04-01 12:00:00 UTC

} // namespace

TEST_F(BattleLoggerTest, ARaisedMoveIsRecordedWithItsPositionAndNothingElse) {
    logger.AddLog(EEventType::CHARA_MOVE, BattleLogger::OWNER::ME, {2, 1});
    ASSERT_EQ(logger.GetLog().size(), 1u);
    const auto& entry = logger.GetLog()[0];
    EXPECT_EQ(entry.type, "CHARA_MOVE");
    EXPECT_EQ(entry.owner, "me");
    // The whole value is compared, so the members not listed must still hold their defaults; a
    // move that also set hp, for instance, would fail here.
    EXPECT_EQ(entry.value, (Value{.x = 2, .y = 1}));
    EXPECT_DOUBLE_EQ(entry.time, kFixedNow);
    ASSERT_NE(entry.eventBase, nullptr);
    EXPECT_EQ(entry.eventBase->EventType, EEventType::CHARA_MOVE);
}

TEST_F(BattleLoggerTest, EventsWithoutAClassOrThatDoNotDecodeAreNotRecorded) {
    struct Case {
        int code;
        CustomEventContent content;
    };
    // The first six codes give no event to record. The last two are moves that do not decode: one
    // lacks its y, the other has the double 2.0 where an integer is needed.
    for (const Case& c : std::vector<Case>{{17, {kFixedNow}},
                                           {18, {kFixedNow}},
                                           {19, {0.5f}},
                                           {6, {}},
                                           {253, {}},
                                           {255, {1}},
                                           {static_cast<int>(EEventType::CHARA_MOVE), {2}},
                                           {static_cast<int>(EEventType::CHARA_MOVE), {2.0, 1}}}) {
        logger.AddLog(static_cast<EEventType>(c.code), BattleLogger::OWNER::ENEMY, c.content);
        EXPECT_TRUE(logger.GetLog().empty()) << c.code << " " << Platform::ToString(c.content);
    }
    // The overload that takes the type as text: a null event is not recorded, even under a known
    // name.
    logger.AddLog("CHARA_MOVE", BattleLogger::OWNER::ENEMY, nullptr);
    EXPECT_TRUE(logger.GetLog().empty());
}

TEST_F(BattleLoggerTest, AnEntryHasExactlyTimeTypeOwnerAndTheThirteenValues) {
    logger.AddLog(EEventType::CHARA_HP_CHANGE, BattleLogger::OWNER::ENEMY, {450, -1});
    auto doc = nlohmann::json::parse(logger.ToJson());
    ASSERT_TRUE(doc.is_object());
    ASSERT_EQ(doc.size(), 1u);
    ASSERT_TRUE(doc["logs"].is_array());
    ASSERT_EQ(doc["logs"].size(), 1u);
    const auto& entry = doc["logs"][0];
    std::vector<std::string> keys;
    for (auto& [k, v] : entry.items())
        keys.push_back(k);
    // Sorted because only the set of keys matters here. The parsed object orders its keys by name,
    // so the written order is checked further down on the text itself.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"owner", "time", "type", "value"}));
    EXPECT_EQ(entry["owner"], "enemy");
    EXPECT_EQ(entry["type"], "CHARA_HP_CHANGE");
    EXPECT_DOUBLE_EQ(entry["time"].get<double>(), kFixedNow);
    const std::vector<std::string> members = {
        "x",         "y",         "hp",   "card_id",          "random_seed", "chara_id", "chara_lv",
        "attack_id", "attribute", "buff", "object_unique_id", "debuff_id",   "area_type"};
    // Members the event does not set are written too and not left out. An HP change sets hp and
    // attack_id, yet x is present and reads 0.
    ASSERT_EQ(entry["value"].size(), members.size());
    for (const auto& m : members) {
        ASSERT_TRUE(entry["value"].contains(m)) << m;
        EXPECT_TRUE(entry["value"][m].is_number_integer()) << m;
    }
    EXPECT_EQ(entry["value"]["hp"], 450);
    EXPECT_EQ(entry["value"]["attack_id"], -1);
    EXPECT_EQ(entry["value"]["x"], 0);
    // declaration order on the wire
    EXPECT_LT(logger.ToJson().find("\"time\""), logger.ToJson().find("\"type\""));
    EXPECT_LT(logger.ToJson().find("\"x\""), logger.ToJson().find("\"area_type\""));
}

TEST_F(BattleLoggerTest, AWrittenLogReadsBackAsTheSameEntriesInOrderWithoutEvents) {
    logger.AddLog(EEventType::CHARA_MOVE, BattleLogger::OWNER::ME, {2, 1});
    Platform::Clock::Advance(std::chrono::milliseconds(1250));
    logger.AddLog(EEventType::CHARA_ATTACK, BattleLogger::OWNER::ENEMY, {0, 1, 101, 1, 15});
    // Only the character id 2 and the level 7 of this content go into the log value. The user id,
    // the time and the rank numbers are not part of it, so they cannot come back from the text.
    logger.AddLog(EEventType::INITIAL_DATA, BattleLogger::OWNER::ENEMY, {"enemy-1", 2, 7, 999, 3, 40});
    logger.AddLog(EEventType::SYSTEM_AREA_CHANGE, BattleLogger::OWNER::ME, {5, 0, 3});
    const auto written = logger.GetBattleLog();
    const std::string text = logger.ToJson();

    BattleLogger reader;
    // An entry that must disappear: reading replaces the log instead of appending to it, otherwise
    // the sizes below would differ by one.
    reader.AddLog(EEventType::SYSTEM_STANDBY, BattleLogger::OWNER::ME, {});
    ASSERT_TRUE(reader.ReadFromJson(text));
    ASSERT_EQ(reader.GetLog().size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& a = written[i];
        const auto& b = reader.GetLog()[i];
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.owner, a.owner);
        EXPECT_EQ(b.value, a.value);
        EXPECT_DOUBLE_EQ(b.time, a.time);
        // Entries read back are made from their logged values alone, so even a known type has no
        // event object.
        EXPECT_EQ(b.eventBase, nullptr);
    }
    // Entry 1 was added after the clock moved on by 1250 ms, so this checks that fractions of a
    // second survive the text.
    EXPECT_DOUBLE_EQ(reader.GetLog()[1].time, kFixedNow + 1.25);
    EXPECT_EQ(reader.ToJson(), text);
}

TEST_F(BattleLoggerTest, TextThatIsNotALogDocumentReadsAsFailureWithNoEntries) {
    // The texts go from broken JSON through documents of the wrong shape to single members of the
    // wrong kind: a time given as text and an x of 1.5. One bad member fails the whole read.
    for (const char* text : {"", "{", "[]", "null", "{\"logs\": 5}", "{\"logs\": [{\"time\": \"noon\"}]}",
                             "{\"logs\": [{\"value\": {\"x\": 1.5}}]}"}) {
        // Added anew before each read, so that the empty log afterwards comes from the failed read
        // and not from an earlier one.
        logger.AddLog(EEventType::CHARA_MOVE, BattleLogger::OWNER::ME, {2, 1});
        EXPECT_FALSE(logger.ReadFromJson(text)) << text;
        EXPECT_TRUE(logger.GetLog().empty()) << text;
    }
    // A missing list counts as an empty log, while a list of the wrong kind, such as the 5 above,
    // is a failure.
    EXPECT_TRUE(logger.ReadFromJson("{}")) << "a document without entries";
    EXPECT_TRUE(logger.GetLog().empty());
}

TEST_F(BattleLoggerTest, TheDisplayFormShowsTheEventTheUtcTimeAndTheOwner) {
    // 3 h, 7 min, 9 s and 45 ms after 12:00:00 gives 15:07:09.045; the 45 must be padded to three
    // digits.
    Platform::Clock::Advance(std::chrono::milliseconds(3 * 3600 * 1000 + 7 * 60 * 1000 + 9 * 1000 + 45));
    logger.AddLog(EEventType::CHARA_MOVE, BattleLogger::OWNER::ENEMY, {2, 1});
    BattleLogger::LogDetail live = BattleLogger::GetTypeDetail(logger.GetLog()[0]);
    EXPECT_EQ(live.Name, "CHARA_MOVE");
    EXPECT_EQ(live.Description, "\"Tallowmere::MoveCharacterEvent\"");
    EXPECT_EQ(live.Date, "2026/04/01\n15:07:09.045") << "UTC, whatever the local zone";
    EXPECT_EQ(live.Owner, BattleLogger::OWNER::ENEMY);

    // The logger reads its own output: the text is complete before the read replaces the entries.
    // The description comes from the event object and is therefore lost, while name, date and
    // owner come from the entry and stay.
    ASSERT_TRUE(logger.ReadFromJson(logger.ToJson()));
    BattleLogger::LogDetail read = BattleLogger::GetTypeDetail(logger.GetLog()[0]);
    EXPECT_EQ(read.Name, "CHARA_MOVE");
    EXPECT_EQ(read.Description, "");
    EXPECT_EQ(read.Date, live.Date);
    EXPECT_EQ(read.Owner, BattleLogger::OWNER::ENEMY);

    // An entry with only its owner set still has a display form; its time of 0 shows as the start
    // of 1970.
    BattleLogger::SingleLog mine;
    mine.owner = "me";
    EXPECT_EQ(BattleLogger::GetTypeDetail(mine).Owner, BattleLogger::OWNER::ME);
    EXPECT_EQ(BattleLogger::GetTypeDetail(mine).Date, "1970/01/01\n00:00:00.000");
}

TEST_F(BattleLoggerTest, AttackDisplayNamesPreferTheOwnAttacksThenTheCard) {
    BattleMasterData master;
    COMMON_PARAMS common;
    common.NormalAttackId = 1;
    common.ChargeAttackId = 2;
    master.SetCommonParams(common);
    logger.SetMasterData(&master);
    BattleLogger::SetCardNameSource([](int32_t cardId) -> std::optional<std::string> {
        if (cardId == 12) return "水弾";
        return std::nullopt;
    });
    struct Case {
        int32_t card, attack;
        const char* name;
    };
    // The attack id is compared with the two common attacks first, so 1 and 2 win whatever the
    // card is, even for -1 or the unknown 999. Other attacks take the card's name: 12 with 112
    // gives it, 13 has none and becomes the unknown text. An attack of -1 is unknown even for card
    // 12, which does have a name.
    for (const Case& c : std::vector<Case>{{12, 1, "通常攻撃"},
                                           {12, 2, "通常攻撃(チャージ)"},
                                           {-1, 2, "通常攻撃(チャージ)"},
                                           {999, 2, "通常攻撃(チャージ)"},
                                           {12, 112, "水弾"},
                                           {13, 113, "不明"},
                                           {-1, 112, "不明"},
                                           {12, -1, "不明"}})
        EXPECT_EQ(logger.GetCardDisplayName(c.card, c.attack), c.name) << c.card << " " << c.attack;
}
