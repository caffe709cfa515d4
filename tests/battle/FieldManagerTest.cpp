// The battle field: the grid and its placement, the appearance delays, the column and count queries, the
// state rule, the owner display, area changes under the timed rule, the reset timers, received changes
// and pause.
#include "BattleFixture.h"
#include "platform/Animator.h"
#include "platform/Templates.h"
#include "shell/core/DisplaySettings.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using Tallowmere::Platform::Node;

namespace {
// Adds nothing of its own: the field, both fighters, the stepping of frames and the scene that
// records raised events come from the shared fixture. Most tests start with StartField; the two
// that build a field from its template call Init themselves, because they need a scaled parent or
// a field that is not built yet.
class FieldTest : public BattleFixture {};

const EChangeAreaType CRACK = EChangeAreaType::AREA_CRACK;
const EChangeAreaType BREAK = EChangeAreaType::AREA_BREAK;
const EChangeAreaType STEAL = EChangeAreaType::AREA_STEAL;

// Joins the names of the active owner sprites with "+", in a fixed order, and gives an empty
// string when none is active. Comparing the result with "own" therefore also proves that the other
// five are hidden; two sprites left on together would read "own+enemy" and fail.
std::string Look(SingleField& p) {
    std::string shown;
    for (auto [node, name] : {std::pair{p.OwnSprite, "own"},
                              {p.OwnCrackSprite, "own_crack"},
                              {p.OwnBreakSprite, "own_break"},
                              {p.EnemySprite, "enemy"},
                              {p.EnemyCrackSprite, "enemy_crack"},
                              {p.EnemyBreakSprite, "enemy_break"}})
        if (node->ActiveSelf()) shown += shown.empty() ? name : std::string("+") + name;
    return shown;
}
} // namespace

TEST_F(FieldTest, GridIsSixByThreeWithOwnColumnsOnTheLeft) {
    StartField();
    // A position off the grid gives null on either side of the range, in both the column and the
    // row, so callers have to test the result before using it.
    EXPECT_EQ(field->GetSingleField(6, 0), nullptr);
    EXPECT_EQ(field->GetSingleField(-1, 0), nullptr);
    EXPECT_EQ(field->GetSingleField(0, 3), nullptr);
    EXPECT_EQ(field->GetSingleFieldObjects(PanelPos{6, 1}), nullptr);
    for (int x = 0; x < 6; ++x) {
        for (int y = 0; y < 3; ++y) {
            auto& p = Panel(x, y);
            FIELD_OWNER expected = x <= 2 ? FIELD_OWNER::OWN : FIELD_OWNER::ENEMY;
            EXPECT_EQ(p.GetDefaultFieldOwner(), expected) << x << "," << y;
            EXPECT_EQ(p.GetFieldOwner(), expected);
            EXPECT_EQ(p.GetFieldState(), FIELD_STATE::NONE);
            EXPECT_EQ(p.GetDamageType(), DAMAGE_TYPE::NONE);
            EXPECT_EQ(Look(p), x <= 2 ? "own" : "enemy");
        }
    }
    // Mirroring is 5 − x: the outer columns 0 and 5 swap, and so do the two that meet in the
    // middle, 2 and 3.
    EXPECT_EQ(field->ReverseXPosition(0), 5);
    EXPECT_EQ(field->ReverseXPosition(2), 3);
    EXPECT_EQ(field->getPlayerSideManager(PlayerSide::PLAYER), &field->playerSide);
    EXPECT_EQ(field->getPlayerSideManager(PlayerSide::ENEMY), &field->enemySide);
    // The expected error is announced before the call that causes it. A side value outside the
    // enum is reported and gives null instead of falling back to one of the two sides.
    ExpectError("getPlayerSideManager");
    EXPECT_EQ(field->getPlayerSideManager(static_cast<PlayerSide>(2)), nullptr);
}

// The two side views hold the same facts with own and opponent swapped, so code written for one
// side works for the other. They point at the field's own object lists instead of keeping copies,
// which is why addresses are compared here.
TEST_F(FieldTest, SideViewsMirrorEachOther) {
    StartField();
    auto& p = field->playerSide;
    auto& e = field->enemySide;
    EXPECT_EQ(p.PlayerSide, PlayerSide::PLAYER);
    EXPECT_EQ(p.OwnChara, me);
    EXPECT_EQ(p.OpponentChara, enemy);
    EXPECT_EQ(p.OwnObjects, &field->OwnObjects);
    EXPECT_EQ(p.FieldOwner, FIELD_OWNER::OWN);
    EXPECT_EQ(p.OpponentFieldOwner, FIELD_OWNER::ENEMY);
    EXPECT_EQ(p.OwnCharaParams.Hp, 100);
    EXPECT_EQ(e.PlayerSide, PlayerSide::ENEMY);
    EXPECT_EQ(e.OwnChara, enemy);
    EXPECT_EQ(e.OpponentChara, me);
    EXPECT_EQ(e.OwnObjects, &field->EnemyObjects);
    EXPECT_EQ(e.OpponentObjects, &field->OwnObjects);
    EXPECT_EQ(e.FieldOwner, FIELD_OWNER::ENEMY);
    EXPECT_EQ(e.OpponentFieldOwner, FIELD_OWNER::OWN);
    // The full durations in seconds that the timer tests below count on: 4 for a crack, 6 for a
    // break, 5 for a steal.
    EXPECT_FLOAT_EQ(field->MaxFieldTime().CrackTime, 4);
    EXPECT_FLOAT_EQ(field->MaxFieldTime().BreakTime, 6);
    EXPECT_FLOAT_EQ(field->MaxFieldTime().StealTime, 5);
}

