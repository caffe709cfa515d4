#include "screens/widgets/CardThumb.h"

#include "masterdata/DataManager.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/CardBadges.h"
#include "shell/core/CommonUtils.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {
template <class T>
T* BadgeAt(Node* node) {
    return node ? node->GetBehaviour<T>() : nullptr;
}
void SetActive(Node* n, bool active) {
    if (n) n->SetActive(active);
}
std::string CardPicture(const std::string& name) {
    return fmt::format("Images/Cards/{}", name);
}
} // namespace

// ---- CardThumb ----

void CardThumb::Bind() {
    if (bound_) return;
    bound_ = true;
    Thumb = Require<Image>("Thumb");
    Text_Name = Require<Text>("Text_Name");
    Text_Cost = Require<Text>("Text_Cost");
    Text_Quantity = Optional<Text>("Text_Quantity");
    Text_Limit = Optional<Text>("Text_Limit");
    LimitBg = Optional("LimitBg");
    CostBg = Require("CostBg");
    Selected = Require("Selected");
    Attribute = BadgeAt<CardAttributeTypeBadge>(Require("Attribute"));
    Type = BadgeAt<CardTypeBadge>(Require("Type"));
    Rarity = BadgeAt<CardRarityBadge>(Require("Rarity"));
    Limited = Require("Limited");
    Text_New = Require("Text_New");
    SetActive(LimitBg, false);
}

std::string CardThumb::ThumbPicture(int32_t CardId) {
    return CardPicture(DataManager::Ensure().GetCardDetailData(CardId).Thumb);
}

void CardThumb::SetCard(int32_t CardId) {
    Bind();
    _cardId = CardId;
    CardDetail card = DataManager::Ensure().GetCardDetailData(CardId);
    if (Thumb) Thumb->SetSprite(CommonUtils::GetSprite(CardPicture(card.Thumb)));
    if (Text_Name) Text_Name->SetText(card.Name());
    if (Text_Cost) Text_Cost->SetText(std::to_string(card.Cost));
    SetActive(Text_Cost, true);
    SetActive(CostBg, true);
    if (Attribute) Attribute->SetCardType(card.Attribute);
    if (Rarity) Rarity->SetCardRarity(card.Rarity);
    if (Type) Type->SetCardType(card.CardType);
    SetActive(Limited, card.Limited);
    SetActive(Text_New, false);
}

void CardThumb::SetCard(int32_t CardId, int32_t Quantity) {
    Bind();
    if (Text_Quantity) Text_Quantity->SetText(fmt::format("x{}", Quantity));
    SetCard(CardId);
}

void CardThumb::SetCardWithLimit(int32_t CardId, int32_t Current, int32_t Limit) {
    Bind();
    if (Text_Limit) {
        Text_Limit->SetText(fmt::format("{}/{}", Current, Limit));
        if (Current >= Limit) Text_Limit->SetColor(cLimitReached);
    }
    SetActive(LimitBg, true);
    SetCard(CardId);
}

void CardThumb::ResetCard() {
    Bind();
    if (Thumb) Thumb->SetSprite(CommonUtils::GetSprite(CommonUtils::cEmptyCardPicture));
    SetActive(Text_Cost, false);
    SetActive(CostBg, false);
    if (Attribute) Attribute->Hide();
}

void CardThumb::SetSelected(bool b) {
    Bind();
    _selected = b;
    SetActive(Selected, b);
}

void CardThumb::SetNew(bool b) {
    Bind();
    _new = b;
    SetActive(Text_New, b);
}

// ---- CardThumbLarge ----

void CardThumbLarge::Bind() {
    if (bound_) return;
    bound_ = true;
    TextName = Optional<Text>("TextName");
    TextQuantity = Optional<Text>("TextQuantity");
    TextDescription = Optional<Text>("TextDescription");
    TextAttack = Require<Text>("TextAttack");
    TextCost = Require<Text>("TextCost");
    Thumb = Require<Image>("Thumb");
    CardType = BadgeAt<CardTypeBadge>(Require("CardType"));
    CardAttribute = BadgeAt<CardAttributeTypeBadge>(Require("CardAttribute"));
    CardRare = BadgeAt<CardRarityBadge>(Require("CardRare"));
    Limited = Require("Limited");
}

void CardThumbLarge::Init(const CardDetail& card) {
    Bind();
    DataManager& data = DataManager::Ensure();
    AttackDetail attack = data.GetAttackData(card.AttackId);
    if (TextName) TextName->SetText(card.Name());
    if (TextDescription) TextDescription->SetText(card.Description());
    if (TextCost) TextCost->SetText(std::to_string(card.Cost));
    if (CardRare) CardRare->SetCardRarity(card.Rarity);

    // The attack value: the card's own damage (green for a recovery), else the damage of the attack of
    // the object it places, else nothing.
    if (TextAttack) {
        TextAttack->SetText("");
        TextAttack->SetColor(cDamageColor);
        if (attack.Damage >= 1) {
            TextAttack->SetText(std::to_string(attack.Damage));
            if (attack.Type == ATTACK_TYPE::RECOVER) TextAttack->SetColor(cRecoverColor);
        } else if (attack.AttackId >= 0 && attack.ObjectId >= 0) {
            ObjectDetail object = data.GetObjectData(attack.ObjectId);
            if (object.ObjectId >= 0 && object.AttackId >= 0) {
                AttackDetail placed = data.GetAttackData(object.AttackId);
                if (placed.AttackId >= 0 && placed.Damage > 0)
                    TextAttack->SetText(std::to_string(placed.Damage));
            }
        }
    }

    if (CardType) CardType->SetCardType(card.CardType);
    if (CardAttribute) CardAttribute->SetCardType(card.Attribute);
    SetActive(Limited, card.Limited);
    if (Thumb) Thumb->SetSprite(CommonUtils::GetSprite(CardPicture(card.ThumbLarge)));
}

void CardThumbLarge::Init(const CardDetail& card, int32_t quantity) {
    Bind();
    if (TextQuantity) TextQuantity->SetText(fmt::format("x{}", quantity));
    Init(card);
}

} // namespace Tallowmere
