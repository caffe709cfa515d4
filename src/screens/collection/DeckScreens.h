#pragma once
// The deck flow: the deck list (DeckScene), the character of a new deck (DeckCharaScene) and the editor
// (DeckCreateScene). The GameManager carries the choice between them: EditingDeckId (-1 for a new deck)
// and NewDeckCharaId.
//
// Layouts (assets/ui/screens/collection/): DeckScene with the list "DeckListContainer" of rows
// "DeckListContent" (two DeckInfo tiles "Deck_0", "Deck_1" each) and "Text_DeckCount"; DeckCharaScene
// with the list "CharaContainer" of cells "DeckCharaContent" (a button with "Chara", "Text_Name",
// "Text_Lv", "Attribute", the clip "Push"); the editor's parts are listed in DeckCreateScene.h.
#include "api/CardRecords.h"
#include "screens/collection/CollectionScreens.h"

#include <string>
#include <vector>

namespace Tallowmere {

class DeckInfo;

class DeckScene : public CollectionScreen {
public:
    static constexpr int MaxDeckCount = 20;
    static constexpr const char* cRowTemplate = "DeckListContent";
    static constexpr float cRowPitch = 180;
    static constexpr int cTilesPerRow = 2;

    BaseListView* DeckListContainer = nullptr;
    Platform::Node* Header = nullptr;
    Platform::Text* Text_DeckCount = nullptr;
    std::vector<st_SingleDeck> DeckList;
    CharacterContainer _characters;

    void Awake() override;
    void Start() override;
    void EditDeck(int32_t id);
    void CreateNewDeck();
    // The tiles as built, in order (deck tiles, then the new-deck tile, then the empty ones).
    const std::vector<DeckInfo*>& Tiles() const { return tiles_; }
    // Where the back button leads: the screen the player opened the deck list from.
    std::string BackScene() const override;

private:
    void LoadCharacters();
    void LoadDecks();
    void Draw();
    std::vector<DeckInfo*> tiles_;
};

class DeckCharaScene : public CollectionScreen {
public:
    static constexpr const char* cCellTemplate = "DeckCharaContent";
    static constexpr double cChooseDelay = 0.3;

    Platform::Node* Header = nullptr;
    BaseListView* CharaContainer = nullptr;
    bool _selected = false;
    CharacterContainer _characters;

    void Awake() override;
    void Start() override;
    // Ignored once a character was chosen.
    void ChangeScene(const std::string& SceneName) override;
    // A press on the cell of that character: once per screen.
    void Choose(int32_t charaId, Platform::Node* cell);

private:
    void Draw();
};

// The screen the flow started from, remembered while the player moves between the deck screens.
std::string& DeckFlowOrigin();

} // namespace Tallowmere
