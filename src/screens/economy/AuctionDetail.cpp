/*
 * Shows one auction with its figures, the controls for a bid and the player's own bids, and sends
 * new, changed and cancelled bids. The owner hands over data through Refresh, and the panel asks
 * for newer data through RequireRefreshCallback. Refresh repaints the figures each time but
 * rebuilds the controls and reloads the bids just when something relevant changed, so a choice in
 * progress survives. Between refreshes Update drives a countdown that asks for a reload when the
 * price runs out. Bids run as coroutines, with _busy blocking a second one; callbacks hold the
 * panel weakly because it may be closed before they fire.
 */
#include "screens/economy/AuctionDetail.h"

#include "api/ProfileRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Animator.h"
#include "platform/App.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/economy/EconomyScreen.h"
#include "screens/widgets/Ask.h"
#include "screens/widgets/CardPopups.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/Formats.h"
#include "shell/core/BaseButton.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;
using AR = AuctionRequest;
using AuctionRules::Running;
using Status = AR::AuctionStatus;

namespace {

// Ties a press to the panel without keeping the panel alive: the handler locks the weak pointer
// and does nothing once the panel is gone. The cast is valid because the pointer came from an
// AuctionDetail. A null button is skipped, so optional buttons can be passed straight in.
template <class F>
void OnClick(Button* button, AuctionDetail* panel, F action) {
    if (!button) return;
    std::weak_ptr<Behaviour> weak = panel->weak_from_this();
    button->onClick.Add([weak, action] {
        if (auto self = weak.lock()) action(*static_cast<AuctionDetail*>(self.get()));
    });
}

// Accepts null, so the drawing code can go on when the layout lacks a text; Play does the same for
// animators.
void SetText(Text* t, const std::string& s) {
    if (t) t->SetText(s);
}

void Play(Animator* a, const char* clip) {
    if (a) a->Play(clip);
}

std::string Arks(int32_t price) {
    return Formats::N0(price) + " ARK";
}

} // namespace

// Collects the parts by name and ties up the handlers once. The weak pointers taken here need the
// panel to be owned by a shared pointer already; otherwise they would be empty and the controls
// would do nothing.
void AuctionDetail::Awake() {
    if (Node* n = Require("Thumb")) Thumb = n->GetBehaviour<CardThumbLarge>();
    Text_Date = Require<Text>("Text_Date");
    State = Require<Image>("State");
    Text_State = Require<Text>("Text_State");
    LabelARK = Require<Text>("LabelARK");
    TextARK = Require<Text>("TextARK");
    LabelTotalBidCount = Require<Text>("LabelTotalBidCount");
    TextTotalBidCount = Require<Text>("TextTotalBidCount");
    TextCardLimit = Require<Text>("TextCardLimit");
    Count = Require("Count");
    Capital = Require("Capital");
    Text_CountCurrent = Require<Text>("Text_CountCurrent");
    Text_CountPrev = Require<Text>("Text_CountPrev");
    Text_CapitalCurrent = Require<Text>("Text_CapitalCurrent");
    Text_CapitalPrev = Require<Text>("Text_CapitalPrev");
    Text_NextTime = Require<Text>("Text_NextTime");
    // Pairs each node name with the address of its member, so a single loop can fill all three
    // animators.
    for (auto [name, field] :
         {std::pair{"Blink_Total", &Blink_Total}, std::pair{"Blink_CurrentBids", &Blink_CurrentBids},
          std::pair{"Blink_CurrentCapital", &Blink_CurrentCapital}})
        if (Node* n = Require(name)) *field = n->GetBehaviour<Animator>();
    BidControls = Require("BidControls");
    Text_Bid_Amount = Require<Text>("Text_Bid_Amount");
    Slider_Bid_Amount = Require<Slider>("Slider_Bid_Amount");
    Dropdown_Bid_Quantity = Require<Dropdown>("Dropdown_Bid_Quantity");
    if (Node* n = Require("BidButton")) BidButton = n->GetBehaviour<BaseButton>();
    Text_BidButton = Require<Text>("Text_BidButton");
    Bids_Panel = Require("Bids_Panel");
    Bids_Empty = Require("Bids_Empty");
    Bids_Loading = Require("Bids_Loading");
    BidsListView = Require("BidsListView");
    EndPanel = Require("EndPanel");
    Text_EndStatus = Require<Text>("Text_EndStatus");
    if (Node* n = Require("ChangePricePopup")) ChangePricePopup = n->GetBehaviour<Animator>();
    Pop_CurrentBidPrice = Require<Text>("Pop_CurrentBidPrice");
    Pop_CurrentPrice = Require<Text>("Pop_CurrentPrice");
    Pop_SliderPrice = Require<Text>("Pop_SliderPrice");
    Pop_Slider = Require<Slider>("Pop_Slider");

    std::weak_ptr<Behaviour> weak = weak_from_this();
    if (Slider_Bid_Amount)
        Slider_Bid_Amount->onValueChanged.Add([weak](float v) {
            if (auto self = weak.lock()) static_cast<AuctionDetail*>(self.get())->ValueChanged(v);
        });
    if (Pop_Slider)
        Pop_Slider->onValueChanged.Add([weak](float v) {
            if (auto self = weak.lock()) static_cast<AuctionDetail*>(self.get())->PopupSliderValueChanged(v);
        });
    // The same node was looked up above for its BaseButton behaviour, which UpdateBidButton
    // enables and disables; here it is taken as the Button that reports the press.
    OnClick(Optional<Button>("BidButton"), this, [](AuctionDetail& p) { p.ToBid(); });
    OnClick(Optional<Button>("ThumbButton"), this, [](AuctionDetail& p) { p.ShowCardDetail(); });
    OnClick(Optional<Button>("Pop_OK"), this, [](AuctionDetail& p) { p.SendPriceChange(); });
    OnClick(Optional<Button>("Pop_Close"), this, [](AuctionDetail& p) { p.CloseChangePricePopup(); });
}

