// The editor's two lists and its card detail: the cells and their presses, long presses and drags,
// the counts, and the order and filter of the collection side.
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/collection/DeckCreateScene.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardBadges.h"
#include "screens/widgets/CardPopups.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/WhileAlive.h"
#include "shell/core/BaseButton.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/SoundManager.h"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {
// Takes the member rather than the sound name, so the name is read from the same manager that
// plays it.
void PlaySe(std::string SoundManager::*slot) {
    SoundManager& sound = SoundManager::Ensure();
    sound.PlaySe(sound.*slot);
}

// Indexed by rarity minus 1, so the order must follow the CARD_RARITY values 1 to 5.
constexpr const char* cRarityWords[] = {"deck_err_bronze", "deck_err_silver", "deck_err_gold",
                                        "deck_err_platinum", "deck_err_legend"};
// Indexed by the value of DeckCardOrder; a new order needs a word at the matching place.
constexpr const char* cOrderWords[] = {"deck_sort_default", "deck_sort_cost", "deck_sort_rarity"};
// The position of each button must equal the value of its DeckCardFilter, because RefreshCounts
// compares the two as numbers.
constexpr const char* cFilterButtons[] = {"Filter_All", "Filter_Attack", "Filter_Support", "Filter_Special"};
constexpr Color cFilterOn{0.95f, 0.71f, 0.2f, 1}, cFilterOff{0.35f, 0.39f, 0.46f, 1};
} // namespace

// ---- the counts ----

void DeckCreateScene::Refresh() {
    // A list is built again only when its cards change; a changed count redraws the cells in place.
    std::vector<int32_t> deck, cards;
    // The deck side ignores the collection's filter, so a filtered view does not hide cards that
    // are in the deck.
    for (size_t i : Editor.Visible(Editor.EditingCards, Order, DeckCardFilter::ALL))
        deck.push_back(Editor.EditingCards[i].CardId);
    for (size_t i : Editor.Visible(Editor.AllCards, Order, Filter))
        cards.push_back(Editor.AllCards[i].CardId);
    // Compares ids in display order, so a new sort order also causes a rebuild, while a change
    // from two copies to one does not.
    if (deck != shownDeck_) RebuildList(true);
    if (cards != shownCards_) RebuildList(false);
    // Comes after the rebuilds because RebuildList only names the cells and attaches presses; the
    // card and its count are drawn here.
    UpdateCells();
    RefreshCharacter();
    RefreshCounts();
    RefreshDetail();
}

void DeckCreateScene::RefreshCharacter() {
    if (Chara)
        Chara->SetSprite(
            CommonUtils::GetSprite(fmt::format("Images/Characters/Deck_Chara_{}", chara_.ResourceId)));
    if (DeckCharaName) DeckCharaName->SetText(chara_.CharaName);
    if (CharaAttribute)
        if (auto* badge = CharaAttribute->GetBehaviour<CardAttributeTypeBadge>())
            badge->SetCardType(chara_.Attribute);
    // The level comes from the player's characters, while the name and picture come from chara_.
    if (TextCharaLv)
        TextCharaLv->SetText(
            fmt::format("Lv<size=80>{}</size>", LevelOf(_charas, Editor.Editing.CharacterId)));
}

void DeckCreateScene::RefreshCounts() {
    if (DeckName) DeckName->SetText(Editor.Editing.DeckName);
    if (TextCardCount) TextCardCount->SetText(std::to_string(Editor.CollectionTotal()));
    const int32_t total = Editor.CurrentDeckCount, max = Editor.Limits().DeckCardMax;
    if (TextDeckCount) {
        TextDeckCount->SetText(fmt::format("{}/{}", total, max));
        // With a maximum of 40, a deck of 40 gets the full colour, 41 the over colour and 39 the
        // under colour.
        TextDeckCount->SetColor(total == max ? cCountFull : total > max ? cCountOver : cCountUnder);
    }
    if (Text_Attack) Text_Attack->SetText(std::to_string(Editor.Editing.Type_Attack));
    if (Text_Support) Text_Support->SetText(std::to_string(Editor.Editing.Type_Support));
    if (Text_Special) Text_Special->SetText(std::to_string(Editor.Editing.Type_Special));
    if (Text_Sort) Text_Sort->SetText(Word(cOrderWords[static_cast<int>(Order)]));
    for (int i = 0; i < 4; ++i)
        if (Node* button = GetNode().FindDeep(cFilterButtons[i]))
            button->SetColor(static_cast<int>(Filter) == i ? cFilterOn : cFilterOff);
}

