// The fighters: activation, the move rule, the hit-test pool, keys, flicks, the on-screen buttons, the
// charge, HP changes with the bar, action cancels, knock-back, pause and the skeletal body.
#include "BattleFixture.h"
#include "battle/BaseObject.h"
#include "battle/BattleBehaviours.h"
#include "platform/Animator.h"
#include "platform/Random.h"
#include "platform/Skeleton.h"
#include "platform/Text.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using Tallowmere::Platform::Key;
using Tallowmere::Platform::Vec2;

namespace {

// Stands in for the field's hit effects and keeps just the positions, so HPChanges can count the
// effects and check their height.
class RecordingEffects : public IBattleEffects {
public:
    std::vector<Platform::Vec3> hits;
    void CreateCommonHitEffect(Platform::Node&, Platform::Vec3 position) override {
        hits.push_back(position);
    }
};

class FighterTest : public BattleFixture {
protected:
    // Dyadic steps so that timers land exactly on their limits.
    static constexpr double kExact = 1.0 / 64;

    // Puts the local fighter on `pos` with no freeze left.
    void Place(PanelPos pos) {
        // This goes through the real move rule, so the target panel must be passable for the
        // fighter. A failed ASSERT leaves just this helper, and the calling test runs on. Ending a
        // pause zeroes the freeze timers, and the clear drops the CharaMove raised by the placing.
        ASSERT_TRUE(me->MoveCharactor(pos));
        me->SetPause(false);
        scene.Clear();
    }
    // Builds an object by hand instead of through the field's creation calls. The caller's own
    // flag goes both to init and to the choice of list, so the object and the field agree on the
    // side.
    BaseObject* PlaceObject(int objectId, PanelPos pos, bool own) {
        auto* node = fieldNode->Create<Platform::Node>("Object");
        auto* object = node->AddBehaviour<BaseObject>();
        object->SetField(field);
        object->init(own, 0, objectId, CARD_ATTRIBUTE::NONE, 0);
        // EXPECT is needed here because GoogleTest's ASSERT macros return without a value and do
        // not compile in a function that returns a pointer.
        EXPECT_TRUE(object->MoveCharactor(pos));
        own ? field->AddOwnObject(object) : field->AddEnemyObject(object);
        return object;
    }
    std::string DamageText() const { return me->DamageText->GetText(); }
};

// Makes an effect that cancels actions with the given chance in percent and costs the given HP
// when it does. The id is derived from the type, so two effects of different types in one case
// never share an id.
DebuffDetail Cancel(DEBUFF_TYPE type, float percent, int damage) {
    DebuffDetail d;
    d.DebuffId = 90 + static_cast<int>(type);
    d.Type = type;
    d.CancelPercent = percent;
    d.Damage = damage;
    return d;
}

} // namespace

// Passing false leaves activation to the test, so the hooks can be bound first and the very first
// move is recorded.
TEST_F(FighterTest, ActivationPlacesBothFightersAndRaisesTheLocalMove) {
    StartField(GameModeType::PvP, false);
    BindLocalFighterHooks(*me, scene);
    me->GetNode().SetActive(true);
    enemy->GetNode().SetActive(true);
    EXPECT_EQ(me->GetCharaType(), CHARA_TYPE::OWN);
    EXPECT_EQ(enemy->GetCharaType(), CHARA_TYPE::ENEMY);
    EXPECT_EQ(me->GetPosition(), (PanelPos{0, 1}));
    EXPECT_EQ(enemy->GetPosition(), (PanelPos{5, 1}));
    // The hooks are bound to the local fighter alone, so the opponent's placing on (5, 1) is not
    // in the list. The move starts from 0,0 because the fighter had no panel before.
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"CharaMove 0,0 -> 0,1"}));
    EXPECT_FLOAT_EQ(me->MoveFreezeTime, 0.2f);
    EXPECT_FLOAT_EQ(me->GetChargeTimeMax(), 1.0f);
    EXPECT_FLOAT_EQ(me->ChargeProgress->FillAmount(), 0);
    EXPECT_FLOAT_EQ(me->ChargeMax->FillAmount(), 0);
    Step(1);
    auto sounds = TakeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "se_chara_create"), 1); // one start per frame
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "se_chara_move"), 1);
    // the glide reaches the panel
    Step(10);
    // Eleven frames of 1/60 s have passed, about 0.18 s, and by then the glide must have ended.
    // The tolerance covers rounding in x and y, while z is a fixed depth.
    auto target = Panel(0, 1).GetOriginalPosition();
    EXPECT_NEAR(me->GetNode().AnchoredPosition().x, target.x, 1e-4);
    EXPECT_NEAR(me->GetNode().AnchoredPosition().y, target.y, 1e-4);
    EXPECT_FLOAT_EQ(me->GetNode().AnchoredPosition().z, -2);
}

