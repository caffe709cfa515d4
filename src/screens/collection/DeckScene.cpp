/*
 * Shows the player's decks as a fixed grid of tiles and lets the player pick the character of a
 * new deck. DeckScene asks for the characters first and the decks second, because each deck tile
 * shows its character's level, and draws after both have arrived. A press stores the choice in the
 * GameManager and then changes the scene, so the next screen finds it there. DeckCharaScene loads
 * the characters, draws one cell per master character and leaves for the editor after a short
 * delay. Answers and presses go through WhileAlive, as they can come after the screen is gone.
 */
#include "api/CharacterRequest.h"
#include "api/UserCardRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Animator.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/collection/DeckRules.h"
#include "screens/collection/DeckScreens.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardBadges.h"
#include "screens/widgets/DeckInfo.h"
#include "screens/widgets/WhileAlive.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/SoundManager.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {
// These names serve as targets of a scene change and also, in DeckScene::Start, as the previous
// scenes that do not count as the start of the flow.
constexpr const char* cCharaScene = "DeckCharaScene";
constexpr const char* cCreateScene = "DeckCreateScene";

// Takes a pointer to a member, so a caller can name a sound without holding the manager; the
// string is read from the instance Ensure returns.
void PlaySe(std::string SoundManager::*slot) {
    SoundManager& sound = SoundManager::Ensure();
    sound.PlaySe(sound.*slot);
}

} // namespace

// The static string is shared by the whole program and outlives each DeckScene, which is why the
// back target survives a visit to the editor. Until a Start stores something else it is the home
// scene.
std::string& DeckFlowOrigin() {
    static std::string origin = SceneUtils::cHomeScene;
    return origin;
}

// ---- DeckScene ----

void DeckScene::Awake() {
    CollectionScreen::Awake();
    if (Node* n = Require("DeckListContainer")) DeckListContainer = n->GetBehaviour<BaseListView>();
    Header = Require("Header");
    Text_DeckCount = Optional<Text>("Text_DeckCount");
}

std::string DeckScene::BackScene() const {
    return DeckFlowOrigin();
}

void DeckScene::Start() {
    // Coming back from the character choice or the editor keeps where the flow began.
    std::string last = GetLastSceneName();
    // Home, list, editor, list: the first Start stores the home scene, the second sees the editor
    // as the last scene and leaves the value alone. Without the two exceptions the back button
    // would lead into the editor again. An empty name changes nothing either.
    if (!last.empty() && last != cCharaScene && last != cCreateScene) DeckFlowOrigin() = last;
    LoadCharacters();
}

// First of two chained requests. LoadDecks starts from its success callback, so Draw can rely on
// _characters being filled.
void DeckScene::LoadCharacters() {
    ShowLoading();
    CharacterRequest::GetCharacters(
        WhileAlive(this,
                   [](DeckScene& s, CharacterContainer characters) {
                       s._characters = std::move(characters);
                       // The loading view is not hidden here, since the deck request follows at
                       // once and hides it in both of its callbacks.
                       s.LoadDecks();
                   }),
        WhileAlive(this, [](DeckScene& s, const ResponseData& error) {
            s.HideLoading();
            if (auto* popup = PopupCommon::Create())
                popup->Show(Word("scene_deck"), Word("common_errormsg") + "\n" + error.Response, "OK",
                            WhileAlive(&s, [](DeckScene& d) { d.ChangeHomeScene(cHomeScene); }));
        }));
}

// Its own retry button calls it again, so it has to show the loading view itself. A retry repeats
// the deck request alone; the characters already received are kept.
void DeckScene::LoadDecks() {
    ShowLoading();
    UserCardRequest::GetDeckListFromApi(
        WhileAlive(this,
                   [](DeckScene& s, std::vector<st_SingleDeck> decks) {
                       s.HideLoading();
                       s.DeckList = std::move(decks);
                       s.Draw();
                   }),
        WhileAlive(this, [](DeckScene& s, const std::string& error) {
            s.HideLoading();
            if (auto* popup = PopupCommon::Create())
                popup->Show(Word("scene_deck"), Word("common_errormsg") + "\n" + error, Word("common_retry"),
                            Word("common_cancel"), WhileAlive(&s, [](DeckScene& d) { d.LoadDecks(); }),
                            WhileAlive(&s, [](DeckScene& d) { d.ChangeHomeScene(cHomeScene); }));
        }));
}

void DeckScene::Draw() {
    // Draw appends to tiles_, so without this a second call after a retry or reload would leave
    // the tiles of the old list in front of the new ones.
    tiles_.clear();
    // The count is capped for display: 7 decks read 7/20, while 22 would read 20/20.
    if (Text_DeckCount)
        Text_DeckCount->SetText(fmt::format("{}<size=24>/{}</size>",
                                            std::min<size_t>(DeckList.size(), MaxDeckCount), MaxDeckCount));
    if (!DeckListContainer) return;
    DeckListContainer->ClearAllContent();
    const int32_t selected = GameManager::Ensure().MyUserData.SelectedDeckId;
    const int decks = static_cast<int>(DeckList.size());
    // The number of cells is fixed at MaxDeckCount, whatever the player owns. With 3 decks,
    // indices 0 to 2 are decks, 3 is the new-deck tile and 4 to 19 are empty and cannot be
    // pressed. With 20 decks there is no new-deck tile, which keeps the player from starting
    // another one here.
    DeckListContainer->AddContents(
        cRowTemplate, MaxDeckCount, cRowPitch, cTilesPerRow, [this, decks, selected](int index, Node* cell) {
            auto* tile = cell->GetBehaviour<DeckInfo>();
            if (!tile) return;
            tiles_.push_back(tile);
            auto* button = dynamic_cast<Button*>(cell);
            if (index < decks) {
                const st_SingleDeck& deck = DeckList[static_cast<size_t>(index)];
                tile->Init(deck, LevelOf(_characters, deck.CharacterId), deck.DeckId == selected);
                // The handler keeps the id by value, so it does not depend on DeckList still
                // holding this deck at this place.
                int32_t id = deck.DeckId;
                if (button) button->onClick.Add(WhileAlive(this, [id](DeckScene& s) { s.EditDeck(id); }));
            } else if (index == decks) {
                tile->SetNewDeck();
                if (button) button->onClick.Add(WhileAlive(this, [](DeckScene& s) { s.CreateNewDeck(); }));
            } else {
                tile->SetEmpty();
                if (button) button->SetInteractable(false);
            }
        });
}

