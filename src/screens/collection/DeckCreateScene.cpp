// The editor's start, its loads and its requests: save, rename, delete and leaving.
#include "screens/collection/DeckCreateScene.h"

#include "api/CharacterRequest.h"
#include "api/UserCardRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardPopups.h"
#include "screens/widgets/WhileAlive.h"
#include "shell/PopupInput.h"
#include "shell/core/BaseButton.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/SoundManager.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {
// Reduces a master record to the four facts the deck rules need. The braces fill DeckCardFacts by
// position, and the category is derived from CardType rather than copied. DeckEditor calls this
// again on each recount, so it should stay cheap.
DeckCardFacts MasterFacts(int32_t cardId) {
    CardDetail card = DataManager::Ensure().GetCardDetailData(cardId);
    return {card.Rarity, card.Attribute, DataManager::GetCardCategory(card.CardType), card.Cost};
}

DeckLimits CommonLimits() {
    return DeckLimits::From(DataManager::Ensure().CommonParams);
}

// A button missing from the layout is skipped, so the others still get their actions. The action
// receives the scene as its argument through WhileAlive instead of capturing this itself.
template <class F>
void Bind(Button* button, DeckCreateScene* self, F action) {
    if (button) button->onClick.Add(WhileAlive(self, action));
}
} // namespace

// The limits here are only default ones. Start replaces the whole editor with one built from the
// common parameters, so nothing put into Editor before Start is kept.
DeckCreateScene::DeckCreateScene() : Editor(DeckLimits{}, MasterFacts) {}

void DeckCreateScene::Awake() {
    CollectionScreen::Awake();
    // The list view is a behaviour on its node, so the node is found first and the pointer stays
    // null when it is missing.
    if (Node* n = Require("CardListContainer")) CardListContainer = n->GetBehaviour<BaseListView>();
    if (Node* n = Require("DeckCardListContainer")) DeckCardListContainer = n->GetBehaviour<BaseListView>();
    CardPanel = Require("CardPanel");
    DeckPanel = Require("DeckPanel");
    DragLayer = Require("DragLayer");
    DeckName = Require<Text>("DeckName");
    DeckCharaName = Require<Text>("DeckCharaName");
    TextCharaLv = Require<Text>("TextCharaLv");
    TextCardCount = Require<Text>("TextCardCount");
    TextDeckCount = Require<Text>("TextDeckCount");
    Text_Attack = Require<Text>("Text_Attack");
    Text_Support = Require<Text>("Text_Support");
    Text_Special = Require<Text>("Text_Special");
    Text_Sort = Require<Text>("Text_Sort");
    Chara = Require<Image>("Chara");
    CharaAttribute = Require("CharaAttribute");
    Button_Delete = Require<Button>("Button_Delete");
    Button_Save = Require<Button>("Button_Save");
    Bind(Require<Button>("Button_Back"), this, [](DeckCreateScene& s) { s.Back(); });
    Bind(Button_Save, this, [](DeckCreateScene& s) { s.Confirm(); });
    Bind(Button_Delete, this, [](DeckCreateScene& s) { s.DeleteDeck(); });
    Bind(Require<Button>("Button_Rename"), this, [](DeckCreateScene& s) { s.ChangeDeckName(); });
    Bind(Require<Button>("Button_Sort"), this, [](DeckCreateScene& s) {
        // Steps through the three orders and wraps round: 0, 1, 2, then (2 + 1) % 3 = 0. The 3
        // must match the number of orders, or an added one would never be reached from here.
        s.SetOrder(static_cast<DeckCardOrder>((static_cast<int>(s.Order) + 1) % 3));
    });
    const std::pair<const char*, DeckCardFilter> filters[] = {{"Filter_All", DeckCardFilter::ALL},
                                                              {"Filter_Attack", DeckCardFilter::ATTACK},
                                                              {"Filter_Support", DeckCardFilter::SUPPORT},
                                                              {"Filter_Special", DeckCardFilter::SPECIAL}};
    for (auto [name, filter] : filters) {
        // C++17 lambdas cannot capture a structured binding, so the filter is first copied to a
        // plain variable. The lambda holds it by value because the button outlives this loop.
        DeckCardFilter f = filter;
        Bind(Require<Button>(name), this, [f](DeckCreateScene& s) { s.SetFilter(f); });
    }
}