void DeckCreateScene::SetOrder(DeckCardOrder order) {
    // Set before Refresh, which reads it to sort both lists.
    Order = order;
    PlaySe(&SoundManager::SE_SELECT);
    Refresh();
}

void DeckCreateScene::SetFilter(DeckCardFilter filter) {
    // Affects the collection list only, since Refresh asks for the deck with the ALL filter.
    Filter = filter;
    PlaySe(&SoundManager::SE_SELECT);
    Refresh();
}

// ---- the lists ----

void DeckCreateScene::RebuildList(bool deckSide) {
    BaseListView* list = deckSide ? DeckCardListContainer : CardListContainer;
    const std::vector<st_SingleCard>& source = deckSide ? Editor.EditingCards : Editor.AllCards;
    std::vector<size_t> visible = Editor.Visible(source, Order, deckSide ? DeckCardFilter::ALL : Filter);
    // A reference to the member itself, not a copy. The cell callback keeps using it, so it must
    // refer to something that outlives this call; it is also what Refresh compares against next
    // time.
    std::vector<int32_t>& shown = deckSide ? shownDeck_ : shownCards_;
    shown.clear();
    for (size_t i : visible)
        shown.push_back(source[i].CardId);
    // Drops only this side's cells, so the other list keeps being updated.
    std::erase_if(cells_, [deckSide](const Cell& c) { return c.deckSide == deckSide; });
    if (!list) return;
    Node* content = list->Content();
    // Read before the list is cleared, so the scroll position can be put back at the end.
    const Vec3 offset = content ? content->AnchoredPosition() : Vec3{};
    // Rows wider than the list (a narrow screen) are scaled down to fit; their pitch with them.
    const Vec2 row = BaseListView::TemplateSize(cRowTemplate);
    float scale = 1;
    // A row 1200 wide in a list 900 wide gives a scale of 0.75, so a row height of 200 takes 150.
    // Rows that already fit keep scale 1 and are not enlarged.
    if (content && row.x > 0 && content->Size().x > 0 && content->Size().x < row.x)
        scale = content->Size().x / row.x;
    list->ClearAllContent();
    list->AddContents(cRowTemplate, static_cast<int>(shown.size()), row.y * scale, cCardsPerRow,
                      [this, deckSide, &shown](int index, Node* cell) {
                          const int32_t id = shown[static_cast<size_t>(index)];
                          cell->SetName(fmt::format("{}_{}", deckSide ? "Deck" : "Card", id));
                          // The cell is kept as a Ref with its side and card id, so UpdateCells
                          // can redraw it without searching the list and skip it once the node is
                          // gone.
                          cells_.push_back({Ref<Node>(cell), deckSide, id});
                          if (auto* press = cell->GetBehaviour<ClickEvent>())
                              press->m_onPress.Add(WhileAlive(
                                  this, [deckSide, id](DeckCreateScene& s) { s.BeginPress(deckSide, id); }));
                      });
    if (scale < 1)
        for (Node* r : list->Rows())
            r->SetScale(Vec2{scale, scale});
    // The list stays where the player had scrolled it, as far as it still reaches.
    ScrollView* view = list->View();
    if (content && view && view->Viewport()) {
        // With content 1000 high in a view of 600, most is 400, so an old offset of 550 becomes
        // 400. Content shorter than the view gives 0, which keeps the bounds of the clamp in
        // order.
        float most = std::max(0.f, content->Size().y - view->Viewport()->Size().y);
        content->SetAnchoredPosition(Vec3{offset.x, std::clamp(offset.y, 0.f, most), offset.z});
    }
}

