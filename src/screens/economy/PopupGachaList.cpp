/*
 * Fills a popup with the chance of each rarity and a list of cards with their own chances. Show
 * keeps a copy of its input, has ShowRarities fill the fixed slots, then gives the list a callback
 * that fills a row by index. Awake must have found the list container before Show can add rows;
 * without it the rarities still appear. OK closes the popup once.
 */
#include "screens/economy/PopupGachaList.h"

#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardBadges.h"
#include "screens/widgets/CardPopups.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/Formats.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

PopupGachaList* PopupGachaList::Create(Node* parent) {
    return CreateFromTemplate<PopupGachaList>(cTemplate, parent);
}

void PopupGachaList::Awake() {
    BasePopup::Awake();
    if (Node* list = Require("DeckListContainer")) DeckListContainer = list->GetBehaviour<BaseListView>();
    if (auto* ok = Require<Button>("OKButton")) {
        std::weak_ptr<Behaviour> weak = weak_from_this();
        ok->onClick.Add([weak] {
            if (auto self = weak.lock()) static_cast<PopupGachaList*>(self.get())->OK();
        });
    }
}

std::string PopupGachaList::LimitText(const GachaRequest::gachaDetailParams& entry) {
    // With a limit of 30 and 18 remaining this gives 30 - 18 = 12 drawn, so "12/30".
    return fmt::format("{}/{}", entry.supply_limit - entry.supply_remaining, entry.supply_limit);
}

void PopupGachaList::Show(const std::vector<GachaRequest::gachaDetailParams>& cards,
                          const GachaRequest::gachaOdds& odds) {
    GachaCardList = cards;
    Odds = odds;
    BasePopup::Show({});
    ShowRarities();
    if (!DeckListContainer) return;
    DeckListContainer->ClearAllContent();
    // The pitch is read from the template's height, so resizing the template needs no change here.
    float pitch = BaseListView::TemplateSize(cRowTemplate).y;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // The callback owns copies of cards and odds, so it does not depend on the caller's objects
    // still existing when a row is filled.
    DeckListContainer->AddContents(
        cRowTemplate, static_cast<int>(cards.size()), pitch, 1, [cards, odds, weak](int i, Node* row) {
            const GachaRequest::gachaDetailParams& entry = cards[static_cast<size_t>(i)];
            CardDetail card = DataManager::Ensure().GetCardDetailData(entry.item_id);
            if (auto* t = row->FindDeep<Text>("Text_Title")) t->SetText(card.Name());
            if (auto* t = row->FindDeep<Text>("Text_Limit")) {
                // An entry with supply_limit 0 has no limit, and its text is hidden rather than
                // showing "0/0".
                t->SetActive(entry.supply_limit > 0);
                if (entry.supply_limit > 0) {
                    t->SetText(LimitText(entry));
                    if (SoldOut(entry)) t->SetColor(cSoldOut);
                }
            }
            if (Node* badge = row->FindDeep("CardRarity"))
                if (auto* b = badge->GetBehaviour<CardRarityBadge>()) b->SetCardRarity(card.Rarity);
            if (auto* t = row->FindDeep<Text>("Text_Chance")) {
                // An item without a published chance shows "---", which keeps it apart from a real
                // chance of zero.
                std::optional<double> chance = odds.ChanceOfItem(entry.item_id);
                t->SetText(chance ? Formats::Percent(*chance) : "---");
            }
            if (Node* button = row->FindDeep("Button")) {
                button->SetColor(i % 2 == 0 ? cEvenRow : cOddRow);
                if (auto* press = button->GetBehaviour<ClickEvent>())
                    press->m_shortPress.Add([weak, card] {
                        if (weak.expired()) return;
                        if (auto* popup = PopupCardDetail::Create()) popup->Show(card, 0, {});
                    });
            }
        });
}

void PopupGachaList::ShowRarities() {
    for (int r = 1; r <= 5; ++r) {
        Node* slot = Optional(fmt::format("Rarity_{}", r));
        if (!slot) continue;
        const GachaRequest::rarityChance* found = nullptr;
        // The loop does not stop at a match, so if a rarity is listed twice the last entry counts.
        for (const auto& rc : Odds.rarities)
            if (rc.rarity == r) found = &rc;
        // A rarity missing from the odds hides its slot: odds for 3, 4 and 5 alone leave Rarity_1
        // and Rarity_2 hidden.
        slot->SetActive(found != nullptr);
        if (!found) continue;
        if (auto* t = slot->FindDeep<Text>("Text_Chance")) t->SetText(Formats::Percent(found->chance));
        if (Node* badge = slot->FindDeep("CardRarity"))
            if (auto* b = badge->GetBehaviour<CardRarityBadge>())
                b->SetCardRarity(static_cast<CARD_RARITY>(r));
    }
}

void PopupGachaList::OK() {
    // A second press while the popup is still hiding must not start another hide and removal.
    if (_closing) return;
    _closing = true;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

} // namespace Tallowmere