// Runs in a fixed order: the previous scene's name and the real limits come first, then the detail
// popup, and last the request for the characters. The loading sign shown here stays until
// StartEditor or LoadFailed hides it.
void DeckCreateScene::Start() {
    lastScene_ = GetLastSceneName();
    Editor = DeckEditor(CommonLimits(), MasterFacts);
    // The detail is made once and kept: it only hides between cards.
    CardDetailPopup = PopupCardDetail::Create(cDetailTemplate, &GetNode());
    if (CardDetailPopup) {
        Node& popup = CardDetailPopup->GetNode();
        Text_CardDetail_Deck = popup.FindDeep<Text>("Text_CardDetail_Deck");
        Text_CardDetail_Card = popup.FindDeep<Text>("Text_CardDetail_Card");
        if (Node* n = popup.FindDeep("PlusButton")) PlusButton = n->GetBehaviour<BaseButton>();
        if (Node* n = popup.FindDeep("MinusButton")) MinusButton = n->GetBehaviour<BaseButton>();
        // Only logged: the editor goes on with the parts that were found, and each button is
        // tested again before it is wired.
        if (!Text_CardDetail_Deck || !Text_CardDetail_Card || !PlusButton || !MinusButton)
            CommonUtils::LogError("DeckCreateScene: the card detail lacks its deck counts or buttons");
        if (PlusButton)
            PlusButton->SetClickCallback(
                WhileAlive(this, [](DeckCreateScene& s) { s.AddCardFromSelected(); }));
        if (MinusButton)
            MinusButton->SetClickCallback(
                WhileAlive(this, [](DeckCreateScene& s) { s.RemoveCardFromSelected(); }));
        if (Node* close = popup.FindDeep("CloseButton"))
            if (auto* b = dynamic_cast<Button*>(close)) {
                // Drops whatever the button did before, so that a press runs only
                // HideCardDetailPopup and the kept popup can serve the next card.
                b->onClick.Clear();
                Bind(b, this, [](DeckCreateScene& s) { s.HideCardDetailPopup(); });
            }
    }
    ShowLoading();
    // The characters are loaded before the editor starts, so _charas is already filled when the
    // first Refresh draws the deck's character.
    CharacterRequest::GetCharacters(WhileAlive(this,
                                               [](DeckCreateScene& s, CharacterContainer characters) {
                                                   s._charas = std::move(characters);
                                                   s.StartEditor();
                                               }),
                                    WhileAlive(this, [](DeckCreateScene& s, const ResponseData& error) {
                                        s.LoadFailed(error.Response);
                                    }));
}

// The common end of the failed loads of Start and StartExistingDeck. It takes down the loading
// sign they left up, and OK leads home, so the player is not left editing a half-loaded deck.
void DeckCreateScene::LoadFailed(const std::string& error) {
    HideLoading();
    ShowMessage(Word("scene_deck"), Word("common_error") + "\n" + error,
                WhileAlive(this, [](DeckCreateScene& s) { s.ChangeHomeScene(cHomeScene); }));
}

// A message with a single OK button. When no popup can be made, nothing is shown and onOK does not
// run; an empty onOK means the scene simply stays.
void DeckCreateScene::ShowMessage(const std::string& title, const std::string& text,
                                  std::function<void()> onOK) {
    if (auto* popup = PopupCommon::Create()) popup->Show(title, text, Word("common_ok"), std::move(onOK));
}

// Ends the loading begun in Start; both branches show the sign again for their own requests. An
// EditingDeckId of -1 asks for a new deck, and any other value is the id of a stored one.
void DeckCreateScene::StartEditor() {
    HideLoading();
    if (GameManager::Ensure().EditingDeckId == -1)
        StartNewDeck();
    else
        StartExistingDeck();
}

