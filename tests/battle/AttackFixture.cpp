/*
 * Builds the tables the attack tests run on and loads them into the scene as JSON text. An attack
 * record names a launch pattern and a hit pattern and may name an object to place; an object may
 * in turn name an attack to launch, so these names and ids must agree across the tables. The rest
 * drives battles: exact frame steps, placing fighters and objects, and two clients whose events
 * Carry hands over. StartBattle has to come before the placing helpers, which work on the field it
 * starts.
 */
#include "AttackFixture.h"

#include "battle/BattleBehaviours.h"
#include "platform/Templates.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Tallowmere::Testing {

namespace {

using nlohmann::json;

// Hit patterns. Relative patterns count rows upward from the anchor row; every step lasts 0.25 s unless
// said otherwise, and frame 0 is the lead-in.
json HitTimelines() {
    // Wraps a string of cells as a pattern of one row. The first character is the launch panel
    // itself, so 01 hits the panel ahead and 0001 the one three ahead.
    auto row = [](const char* cells) { return std::vector<std::string>{cells}; };
    // With AnchorY 1 the middle of the three rows is the anchor, so a launch on row 1 covers rows
    // 0, 1 and 2.
    auto column3 = std::vector<std::string>{"1", "1", "1"};
    auto block = std::vector<std::string>{"111", "111", "111"};
    // AttackRecords refers to these documents by name. In T_Row the lead-in lasts 0.25 s, then the
    // hit moves one panel per frame: panel 1 from 0.25 s, panel 5 from 1.25 s to 1.5 s.
    return {
        {"Timelines",
         {
             TimelineDocument("T_Row",
                              {TimelineFrame(row("011111"), 0.25), TimelineFrame(row("010000"), 0.25),
                               TimelineFrame(row("001000"), 0.25), TimelineFrame(row("000100"), 0.25),
                               TimelineFrame(row("000010"), 0.25), TimelineFrame(row("000001"), 0.25)}),
             TimelineDocument("T_Pair", {TimelineFrame(row("0011"), 0.25), TimelineFrame(row("0011"), 0.25)}),
             TimelineDocument("T_Stay", {TimelineFrame(row("001"), 0.25), TimelineFrame(row("001"), 0.25),
                                         TimelineFrame(row("001"), 0.25)}),
             TimelineDocument("T_Ahead1", {TimelineFrame(row("01"), 0.125), TimelineFrame(row("01"), 0.125)}),
             TimelineDocument("T_Throw3",
                              {TimelineFrame(row("0001"), 0.125), TimelineFrame(row("0001"), 0.125)}),
             TimelineDocument("T_Place3", {TimelineFrame(row("01"), 0.125), TimelineFrame(row("01"), 0.125),
                                           TimelineFrame(row("01"), 0.125)}),
             TimelineDocument("T_Column3", {TimelineFrame(column3, 0.25), TimelineFrame(column3, 0.25)},
                              {{"AnchorY", 1}}),
             TimelineDocument("T_Column3_Own", {TimelineFrame(column3, 0.25), TimelineFrame(column3, 0.25)},
                              {{"AnchorY", 1}, {"FieldFilter", 1}}),
             TimelineDocument("T_Blast", {TimelineFrame(block, 0.125), TimelineFrame(block, 0.125)},
                              {{"AnchorX", 1}, {"AnchorY", 1}}),
             // absolute: four cells of row 0 in frames 0 and 1, the fourth at column 6, off the field;
             // frame 2 holds none
             TimelineDocument("T_Random4",
                              {TimelineFrame({"0001111", "0000000", "0000000"}, 0.25),
                               TimelineFrame({"0001111", "0000000", "0000000"}, 0.25),
                               TimelineFrame({"0000000", "0000000", "0000000"}, 0.25)},
                              {{"Absolute", true}, {"Random", true}}),
         }}};
}

// Where an attack starts, chosen by SourcePos. S_Twice holds its cell in two frames, the second
// 0.25 s after the first, so the attack is launched twice. S_Front marks the middle of three rows,
// from which the column patterns reach the rows above and below.
json LaunchTimelines() {
    return {{"Timelines",
             {
                 TimelineDocument("S_Self", {TimelineFrame({"1"}, 0)}),
                 TimelineDocument("S_Twice", {TimelineFrame({"1"}, 0.25), TimelineFrame({"1"}, 0)}),
                 TimelineDocument("S_Front", {TimelineFrame({"0", "1", "0"}, 0)},
                                  {{"Absolute", true}, {"LeftmostEnemyField", true}}),
             }}};
}

json AttackRecords() {
    // The records below list what differs from these values. A FreezeDamage of 0 is a real
    // setting, no damage to a frozen fighter as in ColdSnap, so -1 marks an attack without a
    // special value; ObjectId uses -1 for no object.
    const json defaults = {{"TurnLimit", 0},     {"SourcePos", "S_Self"},
                           {"Freeze", 0.25},     {"Damage", 0},
                           {"FreezeDamage", -1}, {"AddDamageByAreaCount", 0},
                           {"Type", 0},          {"Penetration", false},
                           {"Ground", false},    {"AnimationName", "Attack"},
                           {"Effect", ""},       {"DebuffId", 0},
                           {"DebuffPercent", 0}, {"ObjectId", -1},
                           {"Break", false},     {"Blow", false}};
    // Debuff chances are 100 or 0, so these cases do not hang on the random generator. Type 6
    // places its object where the hit pattern lands: the bomb three panels ahead, the wall one.
    // Lost needs a launch pattern that does not exist, so S_Missing must not be added to
    // LaunchTimelines.
    std::vector<json> records = {
        {{"AttackId", Attacks::Normal}, {"Timeline", "T_Row"}, {"Damage", 10}},
        {{"AttackId", Attacks::Charge}, {"Timeline", "T_Row"}, {"Damage", 50}, {"Penetration", true}},
        {{"AttackId", Attacks::Shot}, {"Timeline", "T_Row"}, {"Damage", 30}},
        {{"AttackId", Attacks::Pair}, {"Timeline", "T_Pair"}, {"Damage", 30}},
        {{"AttackId", Attacks::Lingering}, {"Timeline", "T_Stay"}, {"Damage", 25}, {"Penetration", true}},
        {{"AttackId", Attacks::AreaBonus},
         {"Timeline", "T_Pair"},
         {"Damage", 20},
         {"AddDamageByAreaCount", 5}},
        {{"AttackId", Attacks::Icicle}, {"Timeline", "T_Pair"}, {"Damage", 20}, {"FreezeDamage", 50}},
        {{"AttackId", Attacks::Blow}, {"Timeline", "T_Pair"}, {"Damage", 20}, {"Blow", true}},
        {{"AttackId", Attacks::Breaker}, {"Timeline", "T_Pair"}, {"Damage", 20}, {"Break", true}},
        {{"AttackId", Attacks::Burning},
         {"Timeline", "T_Pair"},
         {"Damage", 10},
         {"DebuffId", 10},
         {"DebuffPercent", 100}},
        {{"AttackId", Attacks::SelfBuff},
         {"Timeline", "T_Pair"},
         {"Damage", 10},
         {"DebuffId", 14},
         {"DebuffPercent", 100}},
        {{"AttackId", Attacks::NoChance},
         {"Timeline", "T_Pair"},
         {"Damage", 10},
         {"DebuffId", 10},
         {"DebuffPercent", 0}},
        {{"AttackId", Attacks::Steal},
         {"Timeline", "T_Column3"},
         {"SourcePos", "S_Front"},
         {"Type", 2},
         {"Penetration", true}},
        {{"AttackId", Attacks::StealReverse},
         {"Timeline", "T_Column3_Own"},
         {"SourcePos", "S_Front"},
         {"Type", 3},
         {"Penetration", true}},
        {{"AttackId", Attacks::AreaBreak},
         {"Timeline", "T_Column3"},
         {"SourcePos", "S_Front"},
         {"Type", 4},
         {"Penetration", true},
         {"Damage", 10}},
        {{"AttackId", Attacks::AreaCrack},
         {"Timeline", "T_Column3"},
         {"SourcePos", "S_Front"},
         {"Type", 5},
         {"Penetration", true}},
        {{"AttackId", Attacks::PlaceWall},
         {"Timeline", "T_Ahead1"},
         {"Type", 6},
         {"ObjectId", Objects::Wall}},
        {{"AttackId", Attacks::PlacePlatform},
         {"Timeline", "T_Ahead1"},
         {"Type", 6},
         {"ObjectId", Objects::Platform}},
        {{"AttackId", Attacks::PlaceBomb},
         {"Timeline", "T_Throw3"},
         {"Type", 6},
         {"ObjectId", Objects::Bomb}},
        {{"AttackId", Attacks::PlaceMirror},
         {"Timeline", "T_Ahead1"},
         {"Type", 6},
         {"ObjectId", Objects::Mirror}},
        {{"AttackId", Attacks::PlaceKeg},
         {"Timeline", "T_Place3"},
         {"Type", 6},
         {"ObjectId", Objects::Keg},
         {"Penetration", true},
         {"Damage", 10}},
        {{"AttackId", Attacks::BombBlast},
         {"Timeline", "T_Blast"},
         {"Damage", 70},
         {"Penetration", true},
         {"AnimationName", ""}},
        {{"AttackId", Attacks::Wave}, {"Timeline", "T_Row"}, {"Damage", 30}, {"Ground", true}},
        {{"AttackId", Attacks::Scatter},
         {"Timeline", "T_Random4"},
         {"Damage", 10},
         {"Penetration", true},
         {"Effect", "Effect_Scatter"}},
        {{"AttackId", Attacks::Heal}, {"Timeline", "none"}, {"Type", 1}, {"Damage", 25}},
        {{"AttackId", Attacks::Card40}, {"Timeline", "T_Ahead1"}, {"Damage", 40}},
        {{"AttackId", Attacks::TwiceShot}, {"Timeline", "T_Pair"}, {"SourcePos", "S_Twice"}, {"Damage", 10}},
        {{"AttackId", Attacks::Lost}, {"Timeline", "T_Pair"}, {"SourcePos", "S_Missing"}, {"Damage", 10}},
        {{"AttackId", Attacks::ColdSnap}, {"Timeline", "T_Pair"}, {"Damage", 20}, {"FreezeDamage", 0}},
    };
    return RecordsWithDefaults(defaults, records);
}

// The ids must match the Objects constants, and AttackId 40 must stay equal to Attacks::BombBlast,
// since raw text cannot use the constant. Bomb and Snare share that blast; -1 stands for no
// attack. Object 7 has to keep a Resource that has no template.
const char* const kObjectJson = R"([
    {"ObjectId": 1, "ObjectName": "Wall", "HP": 50, "HitAttack": true, "HitEnemyAttack": true, "AttackId": -1,
     "Resource": "Object_Wall"},
    {"ObjectId": 2, "ObjectName": "Platform", "HP": 30, "Ride": true, "AttackId": -1, "Resource": "Object_Platform"},
    {"ObjectId": 3, "ObjectName": "Trap", "HP": 20, "Ride": true, "RideBreak": true, "AttackId": -1,
     "Resource": "Object_Trap"},
    {"ObjectId": 4, "ObjectName": "Mirror", "HP": 80, "HitEnemyAttack": true, "DamageRefrection": true,
     "AttackId": -1, "Resource": "Object_Mirror"},
    {"ObjectId": 5, "ObjectName": "Bomb", "HP": 30, "HitEnemyAttack": true, "LifeTime": 3, "AttackId": 40,
     "Resource": "Object_Bomb"},
    {"ObjectId": 6, "ObjectName": "Barrier", "HP": 100, "HitEnemyAttack": true, "Ride": true, "AttackId": -1,
     "Resource": "Shield"},
    {"ObjectId": 7, "ObjectName": "Nothing", "HP": 10, "AttackId": -1, "Resource": "Object_Nowhere"},
    {"ObjectId": 8, "ObjectName": "Keg", "HP": 20, "HitAttack": true, "HitEnemyAttack": true, "AttackId": -1,
     "Resource": "Object_Keg"},
    {"ObjectId": 9, "ObjectName": "Snare", "HP": 1, "Ride": true, "RideBreak": true, "AttackId": 40,
     "Resource": "Object_Trap"}
])";

} // namespace

