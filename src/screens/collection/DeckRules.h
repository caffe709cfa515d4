#pragma once
// The state and the rules of the deck editor, apart from its screen: the deck being edited with its
// cards (one entry per card), what is left of the collection beside it, moving copies between the two,
// the counts shown, which cards can still be added, and the checks made before a save.
//
// A card's facts (rarity, attribute, category) come through a lookup, so the rules run on any card set;
// the screen passes the master data's.
#include "api/CardRecords.h"
#include "masterdata/BattleRecords.h"
#include "masterdata/CatalogueRecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Tallowmere {

// The deck rules of the common parameters.
struct DeckLimits {
    int32_t DeckCardMax = 0;
    int32_t DeckLegendMax = 0;
    int32_t DeckRareMaxBronze = 0;
    int32_t DeckRareMaxSilver = 0;
    int32_t DeckRareMaxGold = 0;
    int32_t DeckRareMaxPlatinum = 0;
    int32_t DeckRareMaxLegend = 0;

    static DeckLimits From(const COMMON_PARAMS& params);
    // The most copies of one card of that rarity; 0 for any other value.
    int32_t RarityLimit(CARD_RARITY rarity) const;
};

// What the editor needs to know of a card.
struct DeckCardFacts {
    CARD_RARITY rarity = static_cast<CARD_RARITY>(0);
    CARD_ATTRIBUTE attribute = CARD_ATTRIBUTE::NONE;
    CARD_CATEGORY category = CARD_CATEGORY::ATTACK;
    int32_t cost = 0;
};
using DeckCardLookup = std::function<DeckCardFacts(int32_t cardId)>;

// One reason a deck cannot be saved: a word key and the limit that goes in place of its "{0}".
struct DeckProblem {
    std::string word;
    int32_t limit = 0;
    bool operator==(const DeckProblem&) const = default;
};

// How the collection side is ordered and which cards it shows.
enum class DeckCardOrder { ANSWER = 0, COST = 1, RARITY = 2 };
enum class DeckCardFilter { ALL = 0, ATTACK = 1, SUPPORT = 2, SPECIAL = 3 };

// The player's level of a character, 0 when the player does not have it.
int32_t LevelOf(const CharacterContainer& characters, int32_t charaId);

class DeckEditor {
public:
    static constexpr size_t cRarities = 5; // BRONZE … LEGEND

    DeckEditor(DeckLimits limits, DeckCardLookup lookup);

    st_SingleDeck Editing;
    std::vector<st_SingleCard> EditingCards; // the deck: one entry per card with its copies
    std::vector<st_SingleCard> AllCards;     // the usable collection: the copies not in the deck

    // ---- counts, up to date after every change ----
    int32_t CurrentDeckCount = 0;
    std::array<int32_t, cRarities> CurrentDeckSingle{}; // the most copies of one card, by rarity
    int32_t CurrentDeckTotalLegend = 0;

    const DeckLimits& Limits() const { return limits_; }
    DeckCardFacts Facts(int32_t cardId) const { return lookup_(cardId); }

    // A new deck of that character with that name and no cards.
    void StartNew(int32_t characterId, const std::string& name, CARD_ATTRIBUTE attribute);
    // An existing deck (its cards come later with SetDeckCards).
    void StartExisting(const st_SingleDeck& deck, CARD_ATTRIBUTE attribute);
    // AllCards from the collection in answer order: the cards of no attribute and those of the deck's
    // character's attribute. Copies already in the deck are taken off.
    void FillAllCards(const std::vector<st_SingleCard>& collection);
    // The deck's cards (one entry per copy) become EditingCards; AllCards loses the copies they hold.
    void SetDeckCards(const std::vector<st_SingleDeckCard>& cards);

    // One copy from the collection into the deck; false (nothing changes) without a copy left.
    bool AddCard(int32_t cardId);
    // One copy from the deck back to the collection; false when the deck has none.
    bool RemoveCard(int32_t cardId);
    // quantity copies of a card of that rarity leave room for one more.
    bool CheckCardSelectable(CARD_RARITY rarity, int32_t quantity) const;
    // Whether a collection card can be added now: a copy left and room under its rarity's limit.
    bool CanAdd(int32_t cardId) const;

    int32_t DeckQuantity(int32_t cardId) const;
    int32_t CollectionQuantity(int32_t cardId) const;
    bool InCollection(int32_t cardId) const;
    // The limit shown in the card detail: the rarity's, or 0 for a card not in the usable collection.
    int32_t DetailLimit(int32_t cardId) const;
    // Copies left in the usable collection.
    int32_t CollectionTotal() const;

    // Why the deck cannot be saved, in the order the player reads them; empty when it can.
    std::vector<DeckProblem> CheckValid() const;
    // The deck's copies in deck order, for the save request.
    std::vector<st_SingleDeckCard> DeckCards() const;
    // Changed since it was started or last marked saved.
    bool Dirty() const { return dirty_; }
    void MarkSaved() { dirty_ = false; }
    void Rename(const std::string& name);

    // The indices of AllCards (or EditingCards) shown, in the order chosen.
    std::vector<size_t> Visible(const std::vector<st_SingleCard>& cards, DeckCardOrder order,
                                DeckCardFilter filter) const;

private:
    void Count();
    st_SingleCard* Find(std::vector<st_SingleCard>& list, int32_t cardId);
    const st_SingleCard* Find(const std::vector<st_SingleCard>& list, int32_t cardId) const;
    bool Usable(const DeckCardFacts& facts) const;

    DeckLimits limits_;
    DeckCardLookup lookup_;
    CARD_ATTRIBUTE attribute_ = CARD_ATTRIBUTE::NONE;
    std::map<int32_t, int32_t> owned_; // every copy the player owns, by card, usable or not
    bool dirty_ = false;
};

} // namespace Tallowmere
