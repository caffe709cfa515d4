/*
 * Loads the player's cards, shows them as a grid of tiles and opens a card's detail when a tile is
 * tapped. Start calls OnGetCards, which fetches the cards and, once they arrive, the serial
 * numbers. The cards go into Cards, their pictures are prefetched, and Update builds the list when
 * the prefetch is done. Tiles refer to Cards by index, and OpenDetail reads both Cards and
 * Serials. Callbacks hold weak references, so an answer that arrives after the screen is gone does
 * nothing.
 */
#include "api/UserCardRequest.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Templates.h"
#include "screens/collection/CollectionScreens.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardPopups.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/ClickEvent.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {

// Turns a weak reference back into a typed pointer, or null once the behaviour is gone. The cast
// is unchecked, so T must be the real type. The lock ends on return, so use the pointer at once
// and do not store it.
template <class T>
T* Self(const std::weak_ptr<Behaviour>& weak) {
    auto self = weak.lock();
    return self ? static_cast<T*>(self.get()) : nullptr;
}
} // namespace

void CardScene::Awake() {
    CollectionScreen::Awake();
    if (Node* n = Require("CardListContainer")) CardListContainer = n->GetBehaviour<BaseListView>();
    CardDetailPopup = Require("CardDetailPopup");
}

void CardScene::Start() {
    OnGetCards();
    if (CardDetailPopup) {
        // Until a card is chosen, the panel shows its Default node in place of its Body.
        if (Node* body = CardDetailPopup->Find("Body")) body->SetActive(false);
        if (Node* def = CardDetailPopup->Find("Default")) def->SetActive(true);
    }
}

// Resetting the reference makes a second call harmless, so every success and failure path can call
// this.
void CardScene::HideLoadingPopup() {
    if (auto* loading = Self<PopupLoading>(loading_)) loading->Hide();
    loading_.reset();
}

void CardScene::OnGetCards() {
    // Retry and the detail popup's refresh callback come back here. loading_ remembers one popup,
    // so an earlier one must be hidden before it is overwritten.
    HideLoadingPopup();
    if (PopupLoading* loading = PopupLoading::Create()) {
        loading->Show(1.f);
        loading_ = loading->weak_from_this();
    }
    std::weak_ptr<Behaviour> weak = weak_from_this();
    UserCardRequest::GetCardListFromApi(
        [weak](std::vector<st_SingleCard> cards) {
            auto* self = Self<CardScene>(weak);
            if (!self) return;
            self->Cards = std::move(cards);
            // The list does not wait for the serial numbers, because tiles do not show them;
            // OpenDetail reads them at the tap. The loading popup stays up until the second
            // request ends, in success or failure.
            self->RefreshListWhenArtIsReady();
            UserCardRequest::GetCardSerialNumberList(
                [weak](CardSerialNumbers serials) {
                    auto* me = Self<CardScene>(weak);
                    if (!me) return;
                    me->HideLoadingPopup();
                    me->Serials = std::move(serials);
                },
                [weak](const ResponseData& error) {
                    auto* me = Self<CardScene>(weak);
                    if (!me) return;
                    me->HideLoadingPopup();
                    me->ShowErrorPopup(error.Response);
                });
        },
        [weak](const std::string& message) {
            auto* self = Self<CardScene>(weak);
            if (!self) return;
            self->HideLoadingPopup();
            self->ShowErrorPopup(message);
        });
}

void CardScene::RefreshListWhenArtIsReady() {
    std::vector<std::string> art;
    art.reserve(Cards.size());
    for (const st_SingleCard& card : Cards)
        art.push_back(CardThumb::ThumbPicture(card.CardId));
    // The pictures are requested before the wait flag is set, so that PrefetchDone in Update
    // answers for this batch.
    App::Current().Pictures().Prefetch(art);
    // The texts of the rows the list's first frame builds, meanwhile.
    std::vector<std::pair<int32_t, int32_t>> first;
    // With rowsPerFrame 3 and six cards per row, the texts of the first 18 cards are prepared.
    // Without a list, or with a count of zero or less, the limit becomes large enough to cover all
    // cards.
    const size_t rows = CardListContainer && CardListContainer->rowsPerFrame > 0
                            ? static_cast<size_t>(CardListContainer->rowsPerFrame)
                            : Cards.size();
    for (size_t i = 0; i < Cards.size() && i < rows * cCardsPerRow; ++i)
        first.emplace_back(Cards[i].CardId, Cards[i].Quantity);
    CardThumb::PrepareTextsOf(first);
    listWaitsForArt_ = true;
    // Checking at once builds the list in this same call if the pictures are already there,
    // instead of a frame later.
    Update();
}

