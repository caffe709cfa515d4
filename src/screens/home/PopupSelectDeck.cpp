/*
 * Lets the player pick a deck from tiles and sends the pick through HomeServices. Awake starts a
 * chain: character levels first, then the deck list, then Draw, which needs both. Select changes
 * the local choice and redraws; OK sends it, reports the deck and closes. The Loading node doubles
 * as the busy flag that holds back OK while a request runs. The request callbacks hold a weak
 * pointer, because the answer may come after the popup is gone.
 */
#include "screens/home/PopupSelectDeck.h"

#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "screens/home/BindClick.h"
#include "screens/home/HomeServices.h"
#include "screens/home/RowPlacer.h"
#include "shell/core/PopupCommon.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {
LocalText ErrorHead() {
    return LocalText::Label("common.error_occurred") + "\n";
}
LocalText Title() {
    return LocalText::Bilingual("デッキ選択", "Select deck");
}
} // namespace

PopupSelectDeck* PopupSelectDeck::Create(Node* parent) {
    return CreateFromTemplate<PopupSelectDeck>(cTemplate, parent);
}

void PopupSelectDeck::Awake() {
    BasePopup::Awake();
    Loading = Require("Loading");
    DeckListContainer = Require<ScrollView>("DeckListContainer");
    Button_OK = Require<Button>("Button_OK");
    Button_Cancel = Require<Button>("Button_Cancel");
    BindClick(Button_OK, this, [](PopupSelectDeck& p) { p.OK(); });
    BindClick(Button_Cancel, this, [](PopupSelectDeck& p) { p.Cancel(); });

    // Busy from the start, so OK cannot send SelectedNewDeckId while the levels request runs and
    // the id is still 0.
    SetBusy(true);
    std::weak_ptr<Behaviour> weak = weak_from_this();
    HomeServices::GetCharacterLevels(
        [weak](const std::map<int32_t, int32_t>& levels) {
            auto self = weak.lock();
            if (!self) return;
            auto* p = static_cast<PopupSelectDeck*>(self.get());
            p->SetBusy(false);
            p->_characters = levels;
            p->SelectedNewDeckId = GameManager::Ensure().MyUserData.SelectedDeckId;
            p->LoadDeckList();
        },
        [weak](const ResponseData& error) {
            auto self = weak.lock();
            if (!self) return;
            auto* p = static_cast<PopupSelectDeck*>(self.get());
            p->SetBusy(false);
            if (auto* popup = PopupCommon::Create())
                popup->Show(LocalText::Word("scene_deck"), ErrorHead() + error.Response, "OK", [weak] {
                    // Without levels there is no retry: the message's OK cancels the popup, which
                    // also runs the caller's cancel handler.
                    if (auto s = weak.lock()) static_cast<PopupSelectDeck*>(s.get())->Cancel();
                });
        });
}

void PopupSelectDeck::Show(std::function<void(const DeckView&)> onChanged, std::function<void()> onCanceled) {
    // Without a cancel handler, OK moves to x = 0 with its y and z kept, and Cancel is hidden.
    // Both buttons are found in Awake, so this must run after it.
    if (!onCanceled) {
        if (Button_OK) {
            Vec3 p = Button_OK->AnchoredPosition();
            Button_OK->SetAnchoredPosition(Vec3{0, p.y, p.z});
        }
        if (Button_Cancel) Button_Cancel->SetActive(false);
    }
    callback_changed = std::move(onChanged);
    callback_canceled = std::move(onCanceled);
    BasePopup::Show({});
}

// Busy() reads this node's active state, so switching it is what blocks and frees OK; without the
// node Busy() stays false.
void PopupSelectDeck::SetBusy(bool busy) {
    if (Loading) Loading->SetActive(busy);
}

