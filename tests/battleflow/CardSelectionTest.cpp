// The card selection: the draw into the hand from 20- and 5-card decks, the extra draws, the slots of
// used cards refilled while unused picks stay, the cost budget with its first-pick rule, keys and
// time-out, and the strip and card use in a running training battle: cards lost to their turn or area
// condition, cards that act, extra draws from AddCard, and cut-in cards played at once.
#include "GameFlowFixture.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "platform/Input.h"

#include <algorithm>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class CardSelectionTest : public GameFlowFixture {
protected:
    // A bare selection popup in a node of its own.
    PopupSelectCard& Popup() {
        if (!popup) {
            Platform::Node* node = App().Root().Create<Platform::Node>("PopupSelectCard");
            popup = node->AddBehaviour<PopupSelectCard>();
            popup->OnDecideCards = [this](const std::vector<st_SingleDeckCard>& picked,
                                          const std::vector<st_SingleDeckCard>& deck) {
                lastPicked = picked;
                lastDeck = deck;
                ++decisions;
            };
            Frames(1);
        }
        return *popup;
    }
    std::vector<int> FilledSlots() {
        std::vector<int> out;
        for (int i = 0; i < Popup().SlotCount(); ++i)
            if (Popup().ExtractionCards[static_cast<size_t>(i)].IsExist) out.push_back(i);
        return out;
    }
    void Pick(int slot) {
        Popup().ActiveCard(slot); // focus
        Popup().ActiveCard(slot); // pick
    }
    PopupSelectCard* popup = nullptr;
    std::vector<st_SingleDeckCard> lastPicked, lastDeck;
    int decisions = 0;
};

} // namespace

TEST_F(CardSelectionTest, TheDrawFillsEightSlotsFromTheDeckAndExtraDrawsTheRest) {
    const struct {
        int deck;
        int addCards;
        std::vector<int> slots;
        size_t deckBack;
    } cases[] = {
        {20, 0, {0, 1, 2, 3, 4, 5, 6, 7}, 12},       {5, 0, {0, 1, 2, 3, 4}, 0},
        {20, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10}, {20, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
        {9, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.deck) + " cards, " + std::to_string(c.addCards) + " extra");
        popup = nullptr;
        Popup().AddCardCount = c.addCards;
        auto deck = Deck(c.deck);
        Popup().Open(deck);
        EXPECT_EQ(FilledSlots(), c.slots);
        EXPECT_EQ(Popup().AddCardCount, 0) << "reset after every draw";
        Popup().DecideCards();
        EXPECT_EQ(lastDeck.size(), c.deckBack);
        EXPECT_TRUE(lastPicked.empty());
        // Every card is either in the hand or in the deck passed back, once.
        std::vector<int> all;
        for (int s : FilledSlots())
            all.push_back(Popup().ExtractionCards[static_cast<size_t>(s)].SingleCard.CardId);
        for (const auto& card : lastDeck)
            all.push_back(card.CardId);
        std::sort(all.begin(), all.end());
        std::vector<int> expected;
        for (const auto& card : Deck(c.deck))
            expected.push_back(card.CardId);
        EXPECT_EQ(all, expected);
        popup->GetNode().Destroy();
        Frames(1);
    }
}

TEST_F(CardSelectionTest, UsedPicksFreeTheirSlotsForTheNextDrawAndUnusedOnesStay) {
    Store().CommonParams.CardTotalCost = 100;
    auto deck = Deck(20);
    Popup().Open(deck);
    Pick(0);
    Pick(3);
    Pick(5);
    ASSERT_EQ(Popup().SelectedCards, (std::vector<int32_t>{0, 3, 5}));
    const int kept = Popup().ExtractionCards[5].SingleCard.CardId;
    Popup().DecideCards();
    ASSERT_EQ(lastPicked.size(), 3u);
    deck = lastDeck;
    Frames(30);
    Popup().DeleteCardsInExtractionCards(2); // the first two picks were used in the turn
    Popup().Open(deck);
    EXPECT_EQ(Popup().DrawnSlots(), (std::vector<int32_t>{0, 3})) << "only the used slots are drawn again";
    EXPECT_EQ(Popup().ExtractionCards[5].SingleCard.CardId, kept);
    Popup().DecideCards();
    EXPECT_EQ(lastDeck.size(), 10u);
}

TEST_F(CardSelectionTest, TheFirstPickIgnoresTheBudgetAndLaterPicksMustFitIt) {
    Store().CommonParams.CardTotalCost = 3;
    // Card 10 costs 5, card 40 costs 1, card 1 costs 2.
    std::vector<st_SingleDeckCard> deck{{10}, {40}, {1}};
    Popup().Open(deck);
    auto slotOf = [this](int cardId) {
        for (int i = 0; i < Popup().SlotCount(); ++i)
            if (Popup().ExtractionCards[static_cast<size_t>(i)].SingleCard.CardId == cardId) return i;
        return -1;
    };
    Pick(slotOf(10));
    EXPECT_EQ(Popup().SelectedCards.size(), 1u) << "over the budget, but the first";
    EXPECT_EQ(Popup().RemainingCost(), -2);
    Pick(slotOf(40));
    EXPECT_EQ(Popup().SelectedCards.size(), 1u) << "the total already exceeds the budget";
    Popup().RemoveLastCard();
    EXPECT_TRUE(Popup().SelectedCards.empty());
    Pick(slotOf(1));
    Pick(slotOf(40));
    EXPECT_EQ(Popup().SelectedCards.size(), 2u) << "2 + 1 fits 3";
    Pick(slotOf(10));
    EXPECT_EQ(Popup().SelectedCards.size(), 2u);
    Popup().DecideCards();
    EXPECT_EQ(lastPicked, (std::vector<st_SingleDeckCard>{{1}, {40}})) << "in pick order";
}

TEST_F(CardSelectionTest, KeysMoveTheCursorPickAndConfirmAndTheTimeOutConfirmsWhatIsPicked) {
    auto deck = Deck(20);
    Popup().Open(deck);
    auto& input = App().Input();
    auto press = [&](Platform::Key k) {
        input.PressKey(k);
        Frames(2);
    };
    press(Platform::Key::Right);
    press(Platform::Key::X); // focus slot 1 was done by the move; X picks it
    EXPECT_EQ(Popup().SelectedCards, (std::vector<int32_t>{1}));
    press(Platform::Key::Z);
    EXPECT_TRUE(Popup().SelectedCards.empty());
    press(Platform::Key::X);
    press(Platform::Key::Down);
    press(Platform::Key::X);
    EXPECT_EQ(Popup().SelectedCards, (std::vector<int32_t>{1, 6}));
    press(Platform::Key::Down);
    press(Platform::Key::X); // the confirm row
    EXPECT_EQ(decisions, 1);
    EXPECT_EQ(lastPicked.size(), 2u);

    deck = lastDeck;
    Frames(30);
    Popup().DeleteCardsInExtractionCards(0);
    Popup().Open(deck);
    const int frames = static_cast<int>(Popup().TimeLimit * 60) + 2;
    Frames(frames);
    EXPECT_EQ(decisions, 2) << "the time-out confirms";
    EXPECT_TRUE(lastPicked.empty()) << "an empty selection outside the tutorial";
}
