#pragma once
// The battle field: a grid of 2·FieldSize.x × FieldSize.y panels, the local player's area on the left and
// the opponent's on the right, drawn from this client's point of view. It holds the two fighters, the
// field objects of both sides and the two side views, runs the panels' reset timers once per frame and
// applies area changes under the timed rule.
//
// Life cycle: a behaviour on the field's node. Init(scene) builds the grid once (the battle screen calls
// it when it starts); before that the field does nothing. Settings come from the layout: "FieldSize"
// [x, y] (default [3, 3]), "SingleSize" [w, h] (default [2.25, 2.05]) and "PanelTemplate" (default
// "SingleField"). Fighters found below the field's node serve as PlayerChara1 / PlayerChara2 unless Init
// is given others.
//
// Frame step (Update, in this order): nothing while paused; the live attacks; the panel timers, panel by
// panel with x outer and y inner, each in the order crack, break, steal; the queued launches.
#include "battle/BattleEffects.h"
#include "battle/BattleScene.h"
#include "battle/BattleTypes.h"
#include "battle/PlayerSideManager.h"
#include "masterdata/BattleRecords.h"
#include "platform/Behaviour.h"
#include "platform/Geometry.h"

#include <string>
#include <vector>

namespace Tallowmere::Platform {
class Node;
}

namespace Tallowmere {

class BaseChara;
class BaseObject;
class EnemyChara;
class MyChara;
class SingleField;

class FieldManager : public Platform::Behaviour {
public:
    // ---- settings ----
    PanelPos FieldSize{3, 3};
    Platform::Vec2 _SingleSize{2.25f, 2.05f};
    std::string PanelTemplate = "SingleField";
    void Configure(const nlohmann::json& props) override;

    // Builds the grid for the battle scene (once; a second call is ignored) and sets up the side views.
    void Init(IBattleScene& scene, MyChara* player1 = nullptr, EnemyChara* player2 = nullptr);
    bool IsInitialized() const { return initialized_; }
    IBattleScene* SceneScript = nullptr;
    // The scene's master data (an empty store before Init).
    const BattleMasterData& MasterData() const;
    const COMMON_PARAMS& CommonParams() const { return MasterData().CommonParams; }
    FieldExtent Extent() const { return {FieldSize.x, FieldSize.y}; }
    bool IsInside(int32_t x, int32_t y) const { return Extent().Contains({x, y}); }
    bool IsTraining() const;

    MyChara* PlayerChara1 = nullptr;
    EnemyChara* PlayerChara2 = nullptr;
    std::vector<BaseObject*> OwnObjects;
    std::vector<BaseObject*> EnemyObjects;
    int32_t nextOwnObjectUniqueId = 0;
    int32_t nextEnemyObjectUniqueId = 0;
    int32_t nextEffectId = 0;
    PlayerSideManager playerSide;
    PlayerSideManager enemySide;

    // playerSide for PLAYER, enemySide for ENEMY; nullptr (and an error line) for anything else.
    PlayerSideManager* getPlayerSideManager(PlayerSide side);

    // ---- panels ----
    // The panel's display object / the panel; nullptr outside the field.
    Platform::Node* GetSingleFieldObjects(int32_t x, int32_t y) const;
    Platform::Node* GetSingleFieldObjects(PanelPos pos) const { return GetSingleFieldObjects(pos.x, pos.y); }
    SingleField* GetSingleField(int32_t x, int32_t y) const;
    SingleField* GetSingleField(PanelPos pos) const { return GetSingleField(pos.x, pos.y); }
    // The panel's running reset timers (all 0 outside the field).
    st_FieldTime GetFieldTime(int32_t x, int32_t y) const;
    const st_FieldTime& MaxFieldTime() const { return _MaxFieldTime; }

    // 2·FieldSize.x − 1 − x: the same column seen from the other client.
    int32_t ReverseXPosition(int32_t x) const { return 2 * FieldSize.x - 1 - x; }

    // Pauses the fighters, the field's own step and the live effects (field objects keep running).
    void SetPause(bool p);
    bool GetPause() const { return _Pause; }

    void SetFieldDefaultOwner(int32_t x, int32_t y);
    void SetFieldDefaultState(int32_t x, int32_t y);
    // An area change for the local side / for the given side.
    void AreaChange(int32_t x, int32_t y, EChangeAreaType type);
    void AreaChange(int32_t x, int32_t y, EChangeAreaType type, PlayerSide side);
    // The area change itself, done for `side` (for attacks: the side being hit). A timer starts only when
    // the panel's default owner is side.FieldOwner, or in training.
    void areaChange(int32_t x, int32_t y, EChangeAreaType type, const PlayerSideManager& side);
    // A SYSTEM_AREA_CHANGE from the opponent, in its view: the column is mirrored, resets are applied
    // directly, other changes for enemySide; types outside 2 to 7 are ignored. Nothing is raised.
    void ReceiveAreaChange(int32_t x, int32_t y, int32_t type);
    // The local fighter left `pos`: a cracked panel there breaks (for the local side) and AREA_BREAK is
    // raised. True when it broke.
    bool BreakCrackedPanel(PanelPos pos);

    // ---- column and count queries ----
    int32_t RightmostOwnFieldX() const;
    int32_t LeftmostEnemyFieldX() const;
    int32_t GetEnemyAreaTotalX() const;
    int32_t TotalOwnAreaCount() const;
    int32_t TotalEnemyAreaCount() const;
    // The panel is owned by ENEMY when `enemy`, by OWN otherwise (false outside the field).
    bool IsSameFieldOwner(bool enemy, PanelPos pos) const;
    // Whether an attack may hit the panel; `enemy` is true for the opponent's attacks.
    bool CheckAttackFilter(FIELD_FILTER filter, bool enemy, PanelPos pos) const;

    // ---- field objects standing on panels ----
    bool IsObjectsExist(int32_t x, int32_t y) const;
    // The first of OwnObjects on (x, y), else the first of EnemyObjects, else nullptr.
    BaseObject* GetObject(int32_t x, int32_t y) const;
    void AddOwnObject(BaseObject* object);
    void AddEnemyObject(BaseObject* object);
    void RemoveOwnObject(BaseObject* object);
    void RemoveEnemyObject(BaseObject* object);

    // ---- effects ----
    IBattleEffects& Effects() const;
    // nullptr restores the default, which shows nothing.
    void SetEffects(IBattleEffects* effects);

    void Update() override;
    void OnDestroy() override;

private:
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(x) * static_cast<size_t>(FieldSize.y) + static_cast<size_t>(y);
    }
    void BuildGrid();
    void UpdateAttackObject();
    void UpdateFieldTimers(float dt);
    void UpdateAttackQueue();
    bool FighterStandsOn(int32_t x, int32_t y) const;
    int32_t CountOwner(FIELD_OWNER owner) const;

    std::vector<Platform::Node*> _SingleFieldObjects;
    std::vector<SingleField*> _SingleFields;
    std::vector<st_FieldTime> _FieldTimes;
    st_FieldTime _MaxFieldTime;
    bool _Pause = false;
    bool initialized_ = false;
    IBattleEffects* effects_ = nullptr;
};

} // namespace Tallowmere
