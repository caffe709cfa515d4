/*
 * Runs one round of card picking: a hand is filled from the shuffled deck, cards are focused and
 * picked, and the result goes out through OnDecideCards. Open binds the parts, fills the hand in
 * Init and, once the show clip has also ended, lets OnShown start input and the timer. Touch and
 * keys both end in ActiveCard, where the first activation of a slot focuses it and a second one
 * picks it. SelectedCards holds slot indexes into ExtractionCards, not cards, so the hand must not
 * change while picks refer to it. _decided gates the round: while it is true, picking, removing
 * and the timer are ignored.
 */
#include "battleflow/CardSelection.h"

#include "battle/AttackAnimationView.h"
#include "battleflow/BattleDeck.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace Tallowmere {

namespace {

// The argument is a pointer to a member string of SoundManager, so the sound's name is read only
// when an instance exists; without one the call does nothing.
void PlaySe(std::string SoundManager::*slot) {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySe(sound->*slot);
}

CardDetail CardOf(int32_t cardId) {
    return DataManager::Ensure().GetCardDetailData(cardId);
}

void SetActiveIf(Platform::Node* node, bool active) {
    if (node) node->SetActive(active);
}

void SetTextIf(Platform::Text* text, const std::string& value) {
    if (text) text->SetText(value);
}

} // namespace

// ---- BattleCardThumb ----

void BattleCardThumb::Awake() {
    BaseAnimator::Awake();
    Bind();
}

// Each setter calls this first, so a tile can be used before its Awake has run. The guard keeps a
// second call from adding the click handler again, which would raise m_click twice per press.
void BattleCardThumb::Bind() {
    if (bound_) return;
    bound_ = true;
    CardImage = Optional<Platform::Image>("Image_Card");
    CostText = Optional<Platform::Text>("Text_Cost");
    Button = dynamic_cast<Platform::Button*>(&GetNode());
    if (!Button) Button = Optional<Platform::Button>("Button");
    Active = Optional("Active");
    Selected = Optional("Selected");
    Disabled = Optional("Disabled");
    SetIcon = Optional("SetIcon");
    if (Button) Button->onClick.Add([this] { m_click.Invoke(); });
    for (Platform::Node* n : {Active, Selected, Disabled, SetIcon})
        SetActiveIf(n, false);
}

void BattleCardThumb::SetCard(const CardDetail& card) {
    Bind();
    CardId = card.CardId;
    if (CardImage) CardImage->SetPicture("Images/Cards/" + (card.Thumb.empty() ? "card_empty" : card.Thumb));
    SetTextIf(CostText, std::to_string(card.Cost));
}

void BattleCardThumb::SetActive(bool b) {
    Bind();
    _active = b;
    SetActiveIf(Active, b);
}

void BattleCardThumb::SetSelected(bool b) {
    Bind();
    _selected = b;
    SetActiveIf(Selected, b);
}

void BattleCardThumb::SetDisabled(bool b) {
    Bind();
    _disabled = b;
    SetActiveIf(Disabled, b);
}

void BattleCardThumb::SetSetIcon(bool b) {
    Bind();
    _setIcon = b;
    SetActiveIf(SetIcon, b);
}

void BattleCardThumb::Play(const std::string& name) {
    Bind();
    // Every clip name except "DefaultHide" counts as shown, "Blink" included.
    shown_ = name != "DefaultHide";
    if (HasAnimation(name)) {
        PlayAnimation(name);
    } else if (CardImage) {
        CardImage->SetActive(shown_);
    }
}

// ---- PopupSelectCard ----

void PopupSelectCard::Awake() {
    BasePopup::Awake();
    BindParts();
}