// The local fighter may enter a panel that lies on the field, is owned by OWN at that moment and
// is not broken. The current owner counts, not the side the panel started on, and a cracked panel
// still carries.
TEST_F(FighterTest, MoveRuleForTheLocalFighter) {
    StartField();
    struct Case {
        const char* what;
        PanelPos from, to;
        FIELD_OWNER owner;
        FIELD_STATE state;
        bool moves;
    } cases[] = {
        {"own panel", {1, 1}, {2, 1}, FIELD_OWNER::OWN, FIELD_STATE::NONE, true},
        {"enemy panel", {2, 1}, {3, 1}, FIELD_OWNER::ENEMY, FIELD_STATE::NONE, false},
        {"enemy panel taken by us", {2, 1}, {3, 1}, FIELD_OWNER::OWN, FIELD_STATE::NONE, true},
        {"own panel taken by the enemy", {1, 1}, {1, 0}, FIELD_OWNER::ENEMY, FIELD_STATE::NONE, false},
        {"broken own panel", {1, 1}, {1, 2}, FIELD_OWNER::OWN, FIELD_STATE::BREAK, false},
        {"cracked own panel", {1, 1}, {0, 1}, FIELD_OWNER::OWN, FIELD_STATE::CRACK, true},
        {"panel without owner", {1, 1}, {2, 1}, FIELD_OWNER::NONE, FIELD_STATE::NONE, false},
        {"outside", {0, 0}, {-1, 0}, FIELD_OWNER::OWN, FIELD_STATE::NONE, false},
        {"below the field", {0, 2}, {0, 3}, FIELD_OWNER::OWN, FIELD_STATE::NONE, false},
    };
    for (auto& c : cases) {
        // Panel changes outlive a case, so everything is reset first: the broken (1, 2) would
        // otherwise stay broken. It must come before Place, which itself has to pass the move
        // rule.
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 3; ++y) {
                Panel(x, y).SetDefaultFieldState();
                Panel(x, y).SetDefaultFieldOwner();
            }
        Place(c.from);
        // GetSingleField gives null off the field, so the last two cases, (-1, 0) and (0, 3), have
        // no panel to prepare.
        if (auto* p = field->GetSingleField(c.to)) {
            p->SetFieldOwner(c.owner, EFFECT_CHANGE::NONE);
            p->SetFieldState(c.state);
        }
        // Place has just moved the fighter and so asked for the same move sound. One frame and a
        // TakeSounds flush it, so the sound found below belongs to the move under test.
        Step(1);
        TakeSounds();
        bool moved = me->MoveCharactor(c.to);
        EXPECT_EQ(moved, c.moves) << c.what;
        // A refused move leaves the position as it was and raises nothing, so the other client
        // never hears of it.
        EXPECT_EQ(me->GetPosition(), c.moves ? c.to : c.from) << c.what;
        EXPECT_EQ(scene.Raised("CharaMove").size(), c.moves ? 1u : 0u) << c.what;
        Step(1);
        auto sounds = TakeSounds();
        EXPECT_NE(std::find(sounds.begin(), sounds.end(), "se_chara_move"), sounds.end())
            << c.what << ": the move sound plays also when the move fails";
    }
}

// For the opponent's fighter the owner and the state of the panel are not looked at, since its own
// client has already decided. What remains is the check that the panel is on the field.
TEST_F(FighterTest, TheOpponentsFighterSkipsThePanelCheck) {
    StartField();
    EXPECT_TRUE(enemy->MoveCharactor(1, 1)); // an own panel here: its client checked in its view
    Panel(1, 2).SetFieldState(FIELD_STATE::BREAK);
    EXPECT_TRUE(enemy->MoveCharactor(1, 2));
    // Columns run from 0 to 5, so 6 is refused. The refused move changes neither the position nor
    // the last position, which still names the panel before (1, 2).
    EXPECT_FALSE(enemy->MoveCharactor(6, 2));
    EXPECT_EQ(enemy->GetPosition(), (PanelPos{1, 2}));
    EXPECT_EQ(enemy->GetLastPosition(), (PanelPos{1, 1}));
    EXPECT_TRUE(scene.raised.empty()) << "the opponent's hooks are not bound";
}