// Polls each frame, but does nothing unless a rebuild is pending and the prefetch has finished.
void CardScene::Update() {
    if (!listWaitsForArt_ || !App::Current().Pictures().PrefetchDone()) return;
    listWaitsForArt_ = false;
    RefreshList();
}

void CardScene::RefreshList() {
    // Clearing the flag here too keeps a direct call from being followed by a second rebuild from
    // Update.
    listWaitsForArt_ = false;
    if (!CardListContainer) return;
    CardListContainer->ClearAllContent();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    CardListContainer->AddContents(cRowTemplate, static_cast<int>(Cards.size()),
                                   BaseListView::TemplateSize(cRowTemplate).y, cCardsPerRow,
                                   [this, weak](int index, Node* cell) {
                                       auto* tile = cell->GetBehaviour<CardThumb>();
                                       if (!tile) return;
                                       const st_SingleCard& card = Cards[static_cast<size_t>(index)];
                                       tile->SetCard(card.CardId, card.Quantity);
                                       tile->SetNew(card.ItemNew);
                                       if (auto* press = cell->GetBehaviour<ClickEvent>()) {
                                           Ref<Node> tileNode(cell);
                                           // The tap handler keeps an index and a node reference
                                           // rather than pointers into Cards or to the tile, since
                                           // both can be replaced while the handler exists.
                                           press->m_shortPress.Add([weak, index, tileNode] {
                                               auto* self = Self<CardScene>(weak);
                                               Node* n = tileNode.Get();
                                               if (self && n)
                                                   self->OpenDetail(index, n->GetBehaviour<CardThumb>());
                                           });
                                       }
                                   });
}

void CardScene::OpenDetail(int index, CardThumb* tile) {
    // Cards may have become shorter since the tile was built, so the index is checked again here.
    if (index < 0 || index >= static_cast<int>(Cards.size())) return;
    // A copy, so the card stays valid here even if Cards is replaced.
    const st_SingleCard card = Cards[static_cast<size_t>(index)];
    CardDetail detail = DataManager::Ensure().GetCardDetailData(card.CardId);
    PopupCardDetail* popup = PopupCardDetail::Create();
    if (!popup) return;
    popup->Show(detail, card.Quantity, nullptr);
    // Bronze cards cannot be sent.
    if (detail.Rarity == CARD_RARITY::BRONZE)
        popup->ShowSendButton();
    else
        popup->SetSerialNumbers(Serials.GetSerials(card.CardId));
    // The mark on the tile decides whether the server is told, so opening the same tile again
    // sends nothing more.
    if (tile && tile->GetNew()) {
        tile->SetNew(false);
        UserCardRequest::SendCardCheck(card.CardId);
    }
    std::weak_ptr<Behaviour> weak = weak_from_this();
    popup->SetRefreshListCallback([weak] {
        if (auto* self = Self<CardScene>(weak)) self->OnGetCards();
    });
}

void CardScene::ShowErrorPopup(const std::string& msg) {
    PopupCommon* popup = PopupCommon::Create();
    if (!popup) return;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    popup->Show(
        Platform::LocalText::Bilingual("所有カード", "Your cards"), Word("common_errormsg") + "\n" + msg,
        Word("common_retry"), Word("common_cancel"),
        [weak] {
            if (auto* self = Self<CardScene>(weak)) self->OnGetCards();
        },
        [weak] {
            if (auto* self = Self<CardScene>(weak)) self->ChangeHomeScene(cHomeScene);
        });
}

} // namespace Tallowmere
