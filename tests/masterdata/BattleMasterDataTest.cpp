// The store of the battle documents: lookups with their not-found records and log lines, first-match
// indexes, copies, level parameters, and documents that cannot be read.
#include "masterdata/BattleMasterData.h"

#include "net/Log.h"

#include <gtest/gtest.h>

using namespace Tallowmere;
using Tallowmere::Platform::Log::Capture;
using Tallowmere::Platform::Log::Level;

namespace {
// Builds the store the tests below start from. Attack 5 and timeline "t1" each appear twice with
// different contents (Damage 10 then 99, one frame then none), so a lookup that took the last
// match would give a visibly different answer.
BattleMasterData Loaded() {
    BattleMasterData store;
    EXPECT_TRUE(store.SetAttacksMasterFromJson(R"([{"AttackId": 5, "Damage": 10, "Timeline": "t1"},
        {"AttackId": 6, "Damage": 20}, {"AttackId": 5, "Damage": 99}])"));
    EXPECT_TRUE(store.SetTimelinesMasterFromJson(R"({"Timelines": [
        {"Name": "t1", "Frames": [{"Speed": 0.1, "PositionsJson": [{"x": [true]}]}]},
        {"Name": "t1", "Frames": []}]})"));
    EXPECT_TRUE(store.SetSourcePosMasterFromJson(
        R"({"Timelines": [{"Name": "s1", "Frames": [{"PositionsJson": [{"x": [true]}]}]}]})"));
    EXPECT_TRUE(store.SetDebuffMasterFromJson(R"([{"DebuffId": 3, "Type": 1, "Damage": 2}])"));
    EXPECT_TRUE(store.SetObjectMasterFromJson(R"([{"ObjectId": 8, "HP": 40, "Resource": "Wall"}])"));
    EXPECT_TRUE(store.SetCharacterMasterFromJson(R"({"Characters": [
        {"CharaId": 1, "Params": [{"Lv": 1, "Hp": 100}, {"Lv": 2, "Hp": 110}, {"Lv": 3, "Hp": 125}]},
        {"CharaId": 2, "Params": []}]})"));
    EXPECT_TRUE(store.SetCommonMasterFromJson(R"({"NormalAttackId": 5, "ChargeAttackId": 6})"));
    return store;
}
} // namespace

TEST(BattleMasterData, FoundRecordsAreTheFirstOfTheirKey) {
    BattleMasterData store = Loaded();
    // The capture starts after Loaded(), so the count of zero errors at the end speaks for the
    // lookups alone and not for the loading.
    Capture log;
    EXPECT_EQ(store.GetAttackData(5).Damage, 10);
    EXPECT_EQ(store.GetAttackData(6).Damage, 20);
    // The second "t1" has an empty frame list, so a size of 1 shows that the first record won.
    EXPECT_EQ(store.GetTimeline("t1").Frames.size(), 1u);
    EXPECT_EQ(store.GetSourcePos("s1").Frames.size(), 1u);
    EXPECT_EQ(store.GetDebuff(3).Damage, 2);
    EXPECT_EQ(store.GetObjectData(8).HP, 40);
    EXPECT_EQ(store.GetCharacterData(1).Params.size(), 3u);
    EXPECT_EQ(store.GetCharacterDataCount(), 2);
    EXPECT_TRUE(store.HasCommonParams());
    EXPECT_EQ(store.CommonParams.ChargeAttackId, 6);
    // The duplicate of attack 5 is hidden from GetAttackData but stays in the list, which makes
    // three records for two distinct ids.
    EXPECT_EQ(store.Attacks().size(), 3u) << "document order, duplicates kept";
    EXPECT_EQ(log.Count(Level::Error), 0u);
}

