/*
 * Builds the JSON masters, the recording scene and the running field that the battle tests share.
 * SetUp restarts the app over silent sound clips and loads the masters into the scene; StartField
 * then creates a field from that scene and hands out its two fighters. From then on, whatever the
 * battle raises lands in RecordingScene as a text line and a structured event, which tests read
 * back through Raised, while TakeSounds returns the clips played since its last call. SetUp has to
 * run before StartField, because the field is initialised from the scene's masters and players.
 */
#include "BattleFixture.h"

#include "battle/BattleBehaviours.h"
#include "platform/Templates.h"
#include "shell/core/SoundManager.h"
#include "support/WavFixture.h"

#include <fmt/format.h>

namespace Tallowmere::Testing {

// Each string is one row of cells, where '1' is a struck cell and any other character an empty
// one: "0110" becomes {"x": [false, true, true, false]}.
nlohmann::json TimelineFrame(const std::vector<std::string>& rows, double speed) {
    nlohmann::json positions = nlohmann::json::array();
    for (const auto& row : rows) {
        nlohmann::json cells = nlohmann::json::array();
        for (char c : row)
            cells.push_back(c == '1');
        positions.push_back({{"x", cells}});
    }
    return {{"PositionsJson", positions}, {"Speed", speed}};
}

// A record's own keys win over the defaults. The update is shallow, so a nested array or object in
// a record replaces the default one whole.
nlohmann::json RecordsWithDefaults(const nlohmann::json& defaults,
                                   const std::vector<nlohmann::json>& records) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : records) {
        nlohmann::json full = defaults;
        full.update(r);
        list.push_back(full);
    }
    return list;
}

nlohmann::json TimelineDocument(std::string name, std::vector<nlohmann::json> frames, nlohmann::json extra) {
    nlohmann::json t = {
        {"Name", std::move(name)}, {"AnchorX", 0},    {"AnchorY", 0},     {"Frames", frames},
        {"Absolute", false},       {"Random", false}, {"FieldFilter", 0}, {"LeftmostEnemyField", false}};
    // Merged last, so extra can switch on a flag such as Random, add keys, or even replace the
    // name and frames set above.
    t.update(extra);
    return t;
}

const char* const kBattleCommonJson = R"({
    "MoveSpeed": 0.1, "MoveInterval": 0.2, "AttackMoveFreezeTime": 0.3, "TurnTime": 30, "MaxTurnCount": 3,
    "FieldResetTime_Crack": 4, "FieldResetTime_Break": 6, "FieldResetTime_Steal": 5, "ChargeTime": 1.0,
    "NormalAttackId": 1, "ChargeAttackId": 2, "MaxObjectCount": 3, "DebuffBlinkTime": 2
})";

// 10 burn, 11 paralysis, 12 freeze, 13 confusion, 14 shield, 15 card attack up.
const char* const kBattleDebuffJson = R"([
    {"DebuffId": 10, "Type": 1, "Time": 5, "DamageInterval": 1, "Damage": 3},
    {"DebuffId": 11, "Type": 2, "Time": 8, "CancelPercent": 50, "Damage": 5},
    {"DebuffId": 12, "Type": 3, "Time": 3},
    {"DebuffId": 13, "Type": 4, "Time": 4},
    {"DebuffId": 14, "Type": 5, "Myself": true},
    {"DebuffId": 15, "Type": 6, "DebuffCardAttackPoint": 10, "RecoverCard": true}
])";

// 1 wall, 2 platform, 3 trap (a platform an opposing fighter breaks by stepping on it); none launches an
// attack when it breaks.
const char* const kBattleObjectJson = R"([
    {"ObjectId": 1, "ObjectName": "Wall", "HP": 50, "HitAttack": true, "HitEnemyAttack": true, "AttackId": -1,
     "Resource": "Object_Wall"},
    {"ObjectId": 2, "ObjectName": "Platform", "HP": 30, "Ride": true, "AttackId": -1, "Resource": "Object_Platform"},
    {"ObjectId": 3, "ObjectName": "Trap", "HP": 20, "Ride": true, "RideBreak": true, "AttackId": -1,
     "Resource": "Object_Trap"}
])";