// Turns the call into text a test can compare whole: attack 60 at 3,0 with effect id 5 becomes 60
// 3,0 #5.
void RecordingEffects::CreateEffect(FieldManager&, const st_AttackObject& attack, int32_t x, int32_t y,
                                    int32_t effectId) {
    created.push_back(fmt::format("{} {},{} #{}", attack.attackId, x, y, effectId));
}

void RecordingEffects::CreateTravelEffects(FieldManager&, const st_AttackObject& attack) {
    travels.push_back(attack.attackId);
}

// Adds to the ids of earlier calls, so the list keeps their order and any repeats.
void RecordingEffects::DestroyBeams(const std::vector<int32_t>& ids) {
    destroyedBeams.insert(destroyedBeams.end(), ids.begin(), ids.end());
}

void AttackFixture::SetUp() {
    BattleFixture::SetUp();
    // The ASSERT leaves just the lambda, so the remaining tables are still loaded, but gtest skips
    // the test body after a fatal failure in SetUp.
    auto check = [](Platform::Result<size_t> r) { ASSERT_TRUE(r) << r.Error(); };
    check(scene.master.SetTimelinesMasterFromJson(HitTimelines().dump()));
    check(scene.master.SetSourcePosMasterFromJson(LaunchTimelines().dump()));
    check(scene.master.SetAttacksMasterFromJson(AttackRecords().dump()));
    check(scene.master.SetObjectMasterFromJson(kObjectJson));
}