// The three kinds differ in what a step does: kind 1 blocks both fighters, kind 2 can be stood on,
// and kind 3 lets a fighter on but breaks when the other side's fighter enters.
TEST_F(FighterTest, ObjectsOnAPanel) {
    StartField();
    BaseObject* wall = PlaceObject(1, {1, 1}, false);
    BaseObject* platform = PlaceObject(2, {2, 1}, true);
    BaseObject* trap = PlaceObject(3, {4, 1}, true);
    BaseObject* enemyTrap = PlaceObject(3, {1, 0}, false);
    EXPECT_EQ(field->GetObject(1, 1), wall);
    EXPECT_TRUE(field->IsObjectsExist(2, 1));
    EXPECT_FALSE(field->IsObjectsExist(0, 0));
    EXPECT_EQ(wall->GetObjectDetail().ObjectName, "Wall");
    EXPECT_EQ(wall->GetHP(), 50);

    EXPECT_FALSE(me->MoveCharactor(1, 1)) << "a wall blocks";
    // MoveCharactor takes any target panel and not just a neighbour: the fighter goes from (2, 1)
    // diagonally to (1, 0) in the next call.
    EXPECT_TRUE(me->MoveCharactor(2, 1)) << "a platform carries";
    EXPECT_TRUE(me->MoveCharactor(1, 0)) << "our fighter does not break the opponent's trap";
    EXPECT_EQ(enemyTrap->GetHP(), 20);
    EXPECT_FALSE(enemy->MoveCharactor(1, 1));
    EXPECT_TRUE(enemy->MoveCharactor(4, 1)) << "the opponent breaks our trap by stepping on it";
    EXPECT_EQ(trap->GetHP(), 0);
    EXPECT_EQ(platform->GetHP(), 30);

    // DestroyNow takes effect within the call, so the panel is free at once and the wall pointer
    // must not be used after it.
    wall->GetNode().DestroyNow();
    EXPECT_EQ(field->GetObject(1, 1), nullptr) << "a destroyed object leaves the lists";
    EXPECT_TRUE(me->MoveCharactor(1, 1));
}

// Hits are tested against an older panel than the one GetPosition reports. Each move appends to a
// pool of positions, and its front entry is the hit-test panel until the next entry is 60 ms old.
TEST_F(FighterTest, TheHitTestPanelLagsAMoveBy60Milliseconds) {
    StartField();
    Place({1, 1});
    // Lets the placing move drain from the pool, so that (1, 1) is its front entry when the timed
    // move starts.
    Step(10);
    ASSERT_TRUE(me->MoveCharactor(1, 0));
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 0}));
    // 1/60 s frames: 0.05 s after three frames, 0.0667 s after four
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(me->GetHitTestPosition(), (PanelPos{1, 1})) << frame;
        Step(1);
    }
    EXPECT_EQ(me->GetHitTestPosition(), (PanelPos{1, 0}));
    // two quick moves drain one entry per frame once the time has passed
    ASSERT_TRUE(me->MoveCharactor(2, 0));
    ASSERT_TRUE(me->MoveCharactor(2, 1));
    // The three entries are the current hit-test panel (1, 0) and the two moves just made.
    EXPECT_EQ(me->PositionPool().size(), 3u);
    // After four frames both moves are older than 60 ms, yet one entry leaves per frame. The
    // hit-test panel therefore shows (2, 0) for a frame before (2, 1), and the last entry stays so
    // that there is always a panel to test.
    Step(4);
    EXPECT_EQ(me->GetHitTestPosition(), (PanelPos{2, 0}));
    Step(1);
    EXPECT_EQ(me->GetHitTestPosition(), (PanelPos{2, 1}));
    EXPECT_EQ(me->PositionPool().size(), 1u);
}

