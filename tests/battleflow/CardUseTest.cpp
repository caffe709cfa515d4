// Cards in a running training battle: the first picked card is used first; a card whose turn or area
// condition fails is lost with a "Miss"; a card without the cut-in flag acts at once, a cut-in card on
// the next frame; AddCard gives the next selection extra draws; the strip follows; and the normal attack
// takes HP from the opponent.
#include "GameFlowFixture.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class CardUseTest : public GameFlowFixture {
protected:
    // A training battle whose first turn runs with these cards picked, in this order.
    void RunTurnWith(const std::vector<int>& picks) {
        // Eight cards, so the first draw takes them all; the rest of the deck comes after.
        std::vector<st_SingleDeckCard> deck;
        for (int id : picks)
            deck.push_back({id});
        while (deck.size() < 8)
            deck.push_back({1});
        Store().CommonParams.CardTotalCost = 100;
        MakeScene(GameModeType::Training);
        StartTraining(deck);
        std::vector<int>& used = pickedSlots;
        for (int id : picks) {
            for (int slot = 0; slot < Cards().SlotCount(); ++slot) {
                const auto& entry = Cards().ExtractionCards[static_cast<size_t>(slot)];
                if (!entry.IsExist || entry.SingleCard.CardId != id ||
                    std::find(used.begin(), used.end(), slot) != used.end())
                    continue;
                used.push_back(slot);
                Cards().ActiveCard(slot);
                Cards().ActiveCard(slot);
                break;
            }
        }
        ASSERT_EQ(Cards().SelectedCards.size(), picks.size());
        Cards().DecideCards();
        ASSERT_TRUE(StepUntil([this] { return Scene().IsTurnStarted(); }));
        Scene().battleLogger.GetLog().clear();
        Scene().CurrentDeck = Deck(12, 1);
    }
    std::vector<int> pickedSlots;
    std::vector<int> Picked() {
        std::vector<int> out;
        for (const auto& c : Scene().SelectedCards)
            out.push_back(c.CardId);
        return out;
    }
    // Raised attacks' ids.
    std::vector<int> RaisedAttacks() {
        std::vector<int> out;
        for (const auto& e : Scene().battleLogger.GetLog())
            if (e.owner == "me" && e.type == "CHARA_ATTACK") out.push_back(e.value.attack_id);
        return out;
    }
};

} // namespace

TEST_F(CardUseTest, ACardFailingItsTurnOrAreaConditionIsLost) {
    // Card 52 needs 4 columns of the opponent's area (it holds 3); card 10 may be used from turn 3.
    RunTurnWith({52, 10, 1});
    Scene().RaiseCardAttack(0, 1);
    EXPECT_EQ(Picked(), (std::vector<int>{10, 1}));
    EXPECT_EQ(Scene().UsedCardCount, 1);
    Scene().RaiseCardAttack(0, 1);
    EXPECT_EQ(Picked(), (std::vector<int>{1}));
    EXPECT_EQ(Scene().UsedCardCount, 2);
    Frames(30);
    EXPECT_TRUE(RaisedAttacks().empty()) << "lost cards launch nothing";
    EXPECT_FALSE(Scene().CARDSKILLLOCK);
}

TEST_F(CardUseTest, ACardActsAtOnceAndACutInCardOnTheNextFrameOnceItsTurnHasCome) {
    RunTurnWith({1, 10});
    Scene().RaiseCardAttack(0, 1);
    EXPECT_EQ(Picked(), (std::vector<int>{10}));
    ASSERT_TRUE(StepUntil([this] { return !RaisedAttacks().empty(); }, 120));
    EXPECT_EQ(RaisedAttacks().front(), Store().GetCardDetailData(1).AttackId);

    Scene().CurrentTurn = 3;
    Scene().battleLogger.GetLog().clear();
    Scene().RaiseCardAttack(0, 1);
    EXPECT_TRUE(Scene().WaitUseCutinCard) << "the cut-in card waits for the decision";
    EXPECT_TRUE(Scene().CARDSKILLLOCK);
    EXPECT_EQ(Picked(), (std::vector<int>{10}));
    Frames(1);
    EXPECT_TRUE(Picked().empty()) << "training plays it on the next frame";
    EXPECT_FALSE(Scene().CARDSKILLLOCK);
    EXPECT_FALSE(Scene().InCutinCardAnim);
    EXPECT_FALSE(Scene().GetBattleServer()->IsFreeze());
    bool skillRaised = false;
    for (const auto& e : Scene().battleLogger.GetLog())
        skillRaised |= e.owner == "me" && e.type == "SYSTEM_CARD_SKILL" && e.value.card_id == 10;
    EXPECT_TRUE(skillRaised);
    ASSERT_TRUE(StepUntil([this] { return !RaisedAttacks().empty(); }, 240));
    EXPECT_EQ(RaisedAttacks().front(), 110);
    EXPECT_EQ(Scene().UsedCardCount, 2);
}

TEST_F(CardUseTest, AnAddCardSkillGivesTheNextSelectionExtraDraws) {
    RunTurnWith({40});
    Scene().RaiseCardAttack(0, 1);
    EXPECT_EQ(Cards().AddCardCount, 1);
    Scene().EndTurn();
    ASSERT_TRUE(RunUntil([this] { return Cards().IsOpen(); }));
    EXPECT_EQ(Cards().AddCardCount, 0);
    EXPECT_EQ(Cards().DrawnSlots(), (std::vector<int32_t>{pickedSlots[0], 8}))
        << "the used slot and one extra";
}

TEST_F(CardUseTest, WithNoCardsPickedTheCardButtonDoesNothingAndNormalAttacksHitTheOpponent) {
    RunTurnWith({});
    Scene().RaiseCardAttack(0, 1);
    EXPECT_EQ(Scene().UsedCardCount, 0);
    const int32_t before = Scene().PlayerChara2->GetHP();
    Scene().PlayerChara1->NormalAttack();
    ASSERT_TRUE(StepUntil([&] { return Scene().PlayerChara2->GetHP() < before; }, 180))
        << "the shot flies along the row to the opponent";
}

TEST_F(CardUseTest, ACardAttackUpEffectAddsItsPointsToTheCardsAttack) {
    RunTurnWith({1});
    Scene().BuffPoint = 0;
    Scene().PlayerChara1->AddDebuff(Store().GetDebuff(14)); // BUFF_CARDATTACK_UP of 20 points
    Scene().battleLogger.GetLog().clear();
    Scene().RaiseCardAttack(0, 1);
    ASSERT_TRUE(StepUntil([this] { return !RaisedAttacks().empty(); }, 120));
    int32_t buff = -1;
    for (const auto& e : Scene().battleLogger.GetLog())
        if (e.owner == "me" && e.type == "CHARA_ATTACK") buff = e.value.buff;
    EXPECT_EQ(buff, 20);
}
