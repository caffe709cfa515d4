#pragma once
// The training opponent of the levels that act ("mover", "fighter"): a fighter played like a remote
// player, without a network. OpponentBrain decides; this class carries its actions out under the rules
// that the opponent's own client applies to its fighter (its own panels only, the move and attack freeze
// times, the charge, the status effects that hold, reverse or cancel an action, the picks within the
// cost budget with their turn and area conditions) and raises the events that client would raise, in its
// own view. They reach the battle screen through its online receive path (GameScene::OnEvent(code,
// content)), so the screen applies them exactly as it applies a remote opponent's.
//
// What the training client decides for both sides already stays with it: the player's attacks hitting
// the opponent (its HP, its status effects), the panel changes of the opponent's area. So the deck holds
// the cards of its character's attribute and of no attribute whose effect the screen plays alone: no
// cut-in cards (training runs no cut-in race for the opponent) and no field objects (an object's HP and
// lifetime are kept by its owner's client).
//
// Reproducible: its character, its deck, its hands and every decision come from one generator seeded
// with the battle's seed.
#include "battleflow/EventTypes.h"
#include "battleflow/OpponentBrain.h"
#include "masterdata/BattleRecords.h"
#include "shell/core/OpponentLevel.h"

#include <cstdint>
#include <vector>

namespace Tallowmere {

class GameScene;
struct CardDetail;

class TrainingOpponent {
public:
    TrainingOpponent(GameScene& scene, OpponentLevel level, int32_t seed);

    OpponentLevel Level() const { return brain_.Level(); }
    // Its character (1, 2 or 3), level 1.
    int32_t CharaId() const { return charaId_; }
    // Before its standby for a new turn: the hand is filled from the deck and the turn's cards picked.
    void OnStandby();
    // The turn ended: picks not played go back to the hand.
    void OnTurnEnd();
    // One frame: acts while a turn runs and the field is not paused.
    void Update(float dt);

    const std::vector<int32_t>& Deck() const { return deck_; }
    const std::vector<int32_t>& Picks() const { return picks_; }
    int32_t CardsPlayed() const { return cardsPlayed_; }

private:
    struct Launch {
        int32_t attackId = 0;
        CARD_ATTRIBUTE attribute = CARD_ATTRIBUTE::NONE;
        int32_t buff = 0;
        int32_t step = 0;
        float interval = 0;
        bool fired = false;
    };

    bool Running() const;
    // Columns between this client's view and the opponent's.
    int32_t Mirror(int32_t x) const;
    PanelPos Self() const; // in its own view
    OpponentSight Look() const;
    bool Standable(PanelPos own) const;
    bool Held() const; // a status effect keeps it from acting
    int32_t FrontColumn(bool stealBack) const;
    // The card's turn and area conditions, in its view.
    bool CardUsable(const AttackDetail& attack) const;
    // Its status effects may cancel an action: a cancel costs the action and starts the move freeze.
    bool ActionGoesAhead();
    void Act(OpponentAction action);
    void Move(int32_t dx, int32_t dy);
    void Attack();
    void UseCard();
    void StepLaunches(float dt);
    void Fire(const Launch& launch);
    void SetHP(int32_t hp, int32_t attackId);
    void Raise(EEventType type, const CustomEventContent& content);
    void BuildDeck();
    bool CardFits(const CardDetail& card) const;

    GameScene& scene_;
    OpponentBrain brain_;
    int32_t charaId_ = 1;
    std::vector<int32_t> deck_; // card ids, in draw order
    std::vector<int32_t> hand_;
    std::vector<int32_t> picks_;
    std::vector<Launch> launches_;
    int32_t cardsPlayed_ = 0;
    float moveFreeze_ = 0;
    float attackFreeze_ = 0;
    float charge_ = 0;
    bool wasRunning_ = false;
};

} // namespace Tallowmere
