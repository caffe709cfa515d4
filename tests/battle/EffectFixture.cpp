/*
 * Builds the master data that the effect tests run on and helpers that act on the running field or
 * read it. Three builders return hit timelines, launch timelines and attack records as JSON, and
 * SetUp loads them with the object list into the scene's master data. The documents are tied
 * together by name and number: an attack names its timelines, a placing attack gives an object id,
 * and an object gives the attack it launches. A renamed entry therefore has to change everywhere
 * it is used. The helpers that look at nodes or move the fighter need the field to have been
 * started first.
 */
#include "EffectFixture.h"

#include "platform/Node.h"

#include <nlohmann/json.hpp>

namespace Tallowmere::Testing {

namespace {

using nlohmann::json;

// Relative patterns count rows upward from the anchor row.
json HitTimelines() {
    using Rows = std::vector<std::string>;
    // These go with an AnchorY of 1, so the middle row lies on the launch panel and the others one
    // panel to each side. A relative row is subtracted from y: launched at y = 1, rows 0, 1 and 2
    // reach y = 2, 1 and 0.
    const Rows column3{"1", "1", "1"}, columns2{"11", "11", "11"}, block{"111", "111", "111"};
    // Absolute patterns cover the whole field of six columns by three rows, and here a row index
    // is the panel's y itself. Columns 3 to 5 are the opponent's half.
    const Rows enemyHalf{"000111", "000111", "000111"}, everything{"111111", "111111", "111111"};
    // Strikes nothing while a thrown effect is in the air. E_LobAbs uses it as frame 1, whose 0.5
    // s is the flight time, or 32 steps of 1/64 s.
    const Rows nothing3{"000000", "000000", "000000"};
    // Frame 0 is the lead-in and the strikes follow from frame 1 on, or from frame 2 for the
    // throws, so frame order matters as much as the cells. Every duration is a power of two, which
    // steps of 1/64 s meet without rounding: 0.0625 s is 4 steps, 0.125 s is 8. E_Far launched
    // from column 0 marks columns 3 and 4, while its last cell, column 7, is off the field from
    // any start. E_LobShort must keep just two frames, because a test expects the error about the
    // missing third.
    return {
        {"Timelines",
         {
             TimelineDocument("E_Shot",
                              {TimelineFrame({"011111"}, 0.0625), TimelineFrame({"010000"}, 0.0625),
                               TimelineFrame({"001000"}, 0.0625), TimelineFrame({"000100"}, 0.0625),
                               TimelineFrame({"000010"}, 0.0625), TimelineFrame({"000001"}, 0.0625)}),
             TimelineDocument("E_Walk", {TimelineFrame({"0111"}, 0.25), TimelineFrame({"0100"}, 0.25),
                                         TimelineFrame({"0010"}, 0.25), TimelineFrame({"0001"}, 0.25)}),
             TimelineDocument("E_Ahead1", {TimelineFrame({"01"}, 0.125), TimelineFrame({"01"}, 0.125)}),
             TimelineDocument("E_Lob",
                              {TimelineFrame({"000", "001"}, 0.125), TimelineFrame({"000", "000"}, 0.5),
                               TimelineFrame({"000", "001"}, 0.125)}),
             TimelineDocument("E_LobAbs",
                              {TimelineFrame({"000010", "000000", "000000"}, 0.125),
                               TimelineFrame(nothing3, 0.5),
                               TimelineFrame({"000010", "000000", "000000"}, 0.125)},
                              {{"Absolute", true}}),
             TimelineDocument("E_LobShort", {TimelineFrame({"001"}, 0.125), TimelineFrame({"001"}, 0.125)}),
             TimelineDocument("E_LobPair", {TimelineFrame({"0011"}, 0.125), TimelineFrame({"0000"}, 0.25),
                                            TimelineFrame({"0011"}, 0.125)}),
             TimelineDocument("E_Shape",
                              {TimelineFrame({"01", "11"}, 0.25), TimelineFrame({"01", "11"}, 0.25)},
                              {{"AnchorY", 1}}),
             TimelineDocument("E_Fixed",
                              {TimelineFrame({"100000", "000000", "000001"}, 0.25),
                               TimelineFrame({"100000", "000000", "000001"}, 0.25)},
                              {{"Absolute", true}}),
             TimelineDocument("E_Column3", {TimelineFrame(column3, 0.25), TimelineFrame(column3, 0.25)},
                              {{"AnchorY", 1}}),
             TimelineDocument("E_Columns2", {TimelineFrame(columns2, 0.25), TimelineFrame(columns2, 0.25)},
                              {{"AnchorY", 1}}),
             TimelineDocument("E_Columns3", {TimelineFrame(block, 0.25), TimelineFrame(block, 0.25)},
                              {{"AnchorY", 1}}),
             // Rows 0 to 2: one cell each, at columns 2, 0 and 1 (x offsets 0, -2 and -1).
             TimelineDocument(
                 "E_Mirror",
                 {TimelineFrame({"001", "100", "010"}, 0.25), TimelineFrame({"001", "100", "010"}, 0.25)},
                 {{"AnchorX", 2}, {"AnchorY", 1}}),
             TimelineDocument("E_Column3_Own", {TimelineFrame(column3, 0.25), TimelineFrame(column3, 0.25)},
                              {{"AnchorY", 1}, {"FieldFilter", 1}}),
             TimelineDocument("E_Far",
                              {TimelineFrame({"00011001"}, 0.25), TimelineFrame({"00011001"}, 0.25)}),
             TimelineDocument("E_Bomb", {TimelineFrame({"001"}, 0.125), TimelineFrame({"001"}, 0.125)}),
             TimelineDocument("E_Blast", {TimelineFrame(block, 0.125), TimelineFrame(block, 0.125)},
                              {{"AnchorX", 1}, {"AnchorY", 1}}),
             TimelineDocument("E_Storm",
                              {TimelineFrame(enemyHalf, 0.25), TimelineFrame(everything, 0.25),
                               TimelineFrame(everything, 0.25), TimelineFrame(everything, 0.25)},
                              {{"Absolute", true}, {"Random", true}, {"FieldFilter", 2}}),
         }}};
}

// Says where and when an attack starts, while the hit timelines say what it strikes from there.
// S_Twice repeats its cell, and the 0.25 s of its first frame separates the two launches. S_Front
// has its cell in row 1, so three-row patterns anchored on their middle row fill the full height
// of the field.
json LaunchTimelines() {
    return {{"Timelines",
             {
                 TimelineDocument("S_Self", {TimelineFrame({"1"}, 0)}),
                 TimelineDocument("S_Twice", {TimelineFrame({"1"}, 0.25), TimelineFrame({"1"}, 0)}),
                 TimelineDocument("S_Front", {TimelineFrame({"0", "1", "0"}, 0)},
                                  {{"Absolute", true}, {"LeftmostEnemyField", true}}),
             }}};
}

// Timeline must name a document from HitTimelines and SourcePos one from LaunchTimelines.
json AttackRecords() {
    using namespace EffectAttacks;
    // A record lists only what differs from these values. Card gives just its id and timeline, so
    // it deals 20 damage, starts from S_Self and does not penetrate. Changing a default changes
    // each record that leaves that key out.
    const json defaults = {
        {"TurnLimit", 0},     {"SourcePos", "S_Self"},     {"Freeze", 0.25}, {"Damage", 20},
        {"FreezeDamage", -1}, {"AddDamageByAreaCount", 0}, {"Type", 0},      {"Penetration", false},
        {"Ground", false},    {"AnimationName", "Attack"}, {"Effect", ""},   {"EffectAnimation", ""},
        {"DebuffId", 0},      {"DebuffPercent", 0},        {"ObjectId", -1}, {"Break", false},
        {"Blow", false}};
    // Normal and Charge share E_Shot but differ in Penetration: the first ends on the fighter it
    // meets and takes its beam along, the second goes on. Volley is Card with S_Twice as its
    // source.
    std::vector<json> records = {
        {{"AttackId", Normal}, {"Timeline", "E_Shot"}, {"Damage", 10}},
        {{"AttackId", Charge}, {"Timeline", "E_Shot"}, {"Damage", 50}, {"Penetration", true}},
        {{"AttackId", Card}, {"Timeline", "E_Ahead1"}},
        {{"AttackId", GroundCard}, {"Timeline", "E_Ahead1"}, {"Ground", true}},
        {{"AttackId", LobRelative},
         {"Timeline", "E_Lob"},
         {"Effect", "Effect_Throw_Fire"},
         {"EffectAnimation", "Spin"}},
        {{"AttackId", LobAbsolute},
         {"Timeline", "E_LobAbs"},
         {"Effect", "Effect_Throw_Rock"},
         {"EffectAnimation", "Spin"}},
        {{"AttackId", LobShort}, {"Timeline", "E_LobShort"}, {"Effect", "Effect_Throw_Water"}},
        {{"AttackId", LobPair}, {"Timeline", "E_LobPair"}, {"Effect", "Effect_Throw_Water"}},
        {{"AttackId", Shape}, {"Timeline", "E_Shape"}},
        {{"AttackId", Fixed}, {"Timeline", "E_Fixed"}},
        {{"AttackId", Front}, {"Timeline", "E_Column3"}, {"SourcePos", "S_Front"}, {"Penetration", true}},
        {{"AttackId", FrontWide},
         {"Timeline", "E_Columns2"},
         {"SourcePos", "S_Front"},
         {"Penetration", true}},
        {{"AttackId", FrontTriple},
         {"Timeline", "E_Columns3"},
         {"SourcePos", "S_Front"},
         {"Penetration", true}},
        {{"AttackId", FrontMirror},
         {"Timeline", "E_Mirror"},
         {"SourcePos", "S_Front"},
         {"Penetration", true}},
        {{"AttackId", GiveAway},
         {"Timeline", "E_Column3_Own"},
         {"SourcePos", "S_Front"},
         {"Type", 3},
         {"Penetration", true}},
        {{"AttackId", Phantom}, {"Timeline", "E_Shape"}, {"Type", 8}},
        {{"AttackId", FarReach}, {"Timeline", "E_Far"}, {"Penetration", true}},
        {{"AttackId", PlaceBomb}, {"Timeline", "E_Bomb"}, {"Type", 6}, {"ObjectId", 5}},
        {{"AttackId", PlaceWall}, {"Timeline", "E_Ahead1"}, {"Type", 6}, {"ObjectId", 1}},
        {{"AttackId", Blast}, {"Timeline", "E_Blast"}, {"Damage", 70}, {"Penetration", true}},
        {{"AttackId", Storm}, {"Timeline", "E_Storm"}, {"Damage", 10}, {"Penetration", true}},
        {{"AttackId", Volley}, {"Timeline", "E_Ahead1"}, {"SourcePos", "S_Twice"}},
        {{"AttackId", Walk}, {"Timeline", "E_Walk"}},
    };
    return RecordsWithDefaults(defaults, records);
}

// Raw text cannot use the EffectAttacks constants, so the numbers must be kept in step by hand:
// 132 is Blast, and the ids 1 and 5 are the ObjectId values of PlaceWall and PlaceBomb.
const char* const kObjectJson = R"([
    {"ObjectId": 1, "ObjectName": "Wall", "HP": 50, "HitAttack": true, "HitEnemyAttack": true, "AttackId": -1,
     "Resource": "Object_Wall"},
    {"ObjectId": 5, "ObjectName": "Bomb", "HP": 30, "HitEnemyAttack": true, "LifeTime": 3, "AttackId": 132,
     "Resource": "Object_Bomb"}
])";

} // namespace