void DeckScene::EditDeck(int32_t id) {
    PlaySe(&SoundManager::SE_DECIDE);
    GameManager::Ensure().EditingDeckId = id;
    ChangeScene(cCreateScene);
}

void DeckScene::CreateNewDeck() {
    PlaySe(&SoundManager::SE_DECIDE);
    // -1 marks a new deck. It also replaces the id of a deck edited earlier, which the editor
    // would otherwise find.
    GameManager::Ensure().EditingDeckId = -1;
    ChangeScene(cCharaScene);
}

// ---- DeckCharaScene ----

void DeckCharaScene::Awake() {
    CollectionScreen::Awake();
    Header = Require("Header");
    if (Node* n = Require("CharaContainer")) CharaContainer = n->GetBehaviour<BaseListView>();
}

void DeckCharaScene::Start() {
    ShowLoading();
    CharacterRequest::GetCharacters(
        WhileAlive(this,
                   [](DeckCharaScene& s, CharacterContainer characters) {
                       s.HideLoading();
                       s._characters = std::move(characters);
                       s.Draw();
                   }),
        WhileAlive(this, [](DeckCharaScene& s, const ResponseData& error) {
            s.HideLoading();
            if (auto* popup = PopupCommon::Create())
                popup->Show(Word("scene_deck"), Word("common_errormsg") + "\n" + error.Response, "OK",
                            WhileAlive(&s, [](DeckCharaScene& d) { d.ChangeHomeScene(cHomeScene); }));
        }));
}

// Holds back other ways off the screen while a chosen cell plays its clip, so that the delayed
// change to the editor is the one that happens.
void DeckCharaScene::ChangeScene(const std::string& SceneName) {
    if (_selected) return;
    CollectionScreen::ChangeScene(SceneName);
}

void DeckCharaScene::Draw() {
    if (!CharaContainer) return;
    CharaContainer->ClearAllContent();
    const float pitch = BaseListView::TemplateSize(cCellTemplate).x;
    // The master characters have the ids 1 to their count.
    const BattleMasterData& master = DataManager::Ensure();
    const int count = master.GetCharacterDataCount();
    CharaContainer->AddContents(cCellTemplate, count, pitch, 1, [this, &master](int index, Node* cell) {
        const int32_t id = index + 1;
        CharacterDetail chara = master.GetCharacterData(id);
        cell->SetName(fmt::format("Chara_{}", id));
        if (auto* t = cell->FindDeep<Text>("Text_Name")) t->SetText(chara.CharaName);
        // LevelOf gives 0 for a character the player does not have; such a cell reads Lv0 and gets
        // the same press handler as the others.
        if (auto* t = cell->FindDeep<Text>("Text_Lv"))
            t->SetText(fmt::format("Lv<size=80>{}</size>", LevelOf(_characters, id)));
        if (Node* badge = cell->FindDeep("Attribute"))
            if (auto* b = badge->GetBehaviour<CardAttributeTypeBadge>()) b->SetCardType(chara.Attribute);
        if (auto* image = cell->FindDeep<Image>("Chara"))
            image->SetSprite(
                CommonUtils::GetSprite(fmt::format("Images/Characters/Chara_{}", chara.ResourceId)));
        // The press comes long after the cell was built, so the handler keeps a Ref, and Choose
        // accepts a null node from it.
        Ref<Node> ref(cell);
        if (auto* button = dynamic_cast<Button*>(cell))
            button->onClick.Add(WhileAlive(this, [id, ref](DeckCharaScene& s) { s.Choose(id, ref.Get()); }));
    });
    // Fewer characters than the view holds stand in its middle, without scrolling.
    ScrollView* view = CharaContainer->View();
    Node* content = CharaContainer->Content();
    if (view && content && view->Viewport()) {
        // With a pitch of 300 and 3 characters the cells take 900; in a view 1200 wide the content
        // moves to x = 150, leaving equal margins.
        float width = pitch * static_cast<float>(count);
        float room = view->Viewport()->Size().x;
        if (width <= room) {
            view->horizontal = false;
            Vec3 p = content->AnchoredPosition();
            content->SetAnchoredPosition(Vec3{(room - width) / 2, p.y, p.z});
        }
    }
}

void DeckCharaScene::Choose(int32_t charaId, Node* cell) {
    if (_selected) return;
    // Set before the delay starts, so a second press during the clip cannot run a second change.
    // Nothing here sets it back, which makes the choice final for this screen.
    _selected = true;
    if (cell)
        if (auto* animator = cell->GetBehaviour<Animator>()) animator->Play("Push");
    Tasks().Run(CommonUtils::DelayMethod(cChooseDelay, WhileAlive(this, [charaId](DeckCharaScene& s) {
                                             GameManager::Ensure().NewDeckCharaId = charaId;
                                             // Calls the base version by name, because the
                                             // override above returns at once now that _selected
                                             // is true. The character id must be stored before
                                             // this call.
                                             s.CollectionScreen::ChangeScene(cCreateScene);
                                         })));
}

} // namespace Tallowmere