TEST_F(FieldTest, PanelsArePlacedCentredWithRowZeroOnTop) {
    StartField();
    struct Case {
        int x, y;
        float px, py, pz;
    } cases[] = {
        // x: 2.25·x + 1.125 − 6.75; y: 3.075 − 1.025 − 2.05·y − 1.8; depth −y/10
        {0, 0, -5.625f, 0.25f, 0},
        {5, 0, 5.625f, 0.25f, 0},
        {2, 1, -1.125f, -1.8f, -0.1f},
        {3, 2, 1.125f, -3.85f, -0.2f},
    };
    // Worked for (3, 2): x is 6.75 + 1.125 − 6.75 = 1.125, and y is 3.075 − 1.025 − 4.1 − 1.8 =
    // −3.85. Columns 0 and 5 come out at −5.625 and 5.625, which shows that the grid is centred.
    for (auto& c : cases) {
        auto pos = Panel(c.x, c.y).GetOriginalPosition();
        EXPECT_NEAR(pos.x, c.px, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(pos.y, c.py, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(pos.z, c.pz, 1e-6) << c.x << "," << c.y;
        // The remembered original position has to equal the node's actual one exactly, so this
        // comparison has no tolerance, unlike the computed values above.
        EXPECT_EQ(field->GetSingleFieldObjects(c.x, c.y)->AnchoredPosition(), pos);
    }
}

// The field is created under the scaled parent and initialised by hand, since the placement is
// worked out from the parent it has at Init. Panel (0, 1) would sit at (−5.625, −1.8, −0.1); a
// scale of 2 doubles all three, the depth included.
TEST_F(FieldTest, TheParentsHorizontalScaleScalesThePlacement) {
    auto* parent = App().Root().Create<Platform::Node>("Scaled");
    parent->SetScale({2, 2});
    Node* node = Platform::Templates::Create("BattleField", parent);
    auto* f = node->GetBehaviour<FieldManager>();
    f->Init(scene);
    auto pos = f->GetSingleField(0, 1)->GetOriginalPosition();
    EXPECT_NEAR(pos.x, -11.25f, 1e-5);
    EXPECT_NEAR(pos.y, -3.6f, 1e-5);
    EXPECT_NEAR(pos.z, -0.2f, 1e-6);
}

TEST_F(FieldTest, PanelsAppearColumnByColumn) {
    StartField();
    // Show(⌊y·3.33⌋ + 10·x) frames after the field starts
    struct Case {
        int x, y, frames;
    } cases[] = {{0, 0, 0}, {0, 1, 3}, {0, 2, 6}, {1, 0, 10}, {4, 2, 46}, {5, 2, 56}};
    // Counts the frames already run, so that each row steps only the difference. The rows must
    // stay in ascending order of frames, or the step count would turn negative. From (0, 1) at
    // frame 3 to (0, 2) at frame 6, the loop steps 2, checks that the panel is still hidden, then
    // steps 1 more.
    int stepped = 0;
    for (auto& c : cases) {
        if (c.frames > 0) {
            Step(c.frames - 1 - stepped);
            stepped = c.frames - 1;
            EXPECT_FALSE(Panel(c.x, c.y).IsShown()) << c.x << "," << c.y << " one frame early";
            Step(1);
            ++stepped;
        }
        // Panel (0, 0) has a delay of 0 and must be visible straight after the start, before any
        // frame has run; that is why its row skips the stepping.
        EXPECT_TRUE(Panel(c.x, c.y).IsShown()) << c.x << "," << c.y;
        auto* animator = field->GetSingleFieldObjects(c.x, c.y)->GetBehaviour<Platform::Animator>();
        EXPECT_EQ(animator->CurrentState().name, "Show") << c.x << "," << c.y;
    }
}

// The changes build up from one check to the next. In each row the enemy's column total equals 6
// minus the leftmost enemy column, and the two panel counts add up to 18, because no panel here is
// without an owner.
TEST_F(FieldTest, ColumnAndCountQueries) {
    StartField();
    struct Expect {
        int rightmostOwn, leftmostEnemy, enemyTotalX, own, enemyCount;
    };
    auto check = [&](const char* what, Expect e) {
        EXPECT_EQ(field->RightmostOwnFieldX(), e.rightmostOwn) << what;
        EXPECT_EQ(field->LeftmostEnemyFieldX(), e.leftmostEnemy) << what;
        EXPECT_EQ(field->GetEnemyAreaTotalX(), e.enemyTotalX) << what;
        EXPECT_EQ(field->TotalOwnAreaCount(), e.own) << what;
        EXPECT_EQ(field->TotalEnemyAreaCount(), e.enemyCount) << what;
    };
    check("defaults", {2, 3, 3, 9, 9});
    for (int y = 0; y < 3; ++y)
        Panel(3, y).SetFieldOwner(FIELD_OWNER::OWN, EFFECT_CHANGE::STRONG);
    check("column 3 taken", {3, 4, 2, 12, 6});
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y)
            Panel(x, y).SetFieldOwner(FIELD_OWNER::OWN, EFFECT_CHANGE::NONE);
    // With no enemy panel the leftmost enemy column is 6, one past the grid, so it must not be
    // used as a panel position unchecked.
    check("no enemy panel", {5, 6, 0, 18, 0});
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y)
            Panel(x, y).SetFieldOwner(FIELD_OWNER::ENEMY, EFFECT_CHANGE::NONE);
    // With no own panel the rightmost own column is 0, not −1. That result alone does not tell an
    // empty side from one that still holds column 0; the count of 0 does.
    check("no own panel", {0, 0, 6, 0, 18});
}

