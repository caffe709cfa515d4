/*
 * Plays one client's battle screen on its own, frame by frame. Update finds the GameScene on the
 * pilot's node and hands it first to Select, which answers an open card selection, and then to
 * Fight, which turns what Look sees into one action of the brain. Both share brain_, so its random
 * draws and choices come from one seeded source. The pilot must sit on the same node as the
 * GameScene; without one, or once the game has ended, it does nothing.
 */
#include "BotPilot.h"

#include "battle/BaseObject.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"
#include "battleflow/CardSelection.h"
#include "battleflow/GameScene.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"

namespace Tallowmere {

namespace {
// How long a bot looks at its hand before it confirms the picks, in seconds.
constexpr float kSelectMin = 0.8f, kSelectMax = 2.0f;
} // namespace

void BotPilot::Seed(uint64_t seed) {
    // Replaces the whole brain, so nothing of an earlier one carries over. The member starts with
    // seed 1, so pilots that are not seeded would all begin alike.
    brain_ = OpponentBrain(OpponentLevel::Fighter, seed);
}

void BotPilot::Update() {
    GameScene* scene = GetNode().GetBehaviour<GameScene>();
    if (!scene || scene->GameEnded) return;
    const float dt = static_cast<float>(Platform::App::Current().Time().deltaTime);
    Select(*scene, dt);
    Fight(*scene, dt);
}

void BotPilot::Select(GameScene& scene, float dt) {
    PopupSelectCard* popup = scene.popupSelectCard;
    if (!popup || !popup->IsOpen() || popup->AnimationIsPlaying) {
        // A closed or moving popup clears the wait, so the pause is counted only while the cards
        // lie still.
        selectWait_ = -1;
        return;
    }
    // Drawn once per selection: 1.4 s at 30 frames a second is about 42 frames. The frame that
    // brings the wait to 0 or below also answers, so a running countdown is never mistaken for
    // "none open".
    if (selectWait_ < 0) selectWait_ = brain_.Between(kSelectMin, kSelectMax);
    selectWait_ -= dt;
    if (selectWait_ > 0) return;
    selectWait_ = -1;
    DataManager& cards = DataManager::Ensure();
    std::vector<OpponentCardChoice> hand;
    std::vector<int32_t> slots;
    for (int32_t slot = 0; slot < popup->SlotCount(); ++slot) {
        const auto& entry = popup->ExtractionCards[static_cast<size_t>(slot)];
        // Empty slots are left out, so an index into hand is not a slot number; slots maps it
        // back. With slots 0, 2 and 3 filled, hand index 1 is slot 2.
        if (!entry.IsExist) continue;
        const CardDetail card = cards.GetCardDetailData(entry.SingleCard.CardId);
        const AttackDetail attack = scene.GetMasterData().GetAttackData(card.AttackId);
        hand.push_back({card.CardId, card.Cost, attack.Damage, attack.Type == ATTACK_TYPE::RECOVER});
        slots.push_back(slot);
    }
    // A slot is picked as a player picks it: pressed once to look at it, once more to take it.
    for (size_t i : brain_.PickCards(hand, popup->RemainingCost(), popup->MaxPicks())) {
        popup->ActiveCard(slots[i]);
        popup->ActiveCard(slots[i]);
    }
    // Runs even when the brain picked nothing, so an empty hand is confirmed too.
    popup->DecideCards();
}

// Reads the field and the own fighter without a null check; Fight has tested both before it calls
// this.
OpponentSight BotPilot::Look(const GameScene& scene) const {
    const FieldManager& field = *scene.GameField;
    const MyChara& me = *scene.PlayerChara1;
    OpponentSight sight;
    sight.Clear(field.FieldSize.x, field.FieldSize.y);
    sight.self = me.GetPosition();
    sight.foe = scene.PlayerChara2 ? scene.PlayerChara2->GetPosition() : PanelPos{};
    // Covers both sides of the field: a width of 3 with 3 rows gives x from 0 to 5 and 18 panels.
    for (int32_t x = 0; x < 2 * sight.width; ++x)
        for (int32_t y = 0; y < sight.rows; ++y) {
            const PanelPos p{x, y};
            const SingleField* panel = field.GetSingleField(p);
            const BaseObject* object = field.GetObject(p);
            // A panel counts only if it is the bot's own, is not broken, and is empty or holds an
            // object that can be ridden.
            sight.standable[sight.Index(p)] = panel && panel->GetFieldOwner() == FIELD_OWNER::OWN &&
                                                      panel->GetFieldState() != FIELD_STATE::BREAK &&
                                                      (!object || object->GetObjectDetail().Ride)
                                                  ? 1
                                                  : 0;
            sight.danger[sight.Index(p)] = field.EnemyAttackMark(x, y) == 1 ? 1.f : 0.f;
        }
    const bool held = me.ExistDebuffType(DEBUFF_TYPE::DEBUFF_FREEZE);
    sight.hp = me.GetHP();
    sight.maxHp = me.GetMaxHP();
    sight.canMove = me.GetMoveFreezeTime() <= 0 && !held;
    sight.canAttack = me.GetAttackFreezeTime() <= 0 && !held;
    sight.charged = me.GetChargeTime() >= me.GetChargeTimeMax();
    // Only the front card is described, as that is the one CardAttack plays.
    if (!scene.SelectedCards.empty()) {
        const CardDetail card = DataManager::Ensure().GetCardDetailData(scene.SelectedCards.front().CardId);
        const AttackDetail attack = scene.GetMasterData().GetAttackData(card.AttackId);
        const IBattleServer* server = scene.GetBattleServer();
        sight.hasCard = true;
        // With a TurnLimit of 3 the card is usable from turn 3 on. A missing server counts as one
        // that is not frozen.
        sight.cardUsable = scene.CurrentTurn >= attack.TurnLimit &&
                           field.GetEnemyAreaTotalX() >= attack.NeedEnemyAreaX && !scene.InCutinCardAnim &&
                           !scene.WaitUseCutinCard && !(server && server->IsFreeze());
        sight.cardHeals = attack.Type == ATTACK_TYPE::RECOVER;
        sight.cardAims = attack.Type == ATTACK_TYPE::ATTACK;
    }
    return sight;
}

void BotPilot::Fight(GameScene& scene, float dt) {
    if (!scene.IsTurnStarted() || !scene.GameField || !scene.PlayerChara1 || scene.GameField->GetPause() ||
        scene.PlayerChara1->GetPause())
        return;
    MyChara& me = *scene.PlayerChara1;
    // The brain's time advances only on frames that pass the checks above, so a pause does not use
    // up its waits.
    switch (brain_.Step(Look(scene), dt)) {
    case OpponentAction::None:
        break;
    case OpponentAction::MoveUp:
        me.CharaMove(MoveDirection::UP);
        break;
    case OpponentAction::MoveDown:
        me.CharaMove(MoveDirection::DOWN);
        break;
    case OpponentAction::MoveLeft:
        me.CharaMove(MoveDirection::LEFT);
        break;
    case OpponentAction::MoveRight:
        me.CharaMove(MoveDirection::RIGHT);
        break;
    case OpponentAction::Attack:
        me.NormalAttack();
        break;
    case OpponentAction::UseCard: {
        // Whether a card was really played shows only in the scene: the hand got shorter, or a
        // cut-in has begun or is awaited.
        const size_t before = scene.SelectedCards.size();
        me.CardAttack();
        if (scene.SelectedCards.size() < before || scene.WaitUseCutinCard || scene.InCutinCardAnim)
            ++cardsPlayed_;
        break;
    }
    }
}

} // namespace Tallowmere