void PopupSelectCard::BindParts() {
    if (partsBound_) return;
    partsBound_ = true;
    // Numbered parts are collected until the first missing number, so a gap ends the row: with
    // DeckThumb_0, _1 and _3 only two tiles are taken. The loops below work the same way.
    for (int i = 0;; ++i) {
        auto* node = Optional("DeckThumb_" + std::to_string(i));
        if (!node) break;
        DeckThumbs.push_back(node->GetBehaviour<BattleCardThumb>());
    }
    for (int i = 0;; ++i) {
        auto* node = Optional("SelectedThumb_" + std::to_string(i));
        if (!node) break;
        SelectedThumbs.push_back(node->GetBehaviour<BattleCardThumb>());
    }
    for (int i = 0;; ++i) {
        auto* node = Optional("CostBadge_" + std::to_string(i));
        if (!node) break;
        CostBadges.push_back(node);
    }
    // The hand has as many slots as there are tiles, or ten without a layout, and the pick limit
    // follows its tiles likewise, or is five. This runs once per popup, so the hand survives from
    // one selection to the next.
    const size_t slots = DeckThumbs.empty() ? 10 : DeckThumbs.size();
    ExtractionCards.assign(slots, {});
    maxPicks_ = SelectedThumbs.empty() ? 5 : static_cast<int32_t>(SelectedThumbs.size());
    for (size_t i = 0; i < DeckThumbs.size(); ++i)
        if (DeckThumbs[i]) DeckThumbs[i]->m_click.Add([this, i] { CardClicked(static_cast<int32_t>(i)); });
    for (size_t i = 0; i < SelectedThumbs.size(); ++i)
        if (SelectedThumbs[i])
            SelectedThumbs[i]->m_click.Add([this, i] { RemoveCard(static_cast<int32_t>(i)); });
    TextRemaining = Optional<Platform::Text>("TextRemaining");
    TextLimit = Optional<Platform::Text>("TextLimit");
    LimitBg = Optional("LimitBg");
    TextCost = Optional<Platform::Text>("TextCost");
    TextCard = Optional<Platform::Text>("TextCard");
    Text_Turn = Optional<Platform::Text>("Text_Turn");
    ReadyFocus = Optional("ReadyFocus");
    ThumbNode = Optional("Thumb");
    if (ThumbNode) {
        ThumbImage = ThumbNode->FindDeep<Platform::Image>("Image_Card");
        ThumbName = ThumbNode->FindDeep<Platform::Text>("Text_CardName");
        ThumbDesc = ThumbNode->FindDeep<Platform::Text>("Text_CardDesc");
        DetailAnimation = ThumbNode->GetBehaviour<BaseAnimator>();
    }
    if (auto* node = Optional("AttackAnim")) AttackAnim = node->GetBehaviourInChildren<AttackAnimationView>();
    if (AttackAnim) AttackAnim->SetMasterData(&DataManager::Ensure());
    if (auto* decide = Optional<Platform::Button>("DecideButton"))
        decide->onClick.Add([this] { DecideCards(); });
    // Without a DataManager instance the limit keeps the default from the class.
    if (DataManager* dm = DataManager::Instance()) TimeLimit = dm->CommonParams.CardSelectTime;
    SetActiveIf(ReadyFocus, false);
}

int32_t PopupSelectCard::TotalCostLimit() const {
    DataManager* dm = DataManager::Instance();
    return dm ? dm->CommonParams.CardTotalCost : 0;
}

// An empty or out-of-range slot costs 0, so callers can add it up without checking first.
int32_t PopupSelectCard::CostOf(int32_t slot) const {
    if (slot < 0 || slot >= SlotCount() || !ExtractionCards[static_cast<size_t>(slot)].IsExist) return 0;
    return CardOf(ExtractionCards[static_cast<size_t>(slot)].SingleCard.CardId).Cost;
}

int32_t PopupSelectCard::TotalCost() const {
    int32_t total = 0;
    for (int32_t slot : SelectedCards)
        total += CostOf(slot);
    return total;
}

// Can be negative, because AddCard accepts a first pick over the budget: a card costing 12 with a
// limit of 10 leaves -2, and no cost badge is lit.
int32_t PopupSelectCard::RemainingCost() const {
    return TotalCostLimit() - TotalCost();
}