// Redraws the existing cells in place, so their press handlers and the scroll position stay as
// they are.
void DeckCreateScene::UpdateCells() {
    for (const Cell& c : cells_)
        if (Node* n = c.node.Get()) DrawCell(n, c.deckSide, c.cardId);
}

void DeckCreateScene::DrawCell(Node* cell, bool deckSide, int32_t cardId) {
    auto* thumb = cell->GetBehaviour<CardThumb>();
    if (!thumb) return;
    const int32_t inDeck = Editor.DeckQuantity(cardId);
    // The same card shows different numbers on the two sides: the copies in the deck, or the
    // copies the collection still has.
    const int32_t q = deckSide ? inDeck : Editor.CollectionQuantity(cardId);
    thumb->SetCard(cardId, q);
    bool available = true;
    // A collection card is dimmed when no copy is left or when its rarity allows no more in the
    // deck. With none in the deck, only the remaining copies count. Deck cards are not dimmed.
    if (!deckSide)
        available = q > 0 && (inDeck == 0 || Editor.CheckCardSelectable(Editor.Facts(cardId).rarity, inDeck));
    cell->SetGroupAlpha(available ? 1.f : 0.4f);
}

// The shared result of a tap and of a drop on the opposite panel. A deck card loses one copy; a
// collection card adds one, or explains with a popup why it cannot.
void DeckCreateScene::PressCell(bool deckSide, int32_t cardId) {
    if (deckSide) {
        RemoveCard(cardId);
        return;
    }
    const int32_t q = Editor.CollectionQuantity(cardId);
    // No copy is left, and the dimmed cell already shows it, so the press ends without a sound or
    // a message.
    if (q <= 0) return;
    if (Editor.CanAdd(cardId)) {
        AddCard(cardId);
        return;
    }
    // A copy is left, but the deck holds as many of this card as its rarity allows.
    PlaySe(&SoundManager::SE_CANCEL);
    const CARD_RARITY rarity = Editor.Facts(cardId).rarity;
    const int r = static_cast<int>(rarity);
    // Keeps r - 1 inside the five words: rarity 3 reads index 2, "deck_err_gold". Another value
    // ends with just the sound.
    if (r < 1 || r > 5) return;
    if (auto* popup = PopupCommon::Create())
        popup->Show(Word("scene_deck"),
                    DataManager::Ensure().GetWordDataWithValue(cRarityWords[r - 1],
                                                               Editor.Limits().RarityLimit(rarity)),
                    Word("common_ok"), {});
}

void DeckCreateScene::AddCard(int32_t CardId) {
    // When the editor refuses the card nothing has changed, so there is neither sound nor redraw.
    if (!Editor.AddCard(CardId)) return;
    PlaySe(&SoundManager::SE_CARD_ADD);
    Refresh();
}

void DeckCreateScene::RemoveCard(int32_t CardId) {
    // A refusal leaves the deck and the screen as they were, as in AddCard.
    if (!Editor.RemoveCard(CardId)) return;
    PlaySe(&SoundManager::SE_CANCEL);
    Refresh();
}

// ---- the detail ----

void DeckCreateScene::ShowCardDetailPopup(int32_t CardId) {
    if (!CardDetailPopup) return;
    // Must be set before RefreshDetail, which reads the counts of the selected card. The plus and
    // minus buttons act on it as well.
    SelectedCardId = CardId;
    PlaySe(&SoundManager::SE_SELECT);
    CardDetailPopup->Show(DataManager::Ensure().GetCardDetailData(CardId), 0, {});
    // The deck counts below take the place of the owned count.
    if (CardDetailPopup->QuantityObj) CardDetailPopup->QuantityObj->SetActive(false);
    // Runs after Show, because RefreshDetail returns early while the popup is hidden.
    RefreshDetail();
}

