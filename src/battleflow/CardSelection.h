#pragma once
// The card selection before every turn: PopupSelectCard draws cards from the remaining deck into a hand
// of slots, lets the player pick up to five of them in order within the cost budget and the time
// limit, by touch or keys, and hands the picks and the shrunken deck back (OnDecideCards). Cards drawn
// but not picked, and picks not used in the turn, stay in the hand; the deck is never refilled.
// BattleCardThumb is one tile of the hand or of the picks.
//
// Parts (all optional, so the rules run without a layout): hand tiles "DeckThumb_0".."DeckThumb_9" and
// pick tiles "SelectedThumb_0".."SelectedThumb_4" (BattleCardThumb; without them ten and five), the large
// card "Thumb" (its "Image_Card", "Text_CardName", "Text_CardDesc") with its animator "DetailAnimation",
// the attack preview "AttackAnim", texts "TextRemaining", "TextLimit" (on "LimitBg"), "TextCost",
// "TextCard", "Text_Turn", the confirm button "DecideButton" with its highlight "ReadyFocus", and cost
// badges "CostBadge_0".. .
#include "api/CardRecords.h"
#include "platform/Widgets.h"
#include "shell/core/BaseAnimator.h"
#include "shell/core/BasePopup.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class AttackAnimationView;
struct CardDetail;
class PopupCommon;

class BattleCardThumb : public BaseAnimator {
public:
    Platform::Image* CardImage = nullptr; // "Image_Card"
    Platform::Text* CostText = nullptr;   // "Text_Cost"
    Platform::Button* Button = nullptr;   // the node itself when it is a button, else "Button"
    Platform::Node* Active = nullptr;
    Platform::Node* Selected = nullptr;
    Platform::Node* Disabled = nullptr;
    Platform::Node* SetIcon = nullptr;
    Platform::Event<> m_click;

    void Awake() override;
    // Shows the card's picture (and cost).
    void SetCard(const CardDetail& card);
    void SetActive(bool b);
    void SetSelected(bool b);
    void SetDisabled(bool b);
    void SetSetIcon(bool b);
    // "Default" (visible), "Show" (drawn), "DefaultHide" (hidden), "Blink"; without the clip the
    // tile's card shows or hides at once.
    void Play(const std::string& name);
    bool IsShown() const { return shown_; }
    bool _selected = false, _disabled = false, _active = false, _setIcon = false;
    int32_t CardId = 0;

private:
    void Bind();
    bool bound_ = false;
    bool shown_ = false;
};

class PopupSelectCard : public BasePopup {
public:
    struct st_ExtructionCard {
        st_SingleDeckCard SingleCard;
        bool IsExist = false;
    };

    std::vector<BattleCardThumb*> DeckThumbs;
    std::vector<BattleCardThumb*> SelectedThumbs;
    std::vector<st_ExtructionCard> ExtractionCards;
    int32_t maxDrawCount = 8;
    int32_t AddCardCount = 0;
    std::vector<st_SingleDeckCard> Deck;
    std::vector<st_ExtructionCard> DeleteFromDeckCards;
    std::vector<int32_t> CardDrawAnimList;
    std::vector<int32_t> SelectedCards;
    int32_t _selected = -1;
    float TimeLimit = 15;
    float CurrentTime = 0;
    bool _decided = true;
    struct Cursor {
        int32_t x = 0, y = 0;
        bool operator==(const Cursor&) const = default;
    };
    Cursor CursorPos{};
    static constexpr Cursor MaxCursorPos{5, 3}; // columns 0-4 and rows 0-1 are slots, row 2 confirms
    int32_t _Draw = 0;
    bool _StopNoCard = false;
    bool _TimeInfinity = false;
    bool _KeyControl = true;
    // Picked cards, remaining deck.
    std::function<void(const std::vector<st_SingleDeckCard>&, const std::vector<st_SingleDeckCard>&)>
        OnDecideCards;

    void Awake() override;
    void Update() override;
    void OnFinishAnimation(const std::string& name) override;

    // Shows the popup and starts a selection with the scene's deck (Init); the timer runs once the show
    // clip has ended.
    void Open(std::vector<st_SingleDeckCard>& CurrentDeck);
    // Starts a selection: the deck is copied, then shuffled in place and drawn from.
    void Init(std::vector<st_SingleDeckCard>& CurrentDeck);
    // Before Init: empties the slots of the first `count` picks of the previous selection.
    void DeleteCardsInExtractionCards(int32_t count);
    void ForceCancel();
    void SetStopNoCard(bool value) { _StopNoCard = value; }
    void SetTimeInfinity(bool value) { _TimeInfinity = value; }
    void SetKeyControlEnable(bool value) { _KeyControl = value; }
    void CardClicked(int32_t Num);
    void RemoveCard(int32_t select);
    void FocusDecide();
    void RemoveLastCard();
    void DecideCards();
    void ActiveCard(int32_t Num);
    void AddCard();
    bool CheckAdd(int32_t slot) const;
    float GetCurrentTime() const { return CurrentTime; }
    // The total cost of the picks and the budget left.
    int32_t TotalCost() const;
    int32_t RemainingCost() const;
    bool IsOpen() const { return !_decided; }
    // The copy of the turn text shown in the popup.
    void SetTurnText(const std::string& text);
    int32_t SlotCount() const { return static_cast<int32_t>(ExtractionCards.size()); }
    int32_t MaxPicks() const { return maxPicks_; }
    const std::vector<int32_t>& DrawnSlots() const { return CardDrawAnimList; }

private:
    void BindParts();
    void FocusChanged();
    void RefreshSelectedCards();
    void OnShown();
    void DrawIntoSlot(int32_t slot, std::vector<st_SingleDeckCard>& deck, size_t& i);
    Platform::Task<> DrawAnimation();
    int32_t CostOf(int32_t slot) const;
    int32_t TotalCostLimit() const;
    void ShowDetail(int32_t slot);

    bool partsBound_ = false;
    bool initDone_ = false, showDone_ = false;
    int32_t maxPicks_ = 5;
    PopupCommon* zeroCardPopup_ = nullptr;
    Platform::Text* TextRemaining = nullptr;
    Platform::Text* TextLimit = nullptr;
    Platform::Node* LimitBg = nullptr;
    Platform::Text* TextCost = nullptr;
    Platform::Text* TextCard = nullptr;
    Platform::Text* Text_Turn = nullptr;
    Platform::Node* ReadyFocus = nullptr;
    Platform::Node* ThumbNode = nullptr;
    Platform::Image* ThumbImage = nullptr;
    Platform::Text* ThumbName = nullptr;
    Platform::Text* ThumbDesc = nullptr;
    BaseAnimator* DetailAnimation = nullptr;
    AttackAnimationView* AttackAnim = nullptr;
    std::vector<Platform::Node*> CostBadges;
    bool drawTaskRunning_ = false;
};

void RegisterCardSelectionBehaviours();

} // namespace Tallowmere