// Asks whether the slot's cost fits on top of the current picks. With a limit of 10 and 7 spent, a
// card costing 3 fits (10 <= 10) and one costing 4 does not. A slot that is already picked is
// counted twice here, so callers test for that separately.
bool PopupSelectCard::CheckAdd(int32_t slot) const {
    if (slot < 0 || slot >= SlotCount() || !ExtractionCards[static_cast<size_t>(slot)].IsExist) return false;
    return TotalCost() + CostOf(slot) <= TotalCostLimit();
}

void PopupSelectCard::SetTurnText(const std::string& text) {
    BindParts();
    SetTextIf(Text_Turn, text);
}

void PopupSelectCard::Open(std::vector<st_SingleDeckCard>& CurrentDeck) {
    BindParts();
    initDone_ = showDone_ = false;
    GetNode().SetActive(true);
    // The show clip may end during Show or long after Init. Both ends set their flag and look at
    // the other's, so OnShown runs only when the hand is ready and the popup is visible, whichever
    // comes last.
    Show([this] {
        showDone_ = true;
        if (initDone_) OnShown();
    });
    Init(CurrentDeck);
    initDone_ = true;
    if (showDone_) OnShown();
}

// Copies the card at deck[i] and moves i on; the deck itself is not shortened here. The entry is
// noted in DeleteFromDeckCards so that DecideCards can take it out of Deck later.
void PopupSelectCard::DrawIntoSlot(int32_t slot, std::vector<st_SingleDeckCard>& deck, size_t& i) {
    auto& entry = ExtractionCards[static_cast<size_t>(slot)];
    entry.SingleCard = deck[i];
    entry.IsExist = true;
    CardDrawAnimList.push_back(slot);
    DeleteFromDeckCards.push_back(entry);
    ++i;
}

void PopupSelectCard::Init(std::vector<st_SingleDeckCard>& CurrentDeck) {
    BindParts();
    GetNode().SetActive(true);
    // Copied before the shuffle, so Deck keeps the caller's order and still contains the cards
    // drawn below until DecideCards removes them.
    Deck = CurrentDeck;
    CurrentTime = 0;
    _selected = -1;
    ShuffleDeck(CurrentDeck);
    CardDrawAnimList.clear();
    DeleteFromDeckCards.clear();
    size_t i = 0;
    const int32_t regular = std::min(maxDrawCount, SlotCount());
    // Slots still holding a card from the previous turn are skipped, so only the gaps are filled:
    // with five cards kept in the first eight slots, three are drawn.
    for (int32_t slot = 0; slot < regular; ++slot) {
        if (ExtractionCards[static_cast<size_t>(slot)].IsExist) continue;
        if (i >= CurrentDeck.size()) break;
        DrawIntoSlot(slot, CurrentDeck, i);
    }
    // Extra cards go behind the regular slots, one for each AddCardCount. With maxDrawCount 8 the
    // scan starts at slot 7, which is normally full by now, so an AddCardCount of 2 fills slots 8
    // and 9. Occupied slots use up nothing.
    for (int32_t slot = std::max(0, maxDrawCount - 1); slot < SlotCount(); ++slot) {
        if (ExtractionCards[static_cast<size_t>(slot)].IsExist) continue;
        if (i >= CurrentDeck.size() || AddCardCount <= 0) break;
        AddCardCount -= 1;
        DrawIntoSlot(slot, CurrentDeck, i);
    }
    // Extra draws that found no slot or no card are dropped, not carried into the next turn.
    AddCardCount = 0;
    for (size_t s = 0; s < DeckThumbs.size() && s < ExtractionCards.size(); ++s) {
        BattleCardThumb* thumb = DeckThumbs[s];
        if (!thumb) continue;
        thumb->SetActive(false);
        thumb->SetSelected(false);
        thumb->SetDisabled(false);
        thumb->SetSetIcon(false);
        // Cards drawn in this round start hidden, since DrawAnimation reveals them one by one;
        // cards kept from before are visible at once.
        const bool drawnNow = std::find(CardDrawAnimList.begin(), CardDrawAnimList.end(),
                                        static_cast<int32_t>(s)) != CardDrawAnimList.end();
        if (ExtractionCards[s].IsExist) thumb->SetCard(CardOf(ExtractionCards[s].SingleCard.CardId));
        thumb->Play(ExtractionCards[s].IsExist && !drawnNow ? "Default" : "DefaultHide");
    }
    SelectedCards.clear();
    RefreshSelectedCards();
    SetActiveIf(ReadyFocus, false);
}