void AuctionDetail::Update() {
    _countTime += static_cast<float>(App::Current().Time().deltaTime);
    if (_countTime > 1) {
        _countTime = 0;
        Tick();
    }
}

void AuctionDetail::Tick() {
    UpdateCountdown();
    UpdateBidButton();
    // Called on each tick while the popup is open, but it returns early unless the current price
    // has changed since the popup last showed it.
    if (_isShowChangePricePopup) UpdatePricePopup(false);
}

// Puts placeholders in place until the first Refresh brings an auction.
void AuctionDetail::Init() {
    if (State) State->SetActive(false);
    if (Text_Date) Text_Date->SetLabel(LocalText::Word("auction_startdate") + " ---");
    SetText(Text_NextTime, "");
    if (ChangePricePopup) {
        ChangePricePopup->GetNode().SetActive(true);
        // An open popup is left as it is, so calling Init again does not reset its animation under
        // the player.
        if (!_isShowChangePricePopup) ChangePricePopup->Play("Default");
    }
}

void AuctionDetail::Refresh(const Auction& auction, bool keep) {
    // Any refresh ends the wait set by ForceUpdate, whatever data it brings.
    _waitForUpdate = false;
    // This must be a copy: the bid tasks pass currentAuction itself as the argument, and the
    // comparison further down needs the values from before the assignment.
    Auction previous = currentAuction;
    bool shownBefore = _loaded;
    currentAuction = auction;
    const Auction& a = currentAuction;

    if (Text_Date)
        Text_Date->SetLabel(LocalText::Word("auction_startdate") + " " + Formats::DateTime(a.auction_start));
    AuctionRules::Look look = AuctionRules::LookOf(a);
    if (State) {
        State->SetActive(true);
        State->SetColor(look.color);
    }
    if (Text_State) {
        Text_State->SetColor(look.color);
        Text_State->SetLabel(LocalText::Word(look.statusWord));
    }
    if (LabelARK) LabelARK->SetLabel(LocalText::Word(look.priceWord));
    SetText(TextARK, AuctionRules::PriceText(look.price));
    if (LabelTotalBidCount) LabelTotalBidCount->SetLabel(LocalText::Word(look.countWord));
    SetText(TextTotalBidCount, Formats::N0(look.count));
    ShowFigures();
    SetText(TextCardLimit, Formats::N0(a.total_card_limit));

    // Decides whether slider, quantity and bid rows may stay. With keep set, a running auction
    // that still costs 500 keeps them, while a drop to 480 rebuilds them because the price ladder
    // is different. When the auction is not running the price is not compared. Passing keep as
    // false forces a rebuild.
    bool same = keep && shownBefore && previous.auction_item_id == a.auction_item_id &&
                previous.status == a.status &&
                (!Running(a.status) || previous.current_price == a.current_price);
    if (!same) RebuildControls();
    UpdateBidButton();
    // Set last, so on the first call the UpdateCountdown reached through ShowFigures returns
    // early; the countdown starts with the next tick.
    _loaded = true;
}