void DeckCreateScene::HideCardDetailPopup() {
    if (CardDetailPopup) CardDetailPopup->HideAndNoDestroy();
}

// Refresh calls this after every change, so the numbers follow the plus and minus buttons while
// the popup is open. A hidden popup or a negative id means there is nothing to update.
void DeckCreateScene::RefreshDetail() {
    if (!CardDetailPopup || !CardDetailPopup->IsShow() || SelectedCardId < 0) return;
    const int32_t d = Editor.DeckQuantity(SelectedCardId);
    const int32_t left = Editor.CollectionQuantity(SelectedCardId);
    const int32_t limit = Editor.DetailLimit(SelectedCardId);
    // With 2 copies in the deck, 1 left and a limit of 3, this shows 3 and the next line shows
    // 2/3. Both buttons are then usable; adding the last copy turns plus off.
    if (Text_CardDetail_Card) Text_CardDetail_Card->SetText(std::to_string(d + left));
    if (Text_CardDetail_Deck) Text_CardDetail_Deck->SetText(fmt::format("{}<size=42>/{}</size>", d, limit));
    if (PlusButton) PlusButton->SetInteractable(d < limit && left > 0);
    if (MinusButton) MinusButton->SetInteractable(d > 0);
}

void DeckCreateScene::AddCardFromSelected() {
    // A negative id means no card has been selected yet.
    if (SelectedCardId >= 0) AddCard(SelectedCardId);
}

void DeckCreateScene::RemoveCardFromSelected() {
    if (SelectedCardId >= 0) RemoveCard(SelectedCardId);
}

// ---- presses and drags ----

void DeckCreateScene::BeginPress(bool deckSide, int32_t cardId) {
    // One press is followed at a time, so a second finger cannot take over a drag. The lists take
    // no presses while the detail is open.
    if (press_.active || (CardDetailPopup && CardDetailPopup->IsShow())) return;
    const InputState& input = App::Current().Input();
    const Touch* touch = nullptr;
    // Looks for a touch that began in this frame; if several did, the last one is taken. Its
    // finger id lets Update follow the same finger from then on.
    for (const Touch& t : input.Touches())
        if (t.phase == TouchPhase::Began) touch = &t;
    if (!touch) return;
    press_ = Press{};
    press_.active = true;
    press_.deckSide = deckSide;
    press_.cardId = cardId;
    press_.finger = touch->fingerId;
    press_.start = press_.last = touch->position;
    // Unscaled time, so a changed game speed does not alter how long a long press takes.
    press_.startTime = App::Current().Time().unscaledTime;
}

// Follows the press frame by frame until it becomes a tap, a drag, a long press or a scroll.
// Release is checked first, then a running drag, and only then whether a new gesture begins.
void DeckCreateScene::Update() {
    if (!press_.active) return;
    const Touch* t = App::Current().Input().FindTouch(press_.finger);
    const bool released = !t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled;
    // If the touch has disappeared, the last known position stays and is used as the place of
    // release.
    if (t) press_.last = t->position;
    if (released) {
        EndPress(press_.last);
        return;
    }
    const Vec2 moved = press_.last - press_.start;
    if (press_.dragging) {
        if (Node* ghost = press_.ghost.Get(); ghost && DragLayer) {
            // The ghost is anchored to the centre of the layer, so the centre is subtracted from
            // the local point. A point at (500, 300) with the centre at (400, 200) gives (100,
            // 100).
            Vec2 local = DragLayer->WorldToLocal(press_.last) - DragLayer->LocalRect().Center();
            ghost->SetAnchoredPosition(local);
        }
        // The highlight is on the opposite panel, the only place where a drop has an effect.
        Node* target = press_.deckSide ? CardPanel : DeckPanel;
        if (target)
            if (Node* glow = target->FindDeep("DropHighlight"))
                glow->SetActive(target->WorldRect().Contains(press_.last));
        return;
    }
    // After a long press the finger is only awaited: it can no longer start a drag, and EndPress
    // does not count it as a tap.
    if (press_.longFired) return;
    if (moved.Length() > cDragStart) {
        // The main direction decides. A move of (30, 10) drags the card, while (10, 30) is left to
        // the list; equal parts count as scrolling.
        if (std::fabs(moved.x) > std::fabs(moved.y))
            BeginDrag();
        else
            press_ = Press{}; // the list scrolls instead
        return;
    }
    if (App::Current().Time().unscaledTime - press_.startTime >= cLongPress) {
        // Set before the popup opens, so the next frame does not open it again.
        press_.longFired = true;
        ShowCardDetailPopup(press_.cardId);
    }
}

