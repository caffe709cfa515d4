/*
 * Fills the behaviour registry for the home screen in one call: the shared widgets go first, then
 * the home types, and last the navigation targets. A registration name is either a literal or a
 * constant that the class itself holds, so a renamed constant is followed here without an edit.
 */
#include "screens/home/HomeBehaviours.h"

#include "platform/Templates.h"
#include "screens/home/HelpScene.h"
#include "screens/home/HomeScene.h"
#include "screens/home/PlayerScene.h"
#include "screens/home/PopupBonus.h"
#include "screens/home/PopupMenu.h"
#include "screens/home/PopupNews.h"
#include "screens/home/PopupSelectDeck.h"
#include "screens/home/PopupTrainingLevel.h"
#include "screens/home/PopupUseItem.h"
#include "screens/home/RankingWindow.h"
#include "screens/widgets/SharedWidgets.h"

namespace Tallowmere {

void RegisterHomeBehaviours() {
    using Platform::RegisterBehaviour;
    RegisterSharedWidgetBehaviours(); // the card views and presses the home widgets are made of
    RegisterBehaviour<RankingWindow>("RankingWindow");
    RegisterBehaviour<PopupBonus>("PopupBonus");
    RegisterBehaviour<PopupUseItem>("PopupUseItem");
    RegisterBehaviour<PopupNews>("PopupNews");
    RegisterBehaviour<PopupMenu>("PopupMenu");
    RegisterBehaviour<PopupSelectDeck>("PopupSelectDeck");
    RegisterBehaviour<PopupTrainingLevel>(PopupTrainingLevel::cTemplate);
    RegisterBehaviour<HomeScene>("HomeScene");
    RegisterBehaviour<PlayerScene>(PlayerScene::cSceneName);
    RegisterBehaviour<HelpScene>(HelpScene::cSceneName);
    RegisterBehaviour<HelpCategoryItem>(HelpCategoryItem::cTemplate);
    RegisterBehaviour<HelpItem>(HelpItem::cTemplate);
    // DeclareTargets is static and reads a fixed table, so the routes can be declared while no
    // home screen exists yet.
    HomeScene::DeclareTargets();
}

} // namespace Tallowmere