// An auction that is not running has no live figures: they are dimmed to 0.3 and replaced by
// dashes. The blinks are set to Default there too, since one left on Red by the auction shown
// before would go on blinking.
void AuctionDetail::ShowFigures() {
    const Auction& a = currentAuction;
    bool running = Running(a.status);
    for (Node* group : {Count, Capital})
        if (group) group->SetGroupAlpha(running ? 1.f : 0.3f);
    if (!running) {
        for (Text* t : {Text_CountCurrent, Text_CountPrev, Text_CapitalCurrent, Text_CapitalPrev})
            SetText(t, "---");
        SetText(Text_NextTime, "");
        for (Animator* blink : {Blink_Total, Blink_CurrentBids, Blink_CurrentCapital})
            Play(blink, "Default");
        return;
    }
    SetText(Text_CountCurrent, Formats::N0(a.current_bid_count));
    SetText(Text_CountPrev, Formats::N0(a.last_bid_count));
    SetText(Text_CapitalCurrent, Formats::N0(a.current_market_capitals) + "<size=28>ARK</size>");
    SetText(Text_CapitalPrev, Formats::N0(a.last_market_capitals) + "<size=17>ARK</size>");
    UpdateCountdown();
    Play(Blink_Total, AuctionRules::TotalFull(a) ? "Red" : "Default");
    Play(Blink_CurrentBids, AuctionRules::BidsNearFull(a) ? "Red" : "Default");
    Play(Blink_CurrentCapital, AuctionRules::CapitalFalling(a) ? "Red" : "Default");
}

// Brings the controls back to their starting state, which discards the player's chosen price and
// quantity. For a selected panel it also clears the old bids and loads them again.
void AuctionDetail::RebuildControls() {
    const Auction& a = currentAuction;
    if (Thumb) Thumb->Init(DataManager::Ensure().GetCardDetailData(a.card_id), 0);
    bool ended = a.status == Status::ENDED;
    if (BidControls) BidControls->SetActive(!ended);
    if (!ended) {
        if (Dropdown_Bid_Quantity) {
            Dropdown_Bid_Quantity->options.clear();
            // A bid_limit of 3 offers 1, 2 and 3; a limit of 0 or less still offers 1.
            // ChosenQuantity relies on the options starting at 1 without gaps.
            for (int32_t q = 1; q <= std::max(a.bid_limit, 1); ++q)
                Dropdown_Bid_Quantity->options.push_back(std::to_string(q));
            Dropdown_Bid_Quantity->SetValueWithoutNotify(0);
            Dropdown_Bid_Quantity->RefreshShownValue();
        }
        // The slider works in whole steps from 0 to _ladder.steps, and the ladder turns a step
        // into a price. It must be replaced before the slider is set and before ValueChanged reads
        // it.
        _ladder = AuctionRules::BidLadder(AuctionRules::BidTop(a), a.decrease_amount);
        if (Slider_Bid_Amount) {
            // A single price leaves nothing to choose.
            Slider_Bid_Amount->SetActive(_ladder.steps > 0);
            Slider_Bid_Amount->wholeNumbers = true;
            Slider_Bid_Amount->minValue = 0;
            Slider_Bid_Amount->maxValue = static_cast<float>(_ladder.steps);
            Slider_Bid_Amount->SetValueWithoutNotify(static_cast<float>(_ladder.steps));
        }
        // The slider was set without notifying, so the price text has to be updated by hand. This
        // also fills the text when the layout has no slider.
        ValueChanged(static_cast<float>(_ladder.steps));
    }
    if (_SelectedContent) {
        MyBids = {};
        // Removes the rows of the previous list but keeps the node Bids_List_Original.
        if (Node* content = BidsContent())
            for (auto& row : content->Children())
                if (row->Name() != "Bids_List_Original") row->Destroy();
        if (Bids_Panel) Bids_Panel->SetActive(!ended);
        // The empty text stands until ShowBids knows better, and the end panel stays hidden until
        // the answer for an ended auction is there.
        if (Bids_Empty) Bids_Empty->SetActive(true);
        if (EndPanel) EndPanel->SetActive(false);
        LoadBids();
    } else {
        if (Bids_Panel) Bids_Panel->SetActive(false);
        if (EndPanel) EndPanel->SetActive(false);
    }
}