// Also serves as the retry after an error, so it replaces DeckList and redraws rather than adding
// to what is there. The current choice is left alone.
void PopupSelectDeck::LoadDeckList() {
    SetBusy(true);
    std::weak_ptr<Behaviour> weak = weak_from_this();
    HomeServices::GetDeckList(
        [weak](const std::vector<DeckView>& decks) {
            auto self = weak.lock();
            if (!self) return;
            auto* p = static_cast<PopupSelectDeck*>(self.get());
            p->SetBusy(false);
            p->DeckList = decks;
            p->Draw();
        },
        [weak](const std::string& error) {
            auto self = weak.lock();
            if (!self) return;
            auto* p = static_cast<PopupSelectDeck*>(self.get());
            p->SetBusy(false);
            if (auto* popup = PopupCommon::Create())
                popup->Show(
                    Title(), ErrorHead() + error, LocalText::Label("common.reconnect"),
                    LocalText::Label("common.cancel"),
                    [weak] {
                        if (auto s = weak.lock()) static_cast<PopupSelectDeck*>(s.get())->LoadDeckList();
                    },
                    [weak] {
                        if (auto s = weak.lock()) static_cast<PopupSelectDeck*>(s.get())->Close(false);
                    });
        });
}

void PopupSelectDeck::Draw() {
    // Tiles are rebuilt from scratch on each drawing; _tiles is emptied along with the rows so
    // that it keeps no pointers to the earlier tiles.
    ClearRows(DeckListContainer);
    _tiles.clear();
    Node* content = DeckListContainer ? DeckListContainer->Content() : nullptr;
    if (!content) return;
    for (size_t i = 0; i < DeckList.size(); ++i) {
        const DeckView& deck = DeckList[i];
        Node* node = Templates::Create(DeckInfo::cTemplate, content);
        DeckInfo* tile = node ? node->GetBehaviour<DeckInfo>() : nullptr;
        if (!tile) break;
        node->SetName(fmt::format("Deck_{}", deck.DeckId));
        // Two columns: tiles 0 and 1 share the first row, and tile 2 starts the second, cRowPitch
        // further on.
        PlaceRow(DeckListContainer, node, i, cRowPitch, 2);
        auto level = _characters.find(deck.CharacterId);
        // A character with no entry in _characters is shown with level 0.
        tile->Init(deck, level == _characters.end() ? 0 : level->second, deck.DeckId == SelectedNewDeckId);
        int32_t id = deck.DeckId;
        BindClick(dynamic_cast<Button*>(node), this, [id](PopupSelectDeck& p) { p.Select(id); });
        _tiles.push_back(tile);
    }
}

void PopupSelectDeck::Select(int32_t deckId) {
    SelectedNewDeckId = deckId;
    Draw();
}

void PopupSelectDeck::OK() {
    if (_closing || Busy()) return;
    SetBusy(true);
    std::weak_ptr<Behaviour> weak = weak_from_this();
    HomeServices::SendSelectedDeck(
        SelectedNewDeckId,
        [weak](int32_t id) {
            auto self = weak.lock();
            if (!self) return;
            auto* p = static_cast<PopupSelectDeck*>(self.get());
            p->SetBusy(false);
            // The id from the answer picks the deck, so a tile pressed during the wait does not
            // change what is reported. An id not in DeckList closes the popup with no report.
            for (const DeckView& d : p->DeckList)
                if (d.DeckId == id) {
                    if (p->callback_changed) p->callback_changed(d);
                    break;
                }
            p->Close(false);
        },
        [weak](const std::string& error) {
            auto self = weak.lock();
            if (!self) return;
            auto* p = static_cast<PopupSelectDeck*>(self.get());
            p->SetBusy(false);
            if (auto* popup = PopupCommon::Create())
                popup->Show(
                    Title(),
                    LocalText::Bilingual("エラーが発生しました。デッキの変更に失敗しました。\n",
                                         "An error occurred. The deck could not be changed.\n") +
                        error,
                    LocalText::Label("common.reconnect"), LocalText::Label("common.cancel"),
                    [weak] {
                        // Loads the list again instead of resending. SelectedNewDeckId keeps the
                        // failed choice, so its tile is still the selected one and another OK
                        // sends it.
                        if (auto s = weak.lock()) static_cast<PopupSelectDeck*>(s.get())->LoadDeckList();
                    },
                    [weak] {
                        if (auto s = weak.lock()) static_cast<PopupSelectDeck*>(s.get())->Close(true);
                    });
        });
}

void PopupSelectDeck::Cancel() {
    Close(true);
}

void PopupSelectDeck::Close(bool runCancel) {
    if (_closing) return;
    _closing = true;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // Copied now so that the cancel handler can still run if the popup is gone when hiding ends.
    // It runs after the hide and before Remove.
    auto cancel = runCancel ? callback_canceled : std::function<void()>{};
    Hide([weak, cancel] {
        if (cancel) cancel();
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

} // namespace Tallowmere
