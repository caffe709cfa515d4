#pragma once
// Registration of the battle's behaviour types for layouts ("FieldManager", "SingleField", "MyChara",
// "EnemyChara", "BaseObject", "BaseEffect", "AutoDestroyParticles", "AttackAnimationView"), and the
// binding of the local fighter's hooks to the battle scene.
namespace Tallowmere {

class IBattleScene;
class MyChara;

// Safe to call more than once.
void RegisterBattleBehaviours();

// Binds, in this order: moved → RaiseCharaMove, HP changed → RaiseHPChange, normal attack → NormalAttack,
// charged attack → ChargeAttack, card attack → RaiseCardAttack, effect added → RaiseDebuffAdd, effect
// removed → RaiseDebuffRemove. The opponent's fighter stays unbound. The scene must outlive the fighter.
void BindLocalFighterHooks(MyChara& fighter, IBattleScene& scene);

} // namespace Tallowmere