void AuctionDetail::ValueChanged(float value) {
    SetText(Text_Bid_Amount, Arks(_ladder.Price(value)));
}

// Without a slider the top step counts, the same position RebuildControls gives a fresh slider, so
// the price sent matches the price shown.
int32_t AuctionDetail::SliderPrice() const {
    return _ladder.Price(Slider_Bid_Amount ? Slider_Bid_Amount->Value() : static_cast<float>(_ladder.steps));
}

// The dropdown holds an index, so index 2 means 3 copies. Without a dropdown the quantity is 1.
int32_t AuctionDetail::ChosenQuantity() const {
    return (Dropdown_Bid_Quantity ? Dropdown_Bid_Quantity->Value() : 0) + 1;
}

// Run on each tick as well as on refresh and busy changes, because the lock after a price update
// ends by time alone. The word for an auction not yet started wins over the locked one. The button
// needs both no lock and no running bid.
void AuctionDetail::UpdateBidButton() {
    const Auction& a = currentAuction;
    if (a.status == Status::ENDED || !BidButton) return;
    bool locked = Running(a.status) && AuctionRules::JustUpdated(a, TimeUtil::Now());
    const char* word = a.status == Status::PRE ? "auction_tobid_pre"
                       : locked                ? "auction_bid_calc"
                                               : "auction_tobid";
    if (Text_BidButton) Text_BidButton->SetLabel(LocalText::Word(word));
    BidButton->SetInteractable(!locked && !_busy);
}

void AuctionDetail::UpdateCountdown() {
    const Auction& a = currentAuction;
    if (!Running(a.status) || !_loaded) return;
    TimePoint now = TimeUtil::Now();
    std::string left = AuctionRules::Countdown(a.price_update_date, now);
    if (Text_NextTime) Text_NextTime->SetLabel(LocalText::Word("auction_next_time").Format(left));
    // Past the update time each tick gets here, and ForceUpdate decides whether a request is still
    // due.
    if (now < a.price_update_date) return;
    ForceUpdate();
}

void AuctionDetail::ForceUpdate() {
    // One reload per published price: the next Refresh clears the wait.
    if (_waitForUpdate || _lastForceUpdatedPrice == currentAuction.current_price) return;
    _waitForUpdate = true;
    _lastForceUpdatedPrice = currentAuction.current_price;
    AskRefresh(true);
}

void AuctionDetail::AskRefresh(bool keep) {
    if (RequireRefreshCallback) RequireRefreshCallback(keep);
}

// The flag blocks ToBid, CancelBid, ShowChangePricePopup and SendPriceChange. A coroutine that
// sets it must clear it on each way out, or the panel would take no more bids.
void AuctionDetail::SetBusy(bool busy) {
    _busy = busy;
    UpdateBidButton();
}

void AuctionDetail::ShowError(const std::string& message) {
    ShowMessage(LocalText::Word("scene_auction"), LocalText::Word("common_error") + "\n" + message);
}

