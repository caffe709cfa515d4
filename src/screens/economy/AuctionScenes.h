#pragma once
// The auctions: the list (AuctionScene) and the detail screen (AuctionDetailScene), which pages through
// the auctions with the current one in the middle panel (AuctionDetail) and two neighbours on each side.
// Both keep the balance and the list fresh by polling every AuctionUpdate seconds (a common master
// parameter) while they are open; their tasks end with them, so polling stops when the screen closes.
//
// AuctionScene parts: "ListContainer" (rows "AuctionRow": cells "Item_0", "Item_1", each with
// "Title"/"Text_Name", "CardThumb", "Noti", "State"/"Text_State", "Title"/"Label_CurrentPrice",
// "Title"/"Text_ARK", "Title"/"Label_Quantity", "Title"/"Text_Quantity", "Title"/"Text_Limit",
// "Other"/"Text_Cap", "Other2"/"Text"), "TextARK", "Empty", "Button_Rule".
//
// AuctionDetailScene parts: "TextARK", "Count", "Detail" (transparent until the first list arrives) with
// "PageAnime" (animator "Next", "Prev") and the panels "Detail_0" … "Detail_4", "ButtonNext",
// "ButtonPrev", "Button_Rule".
#include "api/AuctionRequest.h"
#include "net/Task.h"
#include "screens/economy/EconomyScreen.h"

#include <array>
#include <string>

namespace Tallowmere {

namespace Platform {
class Animator;
class Button;
class Node;
class Text;
} // namespace Platform

class AuctionDetail;
class BaseListView;

// What both screens share: the balance and the list, each loaded by one request at a time (a call while
// one is in flight is ignored), and the polling clock.
class AuctionScreenBase : public EconomyScreen {
public:
    Platform::Text* TextARK = nullptr;
    double _ark = 0;
    AuctionRequest::AuctionContainer AuctionInfoList;
    float _updateTime = 0;
    bool _lockRefreshARK = false, _lockAuctionList = false;

    void Awake() override;
    void Update() override;
    // The auction rules (the common parameter AuctionRuleUrl) as an outside link.
    void GotoRule();
    // The polling period in seconds (AuctionUpdate; 10 when the master data has none).
    static float PollSeconds();
    // The server's balance, shown; then onFinish. A failure shows the screen base's error popup.
    void RefreshARK(std::function<void()> onFinish = {});
    bool Loaded() const { return _loaded; }

protected:
    // One round of polling, when the period has passed.
    virtual void Poll() = 0;
    // Loads the list (keep: whether the controls may stay), then ListArrived and onFinish.
    void LoadAuctionList(bool keep, std::function<void()> onFinish);
    virtual void ListArrived(const AuctionRequest::AuctionListResponse& answer, bool keep) = 0;

private:
    Platform::Task<> ArkTask(std::function<void()> onFinish);
    Platform::Task<> ListTask(bool keep, std::function<void()> onFinish);
    bool _loaded = false;
};

class AuctionScene : public AuctionScreenBase {
public:
    static constexpr const char* cRowTemplate = "AuctionRow";

    BaseListView* ListContainer = nullptr;
    Platform::Node* Empty = nullptr;
    AuctionRequest::BidsContainer BidsList;

    void Awake() override;
    void Start() override;
    void RefreshAuctionList(std::function<void()> onFinish = {}) {
        LoadAuctionList(false, std::move(onFinish));
    }
    void OpenAuction(int index);

protected:
    void Poll() override;
    void ListArrived(const AuctionRequest::AuctionListResponse& answer, bool keep) override;

private:
    void ShowList();
};

class AuctionDetailScene : public AuctionScreenBase {
public:
    static constexpr int cPanels = 5;
    static constexpr int cMiddle = 2;

    Platform::Text* Count = nullptr;
    Platform::Node* Detail = nullptr;
    std::array<AuctionDetail*, cPanels> Details{};
    Platform::Animator* PageAnime = nullptr;
    Platform::Button *ButtonNext = nullptr, *ButtonPrev = nullptr;
    int32_t _currentAuctionId = 0;

    void Awake() override;
    void Start() override;
    void RefreshAuctionList(bool keep, std::function<void()> onFinish = {}) {
        LoadAuctionList(keep, std::move(onFinish));
    }
    void ChangeNext();
    void ChangePrev();
    void ChangeView(int32_t auction_item_id, bool keep);
    AuctionDetail* Middle() const { return Details[cMiddle]; }

protected:
    void Poll() override;
    void ListArrived(const AuctionRequest::AuctionListResponse& answer, bool keep) override;

private:
    void RequireRefresh(bool keep);
};

} // namespace Tallowmere
