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
//
// Attacks (FieldAttacks.cpp): AddAttackQueue queues a launch from the local fighter; each launch point
// raises RaiseAttack at once and creates its live attack 0.06 s later. Live attacks of both sides step
// through their hit timelines; each client applies the opponent's attacks to its own fighter, objects and
// area (and, in training, its own attacks to the opponent) and raises the results. Objects
// (FieldObjects.cpp): created from the template named by the kind's Resource, numbered per list; the
// owner's client decides their HP and raises it.
//
// Effects (FieldEffects.cpp, FieldTarget.cpp): hit effects, beams and travel effects go through the effect
// hook, by default the real effects of the field (FieldEffects), which keeps the live hit effects in
// EffectList; ShowTarget marks the panels a selected card's attack aims at.
#include "battle/AttackObjects.h"
#include "battle/BattleEffects.h"
#include "battle/BattleScene.h"
#include "battle/BattleTypes.h"
#include "battle/PlayerSideManager.h"
#include "masterdata/BattleRecords.h"
#include "platform/Behaviour.h"
#include "platform/Geometry.h"
#include "shell/core/Xorshift.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tallowmere::Platform {
class Node;
}

namespace Tallowmere {

class BaseChara;
class BaseEffect;
class BaseObject;
class EnemyChara;
class FieldEffects;
class MyChara;
class SingleField;

class FieldManager : public Platform::Behaviour {
public:
    FieldManager();
    ~FieldManager() override;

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
    // Where the panel (x, y) rests in the field's node: the panel's recorded position on the field, the
    // same grid rule continued outside it (launch points may lie outside).
    Platform::Vec3 PanelRestPosition(int32_t x, int32_t y) const;
    const st_FieldTime& MaxFieldTime() const { return _MaxFieldTime; }

    // 2·FieldSize.x − 1 − x: the same column seen from the other client.
    int32_t ReverseXPosition(int32_t x) const { return Extent().MirrorX(x); }

    // Pauses the fighters, the field's own step and the live effects (field objects keep running).
    void SetPause(bool p);
    bool GetPause() const { return _Pause; }

    // Playback (a replay of a recorded battle): the field only shows. Every change of state comes from
    // the recorded events of both sides, so nothing here decides one: attacks fly, strike and stop as
    // they did, with their effects, but take no HP, place nothing and change no panel; panel timers,
    // status effect timers, object lifetimes and the local fighter's input do not run.
    void SetPlayback(bool playback) { playback_ = playback; }
    bool IsPlayback() const { return playback_; }

    void SetFieldDefaultOwner(int32_t x, int32_t y);
    void SetFieldDefaultState(int32_t x, int32_t y);
    // An area change for the local side / for the given side.
    void AreaChange(int32_t x, int32_t y, EChangeAreaType type);
    void AreaChange(int32_t x, int32_t y, EChangeAreaType type, PlayerSide side);
    // The area change itself, done for `side` (for attacks: the side being hit). A timer starts when the
    // panel's default owner is side.FieldOwner, or in training; a crack, a break or a reversed steal of a
    // panel of the other side's area is timed too (no client would time it otherwise). Only a steal of
    // such a panel, which hands it back to its default owner, runs without a timer.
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

    // ---- attacks ----
    std::deque<st_AttackObject> AttackObjects; // live attacks (references stay valid while more are added)
    std::vector<st_SourcePos> AttackQueue;     // queued launches

    // Queues a launch of the attack from the local fighter.
    void AddAttackQueue(int32_t attackId, CARD_ATTRIBUTE AttType, int32_t BuffPoint);
    // One live attack starting at (x, y): the attacker's own view, so the opponent's attacks (`enemy`)
    // are mirrored. Random frames are fixed here from the shared generator; a RECOVER attack heals the
    // local fighter by its Damage.
    void CreateAttackObject(int32_t x, int32_t y, int32_t attackId, bool enemy, CARD_ATTRIBUTE AttType,
                            int32_t BuffPoint);
    // Calls callback(column, row, target) for every cell holding 1 (row order, columns from 0) whose
    // target lies on the field; `reverse` mirrors the target column.
    template <class Fn>
    void ConvertFieldPosition(const PositionGrid& positions, PanelPos charaPosition, PanelPos anchorPoint,
                              bool absolute, bool reverse, Fn&& callback) const {
        ForEachHitTarget(positions, charaPosition, anchorPoint, absolute, reverse, Extent(),
                         std::forward<Fn>(callback));
    }
    // The panel change or object placement of an attack on one panel, done for the side being hit; true
    // when something was done.
    bool ExecuteSpecial(const AttackDetail& attackDetail, CARD_ATTRIBUTE detailAttribute, PanelPos receivePos,
                        const PlayerSideManager& side);
    // The hit effect of a live attack on (x, y); its id (nextEffectId, counted up).
    int32_t CreateEffect(const st_AttackObject& Attack, int32_t x, int32_t y);
    // A CHARA_ATTACK of the opponent (coordinates in its view): unless the attack is RECOVER, the attack
    // is created as the opponent's; the opponent's fighter plays the attack's animation either way.
    void ReceiveAttack(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE AttType, int32_t BuffPoint);
    // The marks of the last frame step: which side's attack threatens (x, y) (1 or 0), and how near the
    // next strike on it is (0 to 1).
    int32_t OwnAttackMark(int32_t x, int32_t y) const;
    int32_t EnemyAttackMark(int32_t x, int32_t y) const;
    float StrikeWait(int32_t x, int32_t y) const;

