#pragma once
// Shared pieces of the battle tests: master documents of our own, a battle scene that records what the
// field and the fighters raise, and a fixture that builds the real field layout headless with sounds.
#include "battle/BattleScene.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"
#include "masterdata/BattleMasterData.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Tallowmere::Testing {

// Timeline documents for tests: a frame from rows of '0'/'1' cells, and a timeline of frames (extra keys
// override the defaults).
nlohmann::json TimelineFrame(const std::vector<std::string>& rows, double speed);
// A document list of records, each the defaults updated with its own keys.
nlohmann::json RecordsWithDefaults(const nlohmann::json& defaults,
                                   const std::vector<nlohmann::json>& records);
nlohmann::json TimelineDocument(std::string name, std::vector<nlohmann::json> frames,
                                nlohmann::json extra = nlohmann::json::object());

// Common parameters, status effects, objects and one character used by the battle tests.
extern const char* const kBattleCommonJson;
extern const char* const kBattleDebuffJson;
extern const char* const kBattleObjectJson;
extern const char* const kBattleCharacterJson;

// One raised operation with its values in call order (for carrying events to another field by hand).
struct RaisedEvent {
    std::string name; // "Attack", "AreaChange", ...
    std::vector<int32_t> values;
};

// A battle scene that writes every raise as a line, e.g. "CharaMove 0,1 -> 0,2", "AreaChange 3,1 6",
// "Attack 1,1 1 9 0" (x,y id attribute buff), "CreateObject 4,1 5 9 0", "ObjectHP 30 0 101",
// "DestroyObject 1 0"; and as a RaisedEvent.
class RecordingScene : public IBattleScene {
public:
    GameModeType mode = GameModeType::PvP;
    st_LevelData player1, player2;
    BattleMasterData master;
    int32_t buffPoint = 0;
    std::vector<RaisedEvent> events;
    // As the battle screen does: leaving a cracked panel breaks it.
    FieldManager* field = nullptr;
    std::vector<std::string> raised;

    GameModeType GetGameMode() const override { return mode; }
    const st_LevelData& GetPlayer1Params() const override { return player1; }
    const st_LevelData& GetPlayer2Params() const override { return player2; }
    const BattleMasterData& GetMasterData() const override { return master; }
    void RaiseCharaMove(PanelPos oldPos, PanelPos newPos) override;
    void RaiseHPChange(int32_t hp, int32_t attackId) override;
    void NormalAttack(int32_t x, int32_t y) override;
    void ChargeAttack(int32_t x, int32_t y) override;
    void RaiseCardAttack(int32_t x, int32_t y) override;
    void RaiseDebuffAdd(int32_t debuffId) override;
    void RaiseDebuffRemove(DEBUFF_TYPE type) override;
    void RaiseAreaChange(int32_t x, int32_t y, EChangeAreaType type) override;
    int32_t GetBuffPoint() const override { return buffPoint; }
    void RaiseAttack(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att, int32_t Buff) override;
    void RaiseAttackEvent(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att, int32_t Buff) override;
    void RaiseCreateObject(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType,
                           int32_t BuffPoint) override;
    void RaiseObjectHPChange(int32_t hp, int32_t uniqueId, int32_t attackId) override;
    void RaiseDestroyObject(int32_t isEnemyObj, int32_t uniqueId) override;

    // The lines that start with `prefix`, and forgetting what was raised so far.
    std::vector<std::string> Raised(const std::string& prefix) const;
    void Clear() {
        raised.clear();
        events.clear();
    }

private:
    void Record(std::string line, std::string name, std::vector<int32_t> values);
};

class BattleFixture : public HeadlessTest {
protected:
    static constexpr double kDt = 1.0 / 60;
    void SetUp() override;
    // Builds the "BattleField" layout, initialises it for the scene and (unless told otherwise) activates
    // both fighters with 100 HP and binds the local fighter's hooks.
    void StartField(GameModeType mode = GameModeType::PvP, bool activateFighters = true);
    void Step(int frames = 1, double dt = kDt) { Frames(frames, dt); }
    SingleField& Panel(int x, int y) { return *field->GetSingleField(x, y); }
    // Sounds started since the last call (clip names).
    std::vector<std::string> TakeSounds();
    DebuffDetail Debuff(int id) const { return scene.master.GetDebuff(id); }

    RecordingScene scene;
    Platform::Node* fieldNode = nullptr;
    FieldManager* field = nullptr;
    MyChara* me = nullptr;
    EnemyChara* enemy = nullptr;
    TempDir soundAssets;

private:
    size_t soundsSeen_ = 0;
};

} // namespace Tallowmere::Testing
