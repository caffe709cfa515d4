// Field objects: creation from the kind's template with the per-list unique ids, set-up, HP changes raised
// by the owner, breaking with the break attack, lifetimes, making room under MaxObjectCount, the attack
// that placed an object not hitting it, ride-break, and the opponent's object events.
#include "AttackFixture.h"
#include "platform/Animator.h"

#include <algorithm>
#include <memory>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {
class ObjectTest : public AttackFixture {};
} // namespace

// Each list counts its ids from 0, so an id is unique only together with its side. Creation
// returns the new id, or -1 on failure, and a failure takes no number: after 0 and 1 come three
// failures, and the next own object still gets 2.
TEST_F(ObjectTest, EachListNumbersItsObjectsAndAKindWithoutTemplateMakesNone) {
    StartBattle();
    EXPECT_EQ(field->CreateObject(false, 0, 0, Objects::Wall, CARD_ATTRIBUTE::NONE, 0), 0);
    EXPECT_EQ(field->CreateObject(false, 0, 2, Objects::Wall, CARD_ATTRIBUTE::NONE, 0), 1);
    EXPECT_EQ(field->CreateEnemyObject(4, 0, Objects::Wall, CARD_ATTRIBUTE::NONE, 0), 0);
    ExpectError("Objectが見つかりません！ Object_Nowhere");
    EXPECT_EQ(field->CreateObject(false, 1, 0, Objects::Missing, CARD_ATTRIBUTE::NONE, 0), -1);
    // An unknown kind logs two errors, one for its data and one for its template, so both have to
    // be announced before the call.
    ExpectError("ObjectDataが見つかりません！ 99");
    ExpectError("Objectが見つかりません！ ");
    EXPECT_EQ(field->CreateObject(true, 1, 0, 99, CARD_ATTRIBUTE::NONE, 0), -1);
    ExpectError("lies off the field");
    EXPECT_EQ(field->CreateObject(false, 6, 0, Objects::Wall, CARD_ATTRIBUTE::NONE, 0), -1);
    EXPECT_EQ(field->CreateOwnObject(1, 2, Objects::Platform, CARD_ATTRIBUTE::NONE, 0), 2)
        << "no id was used";
    EXPECT_EQ(field->CreateEnemyObject(4, 2, Objects::Platform, CARD_ATTRIBUTE::NONE, 0), 1);
    EXPECT_EQ(field->OwnObjects.size(), 3u);
    EXPECT_EQ(field->EnemyObjects.size(), 2u);
    EXPECT_EQ(field->GetOwnObject(1)->GetPosition(), (PanelPos{0, 2}));
    EXPECT_EQ(field->GetEnemyObject(1)->GetPosition(), (PanelPos{4, 2}));
    EXPECT_EQ(field->GetOwnObject(5), nullptr);
    // A lookup by panel searches both lists, while GetOwnObject and GetEnemyObject look up an id
    // within one. Here both lists hold an object with id 0.
    EXPECT_EQ(field->GetObject(4, 0), field->GetEnemyObject(0));
}

TEST_F(ObjectTest, SetUpFollowsTheKindAndTheSide) {
    StartBattle();
    TakeSounds();
    // Moves the clock on before the time is read. The four objects are then made without a frame
    // between them, so they share one creation time and one sound.
    Step(5, kExact);
    float now = static_cast<float>(App().Time().time);
    BaseObject* own = Create(Objects::Mirror, {1, 0}, false);
    BaseObject* theirs = Create(Objects::Mirror, {4, 0}, true);
    BaseObject* wall = Create(Objects::Wall, {4, 2}, true);
    BaseObject* barrier = Create(Objects::Shield, {1, 2}, false);
    auto sounds = TakeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "se_object_create"), 1) << "one sound per frame";
    for (BaseObject* o : {own, theirs, wall, barrier}) {
        EXPECT_EQ(o->GetCharaType(), CHARA_TYPE::OBJECT);
        EXPECT_FLOAT_EQ(o->GetCreatedTime(), now);
        EXPECT_EQ(o->GetHP(), o->GetMaxHP());
    }
    EXPECT_EQ(own->GetHP(), 80);
    EXPECT_TRUE(own->GetRefrection());
    EXPECT_FALSE(wall->GetRefrection());
    EXPECT_TRUE(own->GetIsOwn());
    EXPECT_FALSE(theirs->GetIsOwn());
    EXPECT_TRUE(own->OwnVisual->ActiveSelf());
    EXPECT_FALSE(own->EnemyVisual->ActiveSelf());
    EXPECT_FALSE(theirs->OwnVisual->ActiveSelf());
    EXPECT_TRUE(theirs->EnemyVisual->ActiveSelf());
    EXPECT_FLOAT_EQ(own->GetNode().Scale().x, 1);
    // The flip is done with a negative x scale and applies to kinds that have a direction, on the
    // opponent's side.
    EXPECT_FLOAT_EQ(theirs->GetNode().Scale().x, -1) << "the mirror faces the other way for the opponent";
    EXPECT_FLOAT_EQ(wall->GetNode().Scale().x, 1) << "a wall has no direction";
    // objects stand on their panel; a "Shield" object 0.1 nearer than the others
    EXPECT_FLOAT_EQ(wall->TargetPosition().z, -3);
    EXPECT_FLOAT_EQ(barrier->TargetPosition().z, -3.1f);
    EXPECT_FLOAT_EQ(wall->TargetPosition().x, Panel(4, 2).GetOriginalPosition().x);
}