// A held arrow repeats each time the move freeze has run out. With 0.25 s and steps of 1/64 s that
// is 16 steps: the first move comes in step 1, nothing happens through step 16, and step 17 moves
// again.
TEST_F(FighterTest, HoldingAnArrowMovesOncePerMoveInterval) {
    StartField();
    Place({0, 1});
    me->MoveFreezeTime = 0.25f;
    App().Input().KeyDown(Key::Right);
    Step(1, kExact);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
    Step(15, kExact);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
    Step(1, kExact);
    EXPECT_EQ(me->GetPosition(), (PanelPos{2, 1}));
    Step(16, kExact); // (3, 1) is the opponent's: the move fails, the freeze still starts
    EXPECT_EQ(me->GetPosition(), (PanelPos{2, 1}));
    EXPECT_FLOAT_EQ(me->GetMoveFreezeTime(), 0.25f);
    App().Input().KeyUp(Key::Right);
    // The 16 steps without a key run down the freeze left by the failed move, so that the next
    // keys act in their first frame.
    Step(16, kExact);
    App().Input().KeyDown(Key::Up);
    App().Input().KeyDown(Key::Down);
    // The freeze from the move up does not stop the move down in the same frame. The fighter ends
    // where it began, so only the list of raised moves below shows that both ran.
    Step(1, kExact); // up and down together both run
    EXPECT_EQ(me->GetPosition(), (PanelPos{2, 1}));
    EXPECT_EQ(scene.Raised("CharaMove"),
              (std::vector<std::string>{"CharaMove 0,1 -> 1,1", "CharaMove 1,1 -> 2,1",
                                        "CharaMove 2,1 -> 2,0", "CharaMove 2,0 -> 2,1"}));
    App().Input().KeyUp(Key::Down);
    App().Input().KeyDown(Key::Left);
    // Left takes the fighter from (2, 1) to (1, 1). Had the held Up run as well, the row would
    // have become 0.
    Step(16, kExact); // up with left held does not run
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
}

TEST_F(FighterTest, AttackKeys) {
    StartField();
    Place({1, 2});
    App().Input().KeyDown(Key::Z);
    App().Input().KeyDown(Key::X);
    Step(1);
    // Both keys are down in this frame, and exactly one attack comes out of it.
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"NormalAttack 1,2"})) << "Z wins over X in one frame";
    App().Input().KeyUp(Key::Z);
    App().Input().KeyUp(Key::X);
    Step(2);
    scene.Clear();
    App().Input().PressKey(Key::X);
    Step(1);
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"CardAttack 1,2"}));
    scene.Clear();
    me->SetAttackFreezeTime(0.5f);
    me->SetAttackFreezeTime(0.1f); // keeps the larger
    App().Input().PressKey(Key::Z);
    App().Input().PressKey(Key::X);
    Step(2);
    EXPECT_TRUE(scene.raised.empty());
    // Together with the two frames above this is 32/60 s, more than the 0.5 s freeze. From here on
    // the silence is owed to the debuff alone and not to a leftover freeze.
    Step(30);
    me->AddDebuff(Debuff(12)); // frozen
    scene.Clear();
    App().Input().PressKey(Key::Z);
    App().Input().KeyDown(Key::Left);
    Step(2);
    // These direct calls do not pass through the key handling, so the frozen state has to be
    // checked inside the methods too.
    me->NormalAttack();
    me->CardAttack();
    me->CharaMove(MoveDirection::UP);
    EXPECT_TRUE(scene.raised.empty());
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 2}));
}

// Charge time grows with the frames and is capped at the target. NormalAttack raises a charged
// attack once the target is reached and sets the charge back to 0, so each case starts from
// nothing.
TEST_F(FighterTest, AFullChargeFiresTheChargedAttack) {
    StartField();
    Place({0, 1});
    struct Case {
        int frames; // of 1/64 s; the charge target is 1 s
        const char* raised;
        bool markerFull;
    } cases[] = {
        {64, "ChargeAttack 0,1", false}, {58, "NormalAttack 0,1", false}, {80, "ChargeAttack 0,1", true}};
    for (auto& c : cases) {
        Step(c.frames, kExact);
        EXPECT_EQ(me->ChargeMax->FillAmount(), c.markerFull ? 1.f : 0.f) << c.frames;
        EXPECT_LE(me->GetChargeTime(), 1.f);
        EXPECT_NEAR(me->ChargeProgress->FillAmount(), std::min(1.f, c.frames / 64.f), 1e-5);
        scene.Clear();
        me->NormalAttack();
        EXPECT_EQ(scene.raised, (std::vector<std::string>{c.raised})) << c.frames;
        EXPECT_FLOAT_EQ(me->GetChargeTime(), 0);
        EXPECT_FLOAT_EQ(me->ChargeMax->FillAmount(), 0);
    }
}