// The editor is started before the collection is requested, because StartNew sets the attribute
// that FillAllCards filters by and clears the lists it fills. The first Refresh shows the name and
// the character while the request is still running.
void DeckCreateScene::StartNewDeck() {
    const int32_t charaId = GameManager::Ensure().NewDeckCharaId;
    chara_ = DataManager::Ensure().GetCharacterData(charaId);
    Editor.StartNew(charaId, Word("deck_new_default"), chara_.Attribute);
    _newDeck = true;
    // A new deck has no record on the server yet, so there is nothing to delete.
    if (Button_Delete) Button_Delete->SetActive(false);
    Refresh();
    ShowLoading();
    // Without the collection the new deck simply has nothing to take from.
    UserCardRequest::GetCardListFromApi(
        WhileAlive(this,
                   [](DeckCreateScene& s, std::vector<st_SingleCard> cards) {
                       s.Editor.FillAllCards(cards);
                       // False means the collection side, whose cards have just been replaced.
                       s.RebuildList(false);
                       s.Refresh();
                       s.HideLoading();
                   }),
        WhileAlive(this, [](DeckCreateScene& s, const std::string&) { s.HideLoading(); }));
}

// Three requests run one after another, each sent from the success of the one before: the deck
// list, the collection, then the cards of this deck. One loading sign covers the whole chain and
// comes down in the last answer or in LoadFailed.
void DeckCreateScene::StartExistingDeck() {
    const int32_t deckId = GameManager::Ensure().EditingDeckId;
    _newDeck = false;
    ShowLoading();
    // One handler serves all three requests and the case of a deck that is not in the list. The
    // callbacks keep copies of it, since this function has returned by the time they run.
    auto failed = WhileAlive(this, [](DeckCreateScene& s, const std::string& error) { s.LoadFailed(error); });
    UserCardRequest::GetDeckListFromApi(
        WhileAlive(this,
                   [deckId, failed](DeckCreateScene& s, std::vector<st_SingleDeck> decks) {
                       auto it = std::find_if(decks.begin(), decks.end(), [deckId](const st_SingleDeck& d) {
                           return d.DeckId == deckId;
                       });
                       if (it == decks.end()) {
                           // Gone since the list was shown (deleted elsewhere): nothing to edit.
                           failed(DataManager::Ensure().GetWordData("deck_not_found"));
                           return;
                       }
                       s.chara_ = DataManager::Ensure().GetCharacterData(it->CharacterId);
                       // The iterator points into decks, which ends with this callback.
                       // StartExisting therefore copies the fields it keeps, and the last request
                       // uses the captured deckId.
                       s.Editor.StartExisting(*it, s.chara_.Attribute);
                       UserCardRequest::GetCardListFromApi(
                           WhileAlive(&s,
                                      [deckId, failed](DeckCreateScene& t, std::vector<st_SingleCard> cards) {
                                          // The deck is still empty here, so the list first holds
                                          // all owned copies, and SetDeckCards then takes off
                                          // those in the deck. With 3 owned and 2 in the deck, a
                                          // card shows 3 left after this call and 1 after the
                                          // next.
                                          t.Editor.FillAllCards(cards);
                                          UserCardRequest::GetDeckCardListFromApi(
                                              deckId,
                                              WhileAlive(&t,
                                                         [](DeckCreateScene& u,
                                                            std::vector<st_SingleDeckCard> deckCards) {
                                                             u.Editor.SetDeckCards(deckCards);
                                                             u.RebuildList(false);
                                                             u.Refresh();
                                                             u.HideLoading();
                                                         }),
                                              failed);
                                      }),
                           failed);
                   }),
        failed);
}

// Each problem carries the key of its text and the limit to put into it; problems without a number
// carry 0. The line break goes before every entry but the first, so the text has no blank line at
// either end.
std::string DeckCreateScene::ValidationText() const {
    std::string text;
    for (const DeckProblem& p : Editor.CheckValid()) {
        if (!text.empty()) text += "\n";
        text += DataManager::Ensure().GetWordDataWithValue(p.word, p.limit);
    }
    return text;
}

