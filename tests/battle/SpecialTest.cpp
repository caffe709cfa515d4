// Specials of attacks: panel steals, reversed steals, breaks and cracks for the side being hit, object
// placement with its rules (ride objects give way, walls block, never under the fighter, never on a
// broken panel), local objects absorbing hits, covering the fighter and reflecting.
#include "AttackFixture.h"

#include <algorithm>
#include <functional>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

// Puts attack specials on panels and checks three things after each: the returned flag, the state
// of the panel or object, and the strings that the scene recorded for raised events. Some tests
// call ExecuteSpecial directly. Others launch an attack with Receive, AddAttackQueue or
// CreateAttackObject and step exact frames until it strikes. Tests with several rows or modes
// destroy the old field and start a fresh battle for each one, so field state does not leak
// between them. Records kept by the fixture itself, such as effects and sounds, have to be emptied
// separately.
class SpecialTest : public AttackFixture {};

// Fills only the id, the type and the object kind. The other fields keep their defaults, so a
// special built here isolates the effect of its type. The object kind matters for
// ATTACK_TYPE::OBJECT and stays -1 for panel changes.
AttackDetail Special(ATTACK_TYPE type, int objectId = -1) {
    AttackDetail d;
    d.AttackId = 500;
    d.Type = type;
    d.ObjectId = objectId;
    return d;
}

} // namespace

// The local side is hit: its client changes its own area and raises the change in its own view.
TEST_F(SpecialTest, PanelChangesForTheSideBeingHit) {
    struct Case {
        const char* what;
        ATTACK_TYPE type;
        PanelPos at;
        // The value ExecuteSpecial must return. It is not the same as "something changed": a break
        // under the fighter returns false although the panel ends up cracked and an event is
        // raised.
        bool done;
        FIELD_OWNER owner;
        FIELD_STATE state;
        // Each string holds the panel and then the number of the change made, not of the one asked
        // for. The break at (1, 1) therefore expects 2, the number of a crack, and the break at
        // (0, 2) expects 3.
        std::vector<std::string> raised;
    } cases[] = {
        {"no steal under the fighter",
         ATTACK_TYPE::AREA_STEAL,
         {1, 1},
         false,
         FIELD_OWNER::OWN,
         FIELD_STATE::NONE,
         {}},
        {"a steal of an own panel",
         ATTACK_TYPE::AREA_STEAL,
         {0, 0},
         true,
         FIELD_OWNER::ENEMY,
         FIELD_STATE::NONE,
         {"AreaChange 0,0 4"}},
        {"no steal of the opponent's panel",
         ATTACK_TYPE::AREA_STEAL,
         {4, 0},
         false,
         FIELD_OWNER::ENEMY,
         FIELD_STATE::NONE,
         {}},
        {"a reversed steal gives us the opponent's panel",
         ATTACK_TYPE::AREA_STEAL_REVERSE,
         {4, 0},
         true,
         FIELD_OWNER::OWN,
         FIELD_STATE::NONE,
         {"AreaChange 4,0 7"}},
        {"no reversed steal of an own panel",
         ATTACK_TYPE::AREA_STEAL_REVERSE,
         {0, 0},
         false,
         FIELD_OWNER::OWN,
         FIELD_STATE::NONE,
         {}},
        {"a break under the fighter only cracks",
         ATTACK_TYPE::AREA_BREAK,
         {1, 1},
         false,
         FIELD_OWNER::OWN,
         FIELD_STATE::CRACK,
         {"AreaChange 1,1 2"}},
        {"a break elsewhere",
         ATTACK_TYPE::AREA_BREAK,
         {0, 2},
         true,
         FIELD_OWNER::OWN,
         FIELD_STATE::BREAK,
         {"AreaChange 0,2 3"}},
        {"a crack, also under the fighter",
         ATTACK_TYPE::AREA_CRACK,
         {1, 1},
         true,
         FIELD_OWNER::OWN,
         FIELD_STATE::CRACK,
         {"AreaChange 1,1 2"}},
        {"plain damage does nothing",
         ATTACK_TYPE::ATTACK,
         {0, 0},
         false,
         FIELD_OWNER::OWN,
         FIELD_STATE::NONE,
         {}},
        {"off the field", ATTACK_TYPE::AREA_CRACK, {6, 0}, false, FIELD_OWNER::NONE, FIELD_STATE::NONE, {}},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        // The loop never clears scene.raised, so the comparison below relies on StartBattle and
        // PlaceMe leaving it empty.
        StartBattle();
        PlaceMe({1, 1});
        bool done = field->ExecuteSpecial(Special(c.type), CARD_ATTRIBUTE::RED, c.at, field->playerSide);
        EXPECT_EQ(done, c.done) << c.what;
        EXPECT_EQ(scene.raised, c.raised) << c.what;
        // The guard serves the row at (6, 0), outside the six columns. Without a panel, only the
        // return value and the events are compared, and the row's owner and state play no part.
        if (SingleField* panel = field->GetSingleField(c.at)) {
            EXPECT_EQ(panel->GetFieldOwner(), c.owner) << c.what;
            EXPECT_EQ(panel->GetFieldState(), c.state) << c.what;
        }
    }
}