void AuctionDetail::ShowMessage(const LocalText& title, const LocalText& text, std::function<void()> onOK) {
    if (auto* popup = PopupCommon::Create())
        popup->Show(title, text, LocalText::Label("common.ok"), std::move(onOK));
}

void AuctionDetail::ShowCardDetail() {
    if (auto* popup = PopupCardDetail::Create())
        popup->Show(DataManager::Ensure().GetCardDetailData(currentAuction.card_id), {});
}

// ---- the player's bids ----

Node* AuctionDetail::BidsContent() const {
    // The list may be a scroll view, whose rows live in its content node, or a plain node that
    // holds them itself. The result is null when the layout has no list, so callers check it.
    if (auto* view = dynamic_cast<ScrollView*>(BidsListView)) return view->Content();
    return BidsListView;
}

std::vector<Node*> AuctionDetail::BidRows() const {
    std::vector<Node*> rows;
    if (Node* content = BidsContent())
        for (auto& c : content->Children())
            if (!c->IsDestroyed() && c->ActiveSelf() && c->Name() != "Bids_List_Original")
                rows.push_back(c.get());
    return rows;
}

void AuctionDetail::LoadBids() {
    _bidsLoad.CancelAll(); // the answer for the auction shown before is not wanted
    bool ended = currentAuction.status == Status::ENDED;
    if (Bids_Loading) Bids_Loading->SetActive(!ended);
    _bidsLoad.Run(LoadBidsTask(currentAuction.auction_item_id, ended));
}

// The id and the ended flag are copied into the coroutine, so they stay as they were at the
// request even if currentAuction is replaced during the wait. On failure MyBids keeps the empty
// value RebuildControls gave it.
Task<> AuctionDetail::LoadBidsTask(int32_t id, bool ended) {
    auto start = [id](auto ok, auto fail) { AR::GetBidsList(id, ok, fail); };
    Answer<AR::BidsDetailsContainer> bids = co_await Ask<AR::BidsDetailsContainer>(start);
    if (Bids_Loading) Bids_Loading->SetActive(false);
    if (!bids) co_return ShowError(bids.error.Response);
    MyBids = *bids;
    ShowBids(ended);
}

// An ended auction gets a summary instead of rows. With 5 bids, 3 won and 2 refunded it has four
// lines; without refunds the last is dropped, and without any bids just the line saying it has
// ended remains.
void AuctionDetail::ShowBids(bool ended) {
    const Auction& a = currentAuction;
    int32_t id = a.auction_item_id;
    if (ended) {
        if (EndPanel) EndPanel->SetActive(true);
        LocalText status = LocalText::Word("auction_ended");
        if (int32_t bided = MyBids.GetBidedCount(id); bided > 0) {
            status += "\n" + LocalText::Word("auction_bided_status_bided").Format(Formats::N0(bided));
            status += "\n" + LocalText::Word("auction_bided_status_success")
                                 .Format(Formats::N0(MyBids.GetBidSuccessCount(id)));
            if (int32_t refund = MyBids.GetBidRefundCount(id); refund > 0)
                status += "\n" + LocalText::Word("auction_bided_status_return").Format(Formats::N0(refund));
        }
        if (Text_EndStatus) Text_EndStatus->SetLabel(status);
        return;
    }
    Node* content = BidsContent();
    std::vector<AR::SingleBidDetail> mine = MyBids.GetBids(id);
    if (Bids_Empty) Bids_Empty->SetActive(mine.empty());
    if (!content) return;
    float y = 0;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    for (const AR::SingleBidDetail& bid : mine) {
        Node* row = Templates::Create(cBidRowTemplate, content);
        if (!row) return;
        row->SetAnchoredPosition({0, -y, 0});
        // Rows are stacked by their own height: three of 80 stand at 0, -80 and -160, and y ends
        // at 240 for the content's height. It is advanced before the check for the cancel button,
        // so a row without one still takes its place.
        y += row->SizeDelta().y;
        SetText(row->FindDeep<Text>("Text_Amount"), Arks(bid.price));
        SetText(row->FindDeep<Text>("Text_Quantity"), std::to_string(bid.quantity));
        SetText(row->FindDeep<Text>("Text_Date"), Formats::DateTime(bid.created_at));
        auto* cancel = row->FindDeep<Button>("Button_Cancel");
        if (!cancel) continue;
        Text* caption = cancel->FindDeep<Text>("Text");
        // The same button has two jobs. Before the start it withdraws the bid; afterwards it opens
        // the popup for raising it, and can be pressed just while the bid is below the current
        // price. At a price of 500 a bid of 480 can be raised, one of 500 cannot.
        if (a.status == Status::PRE) {
            if (caption) caption->SetLabel(LocalText::Word("common_cancel"));
            cancel->SetInteractable(true);
            cancel->onClick.Add([weak, id, bidId = bid.bids_id] {
                if (auto self = weak.lock()) static_cast<AuctionDetail*>(self.get())->CancelBid(id, bidId);
            });
        } else {
            if (caption) caption->SetLabel(LocalText::Word("auction_change_price"));
            cancel->SetInteractable(bid.price < a.current_price);
            // The bid is captured by value because the list it comes from is local to this method.
            cancel->onClick.Add([weak, bid] {
                if (auto self = weak.lock())
                    static_cast<AuctionDetail*>(self.get())->ShowChangePricePopup(bid);
            });
        }
    }
    content->SetSize({content->Size().x, y});
}