    // The battle's shared generator, given by the battle screen (both clients of a match seed theirs
    // alike); until one is given, and after nullptr, a generator of the field's own.
    Xorshift& RandomXor() const { return random_ ? *random_ : ownRandom_; }
    void SetRandomXor(Xorshift* generator) { random_ = generator; }

    // ---- field objects ----
    // Creates an object of kind objId on (x, y) for the opponent (`Enemy`) or the local side and answers
    // its unique id; -1 (no id used) when the kind has no template or (x, y) is off the field.
    int32_t CreateObject(bool Enemy, int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType,
                         int32_t BuffPoint);
    int32_t CreateOwnObject(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType, int32_t BuffPoint) {
        return CreateObject(false, x, y, objId, AttType, BuffPoint);
    }
    int32_t CreateEnemyObject(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType,
                              int32_t BuffPoint) {
        return CreateObject(true, x, y, objId, AttType, BuffPoint);
    }
    bool IsObjectsExist(int32_t x, int32_t y) const;
    // The first of OwnObjects on (x, y), else the first of EnemyObjects, else nullptr.
    BaseObject* GetObject(int32_t x, int32_t y) const;
    BaseObject* GetObject(PanelPos pos) const { return GetObject(pos.x, pos.y); }
    // The object with that unique id in the list, or nullptr.
    BaseObject* GetOwnObject(int32_t uniqueId) const;
    BaseObject* GetEnemyObject(int32_t uniqueId) const;
    void AddOwnObject(BaseObject* object);
    void AddEnemyObject(BaseObject* object);
    void RemoveOwnObject(BaseObject* object);
    void RemoveEnemyObject(BaseObject* object);
    // An OBJECT_HP_CHANGE of the opponent: the HP of its object with that id (nothing when there is none).
    void SetEnemyObjectHP(int32_t uniqueId, int32_t newHP, int32_t AttackId);
    // Before a non-ride object is placed: with MaxObjectCount non-ride objects or more on the field, the
    // oldest of them (either side) is removed and its removal raised.
    void DeleteYoungerUnridableObject();
    // A SYSTEM_CREATE_OBJECT of the opponent (its view): the object is the local side's.
    void ReceiveCreateObject(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType, int32_t BuffPoint);
    // An OBJECT_REMOVE of the opponent: flag 1 names a local object, 0 one of the opponent's. A found
    // object leaves its list and the screen at once (no animation, no break attack); others are ignored.
    void ReceiveDestroyObject(int32_t flag, int32_t uniqueId);

    // ---- effects ----
    // The live hit effects made by CreateEffect, in creation order; an effect leaves the list when it
    // goes away.
    std::vector<BaseEffect*> EffectList;
    void RemoveEffect(BaseEffect* effect);
    // The effect hook: the field's own effects unless another hook is set.
    IBattleEffects& Effects() const;
    // nullptr restores the field's own effects.
    void SetEffects(IBattleEffects* effects);
    // The target preview of a selected card: hides every panel's target marker, then (unless attackId is
    // -1, absent, or an AREA_STEAL_FRONT_REVERSE attack) shows the markers of the panels that frame 0 of
    // the attack's hit timeline covers, mapped from the launch cells around charaPosition; a front-column
    // (LeftmostEnemyField) attack's markers all stand on the leftmost opponent column, in their rows.
    void ShowTarget(int32_t attackId, PanelPos charaPosition);

    void Update() override;
    void OnDestroy() override;

private:
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(x) * static_cast<size_t>(FieldSize.y) + static_cast<size_t>(y);
    }
    void BuildGrid();
    // The grid rule for the position of panel (x, y), also outside the field.
    Platform::Vec3 GridPosition(int32_t x, int32_t y) const;
    void UpdateAttackObject();
    void UpdateFieldTimers(float dt);
    void UpdateAttackQueue();
    bool FighterStandsOn(int32_t x, int32_t y) const;
    int32_t CountOwner(FIELD_OWNER owner) const;
    float FrameTime() const;
    bool IsShot(int32_t attackId) const;
    // The hit of one live attack on one target panel; `data` is the attack's record of this frame.
    void HitPanel(st_AttackObject& attack, const AttackDetail& data, PanelPos target);
    void ApplyHitDebuff(BaseChara& fighter, const AttackDetail& data);
    bool PlaceObject(const AttackDetail& attackDetail, CARD_ATTRIBUTE detailAttribute, PanelPos pos,
                     const PlayerSideManager& side, bool onSideFighter);
    void Raise(int32_t x, int32_t y, EChangeAreaType type);

    std::vector<Platform::Node*> _SingleFieldObjects;
    std::vector<SingleField*> _SingleFields;
    std::vector<st_FieldTime> _FieldTimes;
    st_FieldTime _MaxFieldTime;
    bool _Pause = false;
    bool playback_ = false;
    bool initialized_ = false;
    IBattleEffects* effects_ = nullptr;
    std::unique_ptr<FieldEffects> ownEffects_;
    Xorshift* random_ = nullptr;
    mutable Xorshift ownRandom_;
    // Marks of the frame step, one per panel.
    std::vector<int32_t> ownAttackGrid_, enemyAttackGrid_;
    std::vector<float> strikeWaitGrid_;
    std::vector<int32_t> endedBeams_;
};

} // namespace Tallowmere