// The filter is read from the attacker's point of view: for an enemy attack, ONLY_ME means the
// enemy's panels. So ONLY_ME on (4, 1) misses for our attack and hits for theirs. ALL ignores the
// owner, and a value outside the enum hits nothing.
TEST_F(FieldTest, AttackFilterByCurrentOwner) {
    StartField();
    struct Case {
        FIELD_FILTER filter;
        bool enemyAttack;
        PanelPos pos;
        bool hits;
    } cases[] = {
        {FIELD_FILTER::ALL, false, {4, 1}, true},
        {FIELD_FILTER::ALL, true, {0, 0}, true},
        {FIELD_FILTER::ONLY_ME, false, {1, 1}, true},
        {FIELD_FILTER::ONLY_ME, false, {4, 1}, false},
        {FIELD_FILTER::ONLY_ME, true, {4, 1}, true},
        {FIELD_FILTER::ONLY_ENEMY, false, {4, 1}, true},
        {FIELD_FILTER::ONLY_ENEMY, false, {1, 1}, false},
        {FIELD_FILTER::ONLY_ENEMY, true, {1, 1}, true},
        {static_cast<FIELD_FILTER>(7), false, {1, 1}, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(field->CheckAttackFilter(c.filter, c.enemyAttack, c.pos), c.hits)
            << static_cast<int>(c.filter) << " " << c.enemyAttack << " " << c.pos.x;
    // A position off the field belongs to neither side, so the owner test is false there instead
    // of failing.
    EXPECT_FALSE(field->IsSameFieldOwner(false, {-1, 0}));
}

TEST_F(FieldTest, StateRule) {
    StartField();
    struct Case {
        FIELD_STATE from, to, result;
    } cases[] = {
        {FIELD_STATE::NONE, FIELD_STATE::CRACK, FIELD_STATE::CRACK},
        {FIELD_STATE::NONE, FIELD_STATE::BREAK, FIELD_STATE::BREAK},
        {FIELD_STATE::CRACK, FIELD_STATE::BREAK, FIELD_STATE::BREAK},
        {FIELD_STATE::BREAK, FIELD_STATE::CRACK, FIELD_STATE::BREAK}, // a broken panel cannot crack
        {FIELD_STATE::BREAK, FIELD_STATE::NONE, FIELD_STATE::NONE},
        {FIELD_STATE::CRACK, FIELD_STATE::NONE, FIELD_STATE::NONE},
    };
    for (auto& c : cases) {
        auto& p = Panel(1, 1);
        // The starting state goes through the same rule as the change under test, so it is only
        // reached from a panel that has been reset.
        p.SetFieldState(c.from);
        p.SetFieldState(c.to);
        EXPECT_EQ(p.GetFieldState(), c.result)
            << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to);
        // Without this reset the third row would prove nothing: the second leaves the panel
        // broken, the crack it starts from would be refused, and the row would still end in BREAK.
        p.SetDefaultFieldState();
    }
}

// Each argument decides its own part of the display. The owner picks the sprite set and the clip,
// the change picks the full clip for STRONG or the "_Small" one for NORMAL, and the state picks
// the sprite variant and the sound. ENEMY, NORMAL and CRACK thus give "enemy_crack",
// "ChangeEnemyField_Small" and "se_field_crack".
TEST_F(FieldTest, OwnerDisplayShowsOneLookAndPlaysItsAnimationAndSound) {
    StartField();
    Step(60); // every panel visible
    // Empties the list of sounds gathered while the panels appeared.
    TakeSounds();
    auto& p = Panel(1, 1);
    auto* animator = field->GetSingleFieldObjects(1, 1)->GetBehaviour<Platform::Animator>();
    struct Case {
        FIELD_OWNER owner;
        EFFECT_CHANGE change;
        FIELD_STATE state;
        const char* look;
        const char* clip;
        const char* sound;
    } cases[] = {
        {FIELD_OWNER::ENEMY, EFFECT_CHANGE::STRONG, FIELD_STATE::NONE, "enemy", "ChangeEnemyField", ""},
        {FIELD_OWNER::OWN, EFFECT_CHANGE::NORMAL, FIELD_STATE::NONE, "own", "ChangeOwnField_Small", ""},
        {FIELD_OWNER::ENEMY, EFFECT_CHANGE::NORMAL, FIELD_STATE::CRACK, "enemy_crack",
         "ChangeEnemyField_Small", "se_field_crack"},
        {FIELD_OWNER::OWN, EFFECT_CHANGE::STRONG, FIELD_STATE::BREAK, "own_break", "ChangeOwnField",
         "se_field_break"},
        {FIELD_OWNER::NONE, EFFECT_CHANGE::STRONG, FIELD_STATE::NONE, "", "", ""},
    };
    for (auto& c : cases) {
        p.SetDefaultFieldState();
        p.SetFieldState(c.state);
        // Stopping the animator clears the clip of the previous row. Otherwise the last row, where
        // an owner of NONE plays nothing, would still read the old name.
        animator->Stop();
        Step(1);
        // Drops whatever setting the state may have played, so that the sound read below can only
        // come from the owner change.
        TakeSounds();
        p.SetFieldOwner(c.owner, c.change);
        EXPECT_EQ(p.GetFieldOwner(), c.owner);
        EXPECT_EQ(Look(p), c.look);
        EXPECT_EQ(animator->CurrentState().name, c.clip);
        Step(1);
        auto sounds = TakeSounds();
        EXPECT_EQ(sounds.empty() ? "" : sounds.front(), c.sound) << c.look;
    }
}

// Panel (5, 2) appears only at frame 56 and no frame has run yet. The sprite must change at once
// all the same, so that the panel shows the right owner when it does appear.
TEST_F(FieldTest, OwnerChangesBeforeAPanelIsVisibleDoNotAnimate) {
    StartField();
    auto* animator = field->GetSingleFieldObjects(5, 2)->GetBehaviour<Platform::Animator>();
    Panel(5, 2).SetFieldOwner(FIELD_OWNER::OWN, EFFECT_CHANGE::STRONG);
    EXPECT_FALSE(animator->CurrentState().valid);
    EXPECT_EQ(Look(Panel(5, 2)), "own");
}

TEST_F(FieldTest, MarkersFollowDamageTypeTargetAndStrikeTime) {
    StartField();
    auto& p = Panel(2, 2);
    // Both damage types light the same sprite; only NONE puts it out. Whose attack it is can be
    // told only by the shapes of the colour-blind field.
    p.SetDamageType(DAMAGE_TYPE::ENEMY);
    EXPECT_TRUE(p.DamageSprite->ActiveSelf());
    p.SetDamageType(DAMAGE_TYPE::OWN);
    EXPECT_TRUE(p.DamageSprite->ActiveSelf());
    p.SetDamageType(DAMAGE_TYPE::NONE);
    EXPECT_FALSE(p.DamageSprite->ActiveSelf());
    EXPECT_EQ(p.GetDamageType(), DAMAGE_TYPE::NONE);
    p.SetTargetVisible(true);
    EXPECT_TRUE(p.TargetSprite->ActiveSelf());
    p.SetTargetVisible(false);
    EXPECT_FALSE(p.TargetSprite->ActiveSelf());
    // The strike effect is visible while the value is above zero and its body is scaled by it, 0.5
    // giving half size in both directions. Zero hides the effect.
    p.SetDamageCreateTime(0.5f);
    EXPECT_TRUE(p.CreateEffect->ActiveSelf());
    EXPECT_EQ(p.CreateEffectBody->Scale(), (Platform::Vec2{0.5f, 0.5f}));
    p.SetDamageCreateTime(0);
    EXPECT_FALSE(p.CreateEffect->ActiveSelf());
}

TEST_F(FieldTest, AreaChangesAndTheTimedRule) {
    struct Case {
        const char* what;
        GameModeType mode;
        int x;
        EChangeAreaType type;
        PlayerSide side;
        FIELD_OWNER owner;
        FIELD_STATE state;
        // The braces list the break, crack and steal times in that order, so {0, 4, 0} is a
        // running crack timer and nothing else.
        st_FieldTime timers;
    } cases[] = {
        // timed when the panel's default owner is the side's own owner
        {"crack own for player",
         GameModeType::PvP,
         1,
         CRACK,
         PlayerSide::PLAYER,
         FIELD_OWNER::OWN,
         FIELD_STATE::CRACK,
         {0, 4, 0}},
        // a crack, a break or a reversed steal of a panel of the other side's area is timed too: the
        // other client sees it the same way and would not time it either
        {"crack enemy's for player",
         GameModeType::PvP,
         4,
         CRACK,
         PlayerSide::PLAYER,
         FIELD_OWNER::ENEMY,
         FIELD_STATE::CRACK,
         {0, 4, 0}},
        {"break own for enemy side",
         GameModeType::PvP,
         1,
         BREAK,
         PlayerSide::ENEMY,
         FIELD_OWNER::OWN,
         FIELD_STATE::BREAK,
         {6, 0, 0}},
        {"crack enemy's for enemy side",
         GameModeType::PvP,
         4,
         CRACK,
         PlayerSide::ENEMY,
         FIELD_OWNER::ENEMY,
         FIELD_STATE::CRACK,
         {0, 4, 0}},
        {"break own for player",
         GameModeType::PvP,
         1,
         BREAK,
         PlayerSide::PLAYER,
         FIELD_OWNER::OWN,
         FIELD_STATE::BREAK,
         {6, 0, 0}},
        {"steal own for player",
         GameModeType::PvP,
         1,
         STEAL,
         PlayerSide::PLAYER,
         FIELD_OWNER::ENEMY,
         FIELD_STATE::NONE,
         {0, 0, 5}},
        // a steal of a panel of the other side's area hands it back to its default owner: no timer
        {"steal own for enemy side",
         GameModeType::PvP,
         1,
         STEAL,
         PlayerSide::ENEMY,
         FIELD_OWNER::ENEMY,
         FIELD_STATE::NONE,
         {0, 0, 0}},
        {"steal reverse enemy's for player",
         GameModeType::PvP,
         4,
         EChangeAreaType::AREA_STEAL_REVERSE,
         PlayerSide::PLAYER,
         FIELD_OWNER::OWN,
         FIELD_STATE::NONE,
         {0, 0, 5}},
        {"training times everything",
         GameModeType::Training,
         4,
         CRACK,
         PlayerSide::PLAYER,
         FIELD_OWNER::ENEMY,
         FIELD_STATE::CRACK,
         {0, 4, 0}},
        {"training steal",
         GameModeType::Training,
         1,
         STEAL,
         PlayerSide::ENEMY,
         FIELD_OWNER::ENEMY,
         FIELD_STATE::NONE,
         {0, 0, 5}},
        {"resets are not area changes",
         GameModeType::PvP,
         1,
         EChangeAreaType::AREA_DEFAULT_STATE,
         PlayerSide::PLAYER,
         FIELD_OWNER::OWN,
         FIELD_STATE::NONE,
         {0, 0, 0}},
    };
    for (auto& c : cases) {
        // Each row gets a new field. The old one is destroyed at once, not at the end of a frame,
        // and the recorded events are cleared, so no owner, state or timer of one row reaches the
        // next. The first pass has no field to remove.
        if (fieldNode) fieldNode->DestroyNow();
        scene.Clear();
        StartField(c.mode);
        // The results are read without stepping a frame, so a timer that was started still shows
        // its full duration.
        field->AreaChange(c.x, 1, c.type, c.side);
        auto& p = Panel(c.x, 1);
        EXPECT_EQ(p.GetFieldOwner(), c.owner) << c.what;
        EXPECT_EQ(p.GetFieldState(), c.state) << c.what;
        auto t = field->GetFieldTime(c.x, 1);
        EXPECT_FLOAT_EQ(t.BreakTime, c.timers.BreakTime) << c.what;
        EXPECT_FLOAT_EQ(t.CrackTime, c.timers.CrackTime) << c.what;
        EXPECT_FLOAT_EQ(t.StealTime, c.timers.StealTime) << c.what;
        EXPECT_TRUE(scene.raised.empty()) << c.what << ": an area change itself raises nothing";
    }
}

// A steal gives the panel to the opponent of the side named, unless that opponent already holds
// it; then it goes to the side itself. For PLAYER, OWN and NONE become ENEMY while ENEMY becomes
// OWN. For the enemy side, NONE becomes OWN and OWN becomes ENEMY.
TEST_F(FieldTest, StealGivesTheOpponentOwnerExceptFromTheOpponent) {
    StartField();
    struct Case {
        FIELD_OWNER before;
        PlayerSide side;
        FIELD_OWNER after;
    } cases[] = {
        {FIELD_OWNER::OWN, PlayerSide::PLAYER, FIELD_OWNER::ENEMY},
        {FIELD_OWNER::ENEMY, PlayerSide::PLAYER, FIELD_OWNER::OWN},
        {FIELD_OWNER::NONE, PlayerSide::PLAYER, FIELD_OWNER::ENEMY},
        {FIELD_OWNER::NONE, PlayerSide::ENEMY, FIELD_OWNER::OWN},
        {FIELD_OWNER::OWN, PlayerSide::ENEMY, FIELD_OWNER::ENEMY},
    };
    for (auto& c : cases) {
        Panel(2, 0).SetFieldOwner(c.before, EFFECT_CHANGE::NONE);
        field->AreaChange(2, 0, STEAL, c.side);
        EXPECT_EQ(Panel(2, 0).GetFieldOwner(), c.after) << static_cast<int>(c.before);
    }
}

TEST_F(FieldTest, CrackOnABrokenPanelKeepsItBrokenAndBreakClearsTheCrackTimer) {
    StartField();
    field->AreaChange(1, 1, BREAK);
    field->AreaChange(1, 1, CRACK);
    EXPECT_EQ(Panel(1, 1).GetFieldState(), FIELD_STATE::BREAK);
    EXPECT_FLOAT_EQ(field->GetFieldTime(1, 1).CrackTime, 4); // the crack timer still starts
    field->AreaChange(0, 0, CRACK);
    field->AreaChange(0, 0, BREAK);
    EXPECT_EQ(Panel(0, 0).GetFieldState(), FIELD_STATE::BREAK);
    // Breaking a cracked panel has to stop the crack timer. When that timer runs out it resets the
    // state whatever it is, so it would mend the panel after 4 seconds instead of the 6 a break
    // lasts.
    EXPECT_FLOAT_EQ(field->GetFieldTime(0, 0).CrackTime, 0);
    EXPECT_FLOAT_EQ(field->GetFieldTime(0, 0).BreakTime, 6);
}

TEST_F(FieldTest, ATimerRestartsAtItsFullDuration) {
    StartField();
    field->AreaChange(2, 2, CRACK);
    Step(60);
    // Sixty default frames make one second, which leaves 3 of the 4. A second crack sets the timer
    // back to 4; the remaining time is not added to make 7.
    EXPECT_NEAR(field->GetFieldTime(2, 2).CrackTime, 3, 1e-4);
    field->AreaChange(2, 2, CRACK);
    EXPECT_FLOAT_EQ(field->GetFieldTime(2, 2).CrackTime, 4);
}

TEST_F(FieldTest, TimersRunOutAndRaiseTheResets) {
    StartField();
    field->AreaChange(0, 0, CRACK);
    field->AreaChange(1, 0, BREAK);
    field->AreaChange(2, 0, STEAL);
    // 0.5 s frames: the crack (4 s) ends in frame 8, the steal (5 s) in frame 10, the break (6 s) in 12
    Step(7, 0.5);
    EXPECT_EQ(Panel(0, 0).GetFieldState(), FIELD_STATE::CRACK);
    EXPECT_TRUE(scene.raised.empty());
    Step(1, 0.5);
    EXPECT_EQ(Panel(0, 0).GetFieldState(), FIELD_STATE::NONE);
    // Unlike the area change that started it, a timer running out is raised as an event. The last
    // number is the kind of change: 5 after a crack or a break, where the state is reset, and 6
    // after a steal, where the owner is.
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"AreaChange 0,0 5"}));
    Step(2, 0.5);
    EXPECT_EQ(Panel(2, 0).GetFieldOwner(), FIELD_OWNER::OWN);
    Step(2, 0.5);
    EXPECT_EQ(Panel(1, 0).GetFieldState(), FIELD_STATE::NONE);
    // The list is never cleared in this test, so it also proves the order in which the timers
    // ended and that each raised one event only.
    EXPECT_EQ(scene.raised,
              (std::vector<std::string>{"AreaChange 0,0 5", "AreaChange 2,0 6", "AreaChange 1,0 5"}));
}