// Both players start from this single entry, so tests that expect exact damage depend on its
// numbers. Atc is what a normal attack deals: with player2's Atc raised to 12, a fighter at 100 HP
// drops to 88.
const char* const kBattleCharacterJson = R"({"Characters": [
    {"CharaId": 1, "CharaName": "Alba", "Attribute": 1, "ResourceId": 1,
     "Params": [{"Lv": 1, "Exp": 0, "Hp": 100, "Atc": 10, "AtcCharge": 30, "AtcSpd": 1, "AtcBlaze": 1}]}
]})";

// Adds one entry to each list per call, so the same index in raised and events describes the same
// call.
void RecordingScene::Record(std::string line, std::string name, std::vector<int32_t> values) {
    raised.push_back(std::move(line));
    events.push_back({std::move(name), std::move(values)});
}
void RecordingScene::RaiseCharaMove(PanelPos oldPos, PanelPos newPos) {
    Record(fmt::format("CharaMove {},{} -> {},{}", oldPos.x, oldPos.y, newPos.x, newPos.y), "CharaMove",
           {newPos.x, newPos.y});
    // Leaving a cracked panel is what breaks it, hence the old position. The scene's field is only
    // set once StartField has initialised it, so the pointer is checked first.
    if (field) field->BreakCrackedPanel(oldPos);
}
void RecordingScene::RaiseHPChange(int32_t hp, int32_t attackId) {
    Record(fmt::format("HPChange {} {}", hp, attackId), "HPChange", {hp, attackId});
}
void RecordingScene::NormalAttack(int32_t x, int32_t y) {
    Record(fmt::format("NormalAttack {},{}", x, y), "NormalAttack", {x, y});
}
void RecordingScene::ChargeAttack(int32_t x, int32_t y) {
    Record(fmt::format("ChargeAttack {},{}", x, y), "ChargeAttack", {x, y});
}
void RecordingScene::RaiseCardAttack(int32_t x, int32_t y) {
    Record(fmt::format("CardAttack {},{}", x, y), "CardAttack", {x, y});
}
void RecordingScene::RaiseDebuffAdd(int32_t debuffId) {
    Record(fmt::format("DebuffAdd {}", debuffId), "DebuffAdd", {debuffId});
}
void RecordingScene::RaiseDebuffRemove(DEBUFF_TYPE type) {
    Record(fmt::format("DebuffRemove {}", static_cast<int>(type)), "DebuffRemove", {static_cast<int>(type)});
}
void RecordingScene::RaiseAreaChange(int32_t x, int32_t y, EChangeAreaType type) {
    Record(fmt::format("AreaChange {},{} {}", x, y, static_cast<int>(type)), "AreaChange",
           {x, y, static_cast<int>(type)});
}
// The line reads panel, attack id, attribute, buff: "Attack 0,1 1 9 3" is attack 1 from panel (0,
// 1) with attribute value 9 and 3 buff points.
void RecordingScene::RaiseAttack(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att, int32_t Buff) {
    Record(fmt::format("Attack {},{} {} {} {}", x, y, attackId, static_cast<int>(Att), Buff), "Attack",
           {x, y, attackId, static_cast<int>(Att), Buff});
}
void RecordingScene::RaiseAttackEvent(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att,
                                      int32_t Buff) {
    // The same event on the wire, without the launch freezes.
    Record(fmt::format("AttackEvent {},{} {} {} {}", x, y, attackId, static_cast<int>(Att), Buff), "Attack",
           {x, y, attackId, static_cast<int>(Att), Buff});
}
void RecordingScene::RaiseCreateObject(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType,
                                       int32_t BuffPoint) {
    Record(fmt::format("CreateObject {},{} {} {} {}", x, y, objId, static_cast<int>(AttType), BuffPoint),
           "CreateObject", {x, y, objId, static_cast<int>(AttType), BuffPoint});
}
void RecordingScene::RaiseObjectHPChange(int32_t hp, int32_t uniqueId, int32_t attackId) {
    Record(fmt::format("ObjectHP {} {} {}", hp, uniqueId, attackId), "ObjectHP", {hp, uniqueId, attackId});
}
void RecordingScene::RaiseDestroyObject(int32_t isEnemyObj, int32_t uniqueId) {
    Record(fmt::format("DestroyObject {} {}", isEnemyObj, uniqueId), "DestroyObject", {isEnemyObj, uniqueId});
}

