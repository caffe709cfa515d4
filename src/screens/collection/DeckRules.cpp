/*
 * Keeps a deck while it is edited: moves copies of cards between the collection and the deck,
 * counts them and checks the result against the limits. AllCards holds the usable cards with the
 * copies outside the deck, EditingCards those inside it, and owned_ the full totals. StartNew or
 * StartExisting must come first, since they clear these lists and set the attribute; FillAllCards
 * follows, then SetDeckCards for a stored deck. Changes to the cards end in Count, which renews
 * the totals that CheckValid reads. Facts about a card come only through the lookup given to the
 * constructor.
 */
#include "screens/collection/DeckRules.h"

#include <algorithm>

namespace Tallowmere {

// Filled by position, so this order must stay that of the members of DeckLimits.
DeckLimits DeckLimits::From(const COMMON_PARAMS& p) {
    return {p.DeckCardMax,     p.DeckLegendMax,       p.DeckRareMaxBronze, p.DeckRareMaxSilver,
            p.DeckRareMaxGold, p.DeckRareMaxPlatinum, p.DeckRareMaxLegend};
}

int32_t DeckLimits::RarityLimit(CARD_RARITY rarity) const {
    switch (rarity) {
    case CARD_RARITY::BRONZE:
        return DeckRareMaxBronze;
    case CARD_RARITY::SILVER:
        return DeckRareMaxSilver;
    case CARD_RARITY::GOLD:
        return DeckRareMaxGold;
    case CARD_RARITY::PLATINUM:
        return DeckRareMaxPlatinum;
    case CARD_RARITY::LEGEND:
        return DeckRareMaxLegend;
    }
    // A value outside the five rarities allows no copies.
    return 0;
}

// Gives 0 when the character is not in the container.
int32_t LevelOf(const CharacterContainer& characters, int32_t charaId) {
    for (const SingleCharacter& c : characters.All())
        if (c.character_id == charaId) return c.level;
    return 0;
}

namespace {
// The slot of a rarity in the per-rarity counters, or -1.
int RaritySlot(CARD_RARITY rarity) {
    // Rarity values start at 1 and slots at 0, so value 1 gives slot 0, while value 0 gives -1.
    // Callers must test for -1 before indexing.
    int r = static_cast<int>(rarity);
    return r >= 1 && r <= static_cast<int>(DeckEditor::cRarities) ? r - 1 : -1;
}
} // namespace

DeckEditor::DeckEditor(DeckLimits limits, DeckCardLookup lookup)
    : limits_(limits), lookup_(std::move(lookup)) {
    if (!lookup_) lookup_ = [](int32_t) { return DeckCardFacts{}; };
}

void DeckEditor::StartNew(int32_t characterId, const std::string& name, CARD_ATTRIBUTE attribute) {
    StartExisting(st_SingleDeck{-1, name, characterId, 0, 0, 0}, attribute);
}

void DeckEditor::StartExisting(const st_SingleDeck& deck, CARD_ATTRIBUTE attribute) {
    // The three type counts of the given deck are dropped; Count works them out from the cards,
    // which are none at this point.
    Editing = st_SingleDeck{deck.DeckId, deck.DeckName, deck.CharacterId, 0, 0, 0};
    attribute_ = attribute;
    EditingCards.clear();
    AllCards.clear();
    owned_.clear();
    dirty_ = false;
    Count();
}

// Cards with the attribute NONE fit every character.
bool DeckEditor::Usable(const DeckCardFacts& facts) const {
    return facts.attribute == CARD_ATTRIBUTE::NONE || facts.attribute == attribute_;
}

void DeckEditor::FillAllCards(const std::vector<st_SingleCard>& collection) {
    AllCards.clear();
    owned_.clear();
    for (const st_SingleCard& card : collection) {
        // Recorded before the attribute filter, so CheckValid can tell a card that is owned but
        // foreign to the character from one that is not owned. Repeated entries of a card add up.
        owned_[card.CardId] += card.Quantity;
        if (!Usable(lookup_(card.CardId))) continue;
        st_SingleCard left = card;
        // The collection counts the copies outside the deck.
        left.Quantity = std::max(0, card.Quantity - DeckQuantity(card.CardId));
        AllCards.push_back(left);
    }
    Count();
}

// Works from the totals in owned_, not from the copies currently left, so a second call does not
// take the deck off twice: with 3 owned and 2 in the deck, 1 is left each time. The deck now
// equals the stored one, hence the cleared dirty_.
void DeckEditor::SetDeckCards(const std::vector<st_SingleDeckCard>& cards) {
    EditingCards = ConvertSingleDeckCardToSingleCard(cards);
    for (st_SingleCard& left : AllCards) {
        auto owned = owned_.find(left.CardId);
        int32_t total = owned == owned_.end() ? left.Quantity : owned->second;
        // A stored deck may hold more than is owned: 2 owned and 3 in the deck would give -1,
        // which is raised to 0.
        left.Quantity = std::max(0, total - DeckQuantity(left.CardId));
    }
    dirty_ = false;
    Count();
}

st_SingleCard* DeckEditor::Find(std::vector<st_SingleCard>& list, int32_t cardId) {
    for (st_SingleCard& c : list)
        if (c.CardId == cardId) return &c;
    return nullptr;
}

const st_SingleCard* DeckEditor::Find(const std::vector<st_SingleCard>& list, int32_t cardId) const {
    for (const st_SingleCard& c : list)
        if (c.CardId == cardId) return &c;
    return nullptr;
}

// Needs only a copy left outside the deck; the rarity limit is the business of CanAdd, and
// CheckValid reports a breach. On false nothing has changed. The pointer left stays valid through
// push_back, because that grows the other list.
bool DeckEditor::AddCard(int32_t cardId) {
    st_SingleCard* left = Find(AllCards, cardId);
    if (!left || left->Quantity < 1) return false;
    if (st_SingleCard* inDeck = Find(EditingCards, cardId))
        ++inDeck->Quantity;
    else
        EditingCards.push_back({cardId, 1, left->ItemNew});
    --left->Quantity;
    dirty_ = true;
    Count();
    return true;
}

bool DeckEditor::RemoveCard(int32_t cardId) {
    auto it = std::find_if(EditingCards.begin(), EditingCards.end(),
                           [cardId](const st_SingleCard& c) { return c.CardId == cardId; });
    if (it == EditingCards.end() || it->Quantity < 1) return false;
    if (it->Quantity > 1)
        --it->Quantity;
    else
        EditingCards.erase(it);
    // A deck card that AllCards does not list, such as one of another attribute, just leaves the
    // deck.
    if (st_SingleCard* left = Find(AllCards, cardId)) ++left->Quantity;
    dirty_ = true;
    Count();
    return true;
}

// The quantity is the number of copies already in the deck, so the test is strict: with a limit of
// 3, 2 copies allow another and 3 do not.
bool DeckEditor::CheckCardSelectable(CARD_RARITY rarity, int32_t quantity) const {
    if (RaritySlot(rarity) < 0) return false;
    return quantity < limits_.RarityLimit(rarity);
}

// Asks for a copy left and room under the limit per card. The deck's size and its total of legends
// are not looked at here; CheckValid reports those.
bool DeckEditor::CanAdd(int32_t cardId) const {
    const st_SingleCard* left = Find(AllCards, cardId);
    if (!left || left->Quantity < 1) return false;
    return CheckCardSelectable(lookup_(cardId).rarity, DeckQuantity(cardId));
}

int32_t DeckEditor::DeckQuantity(int32_t cardId) const {
    const st_SingleCard* c = Find(EditingCards, cardId);
    return c ? c->Quantity : 0;
}

int32_t DeckEditor::CollectionQuantity(int32_t cardId) const {
    const st_SingleCard* c = Find(AllCards, cardId);
    return c ? c->Quantity : 0;
}

// An entry stays in AllCards with quantity 0 once its last copy is in the deck, so this can be
// true while CollectionQuantity gives 0.
bool DeckEditor::InCollection(int32_t cardId) const {
    return Find(AllCards, cardId) != nullptr;
}

int32_t DeckEditor::DetailLimit(int32_t cardId) const {
    if (!InCollection(cardId)) return 0;
    return limits_.RarityLimit(lookup_(cardId).rarity);
}

int32_t DeckEditor::CollectionTotal() const {
    int32_t total = 0;
    for (const st_SingleCard& c : AllCards)
        total += c.Quantity;
    return total;
}

// Recounts everything from EditingCards instead of adjusting the old totals, so it may be called
// after any change.
void DeckEditor::Count() {
    CurrentDeckCount = 0;
    CurrentDeckSingle.fill(0);
    CurrentDeckTotalLegend = 0;
    int32_t attack = 0, support = 0, special = 0;
    for (const st_SingleCard& c : EditingCards) {
        DeckCardFacts facts = lookup_(c.CardId);
        CurrentDeckCount += c.Quantity;
        switch (facts.category) {
        case CARD_CATEGORY::ATTACK:
            attack += c.Quantity;
            break;
        case CARD_CATEGORY::SUPPORT:
            support += c.Quantity;
            break;
        case CARD_CATEGORY::SPECIAL:
            special += c.Quantity;
            break;
        }
        if (int slot = RaritySlot(facts.rarity); slot >= 0) {
            // Keeps the largest number of copies of any one card of the rarity, not their sum,
            // because the limit applies per card. Two gold cards with 3 and 1 copies give 3; if
            // that fits the limit, so do the rest.
            int32_t& most = CurrentDeckSingle[static_cast<size_t>(slot)];
            most = std::max(most, c.Quantity);
        }
        if (facts.rarity == CARD_RARITY::LEGEND) CurrentDeckTotalLegend += c.Quantity;
    }
    Editing.Type_Attack = attack;
    Editing.Type_Support = support;
    Editing.Type_Special = special;
}

// Collects every problem instead of stopping at the first; an empty result means the deck may be
// sent.
std::vector<DeckProblem> DeckEditor::CheckValid() const {
    std::vector<DeckProblem> out;
    if (Editing.DeckName.empty()) out.push_back({"deck_err_name", 0});
    // Together these two tests demand exactly DeckCardMax cards: if it were 30, both 29 and 31
    // would be reported.
    if (CurrentDeckCount < limits_.DeckCardMax) out.push_back({"deck_err_card_min", limits_.DeckCardMax});
    if (CurrentDeckCount > limits_.DeckCardMax) out.push_back({"deck_err_card_max", limits_.DeckCardMax});
    if (CurrentDeckTotalLegend > limits_.DeckLegendMax)
        out.push_back({"deck_err_deck_legend", limits_.DeckLegendMax});
    static constexpr const char* rarityWords[cRarities] = {
        "deck_err_bronze", "deck_err_silver", "deck_err_gold", "deck_err_platinum", "deck_err_legend"};
    for (size_t r = 0; r < cRarities; ++r) {
        // Undoes the shift of RaritySlot: slot 0 is rarity value 1. The words above must stay in
        // the same order.
        int32_t limit = limits_.RarityLimit(static_cast<CARD_RARITY>(r + 1));
        if (CurrentDeckSingle[r] > limit) out.push_back({rarityWords[r], limit});
    }
    // A deck loaded from the server may hold what the collection no longer backs, or cards another
    // character's attribute: the server refuses both, so the player hears it before saving.
    bool short_ = false, foreign = false;
    // The flags let each of the two problems be reported once, however many cards cause it. A card
    // with 3 copies in the deck and 2 owned sets the first.
    for (const st_SingleCard& c : EditingCards) {
        auto owned = owned_.find(c.CardId);
        if (owned == owned_.end() || owned->second < c.Quantity) short_ = true;
        if (!Usable(lookup_(c.CardId))) foreign = true;
    }
    if (short_) out.push_back({"deck_err_owned", 0});
    if (foreign) out.push_back({"deck_err_chara", 0});
    return out;
}

std::vector<st_SingleDeckCard> DeckEditor::DeckCards() const {
    return ConvertSingleCardToSingleDeckCard(EditingCards);
}

void DeckEditor::Rename(const std::string& name) {
    // Confirming the same name again does not count as a change.
    if (name == Editing.DeckName) return;
    Editing.DeckName = name;
    dirty_ = true;
}

// Returns positions in the given list, not cards, so the list itself keeps its order. The facts
// are looked up once per card before sorting, which spares the comparisons a lookup each. Costs 3,
// 1, 3 sorted by cost give the positions 1, 0, 2.
std::vector<size_t> DeckEditor::Visible(const std::vector<st_SingleCard>& cards, DeckCardOrder order,
                                        DeckCardFilter filter) const {
    struct Entry {
        size_t index;
        DeckCardFacts facts;
    };
    std::vector<Entry> entries;
    entries.reserve(cards.size());
    for (size_t i = 0; i < cards.size(); ++i) {
        DeckCardFacts facts = lookup_(cards[i].CardId);
        bool shown = filter == DeckCardFilter::ALL ||
                     (filter == DeckCardFilter::ATTACK && facts.category == CARD_CATEGORY::ATTACK) ||
                     (filter == DeckCardFilter::SUPPORT && facts.category == CARD_CATEGORY::SUPPORT) ||
                     (filter == DeckCardFilter::SPECIAL && facts.category == CARD_CATEGORY::SPECIAL);
        if (shown) entries.push_back({i, facts});
    }
    // Stable: equal keys keep the answer order.
    if (order == DeckCardOrder::COST)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.facts.cost < b.facts.cost; });
    else if (order == DeckCardOrder::RARITY)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            // Reversed comparison: the highest rarity comes first, whereas cost runs upwards.
            return static_cast<int>(a.facts.rarity) > static_cast<int>(b.facts.rarity);
        });
    std::vector<size_t> out;
    out.reserve(entries.size());
    for (const Entry& e : entries)
        out.push_back(e.index);
    return out;
}

} // namespace Tallowmere