void EffectFixture::SetUp() {
    // Goes first so that the documents below are loaded after whatever the base puts into the
    // scene.
    BattleFixture::SetUp();
    // ASSERT_TRUE returns from the lambda only, so after a failed load the remaining ones still
    // run and report their own errors. GoogleTest then skips the test body, since SetUp had a
    // fatal failure.
    auto check = [](Platform::Result<size_t> r) { ASSERT_TRUE(r) << r.Error(); };
    check(scene.master.SetTimelinesMasterFromJson(HitTimelines().dump()));
    check(scene.master.SetSourcePosMasterFromJson(LaunchTimelines().dump()));
    check(scene.master.SetAttacksMasterFromJson(AttackRecords().dump()));
    check(scene.master.SetObjectMasterFromJson(kObjectJson));
}

// Builds the attack without handing it to the field, so it is not in AttackObjects and starts no
// travel effect. Tests pass it to CreateEffect themselves, or change its Detail first, as with a
// template name that does not exist.
st_AttackObject EffectFixture::MakeAttack(int attackId, CARD_ATTRIBUTE attribute, bool reverse) const {
    st_AttackObject attack;
    attack.attackId = attackId;
    attack.Detail = scene.master.GetAttackData(attackId);
    attack.Attribute = attribute;
    attack.reverse = reverse;
    // Needs Detail filled in first, because the timeline is looked up by the name in the record:
    // Card leads to E_Ahead1.
    attack.FixedTimeline = scene.master.GetTimeline(attack.Detail.Timeline);
    return attack;
}