TEST_F(FieldTest, ACrackTimerResetsTheStateWhateverItIsThen) {
    StartField();
    field->AreaChange(4, 1, CRACK, PlayerSide::ENEMY); // timed: default owner ENEMY
    // Setting the state directly on the panel goes past the field's timers, so the crack timer
    // keeps running under a broken panel. An area change to BREAK would have stopped it.
    Panel(4, 1).SetFieldState(FIELD_STATE::BREAK);     // broken without a break timer
    EXPECT_EQ(Panel(4, 1).GetFieldState(), FIELD_STATE::BREAK);
    // Nine frames of 0.5 s are 4.5 s, just past the crack time.
    Step(9, 0.5);
    EXPECT_EQ(Panel(4, 1).GetFieldState(), FIELD_STATE::NONE);
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"AreaChange 4,1 5"}));
}

TEST_F(FieldTest, AStolenPanelWaitsUntilNoFighterStandsOnIt) {
    StartField(GameModeType::Training);
    // the opponent's fighter on (5, 1) keeps its panel stolen past the steal time
    field->AreaChange(5, 1, STEAL, PlayerSide::ENEMY);
    ASSERT_EQ(Panel(5, 1).GetFieldOwner(), FIELD_OWNER::OWN);
    Step(12, 0.5);
    EXPECT_EQ(Panel(5, 1).GetFieldOwner(), FIELD_OWNER::OWN);
    // Six seconds have passed and the steal time is 5, yet the timer still reads above zero. A
    // panel that cannot be given back yet keeps its timer going, so the return stays pending and
    // is not lost.
    EXPECT_GT(field->GetFieldTime(5, 1).StealTime, 0);
    Step(4, 0.5);
    EXPECT_EQ(Panel(5, 1).GetFieldOwner(), FIELD_OWNER::OWN);
    // Nothing may be raised while the panel waits, since its owner has not changed. Only area
    // changes are looked up here and below, so that events of another kind, such as a fighter's
    // move, do not disturb the check.
    EXPECT_TRUE(scene.Raised("AreaChange").empty());
    ASSERT_TRUE(enemy->MoveCharactor(5, 0));
    Step(1, 0.5);
    EXPECT_EQ(Panel(5, 1).GetFieldOwner(), FIELD_OWNER::ENEMY);
    // Two more seconds show that the return is raised once and not repeated after the panel is
    // back.
    Step(4, 0.5);
    EXPECT_EQ(scene.Raised("AreaChange"), (std::vector<std::string>{"AreaChange 5,1 6"}));
}