void PopupSelectCard::OnShown() {
    // A draw animation that is still running is not started a second time, as both would count
    // _Draw.
    if (!drawTaskRunning_) {
        drawTaskRunning_ = true;
        Tasks().Run(DrawAnimation());
    }
    // Opens the round to input. This and the reset of _selected must come before ActiveCard(0),
    // which returns while _decided is set and would treat an already selected slot 0 as a second
    // press.
    _decided = false;
    CursorPos = {0, 0};
    _selected = -1;
    ActiveCard(0);
}

Platform::Task<> PopupSelectCard::DrawAnimation() {
    _Draw = 0;
    // A copy, because the coroutine is suspended between cards and Init clears the member list.
    const std::vector<int32_t> slots = CardDrawAnimList;
    const int32_t deckMax = DataManager::Instance() ? DataManager::Instance()->CommonParams.DeckCardMax : 0;
    for (int32_t slot : slots) {
        if (slot >= 0 && static_cast<size_t>(slot) < DeckThumbs.size() &&
            DeckThumbs[static_cast<size_t>(slot)])
            DeckThumbs[static_cast<size_t>(slot)]->Play("Show");
        _Draw += 1;
        // Deck still includes the drawn cards, so the number shown is its size less those revealed
        // so far: from 30 cards, eight draws count down from 29 to 22.
        SetTextIf(TextCard,
                  fmt::format("<size=52>{}</size>/{}", static_cast<int>(Deck.size()) - _Draw, deckMax));
        co_await Platform::WaitSeconds(0.05);
    }
    drawTaskRunning_ = false;
}

void PopupSelectCard::OnFinishAnimation(const std::string& name) {
    BasePopup::OnFinishAnimation(name);
    // A draw task cancelled midway does not reach its own reset of drawTaskRunning_. Without the
    // reset here, the next OnShown would skip the draw animation and leave the new cards hidden.
    if (name == HideAnimationName) {
        Tasks().CancelAll();
        drawTaskRunning_ = false;
    }
}

void PopupSelectCard::Update() {
    // While the notice about an empty selection is open, the keys only close it and the timer
    // stands still.
    if (zeroCardPopup_) {
        const auto& input = Platform::App::Current().Input();
        if (input.GetKeyDown(Platform::Key::X) || input.GetKeyDown(Platform::Key::Z)) zeroCardPopup_->OK();
        return;
    }
    if (AnimationIsPlaying || _decided) return;
    if (_TimeInfinity) {
        SetTextIf(TextRemaining, "<size=52>99.</size>99s");
    } else {
        CurrentTime =
            std::min(CurrentTime + static_cast<float>(Platform::App::Current().Time().deltaTime), TimeLimit);
        // Rounded down to hundredths so the display never shows more time than is left: 3.458
        // becomes 3.45, is padded to "03.45", and the replaced dot closes the large size after
        // "03.".
        const double remaining = std::floor((TimeLimit - CurrentTime) * 100.0) / 100.0;
        std::string text = fmt::format("{:05.2f}", std::max(0.0, remaining));
        if (auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, ".</size>");
        SetTextIf(TextRemaining, "<size=52>" + text + "s");
        if (CurrentTime >= TimeLimit) {
            DecideCards();
            return;
        }
    }
    // Switching off key control stops only the keys; the timer above and touch go on.
    if (!_KeyControl) return;
    const auto& input = Platform::App::Current().Input();
    using Platform::Key;
    bool moved = false;
    if (input.GetKeyDown(Key::Up) && CursorPos.y > 0) CursorPos.y -= 1, moved = true;
    if (input.GetKeyDown(Key::Down) && CursorPos.y < 2) CursorPos.y += 1, moved = true;
    if (input.GetKeyDown(Key::Left) && CursorPos.x > 0) CursorPos.x -= 1, moved = true;
    if (input.GetKeyDown(Key::Right) && CursorPos.x < 4) CursorPos.x += 1, moved = true;
    if (moved) FocusChanged();
    if (input.GetKeyDown(Key::X)) {
        FocusDecide();
    } else if (input.GetKeyDown(Key::Z)) {
        RemoveLastCard();
    }
}

