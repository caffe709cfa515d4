/*
 * Fills a picture popup with a card's name, description and large picture; the overload taking an
 * id fetches the record first, and nothing is shown when no popup is created.
 */
#include "screens/home/CardPreview.h"

#include "masterdata/DataManager.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/PopupCommon.h"

namespace Tallowmere {

void OpenCardPreview(const CardDetail& card) {
    PopupCommonImage* popup = PopupCommonImage::Create();
    if (!popup) return;
    popup->Show(card.Name(), card.Description(), CommonUtils::GetSprite("Images/Cards/" + card.ThumbLarge),
                DataManager::Ensure().GetWordData("common_ok"), {});
}

void OpenCardPreview(int32_t cardId) {
    OpenCardPreview(DataManager::Ensure().GetCardDetailData(cardId));
}

} // namespace Tallowmere