TEST_F(FieldTest, AStolenPanelUnderTheLocalFighterAlsoWaits) {
    StartField();
    field->AreaChange(0, 1, STEAL, PlayerSide::PLAYER);
    Step(11, 0.5);
    EXPECT_EQ(Panel(0, 1).GetFieldOwner(), FIELD_OWNER::ENEMY);
    ASSERT_TRUE(me->MoveCharactor(0, 0));
    // The fighter's move raises an event of its own. Clearing it leaves the return of the panel as
    // the only entry in the exact comparison below.
    scene.Clear();
    Step(1, 0.5);
    EXPECT_EQ(Panel(0, 1).GetFieldOwner(), FIELD_OWNER::OWN);
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"AreaChange 0,1 6"}));
}

// A received position is in the sender's view, so its column is mirrored before use: 1 becomes 4
// and 4 becomes 1, while the row stays. The change is then applied for the enemy side, which
// decides the new owner and whether a timer starts.
TEST_F(FieldTest, ReceivedChangesAreMirroredAppliedForTheOpponentAndNotRaised) {
    StartField();
    // the opponent cracks its own (1, 1): here that is (4, 1), timed for the enemy side
    field->ReceiveAreaChange(1, 1, static_cast<int>(CRACK));
    EXPECT_EQ(Panel(4, 1).GetFieldState(), FIELD_STATE::CRACK);
    EXPECT_FLOAT_EQ(field->GetFieldTime(4, 1).CrackTime, 4);
    // the opponent steals our (1, 0): it sends (4, 0) in its view
    field->ReceiveAreaChange(4, 0, static_cast<int>(STEAL));
    EXPECT_EQ(Panel(1, 0).GetFieldOwner(), FIELD_OWNER::ENEMY);
    EXPECT_FLOAT_EQ(field->GetFieldTime(1, 0).StealTime, 0); // our own client times our area
    // Resets arrive as ordinary changes with kinds of their own. This one gives (1, 0) back to its
    // default owner although no steal timer is running for it here.
    field->ReceiveAreaChange(4, 0, static_cast<int>(EChangeAreaType::AREA_DEFAULT_OWNER));
    EXPECT_EQ(Panel(1, 0).GetFieldOwner(), FIELD_OWNER::OWN);
    field->ReceiveAreaChange(1, 1, static_cast<int>(EChangeAreaType::AREA_DEFAULT_STATE));
    EXPECT_EQ(Panel(4, 1).GetFieldState(), FIELD_STATE::NONE);
    // Kinds that are not area changes, negative ones included, must leave both the state and the
    // owner alone. The position sent, (1, 2), is a valid one that mirrors to (4, 2), so only the
    // kind can be the reason that nothing happens.
    for (int ignored : {0, 1, 8, 255, -3}) {
        field->ReceiveAreaChange(1, 2, ignored);
        EXPECT_EQ(Panel(4, 2).GetFieldState(), FIELD_STATE::NONE) << ignored;
        EXPECT_EQ(Panel(4, 2).GetFieldOwner(), FIELD_OWNER::ENEMY) << ignored;
    }
    field->ReceiveAreaChange(9, 0, static_cast<int>(BREAK)); // off the field: nothing
    // None of the received changes, the applied ones included, may be raised again as if it had
    // been made here.
    EXPECT_TRUE(scene.raised.empty());
}

