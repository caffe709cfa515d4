/*
 * Calls the registration function of each part of the client in turn, from shell and battle flow
 * to ranking and the boot screen, so that one call at start-up covers them all.
 */
#include "app/ClientBehaviours.h"

#include "app/BootScene.h"
#include "battleflow/BattleFlowBehaviours.h"
#include "battleflow/PopupResult.h"
#include "screens/collection/CollectionScreens.h"
#include "screens/economy/EconomyBehaviours.h"
#include "screens/home/HomeBehaviours.h"
#include "screens/ranking/RankingScene.h"
#include "shell/ShellBehaviours.h"

namespace Tallowmere::Client {

void RegisterClientBehaviours() {
    RegisterShellBehaviours();
    RegisterBattleFlowBehaviours();
    RegisterResultBehaviours();
    RegisterHomeBehaviours();
    RegisterCollectionBehaviours();
    RegisterEconomyBehaviours();
    RegisterRankingBehaviours();
    RegisterBootScene();
}

} // namespace Tallowmere::Client