// Steps before it checks, so a condition that already holds gives 1, not 0. At 1/64 s a frame, a
// 0.25 s pattern step takes 16 frames and the default limit of 400 covers 6.25 s.
int AttackFixture::FramesUntil(const std::function<bool()>& pred, int limit) {
    for (int n = 1; n <= limit; ++n) {
        StepExact();
        if (pred()) return n;
    }
    return -1;
}

void AttackFixture::StartBattle(GameModeType mode) {
    StartField(mode);
    // Set once StartField has provided the field, so effects raised during the start itself are
    // not recorded. The generator's seed is fixed, so the same steps give the same draws.
    field->SetRandomXor(&random);
    field->SetEffects(&effects);
}

std::unique_ptr<AttackFixture::Client> AttackFixture::MakeClient(GameModeType mode) {
    auto client = std::make_unique<Client>();
    client->scene.mode = mode;
    // Both clients take the same master tables, because events name attacks, objects and debuffs
    // by id and Carry passes those ids on.
    client->scene.master = scene.master;
    client->scene.player1 = scene.player1;
    client->scene.player2 = scene.player2;
    client->node = Platform::Templates::Create("BattleField", &App().Root());
    EXPECT_NE(client->node, nullptr);
    // A function with a return value cannot use ASSERT, so after a missing template the caller
    // gets a client whose field and fighters are null.
    if (!client->node) return client;
    client->field = client->node->GetBehaviour<FieldManager>();
    client->field->Init(client->scene);
    client->field->SetRandomXor(&client->random);
    client->scene.field = client->field;
    // PlayerChara1 is the local fighter on either client, so one fighter is me on its own side and
    // enemy on the other.
    client->me = client->field->PlayerChara1;
    client->enemy = client->field->PlayerChara2;
    BindLocalFighterHooks(*client->me, client->scene);
    client->me->GetNode().SetActive(true);
    client->enemy->GetNode().SetActive(true);
    client->me->SetMaxHP(100);
    client->enemy->SetMaxHP(100);
    // Drops what the set-up raised, so the first Carry does not deliver it.
    client->scene.Clear();
    return client;
}

