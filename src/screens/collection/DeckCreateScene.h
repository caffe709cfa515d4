#pragma once
// The deck editor: the deck (left list) and what is left of the collection (right list) side by side.
// A press on a collection card puts a copy into the deck, a press on a deck card takes one out; a card
// dragged from one list and dropped on the other does the same; holding a card opens its detail with
// the copies in the deck, the copies owned and plus and minus buttons. The counts follow every change;
// save and delete go to the API server behind confirmations; leaving asks first. The rules themselves
// live in DeckEditor (DeckRules.h).
//
// Layout "DeckCreateScene": the lists "DeckCardListContainer" and "CardListContainer" (rows
// "DeckCardListContent3", three CardThumb cells) inside the drop areas "DeckPanel" and "CardPanel",
// texts "DeckName", "DeckCharaName", "TextCharaLv", "TextCardCount", "TextDeckCount", "Text_Attack",
// "Text_Support", "Text_Special", the picture "Chara", the badge "CharaAttribute", the buttons
// "Button_Back", "Button_Save", "Button_Delete", "Button_Rename", the sort and filter buttons
// "Button_Sort" (with "Text_Sort") and "Filter_All", "Filter_Attack", "Filter_Support",
// "Filter_Special", and "DragLayer" that carries a dragged card. The detail is the popup
// "PopupDeckCardDetail" (a PopupCardDetail with "Text_CardDetail_Deck", "Text_CardDetail_Card",
// "PlusButton" and "MinusButton").
#include "masterdata/CatalogueRecords.h"
#include "platform/Geometry.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "screens/collection/CollectionScreens.h"
#include "screens/collection/DeckRules.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tallowmere {

class BaseButton;
class PopupCardDetail;

class DeckCreateScene : public CollectionScreen {
public:
    static constexpr const char* cRowTemplate = "DeckCardListContent3";
    static constexpr const char* cDetailTemplate = "PopupDeckCardDetail";
    static constexpr int cCardsPerRow = 3;
    static constexpr int cNameLength = 10;
    // A press held this long opens the card's detail; a pointer that moves this far sideways starts a
    // drag (further up or down it scrolls the list instead).
    static constexpr double cLongPress = 0.35;
    static constexpr float cDragStart = 18;

    BaseListView* CardListContainer = nullptr;
    BaseListView* DeckCardListContainer = nullptr;
    Platform::Node *CardPanel = nullptr, *DeckPanel = nullptr, *DragLayer = nullptr;
    PopupCardDetail* CardDetailPopup = nullptr;
    Platform::Text *Text_CardDetail_Deck = nullptr, *Text_CardDetail_Card = nullptr;
    Platform::Text *DeckName = nullptr, *DeckCharaName = nullptr, *TextCharaLv = nullptr;
    Platform::Text *TextCardCount = nullptr, *TextDeckCount = nullptr;
    Platform::Text *Text_Attack = nullptr, *Text_Support = nullptr, *Text_Special = nullptr;
    Platform::Text* Text_Sort = nullptr;
    Platform::Image* Chara = nullptr;
    Platform::Node* CharaAttribute = nullptr;
    Platform::Button *Button_Delete = nullptr, *Button_Save = nullptr;
    BaseButton *PlusButton = nullptr, *MinusButton = nullptr;

    DeckEditor Editor;
    int32_t SelectedCardId = -1;
    bool _newDeck = false;
    CharacterContainer _charas;
    DeckCardOrder Order = DeckCardOrder::ANSWER;
    DeckCardFilter Filter = DeckCardFilter::ALL;

    DeckCreateScene();
    void Awake() override;
    void Start() override;
    void Update() override;

    // ---- the cards (DeckCreateLists.cpp) ----
    void AddCard(int32_t CardId);
    void RemoveCard(int32_t CardId);
    void AddCardFromSelected();
    void RemoveCardFromSelected();
    void ShowCardDetailPopup(int32_t CardId);
    void HideCardDetailPopup();
    // The counts, the character and both lists after a change.
    void Refresh();
    void SetOrder(DeckCardOrder order);
    void SetFilter(DeckCardFilter filter);
    // A press began on a cell of the deck (deckSide) or of the collection.
    void BeginPress(bool deckSide, int32_t cardId);
    bool Dragging() const { return press_.active && press_.dragging; }

    // ---- the deck (DeckCreateScene.cpp) ----
    void Confirm();
    void ChangeDeckName();
    void DeleteDeck();
    void Back() override;
    // The screen Back leads to: the home screen when the editor was opened from it, else the deck list.
    std::string BackScene() const override;
    // The messages of CheckValid in the player's language, one per line.
    std::string ValidationText() const;

    // The colours of the deck count: full, over, under.
    static constexpr Platform::Color cCountFull{230 / 255.f, 226 / 255.f, 207 / 255.f, 1};
    static constexpr Platform::Color cCountOver{1, 0, 0, 1};
    static constexpr Platform::Color cCountUnder{0, 127 / 255.f, 1, 1};

private:
    struct Press {
        bool active = false, deckSide = false, longFired = false, dragging = false;
        int32_t cardId = 0;
        int finger = 0;
        Platform::Vec2 start, last;
        double startTime = 0;
        Platform::Ref<Platform::Node> ghost;
    };
    struct Cell {
        Platform::Ref<Platform::Node> node;
        bool deckSide = false;
        int32_t cardId = 0;
    };

    void StartEditor();
    void StartNewDeck();
    void StartExistingDeck();
    void LoadFailed(const std::string& error);
    void ShowMessage(const std::string& title, const std::string& text, std::function<void()> onOK = {});

    void RefreshCharacter();
    void RefreshCounts();
    void RebuildList(bool deckSide);
    void UpdateCells();
    void DrawCell(Platform::Node* cell, bool deckSide, int32_t cardId);
    void PressCell(bool deckSide, int32_t cardId);
    void RefreshDetail();
    // The press ends where the pointer was let go: a short press, a drop, or nothing after a long press.
    void EndPress(Platform::Vec2 at);
    void BeginDrag();
    void SetListsScroll(bool on);

    Press press_;
    std::vector<Cell> cells_;
    std::vector<int32_t> shownDeck_, shownCards_;           // the card ids of the lists as built
    std::map<BaseListView*, std::pair<bool, bool>> scroll_; // vertical, horizontal before a drag
    CharacterDetail chara_;
    std::string lastScene_;
};

} // namespace Tallowmere
