// The deck editor's rules on a small card set of our own: what the collection side offers a character,
// moving copies both ways, the counts, which cards can still be added, the checks before a save (each
// refusal with its word and limit, in the order the player reads them) and the order and filter of the
// collection side.
#include "screens/collection/DeckRules.h"

#include <gtest/gtest.h>
#include <map>

using namespace Tallowmere;

namespace {

// Six cards a deck of six holds; the limits are small so a case needs few copies.
constexpr DeckLimits kLimits{6, 1, 3, 2, 2, 1, 1};

// The ids double as keys of Facts. The enum is unscoped with an int32_t base, so its names can be
// written straight into the card records.
enum Card : int32_t {
    RED_BRONZE = 1,  // red attack, cost 3
    SILVER = 2,      // no attribute, support, cost 1
    RED_GOLD = 3,    // red special, cost 5
    LEGEND = 4,      // no attribute, attack, cost 7
    BLUE_BRONZE = 5, // blue attack: not a red character's
    PLATINUM = 6,    // no attribute, support, cost 2
    // No attribute, special, cost 6: one less than LEGEND, so the order by cost swaps the two
    // while the order by rarity leaves them tied.
    LEGEND_TWO = 7,  // a second legend
};

// The lookup handed to each DeckEditor in place of the master data. An id outside the table gives
// default facts instead of an error.
DeckCardFacts Facts(int32_t id) {
    static const std::map<int32_t, DeckCardFacts> cards = {
        {RED_BRONZE, {CARD_RARITY::BRONZE, CARD_ATTRIBUTE::RED, CARD_CATEGORY::ATTACK, 3}},
        {SILVER, {CARD_RARITY::SILVER, CARD_ATTRIBUTE::NONE, CARD_CATEGORY::SUPPORT, 1}},
        {RED_GOLD, {CARD_RARITY::GOLD, CARD_ATTRIBUTE::RED, CARD_CATEGORY::SPECIAL, 5}},
        {LEGEND, {CARD_RARITY::LEGEND, CARD_ATTRIBUTE::NONE, CARD_CATEGORY::ATTACK, 7}},
        {BLUE_BRONZE, {CARD_RARITY::BRONZE, CARD_ATTRIBUTE::BLUE, CARD_CATEGORY::ATTACK, 3}},
        {PLATINUM, {CARD_RARITY::PLATINUM, CARD_ATTRIBUTE::NONE, CARD_CATEGORY::SUPPORT, 2}},
        {LEGEND_TWO, {CARD_RARITY::LEGEND, CARD_ATTRIBUTE::NONE, CARD_CATEGORY::SPECIAL, 6}},
    };
    auto it = cards.find(id);
    return it == cards.end() ? DeckCardFacts{} : it->second;
}

// Plenty of every card: only the deck's own rules can refuse.
const std::vector<st_SingleCard> kCollection = {
    {RED_BRONZE, 5, false},  {SILVER, 5, true},    {RED_GOLD, 5, false},   {LEGEND, 5, false},
    {BLUE_BRONZE, 5, false}, {PLATINUM, 5, false}, {LEGEND_TWO, 5, false},
};

// Turns counts into one record per copy, in the order given: {SILVER, 2}, {RED_BRONZE, 1} becomes
// silver, silver, red bronze.
std::vector<st_SingleDeckCard> Copies(std::initializer_list<std::pair<int32_t, int>> cards) {
    std::vector<st_SingleDeckCard> out;
    for (auto [id, n] : cards)
        for (int i = 0; i < n; ++i)
            out.push_back({id});
    return out;
}

// A red character's existing deck "Deck" over that collection.
DeckEditor Loaded(const std::vector<st_SingleDeckCard>& deck,
                  const std::vector<st_SingleCard>& collection = kCollection, std::string name = "Deck") {
    // The steps run in this order: the deck and its character's attribute, then the collection
    // offered to that character, then the deck's copies, which are taken off the collection side.
    DeckEditor editor(kLimits, Facts);
    // The deck id 12 is read back in the test of the saved copies.
    editor.StartExisting({12, name, 1, 0, 0, 0}, CARD_ATTRIBUTE::RED);
    editor.FillAllCards(collection);
    editor.SetDeckCards(deck);
    return editor;
}

// The whole list of problems is compared, so an extra problem or a different order fails as well.
// The number in a problem is the limit that was broken, or 0 where there is none to show, as for
// the name, the owned copies and the character.
TEST(DeckRulesTest, EachRefusalHasItsWordAndLimitInReadingOrder) {
    struct Case {
        const char* what;
        // The sizes are chosen so that only the meant rule breaks. One card over is 3 + 2 + 2 = 7
        // against 6, with the gold card still at its limit of 2. The gold case is 3 + 3 = 6, a
        // full deck, so only the gold limit is reported.
        std::vector<st_SingleDeckCard> deck;
        // Differs from kCollection only in the two cases about owned copies: one has 2 of a card
        // the deck holds 3 times, the other lacks the card altogether.
        std::vector<st_SingleCard> collection;
        std::string name;
        // Empty for a valid deck. The last case breaks three rules at once, with 7 cards, 4 bronze
        // and 3 gold: the deck's size is reported first, then the rarities from bronze up.
        std::vector<DeckProblem> expected;
    } cases[] = {
        {"a full deck within every limit",
         Copies({{RED_BRONZE, 3}, {SILVER, 2}, {LEGEND, 1}}),
         kCollection,
         "Deck",
         {}},
        {"one card short",
         Copies({{RED_BRONZE, 3}, {SILVER, 2}}),
         kCollection,
         "Deck",
         {{"deck_err_card_min", 6}}},
        {"one card over",
         Copies({{RED_BRONZE, 3}, {SILVER, 2}, {RED_GOLD, 2}}),
         kCollection,
         "Deck",
         {{"deck_err_card_max", 6}}},
        {"a gold card over its limit",
         Copies({{RED_BRONZE, 3}, {RED_GOLD, 3}}),
         kCollection,
         "Deck",
         {{"deck_err_gold", 2}}},
        {"a bronze card over its limit",
         Copies({{RED_BRONZE, 4}, {SILVER, 2}}),
         kCollection,
         "Deck",
         {{"deck_err_bronze", 3}}},
        {"two legend cards, one of each",
         Copies({{RED_BRONZE, 3}, {SILVER, 1}, {LEGEND, 1}, {LEGEND_TWO, 1}}),
         kCollection,
         "Deck",
         {{"deck_err_deck_legend", 1}}},
        {"a card owned fewer times than the deck holds",
         Copies({{RED_BRONZE, 3}, {SILVER, 2}, {RED_GOLD, 1}}),
         {{RED_BRONZE, 2, false}, {SILVER, 5, false}, {RED_GOLD, 5, false}},
         "Deck",
         {{"deck_err_owned", 0}}},
        {"a card the deck's owner does not have at all",
         Copies({{RED_BRONZE, 3}, {SILVER, 2}, {PLATINUM, 1}}),
         {{RED_BRONZE, 5, false}, {SILVER, 5, false}},
         "Deck",
         {{"deck_err_owned", 0}}},
        {"another character's cards",
         Copies({{RED_BRONZE, 3}, {SILVER, 2}, {BLUE_BRONZE, 1}}),
         kCollection,
         "Deck",
         {{"deck_err_chara", 0}}},
        {"no name and too few cards: the name first",
         Copies({{RED_BRONZE, 1}}),
         kCollection,
         "",
         {{"deck_err_name", 0}, {"deck_err_card_min", 6}}},
        {"too many cards and two rarities over",
         Copies({{RED_BRONZE, 4}, {RED_GOLD, 3}}),
         kCollection,
         "Deck",
         {{"deck_err_card_max", 6}, {"deck_err_bronze", 3}, {"deck_err_gold", 2}}},
    };
    for (const Case& c : cases) {
        // A new editor for each case, so nothing carries over from the one before.
        DeckEditor editor = Loaded(c.deck, c.collection, c.name);
        // For the blue card only the character problem is expected, not the owned one, although a
        // red character's collection side does not offer that card.
        EXPECT_EQ(editor.CheckValid(), c.expected) << c.what;
    }
}

// Loading a deck takes its copies off the collection side, so the two sides together hold what the
// player owns of each offered card.
TEST(DeckRulesTest, TheCollectionSideHoldsTheCharactersCardsLessTheCopiesInTheDeck) {
    // The deck holds 2 of a card the player owns 3 times.
    DeckEditor editor = Loaded(Copies({{RED_BRONZE, 2}, {SILVER, 1}}),
                               {{RED_BRONZE, 3, false}, {BLUE_BRONZE, 4, false}, {SILVER, 1, true}});
    ASSERT_EQ(editor.AllCards.size(), 2u) << "the blue card is not offered to a red character";
    // 3 owned less 2 in the deck leaves 1.
    EXPECT_EQ(editor.AllCards[0], (st_SingleCard{RED_BRONZE, 1, false}));
    // The only copy is in the deck, yet the entry stays with a quantity of 0 and keeps its mark.
    EXPECT_EQ(editor.AllCards[1], (st_SingleCard{SILVER, 0, true}));
    EXPECT_EQ(editor.DeckQuantity(RED_BRONZE), 2);
    // Counts copies, not entries: 1 + 0.
    EXPECT_EQ(editor.CollectionTotal(), 1);
    EXPECT_EQ(editor.CurrentDeckCount, 3);
    // The type counts go by copies too: two of the one attack card make 2.
    EXPECT_EQ(editor.Editing.Type_Attack, 2);
    EXPECT_EQ(editor.Editing.Type_Support, 1);
    // Filling the editor from a saved deck does not count as a change.
    EXPECT_FALSE(editor.Dirty());
}

// Starts from an empty new deck with 2 gold and 1 silver in the collection, and follows the gold
// card all the way in and back out. A refused move returns false and leaves the counts as they
// were.
TEST(DeckRulesTest, CopiesMoveBothWaysAndNothingMovesWithoutACopy) {
    DeckEditor editor(kLimits, Facts);
    editor.StartNew(1, "New", CARD_ATTRIBUTE::RED);
    editor.FillAllCards({{RED_GOLD, 2, true}, {SILVER, 1, false}});

    EXPECT_TRUE(editor.AddCard(RED_GOLD));
    EXPECT_EQ(editor.EditingCards, (std::vector<st_SingleCard>{{RED_GOLD, 1, true}})) << "keeps its new mark";
    EXPECT_TRUE(editor.AddCard(RED_GOLD));
    // Both copies are in the deck now, which is why the next add is refused.
    EXPECT_EQ(editor.CollectionQuantity(RED_GOLD), 0);
    EXPECT_FALSE(editor.AddCard(RED_GOLD)) << "no copy left";
    EXPECT_FALSE(editor.AddCard(BLUE_BRONZE)) << "not in the collection side";
    EXPECT_EQ(editor.CurrentDeckCount, 2);
    // Index 2 of the per-rarity counts is gold.
    EXPECT_EQ(editor.CurrentDeckSingle[2], 2) << "gold: two copies of one card";
    EXPECT_TRUE(editor.Dirty());

    EXPECT_TRUE(editor.RemoveCard(RED_GOLD));
    EXPECT_EQ(editor.DeckQuantity(RED_GOLD), 1);
    EXPECT_EQ(editor.CollectionQuantity(RED_GOLD), 1);
    EXPECT_TRUE(editor.RemoveCard(RED_GOLD));
    EXPECT_TRUE(editor.EditingCards.empty()) << "the last copy removes the entry";
    // The deck no longer holds the card, so this must not add a copy to the collection: the next
    // line still finds the original 2.
    EXPECT_FALSE(editor.RemoveCard(RED_GOLD));
    EXPECT_EQ(editor.CollectionQuantity(RED_GOLD), 2);
    EXPECT_EQ(editor.CurrentDeckCount, 0);
}

TEST(DeckRulesTest, ACardAtItsRarityLimitCannotBeAddedAndItsDetailShowsTheLimit) {
    // 5 owned less 2 in the deck leaves 3 copies, so it is the rarity limit that stops the card
    // below, not a lack of copies.
    DeckEditor editor = Loaded(Copies({{RED_GOLD, 2}}));
    // The second argument is the number of copies already held: with a gold limit of 2, holding 2
    // leaves no room and holding 1 leaves room for one more.
    EXPECT_FALSE(editor.CheckCardSelectable(CARD_RARITY::GOLD, 2));
    EXPECT_TRUE(editor.CheckCardSelectable(CARD_RARITY::GOLD, 1));
    EXPECT_FALSE(editor.CheckCardSelectable(static_cast<CARD_RARITY>(9), 0)) << "an unknown rarity";
    EXPECT_FALSE(editor.CanAdd(RED_GOLD));
    EXPECT_TRUE(editor.CanAdd(SILVER));
    EXPECT_EQ(editor.DetailLimit(RED_GOLD), 2);
    EXPECT_EQ(editor.DetailLimit(BLUE_BRONZE), 0) << "not in the collection side";
    // The plus button is the only other way in; the add itself leaves the limit to the save check.
    EXPECT_TRUE(editor.AddCard(RED_GOLD));
    // The deck now has 3 gold cards, which breaks two rules: 3 cards are fewer than 6, and 3
    // copies are over the gold limit of 2. The size comes first, the rarity last.
    EXPECT_EQ(editor.CheckValid().front(), (DeckProblem{"deck_err_card_min", 6}));
    EXPECT_EQ(editor.CheckValid().back(), (DeckProblem{"deck_err_gold", 2}));
}

// Saving needs one record per copy again, with the copies of a card side by side.
TEST(DeckRulesTest, TheSavedCopiesAreGroupedByCardInDeckOrder) {
    DeckEditor editor = Loaded(Copies({{SILVER, 1}, {RED_BRONZE, 2}}));
    // The added copy joins the silver entry at the front instead of going to the end, so the
    // result is silver twice, then red bronze twice.
    editor.AddCard(SILVER);
    EXPECT_EQ(editor.DeckCards(), Copies({{SILVER, 2}, {RED_BRONZE, 2}}));
    editor.Rename("Renamed");
    EXPECT_EQ(editor.Editing.DeckName, "Renamed");
    // Renaming leaves the id alone, so the editor still stands for the same deck.
    EXPECT_EQ(editor.Editing.DeckId, 12);
}

TEST(DeckRulesTest, TheCollectionSideSortsAndFiltersWithoutLosingTheAnswerOrderOfTies) {
    DeckEditor editor(kLimits, Facts);
    editor.StartNew(1, "New", CARD_ATTRIBUTE::NONE);
    // A character of no attribute takes only the cards of no attribute.
    editor.FillAllCards(kCollection);
    std::vector<int32_t> ids;
    for (const st_SingleCard& c : editor.AllCards)
        ids.push_back(c.CardId);
    // Four of the seven cards have no attribute, and they keep the order of the collection. The
    // cases below start from this list.
    EXPECT_EQ(ids, (std::vector<int32_t>{SILVER, LEGEND, PLATINUM, LEGEND_TWO}));

    // Visible returns indices into the list it is given, so they are turned back into card ids
    // here. AllCards itself is not reordered.
    auto shown = [&](DeckCardOrder order, DeckCardFilter filter) {
        std::vector<int32_t> out;
        for (size_t i : editor.Visible(editor.AllCards, order, filter))
            out.push_back(editor.AllCards[i].CardId);
        return out;
    };
    // Cost runs upwards: 1, 2, 6, 7. Rarity runs from the highest down, and the two legends tie,
    // so LEGEND stays ahead of LEGEND_TWO as in the collection. A filter keeps one category and
    // leaves the order of the rest as it is.
    struct Case {
        DeckCardOrder order;
        DeckCardFilter filter;
        std::vector<int32_t> expected;
    } cases[] = {
        {DeckCardOrder::ANSWER, DeckCardFilter::ALL, {SILVER, LEGEND, PLATINUM, LEGEND_TWO}},
        {DeckCardOrder::COST, DeckCardFilter::ALL, {SILVER, PLATINUM, LEGEND_TWO, LEGEND}},
        {DeckCardOrder::RARITY, DeckCardFilter::ALL, {LEGEND, LEGEND_TWO, PLATINUM, SILVER}},
        {DeckCardOrder::ANSWER, DeckCardFilter::SUPPORT, {SILVER, PLATINUM}},
        {DeckCardOrder::COST, DeckCardFilter::ATTACK, {LEGEND}},
        {DeckCardOrder::ANSWER, DeckCardFilter::SPECIAL, {LEGEND_TWO}},
    };
    // The same editor serves all the cases, so a case that changed its list would show up in the
    // ones after it.
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.order, c.filter), c.expected)
            << "order " << static_cast<int>(c.order) << " filter " << static_cast<int>(c.filter);
}

} // namespace
