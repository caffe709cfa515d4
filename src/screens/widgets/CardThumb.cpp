/*
 * Fills the small and the large card view from the master data: a card id or record comes in, and
 * its texts, badges and pictures go onto the nodes that Bind has found. The setters run Bind
 * first, so they also work before Awake, and the overloads with a count or a limit write that text
 * and then hand over to the plain one. ThumbPicture and PrepareTextsOf work ahead of a list and
 * share their key and text helpers with SetCard, so what is prepared matches what a tile shows
 * later.
 */
#include "screens/widgets/CardThumb.h"

#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Templates.h"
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
    // Null both for a missing node and for a node without the badge, which is why each badge is
    // tested before use.
    return node ? node->GetBehaviour<T>() : nullptr;
}
void SetActive(Node* n, bool active) {
    if (n) n->SetActive(active);
}
std::string CardPicture(const std::string& name) {
    return fmt::format("Images/Cards/{}", name);
}
std::string CostText(const CardDetail& card) {
    return std::to_string(card.Cost);
}
std::string QuantityText(int32_t quantity) {
    return fmt::format("x{}", quantity);
}
} // namespace

// ---- CardThumb ----

void CardThumb::PrepareTextsOf(const std::vector<std::pair<int32_t, int32_t>>& cards) {
    PlatformBackend& backend = App::Current().Backend();
    if (backend.Headless() || cards.empty()) return;
    // The texts in the sizes and styles of a tile of the layout (not shown: setting its card would
    // read the art, which is being decoded meanwhile).
    auto tile = Templates::CreateDetached("CardThumb");
    auto* thumb = tile ? tile->GetBehaviour<CardThumb>() : nullptr;
    if (!thumb) return;
    // Takes the style from the tile's own text and replaces its scale with the wanted one, so the
    // glyphs are rendered at the size the layout asks for. A part the template lacks is skipped.
    auto prepare = [&](const Text* text, const std::string& shown) {
        if (!text) return;
        TextStyle style = text->Style();
        style.scale = text->WantedScale();
        backend.PrepareText(shown, style);
    };
    for (const auto& [cardId, quantity] : cards) {
        const CardDetail card = DataManager::Ensure().GetCardDetailData(cardId);
        prepare(thumb->Text_Name, card.Name());
        prepare(thumb->Text_Cost, CostText(card));
        prepare(thumb->Text_Quantity, QuantityText(quantity));
    }
}

void CardThumb::Bind() {
    // The lookups run once, and so does the hiding of LimitBg at the end. If they ran again, an
    // Awake that comes after SetCardWithLimit would hide the limit it had just shown.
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
    // Has to stay the same key that SetCard passes to GetSprite, or art decoded ahead would not be
    // the art the tile asks for.
    return CardPicture(DataManager::Ensure().GetCardDetailData(CardId).Thumb);
}

void CardThumb::SetCard(int32_t CardId) {
    Bind();
    _cardId = CardId;
    CardDetail card = DataManager::Ensure().GetCardDetailData(CardId);
    if (Thumb) Thumb->SetSprite(CommonUtils::GetSprite(CardPicture(card.Thumb)));
    if (Text_Name) Text_Name->SetText(card.Name());
    if (Text_Cost) Text_Cost->SetText(CostText(card));
    // ResetCard hides the cost and its background, so a tile that was empty before needs both
    // switched on again.
    SetActive(Text_Cost, true);
    SetActive(CostBg, true);
    if (Attribute) Attribute->SetCardType(card.Attribute);
    if (Rarity) Rarity->SetCardRarity(card.Rarity);
    if (Type) Type->SetCardType(card.CardType);
    SetActive(Limited, card.Limited);
    // Each SetCard hides the "new" mark, so SetNew(true) has to come after it to be seen.
    SetActive(Text_New, false);
}

void CardThumb::SetCard(int32_t CardId, int32_t Quantity) {
    Bind();
    // SetCard(CardId) leaves the quantity text alone, so the count written here survives the call
    // below.
    if (Text_Quantity) Text_Quantity->SetText(QuantityText(Quantity));
    SetCard(CardId);
}

void CardThumb::SetCardWithLimit(int32_t CardId, int32_t Current, int32_t Limit) {
    // Needed before the limit parts are touched: until Bind has run, Text_Limit and LimitBg are
    // null, and the first Bind hides LimitBg.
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
    // The state is kept apart from the marker node, so IsSelected answers without asking the node.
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
    // A card's damage may sit one step away: card, attack, placed object, that object's attack.
    // Example: an attack with Damage 0 and ObjectId 7 leads to object 7; if its AttackId is 12 and
    // attack 12 has Damage 30, the view shows "30".
    AttackDetail attack = data.GetAttackData(card.AttackId);
    if (TextName) TextName->SetText(card.Name());
    if (TextDescription) TextDescription->SetText(card.Description());
    if (TextCost) TextCost->SetText(std::to_string(card.Cost));
    if (CardRare) CardRare->SetCardRarity(card.Rarity);

    // The attack value: the card's own damage (green for a recovery), else the damage of the attack of
    // the object it places, else nothing.
    if (TextAttack) {
        // Text and colour are reset first, because a view used again for a card without damage
        // would otherwise keep the last card's number, or its green.
        TextAttack->SetText("");
        TextAttack->SetColor(cDamageColor);
        if (attack.Damage >= 1) {
            TextAttack->SetText(std::to_string(attack.Damage));
            // Green depends on the card's own attack type; a value taken from a placed object
            // keeps the damage colour.
            if (attack.Type == ATTACK_TYPE::RECOVER) TextAttack->SetColor(cRecoverColor);
        } else if (attack.AttackId >= 0 && attack.ObjectId >= 0) {
            ObjectDetail object = data.GetObjectData(attack.ObjectId);
            // A negative id counts as "none" at each step, and the text then stays empty.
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
    // Init(card) does not write the quantity, so this text stays until the next call that gives
    // one.
    if (TextQuantity) TextQuantity->SetText(fmt::format("x{}", quantity));
    Init(card);
}

} // namespace Tallowmere