// A steal arriving as the opponent's attack: once per frame of its timeline, never under our fighter.
TEST_F(SpecialTest, AReceivedStealTakesTheOwnPanelsItStrikesExceptTheFightersOnce) {
    StartBattle();
    PlaceMe({2, 1});
    // The start panel is given in the attacker's view, where columns are mirrored: x = 3 there is
    // 5 - 3 = 2 here.
    Receive(Attacks::Steal, {3, 1}); // our column 2
    StepExact(18);
    EXPECT_EQ(Panel(2, 0).GetFieldOwner(), FIELD_OWNER::ENEMY);
    EXPECT_EQ(Panel(2, 1).GetFieldOwner(), FIELD_OWNER::OWN);
    EXPECT_EQ(Panel(2, 2).GetFieldOwner(), FIELD_OWNER::ENEMY);
    // Twenty further frames show that the steal is not repeated. The order of the strings below is
    // checked too: (2, 2) changes first, then the fighter is struck, then (2, 0) changes. The 21
    // frames in the timer check are frames 18 to 38, counting the frame of the hit itself.
    StepExact(20);
    // the fighter on (2, 1) is struck too: with no damage, its unchanged HP is raised
    EXPECT_EQ(scene.raised,
              (std::vector<std::string>{"AreaChange 2,2 4", "HPChange 100 20", "AreaChange 2,0 4"}));
    // timed here (our own area) from the frame of the hit on
    EXPECT_FLOAT_EQ(field->GetFieldTime(2, 0).StealTime, 5 - 21 * static_cast<float>(kExact));
}

TEST_F(SpecialTest, OwnSpecialsChangeTheOpponentsAreaOnlyInTraining) {
    // The same attack runs in both modes. Against a real opponent this client leaves the other
    // area alone, while in training it has to apply the change itself.
    for (auto mode : {GameModeType::PvP, GameModeType::Training}) {
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle(mode);
        field->AddAttackQueue(Attacks::AreaCrack, CARD_ATTRIBUTE::NONE, 0); // the opponent's column 3
        // Long enough for the crack to land in training. PvP waits equally long, so its untouched
        // panels are not just a check made too early.
        StepExact(30);
        bool training = mode == GameModeType::Training;
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(Panel(3, y).GetFieldState(), training ? FIELD_STATE::CRACK : FIELD_STATE::NONE) << y;
        EXPECT_EQ(scene.Raised("AreaChange").size(), training ? 3u : 0u);
    }
}