// Works in one direction per call. Whatever the receiver raises meanwhile stays in its own scene
// until a Carry the other way.
void AttackFixture::Carry(Client& from, Client& to) {
    auto events = std::move(from.scene.events);
    from.scene.Clear();
    FieldManager& f = *to.field;
    // Events are applied in the order they were raised, as an object has to exist before its HP
    // can change. A name without a branch below is dropped without a failure, so a new event needs
    // one here.
    for (const auto& e : events) {
        const auto& v = e.values;
        if (e.name == "CharaMove") {
            // The clients see the field mirrored, so the column is reversed and the row kept. The
            // attack branch passes the sender's column as it is, because ReceiveAttack takes the
            // start in the opponent's view.
            to.enemy->MoveCharactor(f.ReverseXPosition(v[0]), v[1]);
        } else if (e.name == "HPChange") {
            to.enemy->SetHP(v[0], v[1]);
        } else if (e.name == "Attack") {
            f.ReceiveAttack(v[0], v[1], v[2], static_cast<CARD_ATTRIBUTE>(v[3]), v[4]);
        } else if (e.name == "AreaChange") {
            f.ReceiveAreaChange(v[0], v[1], v[2]);
        } else if (e.name == "CreateObject") {
            f.ReceiveCreateObject(v[0], v[1], v[2], static_cast<CARD_ATTRIBUTE>(v[3]), v[4]);
        } else if (e.name == "ObjectHP") {
            // The event's first two values change places in this call, unlike in the DestroyObject
            // branch.
            f.SetEnemyObjectHP(v[1], v[0], v[2]);
        } else if (e.name == "DestroyObject") {
            f.ReceiveDestroyObject(v[0], v[1]);
        } else if (e.name == "DebuffAdd") {
            // Adding carries a debuff id, looked up in the receiver's own table, while removal
            // carries the debuff type; the two values are not interchangeable.
            to.enemy->AddDebuff(to.scene.master.GetDebuff(v[0]));
        } else if (e.name == "DebuffRemove") {
            to.enemy->RemoveDebuff(static_cast<DEBUFF_TYPE>(v[0]));
        }
    }
}