// The owner's client applies the damage and raises the object's new HP.
TEST_F(ObjectTest, AnOwnObjectLosesTheWholeDamageOnceAndRaisesItsHP) {
    StartBattle();
    Create(Objects::Wall, {1, 1}, false);
    Receive(Attacks::Lingering, {2, 1}, 5); // 25 damage, buff 5, penetrating, frames 1 and 2 on (1, 1)
    StepExact(60);
    // The wall starts with 50 HP and loses 25 + 5 once, which leaves 20. If the attack's second
    // frame on the panel hit again, the wall would break. The event lists the HP, the object's id
    // and the attack's id.
    EXPECT_EQ(field->OwnObjects[0]->GetHP(), 20);
    EXPECT_EQ(scene.Raised("ObjectHP"), (std::vector<std::string>{"ObjectHP 20 0 12"}));
}

// Only the side that owns an object launches its break attack, because the other client receives
// that attack as an event. Launching it on both sides would make it count twice.
TEST_F(ObjectTest, AnOwnObjectBreaksWithItsAttackAndTheOpponentsOnlyGoes) {
    StartBattle();
    BaseObject* bomb = Create(Objects::Bomb, {3, 1}, false);
    BaseObject* theirs = Create(Objects::Bomb, {1, 0}, true);
    Platform::Node* bombNode = &bomb->GetNode();
    TakeSounds();
    // An HP of 0 takes the object out of the list at once, while its node lives on for the clip.
    // That is why the bomb pointer can still be used for the second SetHP below.
    bomb->SetHP(0, -1);
    EXPECT_TRUE(field->OwnObjects.empty());
    EXPECT_TRUE(bomb->IsGone());
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"ObjectHP 0 0 -1", "AttackEvent 3,1 40 9 0"}))
        << "its attack is raised without the fighter's launch";
    ASSERT_EQ(field->AttackObjects.size(), 1u);
    EXPECT_EQ(field->AttackObjects[0].attackId, Attacks::BombBlast);
    EXPECT_EQ(field->AttackObjects[0].startPosition, (PanelPos{3, 1}));
    EXPECT_FALSE(field->AttackObjects[0].reverse);
    auto sounds = TakeSounds();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "se_object_break"), sounds.end());
    bomb->SetHP(0, -1);
    EXPECT_EQ(scene.raised.size(), 2u) << "an object breaks once";

    // the "Destroy" clip plays to its end before the object leaves the screen
    std::weak_ptr<Platform::Node> shown = bombNode->shared_from_this();
    auto* animator = bombNode->GetBehaviour<Platform::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->IsPlaying("Destroy"));
    // 20 steps are 0.3125 s, still inside the clip, and the 5 after them bring it to 0.39 s.
    Step(20, kExact);
    EXPECT_FALSE(shown.expired());
    Step(5, kExact); // past the clip's 0.35 s
    EXPECT_TRUE(shown.expired());
    EXPECT_FALSE(theirs->IsGone());

    scene.Clear();
    ASSERT_TRUE(field->AttackObjects.empty());
    // The arguments are the object's id, its new HP and the attack's id. HP 0 removes the
    // opponent's object here without an attack and without raising an event back.
    field->SetEnemyObjectHP(0, 0, 302);
    EXPECT_TRUE(field->EnemyObjects.empty());
    EXPECT_TRUE(theirs->IsGone());
    EXPECT_TRUE(field->AttackObjects.empty()) << "its owner launches the attack";
    EXPECT_TRUE(scene.raised.empty());
    field->SetEnemyObjectHP(0, 0, 302); // gone: ignored
}

