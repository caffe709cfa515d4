/*
 * Shows one reward as a card, an item, a stone amount or an ARK amount. Awake looks up the parts
 * and clears the selection mark. SetItem then hides both the card face and the item face and shows
 * the one that the reward's kind calls for. A card can be pressed to open its preview, using the
 * id kept from the last card reward. An item's icon comes from a web request, so its picture may
 * still change after SetItem has returned.
 */
#include "screens/home/ItemThumb.h"

#include "masterdata/DataManager.h"
#include "screens/widgets/CardPreview.h"
#include "screens/widgets/ClickEvent.h"
#include "shell/core/WebRequest.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

void ItemThumb::Awake() {
    Thumb = Require<Image>("Thumb");
    Text_Name = Require<Text>("Text_Name");
    Text_Quantity = Require<Text>("Text_Quantity");
    Selected = Require("Selected");
    ThumbItem = Require("ThumbItem");
    if (Node* card = Require("ThumbCard")) ThumbCard = card->GetBehaviour<CardThumb>();
    if (Selected) Selected->SetActive(false);
    if (auto* press = ThumbCard ? ThumbCard->GetNode().GetBehaviour<ClickEvent>() : nullptr) {
        // The handler keeps a weak reference, so a press after the thumb is gone does nothing. It
        // reads _cardId at the time of the press, so a thumb that was given another card previews
        // the newer one.
        std::weak_ptr<Behaviour> weak = weak_from_this();
        press->m_shortPress.Add([weak] {
            if (auto self = weak.lock()) OpenCardPreview(static_cast<ItemThumb*>(self.get())->_cardId);
        });
    }
}

void ItemThumb::SetItem(const RewardView& reward) {
    // Hiding both faces first keeps a thumb that is used again from showing two kinds at once. A
    // kind without a case below leaves both hidden.
    if (ThumbItem) ThumbItem->SetActive(false);
    if (ThumbCard) ThumbCard->GetNode().SetActive(false);
    _quantity = reward.quantity;
    DataManager& data = DataManager::Ensure();
    auto showItem = [&](const std::string& name, const std::string& quantity) {
        if (ThumbItem) ThumbItem->SetActive(true);
        if (Text_Name) Text_Name->SetText(name);
        if (Text_Quantity) Text_Quantity->SetText(quantity);
    };
    switch (static_cast<RewardKind>(reward.item_type)) {
    case RewardKind::CARD: {
        _cardId = reward.item_id;
        if (ThumbCard) {
            ThumbCard->GetNode().SetActive(true);
            ThumbCard->SetCard(reward.item_id, reward.quantity);
        }
        break;
    }
    case RewardKind::ITEM: {
        showItem(reward.name, fmt::format("x{}", reward.quantity));
        // Hidden until its icon has arrived.
        if (Thumb) Thumb->SetActive(false);
        std::weak_ptr<Behaviour> weak = weak_from_this();
        auto shown = [weak](Sprite icon) {
            auto self = weak.lock();
            if (!self) return;
            auto* view = static_cast<ItemThumb*>(self.get());
            if (!view->Thumb) return;
            if (icon.picture) view->Thumb->SetSprite(std::move(icon));
            view->Thumb->SetActive(true);
        };
        // The bundled picture is the fallback: id 7 gives "Images/Items/item_7", and the handler
        // above replaces it if the answer brings a picture.
        if (Thumb) Thumb->SetPicture(fmt::format("Images/Items/item_{}", reward.item_id));
        Tasks().Run(WebRequest::GetUserIcon(reward.icon_uri, shown));
        break;
    }
    case RewardKind::STONE:
        showItem(data.GetWordData("battle_result_stone"), fmt::format("x{}", reward.quantity));
        if (Thumb) {
            Thumb->SetPicture("Images/Items/item_stone");
            Thumb->SetActive(true);
        }
        break;
    case RewardKind::ARK:
        // The amount is shown beside the name: a reward of ARK that hides how much would say little.
        showItem("ARK", reward.quantity > 0 ? fmt::format("x{}", reward.quantity) : "");
        if (Thumb) {
            Thumb->SetPicture("Images/Items/item_ark");
            Thumb->SetActive(true);
        }
        break;
    default:
        break;
    }
}

void ItemThumb::SetSelected(bool selected) {
    _selected = selected;
    if (Selected) Selected->SetActive(selected);
}

} // namespace Tallowmere
