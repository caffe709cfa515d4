// The training opponents that act: a "fighter" hurts a player who stands still and plays cards, the same
// way on every run of one seed; a "mover" only moves, and only between its own panels; a "passive" one
// never acts. Their events come through the screen's online receive path, in the opponent's view. And the
// brain behind them reacts like a person: never on the frame a threat appears, and not to every threat.
#include "battleflow/TrainingOpponent.h"

#include "GameFlowFixture.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/MockServer.h"
#include "battleflow/OpponentBrain.h"
#include "masterdata/DataManager.h"

#include <map>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

struct BattleRun {
    std::vector<std::string> enemyEvents; // "TYPE content" of every opponent entry of the log
    int32_t playerHp = 0, playerMaxHp = 0;
    int32_t lowestHp = 0; // the player's lowest HP of the battle
    int32_t cardsPlayed = 0;
    int32_t cardEntries = 0; // its attacks of neither the normal nor the charged shot: its cards, as received
    std::map<std::string, int> counts; // opponent entries by type
};

class TrainingOpponentTest : public GameFlowFixture {
protected:
    // A training battle against that level for `seconds` of battle time: the player stands on its first
    // panel, confirms every card selection at once and plays nothing.
    BattleRun Play(OpponentLevel level, double seconds) {
        MakeScene(GameModeType::Training);
        Scene().GetMockServer()->SetLevel(level);
        StartTraining(Deck(20));
        const int frames = static_cast<int>(seconds * 60);
        BattleRun run;
        run.lowestHp = Scene().PlayerChara1->GetHP();
        for (int n = 0; n < frames; ++n) {
            if (Cards().IsOpen()) Cards().DecideCards();
            Frames(1);
            run.lowestHp = std::min(run.lowestHp, Scene().PlayerChara1->GetHP());
        }
        for (const auto& e : Scene().battleLogger.GetLog()) {
            if (e.owner != "enemy") continue;
            const auto& v = e.value;
            run.enemyEvents.push_back(e.type + " " + std::to_string(v.x) + "," + std::to_string(v.y) + "," +
                                      std::to_string(v.hp) + "," + std::to_string(v.attack_id) + "," +
                                      std::to_string(v.attribute) + "," + std::to_string(v.debuff_id) + "," +
                                      std::to_string(v.area_type));
            ++run.counts[e.type];
            const auto& common = Scene().GetMasterData().CommonParams;
            if (e.type == "CHARA_ATTACK" && v.attack_id != common.NormalAttackId &&
                v.attack_id != common.ChargeAttackId)
                ++run.cardEntries;
        }
        run.playerHp = Scene().PlayerChara1->GetHP();
        run.playerMaxHp = Scene().PlayerChara1->GetMaxHP();
        if (TrainingOpponent* opponent = Scene().GetMockServer()->Opponent())
            run.cardsPlayed = opponent->CardsPlayed();
        return run;
    }
};

} // namespace

TEST_F(TrainingOpponentTest, AFighterHurtsAStandingPlayerAndPlaysCardsTheSameOnEveryRun) {
    const BattleRun first = Play(OpponentLevel::Fighter, 60);
    EXPECT_LT(first.lowestHp, first.playerMaxHp) << "its attacks reach the player";
    EXPECT_GE(first.cardsPlayed, 1);
    EXPECT_GE(first.cardEntries, 1) << "its cards reach the player through the receive path";
    EXPECT_TRUE(first.counts.count("CHARA_MOVE"));
    EXPECT_TRUE(first.counts.count("CHARA_ATTACK"));

    // A fresh client with the same seed (the test clock fixes it): the same battle, event for event.
    RestartApp();
    StartClient();
    const BattleRun second = Play(OpponentLevel::Fighter, 60);
    EXPECT_EQ(second.enemyEvents, first.enemyEvents);
    EXPECT_EQ(second.playerHp, first.playerHp);
    EXPECT_EQ(second.lowestHp, first.lowestHp);
    EXPECT_EQ(second.cardsPlayed, first.cardsPlayed);
    EXPECT_EQ(second.cardEntries, first.cardEntries);
}

TEST_F(TrainingOpponentTest, AMoverOnlyMovesAndOnlyBetweenItsOwnPanels) {
    const BattleRun run = Play(OpponentLevel::Mover, 30);
    EXPECT_EQ(run.lowestHp, run.playerMaxHp);
    ASSERT_TRUE(run.counts.count("CHARA_MOVE"));
    EXPECT_GE(run.counts.at("CHARA_MOVE"), 10) << "about one step a second";
    for (const auto& [type, count] : run.counts)
        EXPECT_TRUE(type == "CHARA_MOVE" || type == "INITIAL_DATA" || type == "SYSTEM_STANDBY") << type;
    // Its moves arrive in its own view (its area is columns 0 to 2 there) and put its fighter on the
    // right half here.
    const PanelPos at = Scene().PlayerChara2->GetPosition();
    EXPECT_GE(at.x, Scene().GameField->FieldSize.x);
    for (const auto& e : Scene().battleLogger.GetLog())
        if (e.owner == "enemy" && e.type == "CHARA_MOVE") {
            EXPECT_GE(e.value.x, 0);
            EXPECT_LT(e.value.x, Scene().GameField->FieldSize.x);
        }
}

