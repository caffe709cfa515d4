/*
 * Shows a card in a new detail popup without count or close handler; the id version looks the card
 * up first.
 */
#include "screens/widgets/CardPreview.h"

#include "masterdata/DataManager.h"
#include "screens/widgets/CardPopups.h"

namespace Tallowmere {

void OpenCardPreview(const CardDetail& card) {
    if (auto* popup = PopupCardDetail::Create()) popup->Show(card, {});
}

void OpenCardPreview(int32_t cardId) {
    OpenCardPreview(DataManager::Ensure().GetCardDetailData(cardId));
}

} // namespace Tallowmere