// Keeps the order of the children, which the LobPair test relies on: its first node flies two
// panels and its second three. The pointers are not owning, so a caller that steps frames needs a
// Ref or a shared pointer to notice or outlive the removal.
std::vector<Platform::Node*> EffectFixture::EffectsNamed(const std::string& name) const {
    std::vector<Platform::Node*> out;
    // A destroyed node can still be among the children until it is removed, so it is filtered out
    // here.
    for (const auto& child : fieldNode->Children())
        if (child->Name() == name && !child->IsDestroyed()) out.push_back(child.get());
    return out;
}

// Goes by the BaseEffect behaviour instead of the name, so a test can show that no effect at all
// was made. A node that has only AutoDestroyParticles is not counted.
std::vector<Platform::Node*> EffectFixture::EffectNodes() const {
    std::vector<Platform::Node*> out;
    for (const auto& child : fieldNode->Children())
        if (child->GetBehaviour<BaseEffect>() && !child->IsDestroyed()) out.push_back(child.get());
    return out;
}

// The bounds are the six columns and three rows of the field layout, and GetSingleField is
// dereferenced unchecked, so they must match it. Being a set, the result compares with an expected
// list whatever the order.
std::set<std::pair<int, int>> EffectFixture::MarkedPanels() const {
    std::set<std::pair<int, int>> out;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y)
            if (field->GetSingleField(x, y)->TargetSprite->ActiveSelf()) out.insert({x, y});
    return out;
}

// Needs StartField first, as `me` is null until then. A refused move fails the test but returns
// only from here, so the caller's next lines still run.
void EffectFixture::PlaceMe(PanelPos pos) {
    ASSERT_TRUE(me->MoveCharactor(pos)) << pos.x << "," << pos.y;
    // Ten steps, about 0.16 s, let the move play out before its traces are dropped. Clearing
    // earlier would leave events or sounds from these frames for the test to trip over.
    Step(10, kExact);
    scene.Clear();
    // Called for its side effect: it marks the sounds so far as seen, so the next call returns
    // only later ones.
    TakeSounds();
}

} // namespace Tallowmere::Testing