void PopupSelectCard::FocusChanged() {
    // Rows 0 and 1 map to slots as x + 5 * y, so column 2 of row 1 is slot 7. Row 2 is the confirm
    // button whatever the column; clearing _selected there makes the next visit to a card a focus,
    // not a pick.
    if (CursorPos.y < 2) {
        ActiveCard(CursorPos.x + 5 * CursorPos.y);
        SetActiveIf(ReadyFocus, false);
        return;
    }
    for (BattleCardThumb* thumb : DeckThumbs)
        if (thumb) thumb->SetActive(false), thumb->SetSetIcon(false);
    SetActiveIf(ReadyFocus, true);
    _selected = -1;
}

void PopupSelectCard::CardClicked(int32_t Num) {
    // The inverse of the mapping in FocusChanged: slot 7 gives column 2, row 1. Moving the cursor
    // too keeps touch and keys on the same slot.
    CursorPos = {Num % 5, Num / 5};
    FocusChanged();
}

void PopupSelectCard::FocusDecide() {
    if (CursorPos.y >= 2) {
        DecideCards();
    } else {
        ActiveCard(CursorPos.x + 5 * CursorPos.y);
    }
}

void PopupSelectCard::ActiveCard(int32_t Num) {
    if (Num < 0 || Num >= SlotCount() || _decided) return;
    PlaySe(&SoundManager::SE_SELECT);
    const auto& entry = ExtractionCards[static_cast<size_t>(Num)];
    const bool picked = std::find(SelectedCards.begin(), SelectedCards.end(), Num) != SelectedCards.end();
    const int32_t picks = static_cast<int32_t>(SelectedCards.size());
    // Second activation of the focused slot: the preview in the next pick tile is hidden first,
    // and AddCard then redraws the tiles if it accepts the card. A refused card leaves the tile
    // hidden.
    if (Num == _selected) {
        if (entry.IsExist && !picked) {
            if (picks < static_cast<int32_t>(SelectedThumbs.size()) &&
                SelectedThumbs[static_cast<size_t>(picks)])
                SelectedThumbs[static_cast<size_t>(picks)]->Play("DefaultHide");
            AddCard();
            if (static_cast<size_t>(Num) < DeckThumbs.size() && DeckThumbs[static_cast<size_t>(Num)])
                DeckThumbs[static_cast<size_t>(Num)]->SetSetIcon(false);
        }
        return;
    }
    _selected = Num;
    const bool canPick = entry.IsExist && !picked && picks < maxPicks_ && CheckAdd(Num);
    for (size_t s = 0; s < DeckThumbs.size(); ++s) {
        if (!DeckThumbs[s]) continue;
        DeckThumbs[s]->SetActive(static_cast<int32_t>(s) == Num);
        DeckThumbs[s]->SetSetIcon(static_cast<int32_t>(s) == Num && canPick);
    }
    // The tile the next pick would land in, used to preview the focused card; null when all pick
    // tiles are taken.
    BattleCardThumb* next = picks < static_cast<int32_t>(SelectedThumbs.size())
                                ? SelectedThumbs[static_cast<size_t>(picks)]
                                : nullptr;
    if (canPick) {
        CardDetail card = CardOf(entry.SingleCard.CardId);
        if (next) {
            next->SetCard(card);
            next->Play("Blink");
        }
        if (AttackAnim) AttackAnim->Init(card.AttackId);
    } else if (next) {
        // Clears the preview left by the slot focused before, as this one cannot be picked.
        next->Play("DefaultHide");
    }
    if (entry.IsExist) ShowDetail(Num);
}