BaseObject* AttackFixture::Create(int objectId, PanelPos pos, bool opponents) {
    // A negative id means that nothing was created; this is recorded as a failure but does not
    // stop the calling test.
    int32_t id = field->CreateObject(opponents, pos.x, pos.y, objectId, CARD_ATTRIBUTE::NONE, 0);
    EXPECT_GE(id, 0) << "object " << objectId;
    return opponents ? field->GetEnemyObject(id) : field->GetOwnObject(id);
}

// A refused move ends this helper through ASSERT, but the calling test goes on.
void AttackFixture::PlaceMe(PanelPos pos) {
    ASSERT_TRUE(me->MoveCharactor(pos)) << pos.x << "," << pos.y;
    Step(10, kExact); // the hit-test pool drains to the new panel
    scene.Clear();
}

void AttackFixture::PlaceEnemy(PanelPos pos) {
    ASSERT_TRUE(enemy->MoveCharactor(pos)) << pos.x << "," << pos.y;
    // Ten exact frames, about 0.16 s, as in PlaceMe. Clear comes after them, so events raised
    // while they run are dropped too.
    Step(10, kExact);
    scene.Clear();
}

// Returns the first match in list order, or null when none of the local side's objects stands on
// the panel; the opponent's are not searched.
BaseObject* AttackFixture::OwnObjectAt(PanelPos pos) const {
    for (BaseObject* o : field->OwnObjects)
        if (o->GetPosition() == pos) return o;
    return nullptr;
}

BaseObject* AttackFixture::EnemyObjectAt(PanelPos pos) const {
    for (BaseObject* o : field->EnemyObjects)
        if (o->GetPosition() == pos) return o;
    return nullptr;
}

} // namespace Tallowmere::Testing
