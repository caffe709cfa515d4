// The battle records read from their documents, the pattern grids built from PositionsJson, and the
// pattern mappings: hit timelines (relative, absolute, mirrored), launch points and random frames.
#include "masterdata/BattleRecords.h"

#include "masterdata/BattleMasterData.h"
#include "masterdata/MasterReader.h"
#include "net/Log.h"

#include <gtest/gtest.h>

using namespace Tallowmere;
using Tallowmere::Platform::Log::Capture;
using Tallowmere::Platform::Log::Level;

namespace {
// Collects the panels ForEachHitTarget reports for one frame, in the order of the calls, so the
// tests can compare order as well as content. The cell indexes are dropped here, and the field has
// its default extent.
std::vector<PanelPos> HitTargets(const st_Timeline& t, size_t frame, PanelPos start, bool reverse) {
    std::vector<PanelPos> out;
    ForEachHitTarget(t, t.Frames[frame].Positions, start, reverse, FieldExtent{},
                     [&](int32_t, int32_t, PanelPos p) { out.push_back(p); });
    return out;
}
// Builds a two-frame timeline from rows of "0" and "1". The rows under test go into frame 1; frame
// 0 is a fixed single cell, which is why the tests below mostly ask for frame 1.
st_Timeline Pattern(std::vector<std::string> rows, int anchorX, int anchorY, bool absolute = false) {
    st_Timeline t;
    t.Name = "p";
    t.AnchorX = anchorX;
    t.AnchorY = anchorY;
    t.Absolute = absolute;
    t.Frames = {MakeFrame({"1"}, 0.1f), MakeFrame(std::move(rows), 0.2f)};
    return t;
}
} // namespace

// The documents store enum values as plain numbers (an "Attribute" of 9 is read as NONE further
// down), so renumbering these enums would change the meaning of existing data. The check stops
// that at compile time.
static_assert(static_cast<int>(CARD_ATTRIBUTE::NONE) == 9);
static_assert(static_cast<int>(ATTACK_TYPE::OTHER) == 9999);

// The first record sets the fields to values that differ from their defaults and adds a key the
// record does not know, which must be skipped without an error. The second holds only its id and
// shows what absent keys leave behind.
TEST(BattleRecords, AnAttackReadsEveryFieldAndLeavesAbsentKeysZero) {
    auto r = MasterReader::ReadList<AttackDetail>(R"([
        {"AttackId": 7, "TurnLimit": 2, "Timeline": "fan", "SourcePos": "front", "Freeze": 0.5, "Damage": 30,
         "FreezeDamage": -1, "AddDamageByAreaCount": 5, "Type": 6, "Cutin": true, "Penetration": true,
         "Ground": true, "AnimationName": "Skill", "Effect": "Fire", "EffectAnimation": "Spin", "DebuffId": 10,
         "DebuffPercent": 25.5, "ObjectId": 3, "Break": true, "Blow": true, "AddCard": 2, "NeedEnemyAreaX": 3,
         "Unknown": [1, 2]},
        {"AttackId": 8}
    ])");
    ASSERT_TRUE(r) << r.Error();
    const AttackDetail& a = (*r)[0];
    EXPECT_EQ(a.AttackId, 7);
    EXPECT_EQ(a.TurnLimit, 2);
    EXPECT_EQ(a.Timeline, "fan");
    EXPECT_EQ(a.SourcePos, "front");
    EXPECT_FLOAT_EQ(a.Freeze, 0.5f);
    EXPECT_EQ(a.Damage, 30);
    // Negative numbers pass through unchanged; the reader does not clamp them to 0.
    EXPECT_EQ(a.FreezeDamage, -1);
    EXPECT_EQ(a.AddDamageByAreaCount, 5);
    EXPECT_EQ(a.Type, ATTACK_TYPE::OBJECT);
    EXPECT_TRUE(a.Cutin && a.Penetration && a.Ground && a.Break && a.Blow);
    EXPECT_EQ(a.AnimationName, "Skill");
    EXPECT_EQ(a.Effect, "Fire");
    EXPECT_EQ(a.EffectAnimation, "Spin");
    EXPECT_EQ(a.DebuffId, 10);
    EXPECT_FLOAT_EQ(a.DebuffPercent, 25.5f);
    EXPECT_EQ(a.ObjectId, 3);
    EXPECT_EQ(a.AddCard, 2);
    EXPECT_EQ(a.NeedEnemyAreaX, 3);
    const AttackDetail& b = (*r)[1];
    // A missing "Type" reads as ATTACK, so a record that leaves the key out is an ordinary attack
    // and not an error.
    EXPECT_EQ(b.Type, ATTACK_TYPE::ATTACK);
    EXPECT_EQ(b.FreezeDamage, 0);
    EXPECT_TRUE(b.Timeline.empty());
    EXPECT_FALSE(b.Penetration);
}

