#pragma once
// The whole line-up of the gacha with its published chances: at the top the chance of each rarity, then
// one row per entry (its name, rarity, the copies drawn of a limited supply, red once sold out, and its
// chance), every chance in percent with two decimals. A press on a row opens the card's details; OK
// hides and removes the popup.
//
// Parts: "DeckListContainer" (a ScrollView with BaseListView), "RarityOdds" with "Rarity_1" … "Rarity_5"
// (each a "CardRarity" badge and a "Text_Chance"), "Text_Note", "OKButton"; rows from the template
// "GachaListRow" ("Button", "Text_Title", "Text_Limit", "CardRarity", "Text_Chance").
#include "api/GachaRequest.h"
#include "platform/Geometry.h"
#include "shell/core/BasePopup.h"

#include <vector>

namespace Tallowmere {

class BaseListView;

class PopupGachaList : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupGachaList";
    static constexpr const char* cRowTemplate = "GachaListRow";
    static constexpr Platform::Color cSoldOut{1, 0, 0, 1};
    static constexpr Platform::Color cEvenRow{77 / 255.f, 77 / 255.f, 77 / 255.f, 1};
    static constexpr Platform::Color cOddRow{63 / 255.f, 63 / 255.f, 63 / 255.f, 1};

    BaseListView* DeckListContainer = nullptr;
    std::vector<GachaRequest::gachaDetailParams> GachaCardList;
    GachaRequest::gachaOdds Odds;

    static PopupGachaList* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(const std::vector<GachaRequest::gachaDetailParams>& cards, const GachaRequest::gachaOdds& odds);
    void OK();

    // "12/30": the copies drawn of a limited supply.
    static std::string LimitText(const GachaRequest::gachaDetailParams& entry);
    static bool SoldOut(const GachaRequest::gachaDetailParams& entry) {
        return entry.supply_limit > 0 && entry.supply_remaining <= 0;
    }

private:
    void ShowRarities();
    bool _closing = false;
};

} // namespace Tallowmere
