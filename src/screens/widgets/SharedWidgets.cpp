/*
 * Ties the name of each shared widget to the class that implements it, in one call that also runs
 * the battle registration. Each template call names a concrete class, which is why this code
 * includes the widgets' own headers.
 */
#include "screens/widgets/SharedWidgets.h"

#include "battle/BattleBehaviours.h"
#include "platform/Templates.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardBadges.h"
#include "screens/widgets/CardPopups.h"
#include "screens/widgets/CardSendPopups.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/DeckInfo.h"
#include "screens/widgets/RecommendList.h"
#include "screens/widgets/UIFocusController.h"

namespace Tallowmere {

void RegisterSharedWidgetBehaviours() {
    using Platform::RegisterBehaviour;
    RegisterBattleBehaviours(); // the card detail plays the attack preview
    // The name is a text of its own: renaming a class leaves it as it is, so the two have to be
    // changed together if they are to match. A new widget needs its own line here.
    RegisterBehaviour<BaseListView>("BaseListView");
    RegisterBehaviour<ListContent>("ListContent");
    RegisterBehaviour<ClickEvent>("ClickEvent");
    RegisterBehaviour<UIFocusController>("UIFocusController");
    RegisterBehaviour<CardRarityBadge>("CardRarityBadge");
    RegisterBehaviour<CardAttributeTypeBadge>("CardAttributeTypeBadge");
    RegisterBehaviour<CardTypeBadge>("CardTypeBadge");
    RegisterBehaviour<CardThumb>("CardThumb");
    RegisterBehaviour<CardThumbLarge>("CardThumbLarge");
    RegisterBehaviour<PopupCardDetail>("PopupCardDetail");
    RegisterBehaviour<PopupCardSerialList>("PopupCardSerialList");
    RegisterBehaviour<RecommendList>("RecommendList");
    RegisterBehaviour<DeckInfo>("DeckInfo");
    RegisterBehaviour<PopupSendCard>("PopupSendCard");
    RegisterBehaviour<PopupSendCardConfirm>("PopupSendCardConfirm");
}

} // namespace Tallowmere