TEST(BattleMasterData, NotFoundRecordsAndTheirLogLines) {
    BattleMasterData store = Loaded();
    struct Case {
        const char* what;
        std::function<bool()> answer;
        const char* logged; // nullptr: nothing
    } cases[] = {
        {"attack",
         [&] {
             AttackDetail a = store.GetAttackData(404);
             return a.AttackId == -1 && a.Damage == 0 && a.Timeline.empty() && a.Type == ATTACK_TYPE::ATTACK;
         },
         "AttackDataが見つかりません！ 404"},
        {"timeline",
         [&] {
             // A missing timeline still has one frame with a single cell of 0, so a caller may
             // read Frames[0] without a check. The name "none" gets a one-frame record too, but
             // without an error line.
             st_Timeline t = store.GetTimeline("x");
             return t.Name.empty() && t.Frames.size() == 1 && t.Frames[0].Positions == PositionGrid{{0}} &&
                    t.Frames[0].PositionsJson.empty() && t.Frames[0].Speed == 0 && !t.Random && !t.Absolute;
         },
         "Timelineが見つかりません！"},
        {"timeline none", [&] { return store.GetTimeline("none").Frames.size() == 1; }, nullptr},
        {"launch points",
         [&] {
             // Missing launch points come back without any frame, unlike a missing timeline, so
             // code that uses this record must not index Frames[0] unchecked.
             st_Timeline t = store.GetSourcePos("x");
             return t.Frames.empty() && t.Name.empty();
         },
         "SourcePosが見つかりません！"},
        {"debuff",
         [&] {
             DebuffDetail d = store.GetDebuff(9);
             return d.DebuffId == 0 && d.Type == DEBUFF_TYPE::DEBUFF_NONE && d.Damage == 0;
         },
         "Debuffが見つかりません！"},
        {"object",
         [&] {
             ObjectDetail o = store.GetObjectData(9);
             return o.ObjectId == -1 && o.Resource.empty() && o.HP == 0;
         },
         "ObjectDataが見つかりません！ 9"},
        {"character",
         [&] {
             CharacterDetail c = store.GetCharacterData(9);
             return c.CharaId == 0 && c.Params.empty();
         },
         "Characterが見つかりません！"},
        {"params of a missing character", [&] { return store.GetCharacterParams(9, 1).Hp == 0; },
         "CharacterParamが見つかりません！"},
        {"params of a character without levels", [&] { return store.GetCharacterParams(2, 1).Lv == 0; },
         "CharacterParamが見つかりません！"},
    };
    // A new capture per case keeps the lines of one lookup out of the count of the next.
    for (auto& c : cases) {
        Capture log;
        EXPECT_TRUE(c.answer()) << c.what;
        if (c.logged) {
            // The count of exactly one matters for the level parameters: for the missing character
            // 9 only the CharacterParam line may appear, not a second line about the character
            // itself.
            EXPECT_EQ(log.Count(Level::Error), 1u) << c.what;
            EXPECT_TRUE(log.Contains(Level::Error, c.logged)) << c.what;
        } else {
            EXPECT_EQ(log.Count(Level::Error), 0u) << c.what;
        }
    }
}

// Levels outside the list are clamped to its ends. Character 1 has levels 1 to 3, so 0 and -4 give
// the Hp of level 1 (100) and 7 gives that of level 3 (125), without falling back to the empty
// record.
TEST(BattleMasterData, LevelParameters) {
    BattleMasterData store = Loaded();
    struct Case {
        int lv, hp;
    } cases[] = {{1, 100}, {2, 110}, {3, 125}, {0, 100}, {-4, 100}, {7, 125}};
    for (auto& c : cases)
        EXPECT_EQ(store.GetCharacterParams(1, c.lv).Hp, c.hp) << c.lv;
}

TEST(BattleMasterData, LookupsHandOutCopies) {
    BattleMasterData store = Loaded();
    AttackDetail a = store.GetAttackData(5);
    a.Damage = 1;
    st_Timeline t = store.GetTimeline("t1");
    // The write goes into the nested grid, so a copy that shared its frames or rows with the store
    // would show up as 0 in the second lookup below.
    t.Frames[0].Positions[0][0] = 0;
    EXPECT_EQ(store.GetAttackData(5).Damage, 10);
    EXPECT_EQ(store.GetTimeline("t1").Frames[0].Positions[0][0], 1);
}