// A flick needs more than 30 px from where the finger went down, along one clear direction: 40 px
// right and 10 px up goes right, while 40 px both ways does nothing. Start and end must both lie
// on the left half of the screen.
TEST_F(FighterTest, Flicks) {
    StartField();
    const Vec2 start{100, 300};
    struct Case {
        const char* what;
        Vec2 start, end;
        PanelPos result;
    } cases[] = {
        {"31 px right", start, {131, 300}, {2, 1}},
        {"30 px right", start, {130, 300}, {1, 1}},
        {"31 px left", start, {69, 300}, {0, 1}},
        {"up (screen y grows upward)", start, {100, 331}, {1, 0}},
        {"down", start, {100, 269}, {1, 2}},
        {"mostly right", start, {140, 310}, {2, 1}},
        {"diagonal", start, {140, 340}, {1, 1}},
        {"ends on the right half", {600, 300}, {700, 300}, {1, 1}},
        {"starts on the right half", {700, 300}, {600, 300}, {1, 1}},
    };
    for (auto& c : cases) {
        Place({1, 1});
        auto& input = App().Input();
        input.TouchDown(3, c.start);
        // The frame in between lets the fighter pick up the finger at its starting point before it
        // moves.
        Step(1);
        input.TouchMove(3, c.end);
        Step(1);
        // The position is checked while the finger is still down: the flick acts during the drag
        // and does not wait for the release.
        EXPECT_EQ(me->GetPosition(), c.result) << c.what;
        input.TouchUp(3, c.end);
        Step(1);
        // An id of -1 means that no finger is tracked. It has to be back to that for the next
        // case, which uses finger 3 again.
        EXPECT_EQ(me->GetTouchId(), -1) << c.what;
    }
}

TEST_F(FighterTest, OneFingerGivesOneFlickAndWaitsForTheMoveFreeze) {
    StartField();
    Place({0, 1});
    auto& input = App().Input();
    input.TouchDown(0, {100, 300});
    Step(1);
    me->SetMoveFreezeTime(0.1f);
    input.TouchMove(0, {140, 300});
    Step(1);
    EXPECT_EQ(me->GetPosition(), (PanelPos{0, 1})) << "the move freeze holds the flick";
    // Ten frames are about 0.17 s, longer than the 0.1 s freeze. The next sample is just 5 px
    // beyond the last one, so the move that follows shows that the distance counts from touch-down
    // and that the held flick is not lost.
    Step(10);
    input.TouchMove(0, {145, 300});
    Step(1);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
    // Half a second outlasts the move's own freeze, so what stops the next 55 px is the rule of
    // one flick per finger.
    Step(30);
    input.TouchMove(0, {200, 300});
    Step(1);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1})) << "the finger must be lifted first";
    input.TouchDown(1, {50, 300}); // a second finger is not tracked while the first is down
    Step(1);
    input.TouchMove(1, {100, 300});
    Step(1);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
    input.TouchUp(0, {200, 300});
    input.TouchUp(1, {100, 300});
    // With both fingers lifted nothing is tracked any more, and a new finger can flick again.
    Step(2);
    input.TouchDown(2, {100, 300});
    Step(1);
    input.TouchMove(2, {140, 300});
    Step(1);
    EXPECT_EQ(me->GetPosition(), (PanelPos{2, 1}));
}

// Confusion is applied in CharaMove and not in MoveCharactor, which is why Place still reaches (1,
// 1). Rows grow downwards, so UP normally leads from (1, 1) to (1, 0) and here to (1, 2).
TEST_F(FighterTest, ConfusionTurnsEveryMoveAround) {
    StartField();
    me->AddDebuff(Debuff(13));
    struct Case {
        MoveDirection direction;
        PanelPos result;
    } cases[] = {{MoveDirection::UP, {1, 2}},
                 {MoveDirection::DOWN, {1, 0}},
                 {MoveDirection::LEFT, {2, 1}},
                 {MoveDirection::RIGHT, {0, 1}}};
    for (auto& c : cases) {
        Place({1, 1});
        me->CharaMove(c.direction);
        EXPECT_EQ(me->GetPosition(), c.result) << static_cast<int>(c.direction);
    }
    Place({1, 1});
    App().Input().KeyDown(Key::Up);
    Step(1);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 2})) << "Up moves down";
}

// CharaMove skips the freeze check that the arrow keys and flicks obey, and the move it makes does
// not shorten a longer freeze already running. A field pause still stops it.
TEST_F(FighterTest, MoveButtonsDoNotWaitForTheMoveFreeze) {
    StartField();
    Place({0, 1});
    me->SetMoveFreezeTime(5);
    me->CharaMove(MoveDirection::RIGHT);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
    EXPECT_FLOAT_EQ(me->GetMoveFreezeTime(), 5);
    field->SetPause(true);
    me->CharaMove(MoveDirection::RIGHT);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1})) << "nothing while paused";
}

