#pragma once
// A bot's hands on its battle screen: the opponent's brain (OpponentBrain, the "fighter" the training
// opponent plays) drives this client's own fighter and card selection, through the same calls the
// on-screen buttons make, so everything the bot does reaches its opponent as a player's actions would.
//
// Put on the battle screen's node once the screen exists. Each frame: an open card selection gets the
// brain's picks after a short human pause and is confirmed; while a turn runs, the brain's action of the
// frame moves the fighter (MyChara::CharaMove), shoots (NormalAttack, charged when the charge is full) or
// plays the first picked card (CardAttack).
#include "battleflow/OpponentBrain.h"
#include "platform/Behaviour.h"

#include <cstdint>

namespace Tallowmere {

class GameScene;

class BotPilot : public Platform::Behaviour {
public:
    void Seed(uint64_t seed);
    void Update() override;

    int32_t CardsPlayed() const { return cardsPlayed_; }

private:
    OpponentSight Look(const GameScene& scene) const;
    void Select(GameScene& scene, float dt);
    void Fight(GameScene& scene, float dt);

    OpponentBrain brain_{OpponentLevel::Fighter, 1};
    float selectWait_ = -1; // until the open selection is answered; below 0: none open
    int32_t cardsPlayed_ = 0;
};

} // namespace Tallowmere