// Sends nothing while CheckValid reports any problem, and lists all of them at once. Otherwise the
// deck goes to the server, and the scene is left only after a success message is closed.
void DeckCreateScene::Confirm() {
    if (!Editor.CheckValid().empty()) {
        SoundManager::Ensure().PlaySe(SoundManager::Ensure().SE_CANCEL);
        if (auto* popup = PopupCommon::Create()) popup->Show(Word("scene_deck"), ValidationText(), "OK", {});
        return;
    }
    ShowLoading();
    // MarkSaved waits for the server's consent, so a refused deck does not count as saved. The
    // scene change hangs on the message's OK, which lets the player read the result first.
    auto done = WhileAlive(this, [](DeckCreateScene& s) {
        s.HideLoading();
        s.Editor.MarkSaved();
        s.ShowMessage(Word("scene_deck"), Word(s._newDeck ? "deck_created" : "deck_updated"),
                      WhileAlive(&s, [](DeckCreateScene& t) { t.ChangeScene(t.BackScene()); }));
    });
    // The editor stays as it was: the player can mend the deck and save again.
    auto refused = WhileAlive(this, [](DeckCreateScene& s, const std::string& error) {
        s.HideLoading();
        s.ShowMessage(Word("scene_deck"), Word("common_errormsg") + "\n" + error);
    });
    // A new deck still has the id -1, which names no record to update, so it needs the request
    // that creates one.
    if (_newDeck)
        UserCardRequest::SendNewDeck(Editor.Editing, Editor.DeckCards(), done, refused);
    else
        UserCardRequest::SendUpdateDeck(Editor.Editing, Editor.DeckCards(), done, refused);
}

// Changes the name in the editor only; it reaches the server with the next save. An empty name is
// not turned away here but by CheckValid when the player saves.
void DeckCreateScene::ChangeDeckName() {
    PopupInput* input = PopupInput::Create();
    if (!input) return;
    input->Show(Word("deck_change_name"), Word("deck_change_desc"), Editor.Editing.DeckName,
                Word("deck_change"), cNameLength,
                WhileAlive(this, [](DeckCreateScene& s, const std::string& name) {
                    s.Editor.Rename(name);
                    s.Refresh();
                }));
}

// The selected deck is refused before any question is asked. For other decks the request is sent
// only after the player confirms, and the scene changes only once the deletion has succeeded and
// its message is closed; after an error the editor stays open.
void DeckCreateScene::DeleteDeck() {
    const std::string title = Word("deck_delete_title");
    if (Editor.Editing.DeckId == GameManager::Ensure().MyUserData.SelectedDeckId) {
        ShowMessage(title, Word("deck_delete_err"));
        return;
    }
    PopupCommon* popup = PopupCommon::Create();
    if (!popup) return;
    popup->Show(title, Word("deck_delete_confirm"), Word("deck_delete_confirm_ok"), Word("common_cancel"),
                WhileAlive(this,
                           [title](DeckCreateScene& s) {
                               s.ShowLoading();
                               UserCardRequest::DeleteDeck(
                                   s.Editor.Editing.DeckId,
                                   WhileAlive(&s,
                                              [title](DeckCreateScene& t) {
                                                  t.HideLoading();
                                                  t.ShowMessage(title, Word("deck_delete_complete"),
                                                                WhileAlive(&t, [](DeckCreateScene& u) {
                                                                    u.ChangeScene(u.BackScene());
                                                                }));
                                              }),
                                   WhileAlive(&s, [title](DeckCreateScene& t, const std::string& error) {
                                       t.HideLoading();
                                       t.ShowMessage(title, Word("common_errormsg") + error);
                                   }));
                           }),
                {});
}

// Saving, deleting and Back all leave through this choice, so they lead to the same place. Any
// origin other than the home screen gives the deck list.
std::string DeckCreateScene::BackScene() const {
    return lastScene_ == cHomeScene ? cHomeScene : "DeckScene";
}

// Asks whether or not anything was changed. The empty last callback makes the second button just
// close the question, with the editor left as it was.
void DeckCreateScene::Back() {
    PopupCommon* popup = PopupCommon::Create();
    if (!popup) return;
    popup->Show(Word("scene_deck"), Word("deck_back_confirm"), Word("common_yes"), Word("common_no"),
                WhileAlive(this, [](DeckCreateScene& s) { s.ChangeScene(s.BackScene()); }), {});
}

} // namespace Tallowmere
