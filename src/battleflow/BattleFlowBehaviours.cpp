/*
 * Runs the registration functions of the battle field, the card selection, the popups, the
 * tutorial and the log viewer, and itself ties the layout name "GameScene" to its class.
 */
#include "battleflow/BattleFlowBehaviours.h"

#include "battle/BattleBehaviours.h"
#include "battleflow/BattleLogScene.h"
#include "battleflow/BattlePopups.h"
#include "battleflow/CardSelection.h"
#include "battleflow/GameScene.h"
#include "battleflow/TutorialManager.h"
#include "platform/Templates.h"

namespace Tallowmere {

void RegisterBattleFlowBehaviours() {
    RegisterBattleBehaviours();
    RegisterCardSelectionBehaviours();
    RegisterBattlePopupBehaviours();
    Platform::RegisterBehaviour<GameScene>("GameScene");
    RegisterTutorialBehaviours();
    RegisterBattleLogScene();
}

} // namespace Tallowmere