void DeckCreateScene::BeginDrag() {
    press_.dragging = true;
    // The lists are held still so they do not scroll under the dragged card. EndPress gives them
    // back their settings.
    SetListsScroll(false);
    // Without a layer or a ghost the drag still goes on, just without a picture, and the drop
    // works as usual.
    if (!DragLayer) return;
    Node* ghost = Templates::Create("CardThumb", DragLayer);
    if (!ghost) return;
    ghost->SetName("DraggedCard");
    ghost->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    ghost->SetPivot({0.5f, 0.5f});
    ghost->SetScale(Vec2{1.08f, 1.08f});
    ghost->SetGroupAlpha(0.9f);
    // The ghost lies under the finger, so it must not catch the touches meant for what is below
    // it.
    ghost->SetGroupBlocksRaycasts(false);
    ghost->SetAnchoredPosition(DragLayer->WorldToLocal(press_.last) - DragLayer->LocalRect().Center());
    if (auto* thumb = ghost->GetBehaviour<CardThumb>()) thumb->SetCard(press_.cardId);
    press_.ghost = Ref<Node>(ghost);
    PlaySe(&SoundManager::SE_SELECT);
}

void DeckCreateScene::EndPress(Vec2 at) {
    // The state is copied and cleared first, so each return below leaves no active press and
    // PressCell runs with the next press already possible.
    Press press = press_;
    press_ = Press{};
    if (press.dragging) {
        // Done before the target is checked, so the lists scroll again even when there is no panel
        // to drop on.
        SetListsScroll(true);
        if (Node* ghost = press.ghost.Get()) ghost->Destroy();
        Node* target = press.deckSide ? CardPanel : DeckPanel;
        if (!target) return;
        if (Node* glow = target->FindDeep("DropHighlight")) glow->SetActive(false);
        // A drop acts like a tap on the card: a collection card over the deck is added, a deck
        // card over the collection is removed. Dropping it elsewhere changes nothing.
        if (target->WorldRect().Contains(at)) PressCell(press.deckSide, press.cardId);
        return;
    }
    if (!press.longFired) PressCell(press.deckSide, press.cardId);
}

// Calls must alternate between off and on. A second off would save the already disabled flags, and
// the lists would then stay locked after the drag.
void DeckCreateScene::SetListsScroll(bool on) {
    for (BaseListView* list : {CardListContainer, DeckCardListContainer}) {
        ScrollView* view = list ? list->View() : nullptr;
        if (!view) continue;
        if (!on) {
            scroll_[list] = {view->vertical, view->horizontal};
            view->vertical = view->horizontal = false;
        } else if (auto it = scroll_.find(list); it != scroll_.end()) {
            // Restores the saved directions instead of turning both on, so a list that scrolls
            // only vertically stays that way. A list with nothing saved keeps its flags.
            view->vertical = it->second.first;
            view->horizontal = it->second.second;
            scroll_.erase(it);
        }
        // Ends any movement left over from before the switch, in both directions of the change.
        view->StopMovement();
    }
}

} // namespace Tallowmere