// The bomb lives for 3 s, which is 192 steps, so it still stands after 191. Its end goes through
// the same path as SetHP(0, -1) and raises the same event, even under a field pause.
TEST_F(ObjectTest, OwnObjectsBreakAtTheEndOfTheirLifetimeAlsoWhileTheFieldIsPaused) {
    StartBattle();
    Create(Objects::Bomb, {3, 1}, false);
    Create(Objects::Bomb, {1, 1}, true);
    field->SetPause(true);
    StepExact(191); // 2.98 s
    EXPECT_EQ(field->OwnObjects.size(), 1u);
    StepExact(1); // 3 s
    EXPECT_TRUE(field->OwnObjects.empty());
    EXPECT_EQ(scene.Raised("ObjectHP"), (std::vector<std::string>{"ObjectHP 0 0 -1"}));
    StepExact(400);
    EXPECT_EQ(field->EnemyObjects.size(), 1u) << "the opponent's client runs its own objects' lifetimes";
}

// Before a non-ride object is placed, the oldest non-ride object of either side goes once
// MaxObjectCount (3) of them stand.
TEST_F(ObjectTest, MakingRoomRemovesTheOldestNonRideObject) {
    struct Placed {
        int kind;
        PanelPos at;
        bool opponents;
    };
    // A raised "DestroyObject 1 0" means the opponent's object with id 0, and a leading 0 means
    // our own. In the fourth case the platform has own id 0 and the wall after it id 1, hence "0
    // 1".
    struct Case {
        const char* what;
        std::vector<Placed> placed; // oldest first, a frame apart
        std::vector<std::string> raised;
        bool sameFrame = false; // all created in one frame instead
    } cases[] = {
        {"the opponent's is the oldest",
         {{Objects::Wall, {4, 0}, true}, {Objects::Wall, {0, 0}, false}, {Objects::Keg, {0, 2}, false}},
         {"DestroyObject 1 0"}},
        {"an own one is the oldest",
         {{Objects::Wall, {0, 0}, false}, {Objects::Wall, {4, 0}, true}, {Objects::Keg, {0, 2}, false}},
         {"DestroyObject 0 0"}},
        {"ride objects do not count",
         {{Objects::Platform, {1, 0}, false}, {Objects::Wall, {0, 0}, false}, {Objects::Wall, {4, 0}, true}},
         {}},
        {"ride objects are never removed",
         {{Objects::Platform, {1, 0}, false},
          {Objects::Wall, {0, 0}, false},
          {Objects::Wall, {4, 0}, true},
          {Objects::Keg, {4, 2}, true}},
         {"DestroyObject 0 1"}},
        {"of equal age the first found goes, own objects first",
         {{Objects::Wall, {4, 0}, true}, {Objects::Wall, {0, 0}, false}, {Objects::Keg, {0, 2}, false}},
         {"DestroyObject 0 0"},
         true},
    };
    for (const auto& c : cases) {
        // Each case gets a new field, so the ids start from 0 again and nothing is left standing
        // from the case before.
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle();
        for (const auto& p : c.placed) {
            Create(p.kind, p.at, p.opponents);
            // A frame between two creations gives them different creation times. Without it the
            // times are equal, and the order of the search decides.
            if (!c.sameFrame) StepExact();
        }
        scene.Clear();
        size_t before = field->OwnObjects.size() + field->EnemyObjects.size();
        // Despite its name the method removes the oldest object that cannot be ridden, and it does
        // nothing while fewer than three of them stand.
        field->DeleteYoungerUnridableObject();
        EXPECT_EQ(scene.raised, c.raised) << c.what;
        // One event is raised per removal, so the number of expected events is also the number of
        // objects that must be gone.
        EXPECT_EQ(field->OwnObjects.size() + field->EnemyObjects.size(), before - c.raised.size()) << c.what;
        if (c.placed[0].kind == Objects::Platform) {
            EXPECT_NE(field->GetObject(1, 0), nullptr) << c.what;
        }
    }
}

TEST_F(ObjectTest, PlacingAFourthWallMakesRoomFirst) {
    StartBattle();
    Create(Objects::Wall, {4, 0}, true);
    // The frame makes the opponent's wall older than the other two, so it is the one to go.
    StepExact();
    Create(Objects::Wall, {0, 0}, false);
    Create(Objects::Wall, {0, 2}, false);
    scene.Clear();
    Receive(Attacks::PlaceWall, {3, 1}); // our (1, 1)
    FramesUntil([&] { return !scene.raised.empty(); });
    // The removal is raised before the creation, so the other client makes room in the same order
    // and does not hold four for a moment.
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"DestroyObject 1 0", "CreateObject 1,1 1 9 0"}));
    ASSERT_EQ(field->EnemyObjects.size(), 1u);
    // The list was empty again when the new wall came, yet it gets id 1: the id of a removed
    // object is not used again.
    EXPECT_EQ(field->EnemyObjects[0]->GetUniqueId(), 1);
    EXPECT_EQ(field->EnemyObjects[0]->GetPosition(), (PanelPos{1, 1}));
}

