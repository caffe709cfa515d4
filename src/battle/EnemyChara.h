#pragma once
// The opponent's fighter, moved and changed only by the opponent's events (or, in training, by this
// client's own attacks). Its hooks stay unbound: an applied event is never raised again.
//
// Activation: type ENEMY, onto the mirror of (0, 1), the creation sound. Frame step: the BaseChara step;
// unless paused, the status-effect display and, in training, the status-effect timers.
#include "battle/BaseChara.h"

namespace Tallowmere {

class EnemyChara : public BaseChara {
public:
    void Awake() override;
    void Update() override;
    using BaseChara::MoveCharactor;
    bool MoveCharactor(int32_t x, int32_t y) override;
    void SetHP(int32_t newHP, int32_t AttackId) override;

private:
    bool IsTraining() const;
};

} // namespace Tallowmere