TEST_F(SpecialTest, ObjectPlacement) {
    struct Case {
        const char* what;
        // Runs after the fighter is placed and before the recorded events are cleared. Rows that
        // need no preparation leave it empty, which the loop tests before calling.
        std::function<void()> setUp;
        int kind;
        PanelPos at;
        bool done;
        // In CreateObject the number after the panel is the kind and the last one is the buff
        // points. In DestroyObject the first number tells the list, 0 for own and 1 for the
        // opponent's, and the second is the id within that list.
        std::vector<std::string> raised;
        // what stands on the panel afterwards: kind and list ("own"/"enemy"), or none
        int kindAfter;
        // A null pointer means that the panel must be empty afterwards, and kindAfter is then not
        // compared.
        const char* listAfter;
    } cases[] = {
        {"on an empty panel, for the opponent",
         {},
         Objects::Wall,
         {0, 0},
         true,
         {"CreateObject 0,0 1 1 7"},
         Objects::Wall,
         "enemy"},
        {"not onto a wall",
         [this] {
             Create(Objects::Wall, {0, 0}, false);
         },
         Objects::Wall,
         {0, 0},
         false,
         {},
         Objects::Wall,
         "own"},
        {"an own ride object gives way",
         [this] {
             Create(Objects::Platform, {0, 2}, false);
         },
         Objects::Platform,
         {0, 2},
         true,
         {"DestroyObject 0 0", "CreateObject 0,2 2 1 7"},
         Objects::Platform,
         "enemy"},
        {"the opponent's ride object gives way",
         [this] {
             Create(Objects::Platform, {0, 2}, true);
         },
         Objects::Wall,
         {0, 2},
         true,
         {"DestroyObject 1 0", "CreateObject 0,2 1 1 7"},
         Objects::Wall,
         "enemy"},
        {"no wall under the fighter", {}, Objects::Wall, {1, 1}, false, {}, 0, nullptr},
        {"a ride object under the fighter",
         {},
         Objects::Platform,
         {1, 1},
         true,
         {"CreateObject 1,1 2 1 7"},
         Objects::Platform,
         "enemy"},
        {"under the fighter a ride object is still taken away",
         [this] {
             Create(Objects::Platform, {1, 1}, false);
         },
         Objects::Wall,
         {1, 1},
         false,
         {"DestroyObject 0 0"},
         0,
         nullptr},
        {"not on a broken panel",
         [this] { field->AreaChange(0, 0, EChangeAreaType::AREA_BREAK); },
         Objects::Wall,
         {0, 0},
         false,
         {},
         0,
         nullptr},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        // Set before the placement, so that the 7 in CreateObject and in GetBuffPoint can be
        // traced back to the screen.
        scene.buffPoint = 7;
        StartBattle();
        PlaceMe({1, 1});
        if (c.setUp) c.setUp();
        // Drops whatever the preparation raised, so that the list compared below belongs to
        // ExecuteSpecial alone.
        scene.Clear();
        bool done = field->ExecuteSpecial(Special(ATTACK_TYPE::OBJECT, c.kind), CARD_ATTRIBUTE::RED, c.at,
                                          field->playerSide);
        EXPECT_EQ(done, c.done) << c.what;
        EXPECT_EQ(scene.raised, c.raised) << c.what;
        BaseObject* after = field->GetObject(c.at);
        // Rows expecting an empty panel stop here with continue. A failing ASSERT_NE would leave
        // the whole test and skip the remaining rows.
        if (!c.listAfter) {
            EXPECT_EQ(after, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(after, nullptr) << c.what;
        EXPECT_EQ(after->GetObjectId(), c.kindAfter) << c.what;
        EXPECT_EQ(after->GetIsOwn(), std::string(c.listAfter) == "own") << c.what;
        // Checked just for newly placed objects. The wall that blocks a placement came from Create
        // and does not carry the values of this special.
        if (c.done) {
            EXPECT_EQ(after->GetBuffPoint(), 7) << c.what << ": the screen's buff points";
            EXPECT_EQ(after->GetAttType(), CARD_ATTRIBUTE::RED) << c.what;
        }
        // Counts both lists together, so a ride object that gave way must really have left its
        // list and not merely be hidden behind the new object on the same panel.
        EXPECT_EQ(field->OwnObjects.size() + field->EnemyObjects.size(), 1u) << c.what;
    }
}

TEST_F(SpecialTest, AnObjectPlacedForTheOpponentsSideBelongsToUs) {
    StartBattle(GameModeType::Training);
    // Passing enemySide turns the ownership round: the side being hit is now the opponent, so the
    // object lands in OwnObjects although it stands in the opponent's area.
    EXPECT_TRUE(field->ExecuteSpecial(Special(ATTACK_TYPE::OBJECT, Objects::Wall), CARD_ATTRIBUTE::NONE,
                                      {4, 1}, field->enemySide));
    ASSERT_EQ(field->OwnObjects.size(), 1u);
    EXPECT_EQ(field->OwnObjects[0]->GetPosition(), (PanelPos{4, 1}));
    EXPECT_FALSE(field->ExecuteSpecial(Special(ATTACK_TYPE::OBJECT, Objects::Wall), CARD_ATTRIBUTE::NONE,
                                       {5, 1}, field->enemySide))
        << "not under the opponent's fighter";
}

// Objects that the opponent's attacks hit take the damage and cover our fighter on their panel.
TEST_F(SpecialTest, ALocalObjectAbsorbsTheHitAndCoversTheFighter) {
    struct Case {
        const char* what;
        int kind;
        int objectHp;
        // The fighter starts at 100, so 70 means that the hit of 30 reached it and 100 means that
        // the object on its panel covered it.
        int fighterHp;
    } cases[] = {
        {"a barrier takes the hit", Objects::Shield, 70, 100},
        {"a platform does not", Objects::Platform, 30, 70},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle();
        BaseObject* object = Create(c.kind, {1, 1}, false);
        PlaceMe({1, 1});
        Receive(Attacks::Pair, {1, 1});
        StepExact(18);
        EXPECT_EQ(object->GetHP(), c.objectHp) << c.what;
        EXPECT_EQ(me->GetHP(), c.fighterHp) << c.what;
        EXPECT_TRUE(field->AttackObjects.empty()) << c.what << ": it hit something";
    }
}

// A reflecting object sends the hit back as a normal attack from its panel, with the damage beyond the
// normal attack's record as buff points; a breaking hit is not reflected.
TEST_F(SpecialTest, AMirrorReflectsAsANormalAttack) {
    struct Case {
        const char* what;
        // The normal attack's own record accounts for 10 of the 40 damage, so the reflected attack
        // carries 40 - 10 = 30 buff points, the last number of the expected Attack string.
        int attack;
        int mirrorHp;
        std::vector<std::string> raised;
    } cases[] = {
        {"a 40-damage card attack", Attacks::Card40, 40, {"ObjectHP 40 0 80", "Attack 1,1 1 5 30"}},
        {"a breaking attack", Attacks::Breaker, 0, {"ObjectHP 0 0 16"}},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        // The effects list belongs to the fixture and survives a new battle. Left alone, effects
        // of an earlier row on (1, 1) would be counted for the next one.
        effects = {};
        StartBattle();
        PlaceMe({0, 0});
        Create(Objects::Mirror, {1, 1}, false);
        BaseObject* mirror = field->OwnObjects[0];
        // Called to discard the sounds made so far, so that the later call returns just those of
        // the attack.
        TakeSounds();
        Receive(c.attack, c.attack == Attacks::Card40 ? PanelPos{3, 1} : PanelPos{2, 1}, 0,
                CARD_ATTRIBUTE::BLACK);
        // Stops in the frame that raises the first event. The reflected attack is then still in
        // the list with its starting values, and later events cannot join the expected strings.
        FramesUntil([&] { return !scene.raised.empty(); });
        EXPECT_EQ(mirror->GetHP(), c.mirrorHp) << c.what;
        EXPECT_EQ(scene.raised, c.raised) << c.what;
        bool reflected = c.attack == Attacks::Card40;
        auto sounds = TakeSounds();
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "se_reflect"), reflected ? 1 : 0) << c.what;
        std::vector<std::string> onMirror;
        for (const auto& e : effects.created)
            if (e.find(" 1,1 ") != std::string::npos) onMirror.push_back(e);
        EXPECT_EQ(onMirror.empty(), reflected) << c.what << ": no hit effect where it was reflected";
        if (reflected) {
            // One entry means that the incoming attack has ended and only its reflection is left.
            ASSERT_EQ(field->AttackObjects.size(), 1u) << c.what;
            const st_AttackObject& back = field->AttackObjects.front();
            EXPECT_EQ(back.attackId, Attacks::Normal);
            EXPECT_EQ(back.startPosition, (PanelPos{1, 1}));
            // Attacks received from the opponent have reverse set. The reflection is our own
            // attack, so it must not, while the attribute of the incoming attack is kept.
            EXPECT_FALSE(back.reverse);
            EXPECT_EQ(back.BuffPoint, 30);
            EXPECT_EQ(back.Attribute, CARD_ATTRIBUTE::BLACK);
        } else {
            EXPECT_TRUE(field->OwnObjects.empty()) << c.what;
        }
    }
}