// The OBJECT attack that placed an object never hits it in its later frames.
TEST_F(ObjectTest, TheAttackThatPlacedAnObjectDoesNotHitIt) {
    StartBattle(GameModeType::Training);
    field->AddAttackQueue(Attacks::PlaceKeg, CARD_ATTRIBUTE::NONE, 0); // frames 1 and 2 on (1, 1)
    FramesUntil([&] { return !field->OwnObjects.empty(); }, 60);
    ASSERT_EQ(field->OwnObjects.size(), 1u);
    BaseObject* keg = field->OwnObjects[0];
    ASSERT_EQ(field->AttackObjects.size(), 1u);
    // The attack enters the new keg in its own list of objects already hit. Without that entry its
    // second frame on (1, 1) would hit the keg, since own attacks hit a keg too.
    EXPECT_EQ(field->AttackObjects[0].damagedObjectIds, (std::vector<int32_t>{keg->GetUniqueId()}));
    StepExact(40);
    EXPECT_TRUE(field->AttackObjects.empty());
    EXPECT_EQ(keg->GetHP(), 20);
    EXPECT_TRUE(scene.Raised("ObjectHP").empty());
    // another own attack hits it: both sides' attacks hit a keg
    field->AddAttackQueue(Attacks::Shot, CARD_ATTRIBUTE::NONE, 0);
    FramesUntil([&] { return keg->IsGone(); }, 60);
    EXPECT_EQ(scene.Raised("ObjectHP"), (std::vector<std::string>{"ObjectHP 0 0 10"}));
}

// Stepping on the snare sets its HP to 0 with the attack id -1, so it breaks like any own object
// and launches its attack from the panel it stood on. The wall refuses the step and loses nothing.
TEST_F(ObjectTest, TheOpponentSteppingOnOurSnareSpringsIt) {
    StartBattle();
    Create(Objects::Snare, {4, 1}, false);
    BaseObject* wall = Create(Objects::Wall, {4, 0}, false);
    EXPECT_FALSE(enemy->MoveCharactor(4, 0)) << "a wall blocks";
    EXPECT_EQ(wall->GetHP(), 50);
    EXPECT_TRUE(enemy->MoveCharactor(4, 1));
    EXPECT_EQ(field->OwnObjects.size(), 1u);
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"ObjectHP 0 0 -1", "AttackEvent 4,1 40 9 0"}));
}

TEST_F(ObjectTest, TheOpponentsObjectEvents) {
    StartBattle();
    // SYSTEM_CREATE_OBJECT in the opponent's view: the object is ours, mirrored
    field->ReceiveCreateObject(4, 1, Objects::Wall, CARD_ATTRIBUTE::GREEN, 3);
    ASSERT_EQ(field->OwnObjects.size(), 1u);
    BaseObject* ours = field->OwnObjects[0];
    // The column is mirrored as 5 - x, so 4 becomes 1, and the row stays the same.
    EXPECT_EQ(ours->GetPosition(), (PanelPos{1, 1}));
    EXPECT_EQ(ours->GetAttType(), CARD_ATTRIBUTE::GREEN);
    EXPECT_EQ(ours->GetBuffPoint(), 3);
    ours->SetHP(35, 11);
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"ObjectHP 35 0 11"}));

    Create(Objects::Wall, {4, 0}, true);
    Create(Objects::Wall, {4, 2}, true);
    field->SetEnemyObjectHP(1, 12, 11);
    EXPECT_EQ(field->GetEnemyObject(1)->GetHP(), 12);

    // OBJECT_REMOVE: 1 names our object, 0 one of the opponent's; at once, without the clip
    Platform::Node* ourNode = &ours->GetNode();
    field->ReceiveDestroyObject(1, 0);
    EXPECT_TRUE(field->OwnObjects.empty());
    field->ReceiveDestroyObject(0, 0);
    EXPECT_EQ(field->EnemyObjects.size(), 1u);
    EXPECT_EQ(field->EnemyObjects[0]->GetUniqueId(), 1);
    // The pairs (2, 1) and (-1, 1) name id 1, which does stand in the opponent's list, so it is
    // the check of the flag that saves it. The others name ids that are gone or never existed.
    for (auto [flag, id] : {std::pair{0, 0}, {1, 0}, {0, 7}, {2, 1}, {-1, 1}})
        field->ReceiveDestroyObject(flag, id);
    EXPECT_EQ(field->EnemyObjects.size(), 1u) << "unknown ids and flags are ignored";
    std::weak_ptr<Platform::Node> shown = ourNode->shared_from_this();
    Step(1, kExact);
    EXPECT_TRUE(shown.expired()) << "no Destroy clip";
    // The single event left is the HP change made by SetHP on our own wall. Raising received
    // events again would send them back and forth between the clients.
    EXPECT_EQ(scene.raised.size(), 1u) << "applied events are not raised again";
}
