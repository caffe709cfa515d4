/*
 * Turns a card's rarity, attribute or type into a picture on a single image node, and switches the
 * node off when no picture fits. Constructors fill the default picture keys and Configure may
 * replace them. Each setter then reduces its value to an index, with -1 for no icon, and hands it
 * to the shared Show, which does the range check. The type badge searches its own list of pairs
 * instead of computing the index.
 */
#include "screens/widgets/CardBadges.h"

#include "platform/Widgets.h"
#include "shell/core/CommonUtils.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {
// Without an "icons" array the defaults stay; with one the whole list is replaced, so an empty
// array leaves the badge with nothing to show.
void ReadIcons(const nlohmann::json& props, std::vector<std::string>& icons) {
    auto it = props.find("icons");
    if (it == props.end() || !it->is_array()) return;
    icons.clear();
    // An entry that is not a string still takes a place, as an empty key, so the icons after it
    // keep their index.
    for (auto& key : *it)
        icons.push_back(key.is_string() ? key.get<std::string>() : std::string());
}
} // namespace

void CardBadgeBase::Awake() {
    image_ = dynamic_cast<Image*>(NodePtr());
    if (!image_)
        CommonUtils::LogErrorFormat("{}: the badge {} is not a picture", TypeName(), GetNode().Name());
}

void CardBadgeBase::Show(int icon) {
    // A badge can be set before it wakes (under a popup that is not shown yet).
    if (!image_) image_ = dynamic_cast<Image*>(NodePtr());
    // This one test covers Hide's -1, an index past a shortened list and an empty key; with five
    // icons, index 5 hides the badge.
    if (icon < 0 || icon >= static_cast<int>(icons_.size()) || icons_[static_cast<size_t>(icon)].empty()) {
        shown_ = -1;
        GetNode().SetActive(false);
        return;
    }
    shown_ = icon;
    if (image_) image_->SetSprite(CommonUtils::GetSprite(icons_[static_cast<size_t>(icon)]));
    // An earlier value without an icon may have switched the node off, so it is switched on again
    // here.
    GetNode().SetActive(true);
}

// ---- rarity ----

CardRarityBadge::CardRarityBadge() {
    for (int i = 1; i <= 5; ++i)
        icons_.push_back(fmt::format("Images/UI/badge_rarity_{}", i));
}

void CardRarityBadge::Configure(const nlohmann::json& props) {
    CardBadgeBase::Configure(props);
    ReadIcons(props, icons_);
}

// The picture index is the value less one: a value of 1 takes icon 0. Values outside BRONZE to
// LEGEND are still stored in CardRarity but hide the badge.
void CardRarityBadge::SetCardRarity(CARD_RARITY r) {
    CardRarity = r;
    int v = static_cast<int>(r);
    Show(v >= static_cast<int>(CARD_RARITY::BRONZE) && v <= static_cast<int>(CARD_RARITY::LEGEND) ? v - 1
                                                                                                  : -1);
}

// ---- attribute ----

CardAttributeTypeBadge::CardAttributeTypeBadge() {
    for (int i = 0; i <= 5; ++i)
        icons_.push_back(fmt::format("Images/UI/badge_attribute_index_{}", i));
}

void CardAttributeTypeBadge::Configure(const nlohmann::json& props) {
    CardBadgeBase::Configure(props);
    ReadIcons(props, icons_);
}

// Unlike the rarity badge there is no shift, because icon 0 belongs to NONE and the colours use
// their own value as index.
void CardAttributeTypeBadge::SetCardType(CARD_ATTRIBUTE a) {
    CardAttribute = a;
    int v = static_cast<int>(a);
    if (a == CARD_ATTRIBUTE::NONE)
        Show(0);
    else
        Show(v >= static_cast<int>(CARD_ATTRIBUTE::RED) && v <= static_cast<int>(CARD_ATTRIBUTE::BLACK) ? v
                                                                                                        : -1);
}

// ---- card type ----

CardTypeBadge::CardTypeBadge() {
    for (int t = 1; t <= 11; ++t)
        DisplayTypes.push_back({static_cast<CARD_TYPE>(t), fmt::format("Images/UI/badge_type_{}", t)});
}

void CardTypeBadge::Configure(const nlohmann::json& props) {
    CardBadgeBase::Configure(props);
    auto it = props.find("types");
    if (it == props.end() || !it->is_array()) return;
    DisplayTypes.clear();
    for (auto& e : *it) {
        // An entry that is not an object stays at type 0 with no picture, and SetCardType passes
        // over it.
        DisplayCardType d;
        if (e.is_object()) {
            d.CardType = static_cast<CARD_TYPE>(e.value("CardType", 0));
            d.CardTypeImage = e.value("CardTypeImage", std::string());
        }
        DisplayTypes.push_back(std::move(d));
    }
}

void CardTypeBadge::SetCardType(CARD_TYPE t) {
    CardType = t;
    // The shared icon list is rebuilt on each call, so changes to the public DisplayTypes take
    // effect at the next set.
    icons_.clear();
    int shown = -1;
    for (size_t i = 0; i < DisplayTypes.size(); ++i) {
        icons_.push_back(DisplayTypes[i].CardTypeImage);
        // The first entry of the type that has a picture wins; an entry with an empty picture does
        // not block a later one of the same type.
        if (shown < 0 && DisplayTypes[i].CardType == t && !DisplayTypes[i].CardTypeImage.empty())
            shown = static_cast<int>(i);
    }
    Show(shown);
}

} // namespace Tallowmere