// ---- bidding ----

void AuctionDetail::ToBid() {
    if (_busy || currentAuction.status == Status::ENDED) return;
    // Price and quantity are read at the press and handed over by value, so a refresh that resets
    // the controls during the waits does not change what the player confirms.
    Tasks().Run(BidTask(SliderPrice(), ChosenQuantity()));
}

// Fetches the profile, asks for confirmation, compares the balance and then sends the bid. The
// panel stays busy all the way through, including while the confirmation is open.
Task<> AuctionDetail::BidTask(int32_t price, int32_t quantity) {
    SetBusy(true);
    PopupLoading* loading = PopupLoading::Create();
    if (loading) loading->Show(1.f);
    auto profile = [](auto ok, auto fail) { ProfileRequest::GetUserSelf(ok, fail); };
    Answer<UserData> user = co_await Ask<UserData>(profile);
    if (loading) loading->Hide();
    if (!user) {
        SetBusy(false);
        co_return ShowError(user.error.Response);
    }
    // The fresh profile also replaces the shared user data, so other screens reading it see the
    // same balance as the confirmation.
    GameManager::Ensure().MyUserData = *user;
    double balance = EconomyScreen::ArkOf(*user);
    bool pre = currentAuction.status == Status::PRE;
    // Widened before multiplying: 1,500,000 times 2,000 is 3,000,000,000, which does not fit in 32
    // bits.
    int64_t total = int64_t{price} * quantity;
    int32_t id = currentAuction.auction_item_id;
    auto* confirm = PopupCommonConfirm::Create();
    if (!confirm) {
        SetBusy(false);
        co_return;
    }
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // Shared between the two button callbacks and the wait below, so the value exists as long as
    // any of them does. 0 means no answer yet.
    auto decided = std::make_shared<int>(0); // 1 OK, 2 cancel
    confirm->Show(
        LocalText::Word("scene_auction"),
        LocalText::Word("auction_tobid_desc").Format(Formats::N0(price), std::to_string(quantity)),
        pre ? LocalText() : LocalText::Word("auction_tobid_caution"),
        LocalText::Word("common_ark_require").Format(""), Formats::N0(total),
        LocalText::Word("common_ark_have").Format(""), Formats::Ark(balance),
        LocalText::Word(pre ? "auction_tobid_pre" : "auction_tobid"), LocalText::Word("common_cancel"),
        [decided] { *decided = 1; }, [decided] { *decided = 2; });
    WaitUntil answered([decided] { return *decided != 0; });
    co_await answered;
    if (*decided == 2) co_return SetBusy(false);
    // Checked after the confirmation, which shows the needed and the owned amount side by side. A
    // balance equal to the total is enough.
    if (balance < static_cast<double>(total)) {
        SetBusy(false);
        if (auto* popup = PopupCommon::Create())
            popup->Show(LocalText::Word("scene_auction"), LocalText::Word("shop_noark"),
                        LocalText::Word("scene_shop_ark"), LocalText::Label("common.ok"),
                        [weak] {
                            auto self = weak.lock();
                            // If the panel is gone, self is empty and the cast yields null, which
                            // the next line tests.
                            auto* p = static_cast<AuctionDetail*>(self.get());
                            if (p && p->ChangeSceneCallback) p->ChangeSceneCallback("ARKShopScene");
                        },
                        {});
        co_return;
    }
    loading = PopupLoading::Create();
    if (loading) loading->Show(1.f);
    auto send = [id, price, quantity](auto ok, auto fail) { AR::SendBid(id, price, quantity, ok, fail); };
    DoneAnswer sent = co_await AskDone(send);
    if (loading) loading->Hide();
    SetBusy(false);
    if (!sent) {
        AskRefresh(true); // what the server holds now: the price, the balance
        co_return ShowError(sent.error.Response);
    }
    ShowMessage(LocalText::Word("scene_auction"), LocalText::Word("auction_tobid_done"));
    // Passing false rebuilds the controls at once and, for a selected panel, loads the bids again
    // so the new one appears. The request after it brings the new figures from the owner.
    Refresh(currentAuction, false);
    AskRefresh(true);
}