void PopupSelectCard::ShowDetail(int32_t slot) {
    CardDetail card = CardOf(ExtractionCards[static_cast<size_t>(slot)].SingleCard.CardId);
    if (ThumbImage)
        ThumbImage->SetPicture("Images/Cards/" + (card.ThumbLarge.empty() ? "card_empty" : card.ThumbLarge));
    SetTextIf(ThumbName, card.Name());
    SetTextIf(ThumbDesc, card.Description());
    const int32_t turnLimit = DataManager::Ensure().GetAttackData(card.AttackId).TurnLimit;
    if (turnLimit > 0) {
        SetTextIf(TextLimit, fmt::format("利用可能:TURN {}以降", turnLimit));
        SetActiveIf(LimitBg, true);
    } else {
        SetTextIf(TextLimit, "");
        SetActiveIf(LimitBg, false);
    }
    if (DetailAnimation) DetailAnimation->PlayAnimation("ShowDetail");
    if (TextCost) {
        // A picked card is tested apart, since CheckAdd would add its cost a second time and could
        // colour it as too expensive.
        const bool fits = CheckAdd(slot) ||
                          std::find(SelectedCards.begin(), SelectedCards.end(), slot) != SelectedCards.end();
        TextCost->SetColor(fits ? Platform::Color{1, 0.85f, 0.2f, 1} : Platform::Color{1, 0.25f, 0.25f, 1});
    }
}

void PopupSelectCard::AddCard() {
    if (_selected < 0 || _selected >= SlotCount()) return;
    if (static_cast<int32_t>(SelectedCards.size()) >= maxPicks_) return;
    if (std::find(SelectedCards.begin(), SelectedCards.end(), _selected) != SelectedCards.end()) return;
    if (!ExtractionCards[static_cast<size_t>(_selected)].IsExist) return;
    // The first pick is accepted whatever its cost.
    if (!SelectedCards.empty() && !CheckAdd(_selected)) return;
    PlaySe(&SoundManager::SE_CARD_ADD);
    SelectedCards.push_back(_selected);
    RefreshSelectedCards();
}

// Takes a position among the picks, not a hand slot. Later picks move up by one, so their order
// closes without a gap.
void PopupSelectCard::RemoveCard(int32_t select) {
    if (select < 0 || select >= static_cast<int32_t>(SelectedCards.size()) || _decided) return;
    SelectedCards.erase(SelectedCards.begin() + select);
    PlaySe(&SoundManager::SE_CANCEL);
    RefreshSelectedCards();
    const int32_t previous = _selected;
    // Forgetting the focus makes ActiveCard treat the slot as newly focused, which refreshes the
    // preview and the pick mark. With _selected left as it was, the call would count as a second
    // press and could put the removed card straight back.
    _selected = -1;
    if (CursorPos.y < 2 && previous >= 0) ActiveCard(previous);
}

void PopupSelectCard::RemoveLastCard() {
    if (SelectedCards.empty() || _decided) return;
    RemoveCard(static_cast<int32_t>(SelectedCards.size()) - 1);
}