// Debuffs and objects are bare lists, characters sit in a list inside an object, and the common
// parameters are one object, hence ReadList for the first two and ReadObject for the others. The
// keys must match letter for letter, including "DamageRefrection".
TEST(BattleRecords, OtherRecordsReadTheirDocumentForms) {
    auto debuffs = MasterReader::ReadList<DebuffDetail>(R"([{"DebuffId": 3, "Myself": true, "Type": 5,
        "Time": 4.5, "RecoverCard": true, "RecoverPercent": 10, "RecoverDamage": 40, "DamageInterval": 0.5,
        "Damage": 2, "DebuffAttackPercent": 15, "DebuffCardAttackPoint": 12, "CancelPercent": 30}])");
    ASSERT_TRUE(debuffs) << debuffs.Error();
    const DebuffDetail& d = (*debuffs)[0];
    EXPECT_EQ(d.Type, DEBUFF_TYPE::BUFF_SHIELD);
    EXPECT_TRUE(d.Myself && d.RecoverCard);
    EXPECT_FLOAT_EQ(d.Time, 4.5f);
    EXPECT_EQ(d.RecoverDamage, 40);
    EXPECT_FLOAT_EQ(d.DamageInterval, 0.5f);
    EXPECT_EQ(d.DebuffCardAttackPoint, 12);
    EXPECT_FLOAT_EQ(d.CancelPercent, 30);

    auto objects = MasterReader::ReadList<ObjectDetail>(R"([{"ObjectId": 4, "ObjectName": "鏡", "HP": 60,
        "HitAttack": true, "HitEnemyAttack": true, "Ride": false, "RideBreak": true, "DamageRefrection": true,
        "LifeTime": 3, "AttackId": -1, "Resource": "Shield"}])");
    ASSERT_TRUE(objects) << objects.Error();
    EXPECT_EQ((*objects)[0].ObjectName, "鏡");
    EXPECT_TRUE((*objects)[0].DamageRefrection);
    EXPECT_EQ((*objects)[0].AttackId, -1);
    EXPECT_EQ((*objects)[0].Resource, "Shield");

    auto characters = MasterReader::ReadObject<WrapperCharacters>(R"({"Characters": [{"CharaId": 2,
        "CharaName": "Bram", "Attribute": 9, "ResourceId": 12, "Description": "d",
        "Params": [{"Lv": 1, "Exp": 0, "Hp": 120, "Atc": 9, "AtcCharge": 25, "AtcSpd": 1.5, "AtcBlaze": 0.8}]},
        {"CharaId": 3, "Attribute": 0}]})");
    ASSERT_TRUE(characters) << characters.Error();
    const CharacterDetail& c = characters->Characters[0];
    EXPECT_EQ(c.Attribute, CARD_ATTRIBUTE::NONE);
    EXPECT_EQ(c.ResourceId, 12);
    ASSERT_EQ(c.Params.size(), 1u);
    EXPECT_FLOAT_EQ(c.Params[0].AtcSpd, 1.5f);
    EXPECT_FLOAT_EQ(c.Params[0].AtcBlaze, 0.8f);
    // The reader takes a number that no enumerator has and keeps it as it is, so code that
    // switches on Attribute has to cope with values outside the list.
    EXPECT_EQ(static_cast<int>(characters->Characters[1].Attribute), 0) << "0 is no attribute of the list";

    auto common = MasterReader::ReadObject<COMMON_PARAMS>(R"({"MoveSpeed": 0.12, "NormalAttackId": 1,
        "ChargeAttackId": 2, "DebuffBlinkTime": 2, "Recommends": [5, 6], "ProjectUpdated": true,
        "Store_Android": "https://example.invalid/app"})");
    ASSERT_TRUE(common) << common.Error();
    EXPECT_FLOAT_EQ(common->MoveSpeed, 0.12f);
    EXPECT_EQ(common->Recommends, (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(common->GachaGold.empty());
    EXPECT_TRUE(common->ProjectUpdated);
    EXPECT_EQ(common->Store_Android, "https://example.invalid/app");
}

// Each entry of PositionsJson becomes one grid row, with 1 for true and 0 for false: [true, false,
// false, true] gives {1, 0, 0, 1}. The document's own "Positions" is a text here and must not make
// the load fail, as the grid comes from PositionsJson alone.
TEST(BattleRecords, PositionsAreBuiltFromPositionsJson) {
    BattleMasterData store;
    auto r = store.SetTimelinesMasterFromJson(R"({"Timelines": [{"Name": "wide", "AnchorX": 1, "AnchorY": 2,
        "Frames": [{"Speed": 0.25, "Positions": "ignored",
                    "PositionsJson": [{"x": [true, false, false, true]}, {"x": [false, true, true, false]},
                                      {"x": [false, false, false, false]}]}]}]})");
    ASSERT_TRUE(r) << r.Error();
    st_Timeline t = store.GetTimeline("wide");
    ASSERT_EQ(t.Frames.size(), 1u);
    EXPECT_EQ(t.Frames[0].Positions, (PositionGrid{{1, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 0, 0}}));
    EXPECT_FLOAT_EQ(t.Frames[0].Speed, 0.25f);
    EXPECT_EQ(t.AnchorX, 1);
    EXPECT_EQ(t.AnchorY, 2);
}