// Asks first; the removal starts from the OK callback. Both ids are captured by value, so the
// answer applies to the bid whose button was pressed even if the rows have been rebuilt meanwhile.
void AuctionDetail::CancelBid(int32_t auction_item_id, int32_t bid_id) {
    if (_busy) return;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    auto* popup = PopupCommon::Create();
    if (!popup) return;
    popup->Show(LocalText::Word("scene_auction"), LocalText::Word("auction_tobid_cancel_confirm"),
                LocalText::Label("common.ok"), LocalText::Word("common_cancel"),
                [weak, auction_item_id, bid_id] {
                    if (auto self = weak.lock()) {
                        auto* p = static_cast<AuctionDetail*>(self.get());
                        p->Tasks().Run(p->CancelTask(auction_item_id, bid_id));
                    }
                },
                {});
}

Task<> AuctionDetail::CancelTask(int32_t auction_item_id, int32_t bid_id) {
    // The confirmation can stay open past the start, so the time is checked again here. With a
    // start at 12:00, an OK at 11:59 goes on and one at exactly 12:00 is refused.
    if (TimeUtil::Now() >= currentAuction.auction_start) {
        // Started meanwhile: nothing is sent.
        ShowMessage(LocalText::Word("scene_auction"), LocalText::Word("auction_tobid_cancel_error"));
        Refresh(currentAuction, false);
        AskRefresh(true);
        co_return;
    }
    SetBusy(true);
    PopupLoading* loading = PopupLoading::Create();
    if (loading) loading->Show(1.f);
    auto remove = [auction_item_id, bid_id](auto ok, auto fail) {
        AR::DeleteBid(auction_item_id, bid_id, ok, fail);
    };
    DoneAnswer removed = co_await AskDone(remove);
    if (loading) loading->Hide();
    // Cleared before the result is looked at, so success and failure both leave the panel usable.
    SetBusy(false);
    if (!removed) {
        AskRefresh(true);
        co_return ShowError(removed.error.Response);
    }
    ShowMessage(LocalText::Word("scene_auction"), LocalText::Word("auction_tobid_cancel"));
    // Drops the cancelled bid from view by reloading the list, as after a new bid.
    Refresh(currentAuction, false);
    AskRefresh(true);
}

// ---- raising a bid ----

void AuctionDetail::ShowChangePricePopup(const AR::SingleBidDetail& bid) {
    if (_busy) return;
    _isShowChangePricePopup = true;
    if (ChangePricePopup) ChangePricePopup->Play("Show");
    _selectedSingleBid = bid;
    // Differs from any real price, so the call below gets past its check for an unchanged price
    // and fills the popup. The bid has to be stored before that call too.
    _popupCurrentPrice = -1;
    UpdatePricePopup(true);
}