// Each list numbers its own objects, so an attack that hit the opponent's object 0 still hits ours.
TEST_F(SpecialTest, AnAttackTellsTheTwoListsObjectsApart) {
    StartBattle();
    BaseObject* theirs = Create(Objects::Keg, {3, 1}, true); // its own attacks hit it
    BaseObject* ours = Create(Objects::Wall, {1, 1}, false);
    // Both ids must be 0 or the test would prove nothing: the equal number is what could make the
    // attack take our wall for the object it has already hit.
    ASSERT_EQ(theirs->GetUniqueId(), 0);
    ASSERT_EQ(ours->GetUniqueId(), 0);
    field->CreateAttackObject(0, 1, Attacks::Charge, true, CARD_ATTRIBUTE::NONE,
                              0); // penetrates, (4,1) … (0,1)
    // Enough frames for the attack to cross the row, meeting the keg on (3, 1) before the wall on
    // (1, 1).
    StepExact(120);
    EXPECT_EQ(theirs->GetHP(), 20) << "the opponent's client decides its HP";
    EXPECT_EQ(ours->GetHP(), 50 - 30) << "hit with the opponent's charged damage";
    EXPECT_EQ(scene.Raised("ObjectHP"), (std::vector<std::string>{"ObjectHP 20 0 2"}));
}