// Before an action the chances of the active effects are summed, and on a cancel their damages are
// too. In each case the chances total 100, so the cancel is certain and the random generator has
// no say: 60 + 40 cancels and costs 5 + 2, leaving 93 HP.
TEST_F(FighterTest, ActionCancels) {
    StartField();
    struct Case {
        const char* what;
        std::vector<DebuffDetail> effects;
        int hp;
        const char* damageText;
    } cases[] = {
        {"paralysis costs its damage", {Cancel(DEBUFF_TYPE::DEBUFF_PALALYSIS, 100, 5)}, 95, "-5"},
        {"a cancel without damage", {Cancel(DEBUFF_TYPE::DEBUFF_PALALYSIS, 100, 0)}, 100, ""},
        {"chances and damages add up",
         {Cancel(DEBUFF_TYPE::DEBUFF_PALALYSIS, 60, 5), Cancel(DEBUFF_TYPE::DEBUFF_CONFUSION, 40, 2)},
         93,
         "-7"},
        {"an effect without a chance adds no damage",
         {Cancel(DEBUFF_TYPE::DEBUFF_PALALYSIS, 100, 5), Cancel(DEBUFF_TYPE::DEBUFF_BURN, 0, 3)},
         95,
         "-5"},
    };
    for (auto& c : cases) {
        // The effects of the previous case are still on here, yet placing works: MoveCharactor
        // does not ask for cancels, while MoveRight does.
        Place({1, 1});
        me->SetMaxHP(100);
        // Without this the confusion of the third case would add its 2 damage to the fourth.
        for (int t = 0; t < kDebuffTypeCount; ++t)
            me->RemoveDebuff(static_cast<DEBUFF_TYPE>(t));
        for (auto& e : c.effects)
            me->AddDebuff(e);
        scene.Clear();
        EXPECT_FALSE(me->MoveRight()) << c.what;
        EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1})) << c.what;
        EXPECT_EQ(me->GetHP(), c.hp) << c.what;
        EXPECT_EQ(DamageText(), c.damageText) << c.what;
        // A cancelled move starts the same freeze as a real one.
        EXPECT_FLOAT_EQ(me->GetMoveFreezeTime(), 0.2f) << c.what;
        EXPECT_EQ(me->GetAnimator()->CurrentState().name, "Damage") << c.what;
        me->NormalAttack();
        me->CardAttack();
        EXPECT_TRUE(scene.Raised("NormalAttack").empty() && scene.Raised("CardAttack").empty()) << c.what;
    }
}

// Two generators with the same seed run side by side, so every check must draw exactly one number
// or the rows drift apart. The return value is the damage on a cancel and -1 when the action may
// go on.
TEST_F(FighterTest, AHalfChanceCancelsAsTheGlobalGeneratorSays) {
    StartField();
    Place({1, 1});
    me->AddDebuff(Cancel(DEBUFF_TYPE::DEBUFF_PALALYSIS, 50, 5));
    // Seeding comes last in the set-up, so numbers drawn before it cannot shift the sequence.
    Platform::BaseRandom::Global().Seed(7);
    Platform::BaseRandom expected(7);
    for (int i = 0; i < 20; ++i) {
        bool cancels = expected.Value() * 100.f < 50.f;
        EXPECT_EQ(me->CheckDebuffActionCancel(), cancels ? 5 : -1) << i;
    }
}

