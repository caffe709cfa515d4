/*
 * Connects the battle's component classes to the names layouts use, and forwards the local
 * fighter's events to the battle scene. The forwarding runs one way, from fighter to scene: each
 * handler passes its arguments on unchanged and reads nothing back, so the scene decides what is
 * sent to the opponent.
 */
#include "battle/BattleBehaviours.h"

#include "battle/AttackAnimationView.h"
#include "battle/BaseEffect.h"
#include "battle/BaseObject.h"
#include "battle/BattleScene.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"
#include "platform/Templates.h"

namespace Tallowmere {

void RegisterBattleBehaviours() {
    Platform::RegisterBehaviour<FieldManager>("FieldManager");
    Platform::RegisterBehaviour<SingleField>("SingleField");
    Platform::RegisterBehaviour<MyChara>("MyChara");
    Platform::RegisterBehaviour<EnemyChara>("EnemyChara");
    Platform::RegisterBehaviour<BaseObject>("BaseObject");
    Platform::RegisterBehaviour<BaseEffect>("BaseEffect");
    Platform::RegisterBehaviour<AutoDestroyParticles>("AutoDestroyParticles");
    Platform::RegisterBehaviour<AttackAnimationView>("AttackAnimationView");
}

void BindLocalFighterHooks(MyChara& fighter, IBattleScene& scene) {
    // Each handler copies this plain pointer, so the binding does not keep the scene alive.
    // Nothing here checks for an earlier binding either, so bind a fighter once.
    IBattleScene* s = &scene;
    fighter.m_charaMovedEvent.Add([s](PanelPos from, PanelPos to) { s->RaiseCharaMove(from, to); });
    fighter.m_charaHPChangedEvent.Add([s](int32_t hp, int32_t attackId) { s->RaiseHPChange(hp, attackId); });
    fighter.m_charaNormalAttackEvent.Add([s](int32_t x, int32_t y) { s->NormalAttack(x, y); });
    fighter.m_charaChargeAttackEvent.Add([s](int32_t x, int32_t y) { s->ChargeAttack(x, y); });
    fighter.m_charaCardAttackEvent.Add([s](int32_t x, int32_t y) { s->RaiseCardAttack(x, y); });
    fighter.m_charaDebuffAddEvent.Add([s](int32_t id) { s->RaiseDebuffAdd(id); });
    fighter.m_charaDebuffRemoveEvent.Add([s](DEBUFF_TYPE type) { s->RaiseDebuffRemove(type); });
}

} // namespace Tallowmere
