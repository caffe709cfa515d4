#pragma once
// The local player's fighter, driven by keys (arrows, Z, X), flicks on the left half of the screen and
// the on-screen move and attack buttons. Its client is the authority for it: moves, HP and status effects
// change here and are raised through the hooks.
//
// Activation (the first time its node is active): type OWN, onto panel (0, 1), both gauges empty, the
// move freeze from COMMON_PARAMS.MoveInterval, the charge target from ChargeTime, the creation sound.
// Frame step: the BaseChara step; unless paused: both freeze timers run down, keys, flicks, the charge,
// the status-effect timers.
// Parts: ChargeProgress and ChargeMax (fill images), optional. Layout property "FlickThreshold"
// (screen pixels, default 30).
#include "battle/BaseChara.h"
#include "platform/Geometry.h"

namespace Tallowmere {

class MyChara : public BaseChara {
public:
    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Update() override;

    using BaseChara::MoveCharactor;
    bool MoveCharactor(int32_t x, int32_t y) override;
    bool MoveUp() override;
    bool MoveDown() override;
    bool MoveLeft() override;
    bool MoveRight() override;
    // The normal attack, or the charged one when the charge is full; the charge empties either way.
    void NormalAttack() override;
    void CardAttack() override;
    void SetHP(int32_t newHP, int32_t AttackId) override;
    void SetPause(bool p) override;

    void KeyControll();
    void FlickControll();
    // Asks the status effects whether the action goes ahead; a cancel costs the action, starts the move
    // freeze and may cost HP.
    bool CheckActionSuccess();
    // Knock-back: slides left one panel every MoveFreezeTime until a move fails.
    void ForceMoveLeft();
    // Each keeps the larger of its current value and t.
    void SetAttackFreezeTime(float t);
    void SetMoveFreezeTime(float t);
    // The on-screen move buttons; they do not wait for the move freeze.
    void CharaMove(MoveDirection direction);

    float GetAttackFreezeTime() const { return _freezeTime_attack; }
    float GetMoveFreezeTime() const { return _freezeTime_move; }
    float GetChargeTime() const { return _chargeTime; }
    float GetChargeTimeMax() const { return _chargeTimeMax; }
    int32_t GetTouchId() const { return touchId; }

    Platform::Image* ChargeProgress = nullptr;
    Platform::Image* ChargeMax = nullptr;
    float FlickThreshold = 30;
    float MoveFreezeTime = 0;

private:
    void BindGauges();
    void SetFill(Platform::Image* image, float fill);
    void StartMoveFreeze();

    bool _keyUp = false, _keyDown = false, _keyLeft = false, _keyRight = false;
    float _freezeTime_attack = 0;
    float _freezeTime_move = 0;
    Platform::Vec2 touchStartPos{};
    int32_t touchId = -1;
    bool touchMoved = false;
    float _chargeTime = 0;
    float _chargeTimeMax = 0;
    bool gaugesBound_ = false;
};

} // namespace Tallowmere
