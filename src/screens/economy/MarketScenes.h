#pragma once
// The market and the purchase histories.
//
// MarketScene: tiles to the ARK shop (which shows the web-only notice: in this client the ARK shop opens
// only as a first screen, as the web edition does), the item shop, the auctions and the gacha, a badge
// while any auction is not over, and the tile that converts every spare bronze card into ARK at once
// after a confirmation. Parts: the tiles "ARKShop", "ItemShop", "Auction", "Gacha", "SaleBronze" (each
// with a child "Button" carrying a ClickEvent, and an animator with "Push" and "Back"), "AuctionBadge",
// "TextARK", "Button_History" (the histories).
//
// MarketHistoryScene: three tabs ("ButtonARKShop", "ButtonItemShop", "ButtonAuction", each with a child
// "Text"), the chosen one coloured and not pressable, its history as rows ("MarketHistoryRow", of which
// "ListSample" is a hidden one: "Text_Date", "Text_Name", "Text_Quantity", "Text_Price") in the content of
// "ListContainer", and "Loading" while it loads.
#include "api/MarketHistoryRequest.h"
#include "net/Task.h"
#include "screens/economy/EconomyScreen.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

namespace Platform {
class Button;
class Node;
class Text;
} // namespace Platform

class MarketScene : public EconomyScreen {
public:
    static constexpr double cPushSeconds = 0.3;

    Platform::Node *ARKShop = nullptr, *ItemShop = nullptr, *Auction = nullptr, *Gacha = nullptr,
                   *SaleBronze = nullptr, *AuctionBadge = nullptr;
    Platform::Text* TextARK = nullptr;
    bool _selected = false;

    void Awake() override;
    void Start() override;
    void SetClickEvent(Platform::Node* tile, const std::string& sceneName);
    void SetClickEvent(Platform::Node* tile, std::function<void()> action);
    // Switches only while no tile is being pressed.
    void ChangeScene(const std::string& name);
    void OnSaleBronze();
    bool BadgeChecked() const { return _badgeChecked; }

private:
    void Press(Platform::Node* tile, std::function<void()> after, bool back);
    Platform::Task<> SaleBronzeTask();
    Platform::Task<> BadgeTask();
    bool _badgeChecked = false;
};

class MarketHistoryScene : public EconomyScreen {
public:
    static constexpr const char* cRowTemplate = "MarketHistoryRow";
    enum class Tab { ARK, ITEM, AUCTION };

    Platform::Node* ListContainer = nullptr;
    Platform::Node* ListSample = nullptr;
    Platform::Button *ButtonARKShop = nullptr, *ButtonItemShop = nullptr, *ButtonAuction = nullptr;
    Platform::Node* Loading = nullptr;

    void Awake() override;
    void Start() override;
    void RefreshARKShop() { Load(Tab::ARK); }
    void RefreshItemShop() { Load(Tab::ITEM); }
    void RefreshAuction() { Load(Tab::AUCTION); }
    void InitUI();
    void ButtonEnable(Platform::Button* button, bool enabled);
    // The rows shown, in order.
    std::vector<Platform::Node*> Rows() const;
    Tab Shown() const { return _tab; }
    bool IsLoading() const { return _loading; }

private:
    struct Row {
        TimePoint date;
        Platform::LocalText name;
        std::string quantity, price;
    };
    void Load(Tab tab);
    Platform::Task<> LoadTask(Tab tab);
    void ShowRows(const std::vector<Row>& rows);
    Platform::Node* Content() const;
    Platform::TaskScope _load;
    Tab _tab = Tab::ARK;
    bool _loading = false;
};

} // namespace Tallowmere