TEST_F(FieldTest, LeavingACrackedPanelBreaksIt) {
    StartField();
    field->AreaChange(0, 1, CRACK);
    ASSERT_TRUE(me->MoveCharactor(1, 1));
    EXPECT_EQ(Panel(0, 1).GetFieldState(), FIELD_STATE::BREAK);
    EXPECT_FLOAT_EQ(field->GetFieldTime(0, 1).BreakTime, 6);
    // The order matters: the move is raised first, then the break of the panel that was left. This
    // break is raised, unlike one made by calling AreaChange directly.
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"CharaMove 0,1 -> 1,1", "AreaChange 0,1 3"}));
    // The panel the fighter now stands on is not cracked, so there is nothing to break and the
    // call says so.
    EXPECT_FALSE(field->BreakCrackedPanel({1, 1}));
}

TEST_F(FieldTest, PauseStopsTheTimersAndReachesTheFighters) {
    StartField();
    field->AreaChange(1, 2, CRACK);
    Step(30, 0.1);
    field->SetPause(true);
    EXPECT_TRUE(field->GetPause());
    EXPECT_TRUE(me->GetPause());
    EXPECT_TRUE(enemy->GetPause());
    float left = field->GetFieldTime(1, 2).CrackTime;
    // Thirty frames of 0.1 s use up 3 of the 4 seconds. The 10 s stepped during the pause would
    // end the timer many times over if it still ran.
    EXPECT_NEAR(left, 1, 1e-4);
    Step(100, 0.1);
    EXPECT_FLOAT_EQ(field->GetFieldTime(1, 2).CrackTime, left);
    EXPECT_EQ(Panel(1, 2).GetFieldState(), FIELD_STATE::CRACK);
    field->SetPause(false);
    EXPECT_FALSE(me->GetPause());
    // One second was left. Eleven frames give 1.1 s, so rounding in the summed frame times cannot
    // leave the timer just short of its end.
    Step(11, 0.1);
    EXPECT_EQ(Panel(1, 2).GetFieldState(), FIELD_STATE::NONE);
}

