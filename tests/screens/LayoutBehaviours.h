#pragma once
// Every behaviour the shipped layouts name, registered for tests that build all layouts (the boot
// screen's belongs to the program itself and stays unknown).
#include "battleflow/BattleFlowBehaviours.h"
#include "battleflow/PopupResult.h"
#include "screens/collection/CollectionScreens.h"
#include "screens/economy/EconomyBehaviours.h"
#include "screens/home/HomeBehaviours.h"
#include "screens/ranking/RankingScene.h"
#include "shell/ShellBehaviours.h"

namespace Tallowmere::Testing {

inline void RegisterLayoutBehaviours() {
    RegisterShellBehaviours();
    RegisterBattleFlowBehaviours();
    RegisterHomeBehaviours();
    RegisterCollectionBehaviours();
    RegisterEconomyBehaviours();
    RegisterRankingBehaviours();
    RegisterResultBehaviours();
}

} // namespace Tallowmere::Testing