// A setter must read the whole document before it touches its list. Every setter is given one bad
// document on the same store, and afterwards each kind still answers with the values from
// Loaded().
TEST(BattleMasterData, AnUnreadableDocumentKeepsWhatWasStored) {
    BattleMasterData store = Loaded();
    struct Case {
        const char* what;
        std::function<Platform::Result<size_t>()> load;
        const char* error;
    } cases[] = {
        {"attacks", [&] { return store.SetAttacksMasterFromJson(R"([{"AttackId": "five"}])"); },
         "Items[0].AttackId: expected an integer"},
        {"timelines", [&] { return store.SetTimelinesMasterFromJson(R"({"Timelines": [{"Frames": 3}]})"); },
         "Timelines[0].Frames: expected a list"},
        {"launch points", [&] { return store.SetSourcePosMasterFromJson("[1, 2]"); }, "expected an object"},
        {"debuffs", [&] { return store.SetDebuffMasterFromJson("not json"); }, "not JSON"},
        {"objects", [&] { return store.SetObjectMasterFromJson(R"([{"Ride": 1}])"); },
         "expected true or false"},
        {"characters",
         [&] { return store.SetCharacterMasterFromJson(R"({"Characters": [{"Params": [{"Lv": "x"}]}]})"); },
         "Characters[0].Params[0].Lv"},
        {"common", [&] { return store.SetCommonMasterFromJson(R"({"MoveSpeed": "fast"})"); }, "MoveSpeed"},
    };
    for (auto& c : cases) {
        auto r = c.load();
        EXPECT_FALSE(r) << c.what;
        // Only a part of the error text is compared. Where the fault lies in a record, that part
        // holds its path, with list positions counted from 0: "Items[0].AttackId" is the first
        // record of a document that is a bare list.
        EXPECT_NE(r.Error().find(c.error), std::string::npos) << c.what << ": " << r.Error();
    }
    // Capturing begins after the failed loads, so whatever they logged does not count against the
    // lookups that follow.
    Capture log;
    EXPECT_EQ(store.GetAttackData(6).Damage, 20);
    EXPECT_EQ(store.GetTimeline("t1").Frames.size(), 1u);
    EXPECT_EQ(store.GetSourcePos("s1").Frames.size(), 1u);
    EXPECT_EQ(store.GetDebuff(3).Damage, 2);
    EXPECT_EQ(store.GetObjectData(8).HP, 40);
    EXPECT_EQ(store.GetCharacterParams(1, 2).Hp, 110);
    EXPECT_EQ(store.CommonParams.NormalAttackId, 5);
    EXPECT_EQ(log.Count(Level::Error), 0u);
}

TEST(BattleMasterData, ASetterReplacesTheWholeList) {
    BattleMasterData store = Loaded();
    auto r = store.SetAttacksMasterFromJson(R"([{"AttackId": 6, "Damage": 1}])");
    ASSERT_TRUE(r);
    // The result of a setter is the number of records it stored, here 1, not the number of the
    // list it replaced.
    EXPECT_EQ(*r, 1u);
    Capture log;
    EXPECT_EQ(store.GetAttackData(6).Damage, 1);
    // Attack 5 was in the old list only. Getting the not-found id -1 shows that a load replaces
    // the list and does not merge into it.
    EXPECT_EQ(store.GetAttackData(5).AttackId, -1);
    // An object without the "Timelines" key is readable and counts as an empty list. It therefore
    // succeeds with 0 and clears the stored timelines, where an unreadable document would have
    // kept them.
    auto empty = store.SetTimelinesMasterFromJson("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, 0u);
    EXPECT_EQ(store.GetTimeline("t1").Name, "");
}
