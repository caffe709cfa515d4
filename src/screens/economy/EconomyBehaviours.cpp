#include "screens/economy/EconomyBehaviours.h"

#include "platform/Templates.h"
#include "screens/economy/GachaEffect.h"
#include "screens/economy/GachaScene.h"
#include "screens/economy/PopupGachaList.h"
#include "screens/widgets/SharedWidgets.h"

namespace Tallowmere {

void RegisterEconomyBehaviours() {
    using Platform::RegisterBehaviour;
    RegisterSharedWidgetBehaviours();
    RegisterBehaviour<GachaEffect>("GachaEffect");
    RegisterBehaviour<PopupGachaList>("PopupGachaList");
    RegisterBehaviour<GachaScene>("GachaScene");
}

} // namespace Tallowmere