TEST_F(TrainingOpponentTest, APassiveOpponentRaisesNoBattleActionAndHasNoPlayer) {
    const BattleRun run = Play(OpponentLevel::Passive, 30);
    EXPECT_EQ(Scene().GetMockServer()->Opponent(), nullptr);
    EXPECT_EQ(run.lowestHp, run.playerMaxHp);
    for (const auto& [type, count] : run.counts)
        EXPECT_TRUE(type == "INITIAL_DATA" || type == "SYSTEM_STANDBY") << type;
}

// ---- the brain ----

namespace {

// A fighter on (1, 1) of a free 3 × 3 area whose foe stands in another row, its own panel threatened.
OpponentSight ThreatenedSight() {
    OpponentSight s;
    s.self = {1, 1};
    s.foe = {4, 0};
    s.standable.assign(18, 0);
    s.danger.assign(18, 0.f);
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 3; ++y)
            s.standable[s.Index({x, y})] = 1;
    s.danger[s.Index(s.self)] = 1;
    s.hp = s.maxHp = 600;
    s.canMove = s.canAttack = true;
    return s;
}

} // namespace

TEST(OpponentBrainTest, AFighterDodgesOnlyAfterAReactionDelayAndNotEveryTime) {
    const float dt = 1.f / 60;
    int dodged = 0, stayed = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        OpponentBrain brain(OpponentLevel::Fighter, seed);
        OpponentSight sight = ThreatenedSight();
        sight.foe = {4, 1}; // lined up: it has no reason to move but the threat
        sight.canAttack = false;
        float t = 0;
        OpponentAction first = OpponentAction::None;
        for (; t < 0.6f && first == OpponentAction::None; t += dt)
            first = brain.Step(sight, dt);
        if (first == OpponentAction::None) {
            ++stayed;
            continue;
        }
        EXPECT_GE(t, 0.25f) << "seed " << seed << ": acted after " << t << " s";
        ++dodged;
    }
    EXPECT_GT(dodged, 60);
    EXPECT_GT(stayed, 20) << "a threat is not always answered";
}

TEST(OpponentBrainTest, PassiveNeverActsAndMoverNeverAttacks) {
    OpponentSight sight = ThreatenedSight();
    sight.foe = sight.self;
    sight.danger.assign(18, 0.f);
    OpponentBrain passive(OpponentLevel::Passive, 7), mover(OpponentLevel::Mover, 7);
    int moves = 0;
    for (int n = 0; n < 600; ++n) {
        EXPECT_EQ(passive.Step(sight, 1.f / 60), OpponentAction::None);
        const OpponentAction a = mover.Step(sight, 1.f / 60);
        EXPECT_NE(a, OpponentAction::Attack);
        EXPECT_NE(a, OpponentAction::UseCard);
        moves += a != OpponentAction::None;
    }
    EXPECT_GE(moves, 5);
    EXPECT_TRUE(passive.PickCards({{1, 1, 10, false}}, 8, 5).empty());
    EXPECT_TRUE(mover.PickCards({{1, 1, 10, false}}, 8, 5).empty());
}

TEST(OpponentBrainTest, AFighterPicksWithinTheBudgetAndTheLimitAndOneHealAtMost) {
    const std::vector<OpponentCardChoice> hand = {{1, 3, 60, false}, {2, 2, 30, false}, {3, 4, 90, false},
                                                  {4, 1, 0, true},   {5, 1, 0, true},   {6, 1, 10, false},
                                                  {7, 1, 12, false}, {8, 5, 120, false}};
    for (uint64_t seed = 1; seed <= 50; ++seed) {
        OpponentBrain brain(OpponentLevel::Fighter, seed);
        for (int32_t budget : {0, 3, 8}) {
            const std::vector<size_t> picks = brain.PickCards(hand, budget, 5);
            int32_t cost = 0, heals = 0;
            for (size_t i : picks) {
                cost += hand[i].cost;
                heals += hand[i].heals;
            }
            EXPECT_LE(cost, budget);
            EXPECT_LE(picks.size(), 5u);
            EXPECT_LE(heals, 1);
            if (budget >= 3) {
                EXPECT_FALSE(picks.empty());
            }
        }
    }
}
