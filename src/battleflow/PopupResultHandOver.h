#pragma once
// The hand-over from the battle screen to the result popup, and fighting again from the result.
//
// Install() makes the result popup the battle screen's result display: a ranked battle first asks for
// the season (a battle outside the running season shows no ranking) and shows the ranked popup, any
// other battle the free one; the frame-rate warning runs when the display is complete. The popup's
// buttons retry (RetryBattleCheck), open the rankings or go home.
//
// The layers above the battle flow may decorate each popup (their rank window, their rewards popup) and
// offer the battle-point item in their own popup; without them the popup's own parts and message popups
// stand in.
#include "api/BattlesRequest.h"
#include "api/ShopRecords.h"
#include "battleflow/BattleUserData.h"

#include <functional>

namespace Tallowmere {

class GameScene;
class PopupResult;

struct ResultHandOver {
    static void Install();
    static void Show(GameScene& scene, EResult result,
                     const BattlesRequest::BattleCompleteResponse& response);

    // Disconnects the battle server; a free battle retries at once, a ranked one once the player has a
    // battle point (or has used the recovery item).
    static void RetryBattleCheck(GameScene& scene);
    // Checks the master data, enters the same matchmaking again and fades to a new battle screen.
    static void RetryBattle(GameScene& scene);

    using Decorator = std::function<void(PopupResult&)>;
    static Decorator& PopupDecorator();
    using ItemOffer = std::function<void(const ShopRecords::SingleItem& item, std::function<void()> onOK)>;
    static ItemOffer& RecoveryItemOffer();
};

} // namespace Tallowmere
