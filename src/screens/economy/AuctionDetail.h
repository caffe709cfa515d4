#pragma once
// One auction on the detail screen, with its bid controls: the card, the start time and status, the
// price and the bid counts (the running figures, blinking red as the supply fills or the volume falls),
// the countdown to the next price update, the ladder of prices a bid may name and the copies it may ask
// for, the player's own bids (cancelled before the start, raised while running) and, after the end, how
// many of them won and what was refunded.
//
// The middle panel of the screen is the selected one: it loads the player's bids and asks the screen to
// reload (RequireRefreshCallback) after a bid, a change or a cancel, and when the published price is due
// to change. Controls are kept across reloads while the status and the running price stay the same, so
// that a choice survives polling; while a request is under way they take no presses.
//
// Parts (named as the fields): "Thumb" (CardThumbLarge) with "ThumbButton", "Text_Date", "State" with
// "Text_State", "LabelARK", "TextARK", "LabelTotalBidCount", "TextTotalBidCount", "TextCardLimit", the
// groups "Count" and "Capital" with "Text_CountCurrent", "Text_CountPrev", "Text_CapitalCurrent",
// "Text_CapitalPrev", "Text_NextTime", the animators "Blink_Total", "Blink_CurrentBids",
// "Blink_CurrentCapital" ("Default", "Red"); "BidControls" with "Text_Bid_Amount", "Slider_Bid_Amount",
// "Dropdown_Bid_Quantity", "BidButton" with "Text_BidButton"; "Bids_Panel" with "Bids_Empty",
// "Bids_Loading", "BidsListView" (rows "AuctionBidRow": "Text_Amount", "Text_Quantity", "Text_Date",
// "Button_Cancel" with "Text"), "EndPanel" with "Text_EndStatus"; "ChangePricePopup" (animator
// "Default", "Show", "Hide") with "Pop_CurrentBidPrice", "Pop_CurrentPrice", "Pop_SliderPrice",
// "Pop_Slider", "Pop_OK", "Pop_Close".
#include "api/AuctionRequest.h"
#include "net/Task.h"
#include "platform/Behaviour.h"
#include "platform/LocalText.h"
#include "screens/economy/AuctionRules.h"

#include <functional>
#include <optional>
#include <string>

namespace Tallowmere {

namespace Platform {
class Animator;
class Button;
class Dropdown;
class Image;
class Node;
class Slider;
class Text;
} // namespace Platform

class BaseButton;
class CardThumbLarge;

class AuctionDetail : public Platform::Behaviour {
public:
    static constexpr const char* cBidRowTemplate = "AuctionBidRow";
    using Auction = AuctionRequest::SingleAuction;

    // ---- parts ----
    CardThumbLarge* Thumb = nullptr;
    Platform::Text *Text_Date = nullptr, *Text_State = nullptr, *LabelARK = nullptr, *TextARK = nullptr,
                   *LabelTotalBidCount = nullptr, *TextTotalBidCount = nullptr, *TextCardLimit = nullptr;
    Platform::Image* State = nullptr;
    Platform::Node *Count = nullptr, *Capital = nullptr;
    Platform::Text *Text_CountCurrent = nullptr, *Text_CountPrev = nullptr, *Text_CapitalCurrent = nullptr,
                   *Text_CapitalPrev = nullptr, *Text_NextTime = nullptr;
    Platform::Animator *Blink_Total = nullptr, *Blink_CurrentBids = nullptr, *Blink_CurrentCapital = nullptr;
    Platform::Node* BidControls = nullptr;
    Platform::Text* Text_Bid_Amount = nullptr;
    Platform::Slider* Slider_Bid_Amount = nullptr;
    Platform::Dropdown* Dropdown_Bid_Quantity = nullptr;
    BaseButton* BidButton = nullptr;
    Platform::Text* Text_BidButton = nullptr;
    Platform::Node *Bids_Panel = nullptr, *Bids_Empty = nullptr, *Bids_Loading = nullptr,
                   *BidsListView = nullptr;
    Platform::Node* EndPanel = nullptr;
    Platform::Text* Text_EndStatus = nullptr;
    Platform::Animator* ChangePricePopup = nullptr;
    Platform::Text *Pop_CurrentBidPrice = nullptr, *Pop_CurrentPrice = nullptr, *Pop_SliderPrice = nullptr;
    Platform::Slider* Pop_Slider = nullptr;

    // ---- state ----
    Auction currentAuction;
    bool _loaded = false;
    bool _SelectedContent = false;
    bool _waitForUpdate = false;
    int32_t _lastForceUpdatedPrice = -1;
    float _countTime = 0;
    bool _isShowChangePricePopup = false;
    std::optional<AuctionRequest::SingleBidDetail> _selectedSingleBid;
    int32_t _popupCurrentPrice = -1;
    AuctionRules::Ladder _ladder, _raiseLadder;
    AuctionRequest::BidsDetailsContainer MyBids;
    std::function<void(const std::string&)> ChangeSceneCallback;
    std::function<void(bool keepControls)> RequireRefreshCallback;

    void Awake() override;
    void Update() override;

    void Init();
    void Refresh(const Auction& auction, bool keep);
    void ToBid();
    void ValueChanged(float value);
    void CancelBid(int32_t auction_item_id, int32_t bid_id);
    void ShowCardDetail();
    void ForceUpdate();
    void ShowChangePricePopup(const AuctionRequest::SingleBidDetail& bid);
    void CloseChangePricePopup();
    void SendPriceChange();
    void PopupSliderValueChanged(float value);
    void SetSelectedContent(bool selected) { _SelectedContent = selected; }
    void SetChangeSceneCallback(std::function<void(const std::string&)> cb) {
        ChangeSceneCallback = std::move(cb);
    }
    void SetRequireRefreshCallback(std::function<void(bool)> cb) { RequireRefreshCallback = std::move(cb); }

    // The price the bid slider names.
    int32_t SliderPrice() const;
    // Copies chosen (1 … bid_limit).
    int32_t ChosenQuantity() const;
    // A request of this panel is under way: its controls take no presses.
    bool Busy() const { return _busy; }
    // The rows of the player's bids shown.
    std::vector<Platform::Node*> BidRows() const;
    // The once-a-second step (counted from the frame time; tests may call it).
    void Tick();

private:
    void UpdateBidButton();
    void UpdateCountdown();
    void UpdatePricePopup(bool opening);
    void ShowFigures();
    void RebuildControls();
    void LoadBids();
    Platform::Task<> LoadBidsTask(int32_t id, bool ended);
    void ShowBids(bool ended);
    Platform::Task<> BidTask(int32_t price, int32_t quantity);
    Platform::Task<> CancelTask(int32_t auction_item_id, int32_t bid_id);
    Platform::Task<> ChangeTask(int32_t price);
    void SetBusy(bool busy);
    void ShowError(const std::string& message);
    void ShowMessage(const Platform::LocalText& title, const Platform::LocalText& text,
                     std::function<void()> onOK = {});
    void AskRefresh(bool keep);
    Platform::Node* BidsContent() const;

    bool _busy = false;
    Platform::TaskScope _bidsLoad;
};

} // namespace Tallowmere
