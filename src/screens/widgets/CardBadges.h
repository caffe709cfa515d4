#pragma once
// The three card badges. Each is one picture node that shows at most one of its icons: the icon of the
// current value, or nothing (the node hidden) for a value it has no icon for.
//
// Layout settings: "icons", the picture keys in the order of the badge's values; CardTypeBadge takes
// "types", a list of {"CardType": n, "CardTypeImage": picture key}. Without them the generated badge
// pictures are used.
#include "masterdata/BattleRecords.h"
#include "masterdata/CatalogueRecords.h"
#include "platform/Behaviour.h"

#include <string>
#include <vector>

namespace Tallowmere::Platform {
class Image;
}

namespace Tallowmere {

// What the badges share: the picture node and the icon shown (-1 for none).
class CardBadgeBase : public Platform::Behaviour {
public:
    void Awake() override;
    int ShownIcon() const { return shown_; }
    // Hides every icon.
    void Hide() { Show(-1); }

protected:
    void Show(int icon);
    std::vector<std::string> icons_;

private:
    Platform::Image* image_ = nullptr;
    int shown_ = -1;
};

// Icons in the order BRONZE, SILVER, GOLD, PLATINUM, LEGEND.
class CardRarityBadge : public CardBadgeBase {
public:
    CARD_RARITY CardRarity = static_cast<CARD_RARITY>(0);
    CardRarityBadge();
    void Configure(const nlohmann::json& props) override;
    void SetCardRarity(CARD_RARITY r);
};

// Icons: 0 for NONE, 1 RED, 2 BLUE, 3 GREEN, 4 WHITE, 5 BLACK.
class CardAttributeTypeBadge : public CardBadgeBase {
public:
    CARD_ATTRIBUTE CardAttribute = static_cast<CARD_ATTRIBUTE>(0);
    CardAttributeTypeBadge();
    void Configure(const nlohmann::json& props) override;
    void SetCardType(CARD_ATTRIBUTE a);
};

struct DisplayCardType {
    CARD_TYPE CardType = static_cast<CARD_TYPE>(0);
    std::string CardTypeImage; // picture key; empty: no picture
};

class CardTypeBadge : public CardBadgeBase {
public:
    CARD_TYPE CardType = static_cast<CARD_TYPE>(0);
    std::vector<DisplayCardType> DisplayTypes;
    CardTypeBadge();
    void Configure(const nlohmann::json& props) override;
    void SetCardType(CARD_TYPE t);
};

} // namespace Tallowmere
