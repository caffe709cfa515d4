/*
 * Binds the economy screens and popups to the names under which they are registered. The shared
 * widgets go first, and the sandbox payment gateway is installed last.
 */
#include "screens/economy/EconomyBehaviours.h"

#include "platform/Templates.h"
#include "screens/economy/AuctionDetail.h"
#include "screens/economy/AuctionScenes.h"
#include "screens/economy/GachaEffect.h"
#include "screens/economy/GachaScene.h"
#include "screens/economy/MarketScenes.h"
#include "screens/economy/PaymentGateway.h"
#include "screens/economy/PopupGachaList.h"
#include "screens/economy/ShopPopups.h"
#include "screens/economy/ShopScenes.h"
#include "screens/widgets/SharedWidgets.h"

namespace Tallowmere {

void RegisterEconomyBehaviours() {
    using Platform::RegisterBehaviour;
    RegisterSharedWidgetBehaviours();
    // Each class goes in under a text equal to its C++ name. The compiler does not compare the
    // two, so a renamed class keeps its old text until the line is changed as well, and a new
    // screen or popup needs a line of its own.
    RegisterBehaviour<GachaEffect>("GachaEffect");
    RegisterBehaviour<PopupGachaList>("PopupGachaList");
    RegisterBehaviour<GachaScene>("GachaScene");
    RegisterBehaviour<PopupItemShopConfirm>("PopupItemShopConfirm");
    RegisterBehaviour<PopupARKShopConfirm>("PopupARKShopConfirm");
    RegisterBehaviour<PopupPaymentGateway>("PopupPaymentGateway");
    RegisterBehaviour<ItemShopScene>("ItemShopScene");
    RegisterBehaviour<ARKShopScene>("ARKShopScene");
    RegisterBehaviour<ARKDetailScene>("ARKDetailScene");
    RegisterBehaviour<AuctionDetail>("AuctionDetail");
    RegisterBehaviour<AuctionScene>("AuctionScene");
    RegisterBehaviour<AuctionDetailScene>("AuctionDetailScene");
    RegisterBehaviour<MarketScene>("MarketScene");
    RegisterBehaviour<MarketHistoryScene>("MarketHistoryScene");
    InstallSandboxPaymentGateway();
}

} // namespace Tallowmere