// The request is clamped to 0 and the maximum before anything is shown. From 90 a request of 150
// gives 100 and the text "10", and from 100 a request of -10 gives 0 and "-100".
TEST_F(FighterTest, HPChanges) {
    StartField();
    RecordingEffects effects;
    field->SetEffects(&effects);
    struct Case {
        const char* what;
        int before, request, after;
        const char* text;
        const char* sound;
    } cases[] = {
        {"damage", 100, 60, 60, "-40", "se_attack_hit"},
        {"recovery", 60, 90, 90, "30", "se_recover"},
        {"above the maximum", 90, 150, 100, "10", "se_recover"},
        {"below zero", 100, -10, 0, "-100", "se_attack_hit"},
        {"no change", 50, 50, 50, "", ""},
    };
    for (auto& c : cases) {
        // SetMaxHP also fills the HP, so each case starts from 100, and SetHP is needed just for
        // other starting values.
        me->SetMaxHP(100);
        if (c.before != 100) me->SetHP(c.before, -1);
        // Both texts are emptied so that the case without a change proves that nothing is written.
        // The lines after it flush the sounds, events and effects caused by the set-up.
        me->DamageText->SetText("");
        me->RecoverText->SetText("");
        Step(1);
        TakeSounds();
        scene.Clear();
        effects.hits.clear();
        me->SetHP(c.request, 7);
        EXPECT_EQ(me->GetHP(), c.after) << c.what;
        EXPECT_EQ(me->PlayerHPText->GetText(), std::to_string(c.after)) << c.what;
        // The event carries the clamped HP and the id given to SetHP. It is raised even when the
        // HP stays at 50.
        EXPECT_EQ(scene.raised, (std::vector<std::string>{"HPChange " + std::to_string(c.after) + " 7"}))
            << c.what;
        std::string shown = c.after < c.before ? me->DamageText->GetText() : me->RecoverText->GetText();
        EXPECT_EQ(shown, c.text) << c.what;
        // The bar restarts from the HP before this call and not from where it had glided to. In
        // the recovery case it stood at 96 after one frame of the set-up, yet it now starts from
        // 60.
        EXPECT_EQ(me->HPBarFrom(), c.before) << c.what;
        EXPECT_EQ(me->HPBarTo(), c.after) << c.what;
        EXPECT_EQ(effects.hits.size(), c.after < c.before ? 1u : 0u) << c.what;
        if (!effects.hits.empty()) {
            EXPECT_FLOAT_EQ(effects.hits[0].y, me->GetNode().AnchoredPosition().y + 1.2f) << c.what;
        }
        Step(1);
        auto sounds = TakeSounds();
        EXPECT_EQ(sounds.empty() ? "" : sounds.front(), c.sound) << c.what;
    }
}

// A shielded fighter drops the request but still raises an event, with the kept HP and the
// attack's id: "80 12" and not "0 12". The opponent's fighter keeps its HP under a shield in the
// same way.
TEST_F(FighterTest, AShieldKeepsTheHPAndStillRaisesIt) {
    StartField();
    me->SetHP(80, -1);
    me->AddDebuff(Debuff(14));
    scene.Clear();
    me->SetHP(0, 12);
    EXPECT_EQ(me->GetHP(), 80);
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"HPChange 80 12"}));
    enemy->AddDebuff(Debuff(14));
    enemy->SetHP(10, 3);
    EXPECT_EQ(enemy->GetHP(), 100);
}

TEST_F(FighterTest, TheHPBarMovesFourPerFrame) {
    StartField();
    me->SetHP(60, -1);
    for (int frame = 1; frame <= 10; ++frame) {
        Step(1);
        EXPECT_EQ(me->HPBarFrom(), 100 - 4 * frame) << frame;
    }
    EXPECT_FLOAT_EQ(me->PlayerHPProgress->FillAmount(), 0.6f);
    Step(1);
    EXPECT_EQ(me->HPBarFrom(), 60);
    // A full step of 4 from 60 would give 64, so the step is cut to end on 62.
    me->SetHP(62, -1); // never past its target
    Step(1);
    EXPECT_EQ(me->HPBarFrom(), 62);
    // A new maximum sets the HP, the text and the bar at once, without the glide.
    me->SetMaxHP(250);
    EXPECT_EQ(me->HPBarFrom(), 250);
    EXPECT_EQ(me->PlayerHPText->GetText(), "250");
    EXPECT_FLOAT_EQ(me->PlayerHPProgress->FillAmount(), 1);
}

// The first step left happens in the call, and more follow until one is refused. From (2, 1) that
// is two moves to the edge, or one when (0, 1) is broken.
TEST_F(FighterTest, KnockBackSlidesLeftUntilAMoveFails) {
    StartField();
    struct Case {
        const char* what;
        PanelPos broken;
        PanelPos stop;
        int moves;
    } cases[] = {{"to the edge", {-1, -1}, {0, 1}, 2}, {"to a broken panel", {0, 1}, {1, 1}, 1}};
    for (auto& c : cases) {
        Place({0, 2});
        Place({2, 1});
        for (int x = 0; x < 3; ++x)
            Panel(x, 1).SetDefaultFieldState();
        // (-1, -1) lies off the field and gives null, so the first case breaks no panel.
        if (auto* p = field->GetSingleField(c.broken)) p->SetFieldState(FIELD_STATE::BREAK);
        scene.Clear();
        me->AddDebuff(Debuff(13)); // knock-back ignores confusion
        scene.Clear();
        me->ForceMoveLeft();
        EXPECT_FLOAT_EQ(me->GetMoveFreezeTime(), 0.2f);
        // One second has room for five waits of 0.2 s, so a slide that went on too long would show
        // up in the count of moves.
        Step(60);
        EXPECT_EQ(me->GetPosition(), c.stop) << c.what;
        EXPECT_EQ(scene.Raised("CharaMove").size(), static_cast<size_t>(c.moves)) << c.what;
        me->RemoveDebuff(DEBUFF_TYPE::DEBUFF_CONFUSION);
    }
}