void PopupSelectCard::RefreshSelectedCards() {
    for (size_t i = 0; i < SelectedThumbs.size(); ++i) {
        BattleCardThumb* thumb = SelectedThumbs[i];
        if (!thumb) continue;
        if (i < SelectedCards.size()) {
            thumb->SetCard(CardOf(ExtractionCards[static_cast<size_t>(SelectedCards[i])].SingleCard.CardId));
            thumb->Play("Default");
        } else {
            thumb->Play("DefaultHide");
        }
    }
    for (size_t s = 0; s < DeckThumbs.size() && s < ExtractionCards.size(); ++s) {
        if (!DeckThumbs[s]) continue;
        const bool picked = std::find(SelectedCards.begin(), SelectedCards.end(), static_cast<int32_t>(s)) !=
                            SelectedCards.end();
        DeckThumbs[s]->SetSelected(picked);
        // Recomputed for the whole hand after every change, because each pick or removal alters
        // which of the other cards still fit.
        DeckThumbs[s]->SetDisabled(ExtractionCards[s].IsExist && !picked &&
                                   !CheckAdd(static_cast<int32_t>(s)));
    }
    const int32_t remaining = RemainingCost();
    SetTextIf(TextCost, fmt::format("<size=52>{}</size>/{}", remaining, TotalCostLimit()));
    for (size_t i = 0; i < CostBadges.size(); ++i)
        CostBadges[i]->SetActive(static_cast<int32_t>(i) < remaining);
}

void PopupSelectCard::DecideCards() {
    if (_decided) return;
    if (_StopNoCard && SelectedCards.empty()) {
        // Blocks picking and removing while the notice is open. Its OK callback, or a failed
        // creation, lifts the block so the selection continues.
        _decided = true;
        zeroCardPopup_ = PopupCommon::Create(&GetNode());
        if (!zeroCardPopup_) {
            _decided = false;
            return;
        }
        // Above the selection's own drawing layer, or it would open hidden behind it.
        zeroCardPopup_->GetNode().SetSortingOrder(GetNode().EffectiveSortingOrder() + 1);
        GameManager& gm = GameManager::Ensure();
        zeroCardPopup_->Show(gm.Word("tutorial"), gm.Word("tutorial_zerocard"), "OK", [this] {
            zeroCardPopup_ = nullptr;
            _decided = false;
        });
        return;
    }
    // Set before the callback, so a nested or repeated call returns at the top and the picks are
    // handed over once.
    _decided = true;
    PlaySe(&SoundManager::SE_CARD_DECIDE);
    std::vector<st_SingleDeckCard> picked;
    for (int32_t slot : SelectedCards)
        picked.push_back(ExtractionCards[static_cast<size_t>(slot)].SingleCard);
    // All cards drawn this round leave the deck, picked or not, since the unpicked ones stay in
    // the hand. One equal entry is erased per draw, so of three equal cards with two drawn, one
    // remains.
    for (const auto& drawn : DeleteFromDeckCards) {
        auto it = std::find(Deck.begin(), Deck.end(), drawn.SingleCard);
        if (it != Deck.end()) Deck.erase(it);
    }
    if (OnDecideCards) OnDecideCards(picked, Deck);
    Hide({});
}

// Works on the picks of the previous selection, so it has to run before Init clears them. With
// picks in slots 4, 1 and 6 and a count of 2, slots 4 and 1 become free for new draws and 6 stays
// in the hand. A negative count empties nothing, and a count that is too large stops at the last
// pick.
void PopupSelectCard::DeleteCardsInExtractionCards(int32_t count) {
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), SelectedCards.size());
    for (size_t i = 0; i < n; ++i)
        ExtractionCards[static_cast<size_t>(SelectedCards[i])].IsExist = false;
}

// Closes the popup without calling OnDecideCards, so neither picks nor a reduced deck are handed
// back.
void PopupSelectCard::ForceCancel() {
    if (_decided) return;
    _decided = true;
    Hide({});
}

void RegisterCardSelectionBehaviours() {
    Platform::RegisterBehaviour<BattleCardThumb>("BattleCardThumb");
    // A plain animated part (the large card of the selection plays its clip through it).
    Platform::RegisterBehaviour<BaseAnimator>("BaseAnimator");
    Platform::RegisterBehaviour<PopupSelectCard>("PopupSelectCard");
}

} // namespace Tallowmere