// Fills the popup on opening and again when the price moves while it is open. With an unchanged
// price it returns at once and leaves the slider where the player put it.
void AuctionDetail::UpdatePricePopup(bool opening) {
    if (!_selectedSingleBid || currentAuction.current_price == _popupCurrentPrice) return;
    const Auction& a = currentAuction;
    _popupCurrentPrice = a.current_price;
    SetText(Pop_CurrentBidPrice, Formats::Ark(_selectedSingleBid->price) + "<size=30>ARK</size>");
    SetText(Pop_CurrentPrice, Formats::Ark(a.current_price) + "<size=30>ARK</size>");
    _raiseLadder = AuctionRules::RaiseLadder(a.current_price, _selectedSingleBid->price, a.decrease_amount);
    if (Pop_Slider) {
        Pop_Slider->wholeNumbers = true;
        Pop_Slider->minValue = 0;
        Pop_Slider->maxValue = static_cast<float>(_raiseLadder.steps);
        // Opening starts at step 0. Later the player's step is kept but limited to the new ladder:
        // step 6 becomes 4 when just 4 steps are left.
        float v = opening ? 0.f : std::min(Pop_Slider->Value(), Pop_Slider->maxValue);
        Pop_Slider->SetValueWithoutNotify(v);
    }
    // The slider was set without notifying, so the price text is refreshed here, even if the step
    // is the same, because the ladder behind it has changed.
    PopupSliderValueChanged(Pop_Slider ? Pop_Slider->Value() : 0.f);
}

void AuctionDetail::PopupSliderValueChanged(float value) {
    SetText(Pop_SliderPrice, Arks(_raiseLadder.Price(value)));
}

// Leaves _selectedSingleBid in place, since ChangeTask closes the popup first and reads the bid's
// id afterwards.
void AuctionDetail::CloseChangePricePopup() {
    _isShowChangePricePopup = false;
    if (ChangePricePopup) ChangePricePopup->Play("Hide");
}

void AuctionDetail::SendPriceChange() {
    if (_busy || !_selectedSingleBid) return;
    // Shortly after a price update no change is sent. The popup stays open, so the player can try
    // again with the same choice.
    if (AuctionRules::JustUpdated(currentAuction, TimeUtil::Now())) {
        ShowMessage(LocalText::Word("auction_change_price"), LocalText::Word("auction_bid_change_failed"));
        return;
    }
    int32_t price = _raiseLadder.Price(Pop_Slider ? Pop_Slider->Value() : 0.f);
    Tasks().Run(ChangeTask(price));
}

// Reads _selectedSingleBid without a check, so it must be started through SendPriceChange, which
// makes sure a bid is selected.
Task<> AuctionDetail::ChangeTask(int32_t price) {
    SetBusy(true);
    PopupLoading* loading = PopupLoading::Create();
    if (loading) loading->Show(1.f);
    CloseChangePricePopup();
    // Both ids are taken before the wait, as a Refresh during it can replace currentAuction.
    int32_t id = currentAuction.auction_item_id, bidId = _selectedSingleBid->bids_id;
    auto change = [id, bidId, price](auto ok, auto fail) { AR::SendBidChange(id, bidId, price, ok, fail); };
    DoneAnswer changed = co_await AskDone(change);
    if (loading) loading->Hide();
    SetBusy(false);
    if (!changed) {
        AskRefresh(true);
        co_return ShowError(changed.error.Response);
    }
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // After a successful change the reload waits for the player's OK and passes false for keep;
    // after a failure it is asked for at once with true.
    ShowMessage(LocalText::Word("auction_change_price"),
                LocalText::Word("auction_bid_changed").Format(Formats::N0(price)), [weak] {
                    if (auto self = weak.lock()) static_cast<AuctionDetail*>(self.get())->AskRefresh(false);
                });
}

} // namespace Tallowmere