// In "bad", row 0 of frame 1 has two cells and row 1 has one. One uneven frame drops the whole
// timeline, its good frame 0 included, while the load itself succeeds.
TEST(BattleRecords, ATimelineWithUnevenRowsIsNotStored) {
    Capture log;
    BattleMasterData store;
    auto r = store.SetSourcePosMasterFromJson(R"({"Timelines": [
        {"Name": "bad", "Frames": [{"PositionsJson": [{"x": [true]}]},
                                   {"PositionsJson": [{"x": [true, true]}, {"x": [true]}]}]},
        {"Name": "good", "Frames": [{"PositionsJson": [{"x": [true]}]}]}]})");
    ASSERT_TRUE(r) << r.Error();
    // Only stored timelines are counted, so two in the document give 1. The dropped one shows up
    // in the log, not in the result.
    EXPECT_EQ(*r, 1u);
    EXPECT_TRUE(
        log.Contains(Level::Error, "SourcePos: timeline 'bad' is not stored: frame 1: row 1 has 1 cells"));
    EXPECT_EQ(store.GetSourcePos("good").Frames.size(), 1u);
    EXPECT_TRUE(store.GetSourcePos("bad").Frames.empty());
}

TEST(BattleRecords, HitMappingRelativeAbsoluteAndMirrored) {
    // rows [false, true] and [true, true] with the anchor at column 0 of row 1
    st_Timeline t = Pattern({"01", "11"}, 0, 1);
    // A set cell in column j of row i lands on x = start.x + j - AnchorX and y = start.y + AnchorY
    // - i. Cell (column 1, row 0) gives 1 + 1 - 0 = 2 and 1 + 1 - 0 = 2, the first panel expected.
    EXPECT_EQ(HitTargets(t, 1, {1, 1}, false), (std::vector<PanelPos>{{2, 2}, {1, 1}, {2, 1}}));
    // the same attack from the opponent, started on (1, 1) of its view
    EXPECT_EQ(HitTargets(t, 1, {1, 1}, true), (std::vector<PanelPos>{{3, 2}, {4, 1}, {3, 1}}));
    // absolute: the cell is the panel
    st_Timeline a = Pattern({"001", "000", "100"}, 5, 5, true);
    // The anchor (5, 5) and the start (4, 0) would move every cell if they were used. Row i is
    // taken directly as y, without the upward turn of relative patterns, and mirroring again
    // changes x only.
    EXPECT_EQ(HitTargets(a, 1, {4, 0}, false), (std::vector<PanelPos>{{2, 0}, {0, 2}}));
    EXPECT_EQ(HitTargets(a, 1, {4, 0}, true), (std::vector<PanelPos>{{3, 0}, {5, 2}}));
    // targets off the field are dropped; the first document row lies below the start panel
    st_Timeline off = Pattern({"111", "010"}, 1, 1);
    // From (0, 2) the first row maps to y = 2 + 1 - 0 = 3, above the top row 2, so all three of
    // its cells go. From (5, 0) only its last cell goes, at x = 5 + 2 - 1 = 6.
    EXPECT_EQ(HitTargets(off, 1, {0, 2}, false), (std::vector<PanelPos>{{0, 2}}));
    EXPECT_EQ(HitTargets(off, 1, {5, 0}, false), (std::vector<PanelPos>{{4, 1}, {5, 1}, {5, 0}}));
    std::vector<std::pair<int, int>> cells;
    // The callback gets the column before the row; the pairs are stored the other way round so
    // that the expected list reads row by row.
    ForEachHitTarget(off, off.Frames[1].Positions, {2, 1}, false, FieldExtent{},
                     [&](int32_t j, int32_t i, PanelPos) { cells.emplace_back(i, j); });
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 1}})) << "row order";
}