// Returns the matching lines in the order they were raised. Matching is by prefix, not by whole
// word: "Attack" also picks up "AttackEvent" lines, while "Attack " with a trailing space leaves
// them out.
std::vector<std::string> RecordingScene::Raised(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : raised)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

void BattleFixture::SetUp() {
    SoundManager probe;
    // One 0.1 s silent file per sound slot, written before the app restarts with this folder among
    // its asset roots, so the clips can be found from the start.
    for (auto& [slot, clip] : probe.Slots())
        WriteSilentWav(soundAssets / ("Audio/SE/" + *clip + ".wav"), 0.1f);
    auto config = BaseConfig();
    config.assetRoots = {TM_SOURCE_ASSETS, TM_GENERATED_ASSETS, soundAssets.Path()};
    RestartApp(config);
    SoundManager::Ensure();
    RegisterBattleBehaviours();

    // ASSERT_TRUE returns from the lambda alone, so after a failed load the failure is recorded
    // and SetUp carries on with the next master.
    auto check = [](Platform::Result<size_t> r) { ASSERT_TRUE(r) << r.Error(); };
    check(scene.master.SetCommonMasterFromJson(kBattleCommonJson));
    check(scene.master.SetDebuffMasterFromJson(kBattleDebuffJson));
    check(scene.master.SetObjectMasterFromJson(kBattleObjectJson));
    check(scene.master.SetCharacterMasterFromJson(kBattleCharacterJson));
    scene.player1 = scene.master.GetCharacterParams(1, 1);
    // Starts equal to player1; tests then change one side's values, such as AtcSpd, before or
    // during a battle.
    scene.player2 = scene.player1;
}

void BattleFixture::StartField(GameModeType mode, bool activateFighters) {
    scene.mode = mode;
    fieldNode = Platform::Templates::Create("BattleField", &App().Root());
    ASSERT_NE(fieldNode, nullptr);
    field = fieldNode->GetBehaviour<FieldManager>();
    ASSERT_NE(field, nullptr);
    field->Init(scene);
    // Set after Init, so a move raised during Init does not break panels on this field.
    scene.field = field;
    me = field->PlayerChara1;
    enemy = field->PlayerChara2;
    ASSERT_NE(me, nullptr);
    ASSERT_NE(enemy, nullptr);
    // Without activation the fighters keep their state from Init, and lines and sounds recorded so
    // far stay for the test to inspect.
    if (!activateFighters) return;
    BindLocalFighterHooks(*me, scene);
    me->GetNode().SetActive(true);
    enemy->GetNode().SetActive(true);
    me->SetMaxHP(100);
    enemy->SetMaxHP(100);
    // Drops what activation and SetMaxHP may have raised, so a test sees just its own events. The
    // TakeSounds call below does the same for sounds, its result being ignored on purpose.
    scene.Clear();
    TakeSounds();
}

std::vector<std::string> BattleFixture::TakeSounds() {
    std::vector<std::string> out;
    const auto& played = App().Sound().Played();
    for (size_t i = soundsSeen_; i < played.size(); ++i)
        out.push_back(played[i].clip);
    // Moves the mark to the end of the log: with 3 clips played and 1 already seen, this call
    // returns the last two and an immediate second call returns nothing.
    soundsSeen_ = played.size();
    return out;
}

} // namespace Tallowmere::Testing
