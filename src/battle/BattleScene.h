#pragma once
// What the field and the fighters need from the battle screen: the game mode, both players' level
// parameters, the master data, and the operations through which the local side's changes are raised to
// the opponent. The battle screen implements it; tests use a small recording implementation.
//
// Contract: every call happens on the main thread inside the frame loop; the raise operations must not
// destroy the field or the fighters synchronously.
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

    // ---- raise operations (bound to the local fighter's hooks, or called by the field) ----
    virtual void RaiseCharaMove(PanelPos oldPos, PanelPos newPos) = 0;
    virtual void RaiseHPChange(int32_t hp, int32_t attackId) = 0;
    virtual void NormalAttack(int32_t x, int32_t y) = 0;
    virtual void ChargeAttack(int32_t x, int32_t y) = 0;
    virtual void RaiseCardAttack(int32_t x, int32_t y) = 0;
    virtual void RaiseDebuffAdd(int32_t debuffId) = 0;
    virtual void RaiseDebuffRemove(DEBUFF_TYPE type) = 0;
    // Coordinates in this client's view.
    virtual void RaiseAreaChange(int32_t x, int32_t y, EChangeAreaType type) = 0;

    bool IsTraining() const { return GetGameMode() == GameModeType::Training; }
};

} // namespace Tallowmere