TEST(BattleRecords, LaunchPointsCountRowsDownward) {
    st_Timeline t = Pattern({"01", "11"}, 0, 1);
    // Both frames now hold the same pattern, so frames 0 and 1 can be asked for alike, while index
    // 2 lies past the end and must give an empty list.
    t.Frames[0] = t.Frames[1];
    // Here y = start.y + i - AnchorY, the opposite direction to hit targets: cell (column 1, row
    // 0) from (1, 1) gives y = 1 + 0 - 1 = 0, where the hit mapping gives 2 for the same pattern.
    EXPECT_EQ(LaunchPoints(t, 0, {1, 1}, 0), (std::vector<PanelPos>{{2, 0}, {1, 1}, {2, 1}}))
        << "the first row lies above the fighter";
    EXPECT_EQ(LaunchPoints(t, 1, {0, 2}, 0), (std::vector<PanelPos>{{1, 1}, {0, 2}, {1, 2}}));
    EXPECT_TRUE(LaunchPoints(t, 2, {1, 1}, 0).empty());
    t.LeftmostEnemyField = true;
    // With LeftmostEnemyField the last argument replaces x for every cell, while y is still
    // computed from the row. Two cells of one row then fall on the same point, and both are kept.
    EXPECT_EQ(LaunchPoints(t, 0, {1, 1}, 3), (std::vector<PanelPos>{{3, 0}, {3, 1}, {3, 1}}));
    t.LeftmostEnemyField = false;
    t.Absolute = true;
    EXPECT_EQ(LaunchPoints(t, 0, {1, 1}, 0), (std::vector<PanelPos>{{1, 0}, {0, 1}, {1, 1}}));
    // launch points are not limited to the field
    st_Timeline far = Pattern({"1"}, 3, 0);
    // x = 0 + 0 - 3 = -3 is returned as it is, so callers must be ready for points outside the
    // field.
    EXPECT_EQ(LaunchPoints(far, 1, {0, 1}, 0), (std::vector<PanelPos>{{-3, 1}}));
}

// FixRandomFrames reduces each frame after the first to one cell. It counts the cells that land on
// the field and pass the filter, hands that count to the draw function and keeps the cell with the
// drawn index, counted from 0. The timeline passed in stays unchanged, so the loop can use it
// again.
TEST(BattleRecords, RandomFramesKeepTheKthEligibleCell) {
    // frame 1: four cells, the last off the field when started on (4, 1)
    st_Timeline t = Pattern({"1111"}, 0, 0);
    t.Random = true;
    t.Frames.push_back(MakeFrame({"0000"}, 0.2f));
    struct Case {
        int drawn;
        PositionGrid frame1;
    } cases[] = {{0, {{1, 0, 0, 0}}}, {1, {{0, 1, 0, 0}}}, {2, {{0, 0, 1, 0}}}};
    for (auto& c : cases) {
        std::vector<int> counts;
        st_Timeline fixed = FixRandomFrames(t, {3, 1}, false, FieldExtent{}, nullptr, [&](int32_t count) {
            counts.push_back(count);
            return c.drawn;
        });
        // Started on x = 3, the four cells land on x = 3, 4, 5 and 6, and the last is off the
        // field, which leaves 3. Frame 2 has no set cell but is still drawn for with a count of 0,
        // which keeps the number of draws independent of the pattern.
        EXPECT_EQ(counts, (std::vector<int>{3, 0})) << "one draw per frame from frame 1, also for none";
        EXPECT_EQ(fixed.Frames[1].Positions, c.frame1) << c.drawn;
        EXPECT_EQ(fixed.Frames[0].Positions, t.Frames[0].Positions) << "frame 0 stays";
        EXPECT_EQ(fixed.Frames[2].Positions, (PositionGrid{{0, 0, 0, 0}}));
    }
    // the filter narrows the eligible cells; mirrored starts are mapped first
    std::vector<int> counts;
    auto onlyRight = [](PanelPos p) { return p.x >= 4; };
    st_Timeline fixed = FixRandomFrames(t, {3, 1}, false, FieldExtent{}, onlyRight, [&](int32_t count) {
        counts.push_back(count);
        return 1;
    });
    // Of x = 3, 4 and 5 the filter leaves 4 and 5, so the count is 2. Index 1 is then x = 5, the
    // third cell of the row.
    EXPECT_EQ(counts.front(), 2);
    EXPECT_EQ(fixed.Frames[1].Positions, (PositionGrid{{0, 0, 1, 0}}));
    st_Timeline notRandom = Pattern({"11"}, 0, 0);
    // The draw function is null here, so a timeline that is not marked Random must come back
    // without a draw. A null filter, as in the loop above, lets every cell on the field through.
    EXPECT_EQ(FixRandomFrames(notRandom, {0, 0}, false, FieldExtent{}, nullptr, nullptr).Frames[1].Positions,
              (PositionGrid{{1, 1}}));
}