TEST_F(FighterTest, KnockBackRepeatsEveryMoveFreezeTime) {
    StartField();
    Place({2, 1});
    me->MoveFreezeTime = 0.25f;
    me->SetMoveFreezeTime(-3); // a negative freeze first goes to 0
    me->ForceMoveLeft();
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
    // The wait of 0.25 s is 16 steps. The checks after 15 and 17 steps hold the second move to
    // that time but leave one frame of play.
    Step(15, kExact);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
    Step(2, kExact);
    EXPECT_EQ(me->GetPosition(), (PanelPos{0, 1}));
}

TEST_F(FighterTest, PauseStopsInputChargeAndFreezesAndResumeClearsThem) {
    StartField();
    Place({0, 1});
    field->SetPause(true);
    me->SetAttackFreezeTime(3);
    me->SetMoveFreezeTime(3);
    App().Input().PressKey(Key::Z);
    App().Input().KeyDown(Key::Right);
    Step(30);
    EXPECT_EQ(me->GetPosition(), (PanelPos{0, 1}));
    EXPECT_TRUE(scene.raised.empty());
    EXPECT_FLOAT_EQ(me->GetChargeTime(), 0);
    // Thirty frames passed and the timer still reads the full 3 s, so a pause holds the freeze
    // instead of using it up.
    EXPECT_FLOAT_EQ(me->GetMoveFreezeTime(), 3) << "freeze timers stand still";
    field->SetPause(false);
    EXPECT_FLOAT_EQ(me->GetMoveFreezeTime(), 0);
    EXPECT_FLOAT_EQ(me->GetAttackFreezeTime(), 0);
    // Right has been held through the whole pause. It moves the fighter in the first frame, which
    // works only because resuming cleared the 3 s freeze.
    Step(1);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
}

// The body starts with an empty track and begins the looping "Wait" about 0.1 s later. Other
// animations play once and fall back to "Wait" when they end.
TEST_F(FighterTest, TheSkeletalBodyWaitsAndReturnsToWaiting) {
    StartField();
    me->SetCharaBodyData(1);
    auto* body = me->GetBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Parent(), me->BodyObj);
    // A second call with other art neither replaces nor doubles the body, so the pointer taken
    // above stays good for the rest of the test.
    me->SetCharaBodyData(2);
    EXPECT_EQ(me->BodyObj->ChildCount(), 1u) << "created once";
    EXPECT_EQ(body->State().GetCurrent(0), nullptr);
    Step(7); // 0.1 s later
    ASSERT_NE(body->State().GetCurrent(0), nullptr);
    EXPECT_EQ(body->State().GetCurrent(0)->animation, "Wait");
    EXPECT_TRUE(body->State().GetCurrent(0)->loop);
    EXPECT_FLOAT_EQ(body->State().DefaultMix, 0);
    me->SetHP(90, -1);
    EXPECT_EQ(body->State().GetCurrent(0)->animation, "Damage");
    EXPECT_FALSE(body->State().GetCurrent(0)->loop);
    Step(30); // the damage animation lasts 0.4 s
    EXPECT_EQ(body->State().GetCurrent(0)->animation, "Wait");
    ASSERT_TRUE(me->MoveCharactor(1, 1));
    EXPECT_EQ(body->State().GetCurrent(0)->animation, "Move");
    me->PlayAnimation("Miss");
    EXPECT_EQ(body->State().GetCurrent(0)->animation, "Move") << "Miss is not played on the body";
    me->PlayAnimation("Attack");
    EXPECT_EQ(body->State().GetCurrent(0)->animation, "Attack");
    Step(30);
    EXPECT_EQ(body->State().GetCurrent(0)->animation, "Wait");
}

// A failed load does not use up the single creation: a later call with art that exists still makes
// the body.
TEST_F(FighterTest, AMissingSkeletonLeavesTheFighterWithoutABody) {
    StartField();
    ExpectWarning("no skeleton for character art 404");
    enemy->SetCharaBodyData(404);
    EXPECT_EQ(enemy->GetBody(), nullptr);
    enemy->SetCharaBodyData(3);
    EXPECT_NE(enemy->GetBody(), nullptr);
}