TEST_F(FieldTest, TheFieldDoesNothingBeforeItIsBuilt) {
    Node* node = Platform::Templates::Create("BattleField", &App().Root());
    auto* f = node->GetBehaviour<FieldManager>();
    EXPECT_FALSE(f->IsInitialized());
    EXPECT_EQ(f->GetSingleField(0, 0), nullptr);
    // Both frames and area changes may reach a field that has no panels yet. They have to pass
    // without effect, and Init must still work afterwards.
    Step(5);
    f->AreaChange(0, 0, CRACK);
    f->Init(scene);
    EXPECT_TRUE(f->IsInitialized());
    ExpectWarning("already built");
    f->Init(scene);
    // The second Init only warns. The 18 are the panels, 6 columns by 3 rows; building them again
    // would have left 2 + 36 children.
    EXPECT_EQ(node->ChildCount(), 2u + 18u);
}

// The colour-blind field: each side's pattern over its panels in every state, the danger marks' shapes
// by whose attack threatens, and the setting applied to a field already on screen at the next frame.
TEST_F(FieldTest, TheColourBlindFieldMarksBothSidesInEveryStateAndTheDangerByShape) {
    StartField();
    Step(60);
    auto marks = [](SingleField& p) {
        std::string shown;
        for (auto [node, name] : {std::pair{p.OwnPattern, "own_pattern"},
                                  {p.EnemyPattern, "enemy_pattern"},
                                  {p.ThreatShape, "threat"},
                                  {p.StrikeShape, "strike"}}) {
            // A missing mark is reported by name, and the test for null on the next line keeps the
            // helper from using it, so the remaining marks are still checked.
            EXPECT_NE(node, nullptr) << name << " is part of the panel";
            if (node && node->ActiveSelf()) shown += shown.empty() ? name : std::string("+") + name;
        }
        return shown;
    };
    EXPECT_EQ(marks(Panel(0, 0)), "") << "off by default";
    SetColourBlindField(true);
    // The setting is taken up by the panels in the next frame, so a step is needed after each
    // switch, on or off. State, owner and damage changes show at once and need none.
    Step(1);
    EXPECT_EQ(marks(Panel(0, 0)), "own_pattern");
    EXPECT_EQ(marks(Panel(5, 2)), "enemy_pattern");
    // The order follows the state rule: a broken panel would refuse a crack, so CRACK comes before
    // BREAK. Ending with NONE leaves both panels whole for the checks that follow.
    for (FIELD_STATE state : {FIELD_STATE::CRACK, FIELD_STATE::BREAK, FIELD_STATE::NONE}) {
        Panel(1, 1).SetFieldState(state);
        Panel(4, 1).SetFieldState(state);
        EXPECT_EQ(marks(Panel(1, 1)), "own_pattern") << static_cast<int>(state);
        EXPECT_EQ(marks(Panel(4, 1)), "enemy_pattern") << static_cast<int>(state);
    }
    // The shape tells whose attack is coming: the enemy's shows the threat, our own shows the
    // strike. It is added to the side's pattern and does not replace it.
    Panel(1, 1).SetDamageType(DAMAGE_TYPE::ENEMY);
    Panel(4, 1).SetDamageType(DAMAGE_TYPE::OWN);
    EXPECT_EQ(marks(Panel(1, 1)), "own_pattern+threat");
    EXPECT_EQ(marks(Panel(4, 1)), "enemy_pattern+strike");
    Panel(4, 1).SetFieldOwner(FIELD_OWNER::OWN, EFFECT_CHANGE::NONE);
    // The pattern follows the current owner while the danger shape follows the damage type, so
    // taking the panel changes the first and leaves the second.
    EXPECT_EQ(marks(Panel(4, 1)), "own_pattern+strike") << "a stolen panel carries its new owner's pattern";
    SetColourBlindField(false);
    Step(1);
    // Both panels still have their damage type set, so this also shows that switching the setting
    // off hides the danger shapes and not only the patterns.
    EXPECT_EQ(marks(Panel(1, 1)), "");
    EXPECT_EQ(marks(Panel(4, 1)), "");
}
