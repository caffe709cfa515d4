// The battle screen's attacks and cards: card use with its turn and area conditions, the card's effect,
// the cut-in cards and their negotiation, the card-skill popup, the strip of picked cards and the field
// target of the next card.
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/BattlePopups.h"
#include "battleflow/CardSelection.h"
#include "battleflow/GameEvents.h"
#include "battleflow/GameScene.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"

namespace Tallowmere {

namespace {

CardDetail CardOf(int32_t cardId) {
    return DataManager::Ensure().GetCardDetailData(cardId);
}

// A card without a large thumbnail name gets the card_empty picture, so the popup has a path to
// load in both cases.
Platform::Sprite LargePicture(const CardDetail& card) {
    return Platform::Sprite{"Images/Cards/" + (card.ThumbLarge.empty() ? "card_empty" : card.ThumbLarge),
                            nullptr};
}

} // namespace

// Builds the content as if it were a granted cut-in card, so an own request from the pool can go
// straight to OnCardSkillEvent. The result is null, with the reason in the log, when no event
// comes out or it has another type.
std::shared_ptr<const InvokeCutinCardSkillSuccessEvent>
GameScene::GrantFromContent(const CustomEventContent& c) {
    std::string why;
    auto event = EventCreator::CreateFrom(EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS, c, &why);
    auto grant = std::dynamic_pointer_cast<const InvokeCutinCardSkillSuccessEvent>(event);
    if (!grant)
        CommonUtils::LogWarningFormat("a cut-in card request {} is not usable: {}", Platform::ToString(c),
                                      why);
    return grant;
}

void GameScene::RaiseCardAttack(int32_t x, int32_t y) {
    // Besides keeping SelectedCards[0] valid below, this blocks a second card while a cut-in plays
    // or an own request still waits for its draw.
    if (SelectedCards.empty() || InCutinCardAnim || WaitUseCutinCard) return;
    if (BattleServer && BattleServer->IsFreeze()) return;
    const CardDetail card = CardOf(SelectedCards[0].CardId);
    const AttackDetail attack = GetMasterData().GetAttackData(card.AttackId);
    const int32_t enemyArea = GameField ? GameField->GetEnemyAreaTotalX() : 0;
    // A card played too early is spent, not refused: with a TurnLimit of 3 on turn 2 it goes to
    // LoseCard and no attack is queued.
    if (CurrentTurn < attack.TurnLimit || enemyArea < attack.NeedEnemyAreaX) {
        LoseCard();
        return;
    }
    if (!attack.Cutin) {
        ExpendCard(attack, card.Attribute);
        return;
    }
    // The field stays paused from here until a card-skill popup closes. The card itself stays at
    // the front of SelectedCards until ExpendCard removes it.
    SetLockCardSkill(true);
    const CustomEventContent content{x, y, card.CardId};
    // With a room the request is only pooled, and Update decides later whether it is played. The
    // wait restarts at zero and an older enemy request is forgotten, so only one that arrives
    // during the wait competes.
    if (RoomCreated) {
        CutinCardPoolOwn = content;
        WaitUseCutinCardSec = 0;
        CutinCardPoolEnemyExist = false;
        WaitUseCutinCard = true;
    } else {
        RaiseEvent(EEventType::SYSTEM_CARD_STOP, content);
        InCutinCardAnim = true;
    }
}

void GameScene::LoseCard() {
    if (PlayerChara1) PlayerChara1->PlayAnimation("Miss");
    SelectedCards.erase(SelectedCards.begin());
    RefreshThumbs(RefreshThumbType::USE);
    // OpenCardSelection hands this count to the selection popup to free the used slots, so a
    // missed card has to be counted just like a played one.
    UsedCardCount += 1;
}

void GameScene::ExpendCard(const AttackDetail& attackDetail, CARD_ATTRIBUTE detailAttribute) {
    if (SelectedCards.empty() || !PlayerChara1) return;
    if (!attackDetail.AnimationName.empty()) PlayerChara1->PlayAnimation(attackDetail.AnimationName);
    // The bonus is read before RemoveDebuffForUseCard runs below, so the attack gets the value in
    // force when the card was played. A debuff worth 20 with a BuffPoint of 5 queues the attack
    // with 25.
    const int32_t bonus =
        PlayerChara1->ExistDebuffType(DEBUFF_TYPE::BUFF_CARDATTACK_UP)
            ? PlayerChara1->GetDebuffDetail(DEBUFF_TYPE::BUFF_CARDATTACK_UP).DebuffCardAttackPoint
            : 0;
    if (attackDetail.AddCard > 0 && popupSelectCard) popupSelectCard->AddCardCount = attackDetail.AddCard;
    PlayerChara1->RemoveDebuffForUseCard();
    if (GameField) GameField->AddAttackQueue(attackDetail.AttackId, detailAttribute, bonus + BuffPoint);
    PlayerChara1->SetAttackFreezeTime(attackDetail.Freeze);
    PlayerChara1->SetMoveFreezeTime(GetMasterData().CommonParams.AttackMoveFreezeTime);
    if (attackDetail.DebuffId != 0 && attackDetail.DebuffPercent > 0) {
        const DebuffDetail debuff = GetMasterData().GetDebuff(attackDetail.DebuffId);
        // Only a debuff marked Myself is handled here, and the percentage is rolled only after
        // both other tests have passed.
        if (debuff.Myself && debuff.Type != DEBUFF_TYPE::DEBUFF_NONE &&
            CommonUtils::RandomPercent(attackDetail.DebuffPercent))
            PlayerChara1->AddDebuff(debuff);
    }
    SelectedCards.erase(SelectedCards.begin());
    // Runs after the erase, because the strip and the field target are both drawn from what is now
    // the first card.
    RefreshThumbs(RefreshThumbType::USE);
    UsedCardCount += 1;
}

// Unlocking after the battle has ended clears the flag but leaves the field paused, so the
// fighters stay still behind the result.
void GameScene::SetLockCardSkill(bool b) {
    CARDSKILLLOCK = b;
    if (!GameField) return;
    if (b) {
        GameField->SetPause(true);
    } else if (!GameEnded) {
        GameField->SetPause(false);
    }
}

void GameScene::OnCardSkillEvent(std::shared_ptr<const InvokeCutinCardSkillSuccessEvent> obj) {
    if (!obj || GameEnded) return;
    const CardDetail card = CardOf(obj->CardId);
    const AttackDetail attack = GetMasterData().GetAttackData(card.AttackId);
    // The freeze stops the turn countdown in CheckBattleStatus while the popup is up. It is lifted
    // in afterPopup, once the card has taken effect.
    if (BattleServer) BattleServer->SetFreeze(true);
    InCutinCardAnim = true;
    // The attack and attribute are captured by value, since the popup calls this after the method
    // has returned.
    auto afterPopup = [this, attack, attribute = card.Attribute] {
        ExpendCard(attack, attribute);
        if (BattleServer) BattleServer->SetFreeze(false);
        SetLockCardSkill(false);
        InCutinCardAnim = false;
    };
    if (popupCardSkill) {
        popupCardSkill->SetData(LargePicture(card), card.Name(), false);
        popupCardSkill->Show({}, afterPopup);
    } else {
        afterPopup();
    }
    RaiseCardSkill(obj->X, obj->Y, obj->CardId);
}

// Only shows the opponent's cut-in and then releases the lock and the flag. No own card is spent
// and no attack is queued on this path.
void GameScene::ShowEnemyCardSkill(const InvokeCardSkill& skill) {
    auto afterPopup = [this] {
        SetLockCardSkill(false);
        InCutinCardAnim = false;
    };
    if (!popupCardSkill) return afterPopup();
    const CardDetail card = CardOf(skill.CardId);
    popupCardSkill->SetData(LargePicture(card), card.Name(), true);
    popupCardSkill->Show({}, afterPopup);
}

void GameScene::ResolveCutinRace(float dt) {
    if (WaitUseCutinCard) {
        WaitUseCutinCardSec += dt;
        // An own request is held for TimeLag seconds so that a competing one can still arrive.
        // With a TimeLag of 0.5 and frames of 0.2, it returns at 0.2 and 0.4 and goes on at 0.6.
        if (TimeLag > WaitUseCutinCardSec) return;
        // The flags change before the winner plays: a card-skill popup that closes at once clears
        // InCutinCardAnim again.
        const bool enemyPending = CutinCardPoolEnemyExist;
        WaitUseCutinCard = false;
        CutinCardPoolEnemyExist = false;
        InCutinCardAnim = true;
        // The draw takes place only if both sides asked. When the opponent wins it, nothing here
        // removes the own card from SelectedCards.
        if (enemyPending && Platform::BaseRandom::Global().Range(0, 2) == 1) {
            CommonUtils::Log("抽選の結果相手のカード");
            RaiseEvent(EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS, CutinCardPoolEnemy);
        } else {
            CommonUtils::Log(enemyPending ? "抽選の結果自分のカード" : "自分のカードのみ");
            OnCardSkillEvent(GrantFromContent(CutinCardPoolOwn));
        }
    } else if (CutinCardPoolEnemyExist) {
        CommonUtils::Log("相手のカードのみ");
        CutinCardPoolEnemyExist = false;
        InCutinCardAnim = true;
        RaiseEvent(EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS, CutinCardPoolEnemy);
    }
}

void GameScene::RefreshThumbs(RefreshThumbType type) {
    const bool addAtk = PlayerChara1 && PlayerChara1->ExistDebuffType(DEBUFF_TYPE::BUFF_CARDATTACK_UP);
    const int32_t atk =
        addAtk ? PlayerChara1->GetDebuffDetail(DEBUFF_TYPE::BUFF_CARDATTACK_UP).DebuffCardAttackPoint : 0;
    const PanelPos pos = PlayerChara1 ? PlayerChara1->GetPosition() : PanelPos{};
    switch (type) {
    case RefreshThumbType::HIDE:
        if (selectedCardThumbs) selectedCardThumbs->Hide();
        // Returns without UpdateFieldTarget, which would otherwise bring the target of the next
        // card back.
        if (GameField) GameField->ShowTarget(-1, pos);
        return;
    case RefreshThumbType::USE:
        if (selectedCardThumbs) selectedCardThumbs->Next(SelectedCards, addAtk, atk);
        break;
    case RefreshThumbType::REFERSH_NEW:
        if (selectedCardThumbs) {
            selectedCardThumbs->RefreshThumbs(SelectedCards, addAtk, atk);
            selectedCardThumbs->Show();
        }
        break;
    }
    UpdateFieldTarget(pos);
}

void GameScene::UpdateFieldTarget(PanelPos charaPos) {
    // Until the first selection has been confirmed the field's target is left alone. Afterwards an
    // empty hand passes -1, as hiding does.
    if (!GameField || !HasSelectedCards) return;
    if (SelectedCards.empty()) {
        GameField->ShowTarget(-1, charaPos);
        return;
    }
    GameField->ShowTarget(CardOf(SelectedCards[0].CardId).AttackId, charaPos);
}

} // namespace Tallowmere
