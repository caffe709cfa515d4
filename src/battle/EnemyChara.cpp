/*
 * Runs the opponent's fighter on top of BaseChara: each override calls the base version and adds
 * sounds, status-effect timers or, in training, recovery.
 */
#include "battle/EnemyChara.h"

#include "battle/FieldManager.h"

namespace Tallowmere {

bool EnemyChara::IsTraining() const {
    FieldManager* field = GetField();
    return field && field->IsTraining();
}

void EnemyChara::Awake() {
    BaseChara::Awake();
    SetCharaType(CHARA_TYPE::ENEMY);
    FieldManager* field = GetField();
    MoveCharactor(field ? field->ReverseXPosition(0) : 5, 1);
    PlaySe(&SoundManager::SE_CHARA_CREATE);
    UpdateDebuffIcon();
}

void EnemyChara::Update() {
    BaseChara::Update();
    if (_Pause) return;
    StepOpponentDebuffTimers(FrameTime(), IsTraining());
}

bool EnemyChara::MoveCharactor(int32_t x, int32_t y) {
    PlaySe(&SoundManager::SE_CHARA_MOVE);
    return BaseChara::MoveCharactor(x, y);
}

void EnemyChara::SetHP(int32_t newHP, int32_t AttackId) {
    // Read before the base call changes _HP, because the recovery step needs the HP on both sides
    // of the change.
    int32_t before = _HP;
    BaseChara::SetHP(newHP, AttackId);
    if (IsTraining()) ApplyDebuffRecovery(before, newHP);
}

} // namespace Tallowmere
