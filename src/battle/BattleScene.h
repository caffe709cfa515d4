#pragma once
// What the field and the fighters need from the battle screen: the game mode, both players' level
// parameters, the master data, the screen's buff points, and the operations through which the local
// side's changes are raised to the opponent. The battle screen implements it; tests use a small
// recording implementation.
//
// Contract: every call happens on the main thread inside the frame loop; the raise operations must not
// destroy the field or the fighters synchronously, nor remove live attacks (the field may be walking
// them). Coordinates are in this client's view.
#include "battle/BattleTypes.h"
#include "masterdata/BattleMasterData.h"
#include "masterdata/BattleRecords.h"

#include <cstdint>

namespace Tallowmere {

class IBattleScene {
public:
    virtual ~IBattleScene() = default;

    virtual GameModeType GetGameMode() const = 0;
    // Level parameters of the local player (Player1UserData) and of the opponent (Player2UserData).
    virtual const st_LevelData& GetPlayer1Params() const = 0;
    virtual const st_LevelData& GetPlayer2Params() const = 0;
    virtual const BattleMasterData& GetMasterData() const = 0;
    // Buff points configured on the screen, added to every attack of the local side and given to the
    // objects the field places.
    virtual int32_t GetBuffPoint() const = 0;

    // ---- raise operations (bound to the local fighter's hooks, or called by the field) ----
    virtual void RaiseCharaMove(PanelPos oldPos, PanelPos newPos) = 0;
    virtual void RaiseHPChange(int32_t hp, int32_t attackId) = 0;
    virtual void NormalAttack(int32_t x, int32_t y) = 0;
    virtual void ChargeAttack(int32_t x, int32_t y) = 0;
    virtual void RaiseCardAttack(int32_t x, int32_t y) = 0;
    virtual void RaiseDebuffAdd(int32_t debuffId) = 0;
    virtual void RaiseDebuffRemove(DEBUFF_TYPE type) = 0;
    virtual void RaiseAreaChange(int32_t x, int32_t y, EChangeAreaType type) = 0;
    // A launch point of a local attack: raises CHARA_ATTACK, sets the local fighter's attack freeze (the
    // attack's Freeze, times AtcBlaze for the normal and charged attacks) and move freeze
    // (AttackMoveFreezeTime), and plays the attack's AnimationName on the local fighter.
    virtual void RaiseAttack(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att, int32_t Buff) = 0;
    // CHARA_ATTACK alone, without freezes or animation: the attack of a breaking local object.
    virtual void RaiseAttackEvent(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att,
                                  int32_t Buff) = 0;
    // SYSTEM_CREATE_OBJECT: the field created an object on (x, y) for the side that placed it.
    virtual void RaiseCreateObject(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType,
                                   int32_t BuffPoint) = 0;
    // OBJECT_HP_CHANGE: the HP of a local object changed.
    virtual void RaiseObjectHPChange(int32_t hp, int32_t uniqueId, int32_t attackId) = 0;
    // OBJECT_REMOVE: 0 for a local object, 1 for an object of the other side.
    virtual void RaiseDestroyObject(int32_t isEnemyObj, int32_t uniqueId) = 0;

    bool IsTraining() const { return GetGameMode() == GameModeType::Training; }
};

// A battle screen that raises nothing and adds no buff: for fields that only play back or are measured.
class QuietBattleScene : public IBattleScene {
public:
    int32_t GetBuffPoint() const override { return 0; }
    void RaiseCharaMove(PanelPos, PanelPos) override {}
    void RaiseHPChange(int32_t, int32_t) override {}
    void NormalAttack(int32_t, int32_t) override {}
    void ChargeAttack(int32_t, int32_t) override {}
    void RaiseCardAttack(int32_t, int32_t) override {}
    void RaiseDebuffAdd(int32_t) override {}
    void RaiseDebuffRemove(DEBUFF_TYPE) override {}
    void RaiseAreaChange(int32_t, int32_t, EChangeAreaType) override {}
    void RaiseAttack(int32_t, int32_t, int32_t, CARD_ATTRIBUTE, int32_t) override {}
    void RaiseAttackEvent(int32_t, int32_t, int32_t, CARD_ATTRIBUTE, int32_t) override {}
    void RaiseCreateObject(int32_t, int32_t, int32_t, CARD_ATTRIBUTE, int32_t) override {}
    void RaiseObjectHPChange(int32_t, int32_t, int32_t) override {}
    void RaiseDestroyObject(int32_t, int32_t) override {}
};

} // namespace Tallowmere
