/*
 * Runs the two purchase confirmations, one for items paid in ARK and one for ARK packs paid
 * through the payment gateway. In both, Show fills the texts and stores the callback, OK checks
 * that buying is allowed, and Buy sends the request as a coroutine. Results come back through
 * ShowBought or ShowError of the shared base, whose OK closes the confirmation by way of NG.
 * Callbacks that may fire later hold weak pointers, since the popup can be gone by then.
 */
#include "screens/economy/ShopPopups.h"

#include "masterdata/DataManager.h"
#include "platform/LocalText.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/Ask.h"
#include "screens/widgets/Formats.h"
#include "shell/core/BaseButton.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {

std::string W(const std::string& key) {
    return DataManager::Ensure().GetWordData(key);
}

// Connects a button to an action on the popup and skips a button that was not found. P must be the
// popup's real type, because the locked pointer is cast to it without a check.
template <class P, class F>
void OnClick(Button* button, P* popup, F action) {
    if (!button) return;
    std::weak_ptr<Behaviour> weak = popup->weak_from_this();
    button->onClick.Add([weak, action] {
        if (auto self = weak.lock()) action(*static_cast<P*>(self.get()));
    });
}

const Color cCanBuy{1, 1, 1, 1}, cCannotBuy{1, 0, 0, 1};

} // namespace

// ---- ShopConfirmBase ----

void ShopConfirmBase::NG() {
    // NG is reached from the cancel button and from the OK of the result popups, so the flag keeps
    // a second call from hiding and removing twice.
    if (_closing) return;
    _closing = true;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

void ShopConfirmBase::ShowLoading() {
    // Any earlier loading popup is closed first; overwriting _loading would lose the handle needed
    // to hide it.
    HideLoading();
    if (PopupLoading* loading = PopupLoading::Create()) {
        loading->Show(1.f);
        _loading = loading->weak_from_this();
    }
}

void ShopConfirmBase::HideLoading() {
    // The weak handle copes with a loading popup that has already gone, and the reset turns a
    // repeated call into a no-op.
    if (auto loading = _loading.lock()) static_cast<PopupLoading*>(loading.get())->Hide();
    _loading.reset();
}

void ShopConfirmBase::ShowError(const std::string& titleWord, const LocalText& message) {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    if (auto* popup = PopupCommon::Create())
        popup->Show(LocalText::Word(titleWord), LocalText::Word("common_errormsg") + "\n" + message,
                    LocalText::Label("common.ok"), [weak] {
                        // The confirmation stays open beneath the error until the player presses
                        // OK.
                        if (auto self = weak.lock()) static_cast<ShopConfirmBase*>(self.get())->NG();
                    });
}

void ShopConfirmBase::ShowBought(const std::string& titleWord, const std::function<void()>& onOK) {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    if (auto* popup = PopupCommon::Create())
        popup->Show(LocalText::Word(titleWord), LocalText::Word("shop_bought"), LocalText::Label("common.ok"),
                    [weak, onOK] {
                        // onOK runs before the close and from the lambda's own copy, so the shop
                        // still refreshes if the confirmation has gone in the meantime.
                        if (onOK) onOK();
                        if (auto self = weak.lock()) static_cast<ShopConfirmBase*>(self.get())->NG();
                    });
}

// ---- PopupItemShopConfirm ----

PopupItemShopConfirm* PopupItemShopConfirm::Create(Node* parent) {
    return CreateFromTemplate<PopupItemShopConfirm>(cTemplate, parent);
}

void PopupItemShopConfirm::Awake() {
    BasePopup::Awake();
    TextName = Require<Text>("TextName");
    TextDescription = Require<Text>("TextDescription");
    TextPrice = Require<Text>("TextPrice");
    TextDate = Require<Text>("TextDate");
    TextLimit = Require<Text>("TextLimit");
    TextCurrentARK = Require<Text>("TextCurrentARK");
    TextBottom = Require<Text>("TextBottom");
    Thumb = Require<Image>("Thumb");
    DateObj = Require("DateObj");
    LimitObj = Require("LimitObj");
    // The same node is used twice: its BaseButton behaviour switches it on and off, while the
    // Button below takes the click.
    if (Node* ok = Require("OKButton")) OKButton = ok->GetBehaviour<BaseButton>();
    OnClick(Optional<Button>("OKButton"), this, [](PopupItemShopConfirm& p) { p.OK(); });
    OnClick(Optional<Button>("NGButton"), this, [](PopupItemShopConfirm& p) { p.NG(); });
}

PopupItemShopConfirm::Verdict PopupItemShopConfirm::Decide(double balance,
                                                           const ShopRequest::GetSingleItemResponse& item) {
    // The counts matter only when the item has a limit. With 3 of 3 purchased the answer is
    // LIMIT_REACHED, even for a balance of 0.
    if (item.hasPurchaseLimit && item.purchased >= item.purchase_limit) return Verdict::LIMIT_REACHED;
    // A balance equal to the price is enough: 100 ARK buys an item at 100, while 99 gives
    // NOT_ENOUGH_ARK.
    if (balance < static_cast<double>(item.price)) return Verdict::NOT_ENOUGH_ARK;
    return Verdict::CAN_BUY;
}

void PopupItemShopConfirm::Show(double balance, const ShopRequest::GetSingleItemResponse& item,
                                const Sprite& icon, std::function<void()> onOK) {
    callback_ok = std::move(onOK);
    currentItem = item;
    _currentARK = balance;
    BasePopup::Show({});
    if (TextCurrentARK) TextCurrentARK->SetText(Formats::Ark(balance));
    _verdict = Decide(balance, item);
    // Indexed by the verdict's number, so the order must match the enum: LIMIT_REACHED is 0,
    // NOT_ENOUGH_ARK 1, CAN_BUY 2. A new verdict needs a word here at the same position.
    static const char* const bottom[] = {"shop_failed_limit", "shop_noark", "shop_confirm"};
    if (TextBottom) TextBottom->SetText(W(bottom[static_cast<int>(_verdict)]));
    if (OKButton) OKButton->SetInteractable(_verdict == Verdict::CAN_BUY);
    if (TextCurrentARK) TextCurrentARK->SetColor(_verdict == Verdict::CAN_BUY ? cCanBuy : cCannotBuy);
    // An icon with neither picture nor key is skipped, which leaves the template's own picture in
    // place.
    if (Thumb && (icon.picture || !icon.key.empty())) Thumb->SetSprite(icon);
    if (TextName) TextName->SetText(item.name);
    if (TextDescription) TextDescription->SetText(item.description);
    if (TextPrice) TextPrice->SetText(std::to_string(item.price));
    if (DateObj) DateObj->SetActive(item.hasDisplayDate);
    if (item.hasDisplayDate && TextDate) TextDate->SetText(Formats::DateTime(item.DisplayDate));
    if (LimitObj) LimitObj->SetActive(item.hasPurchaseLimit);
    if (item.hasPurchaseLimit && TextLimit)
        TextLimit->SetText(fmt::format("{}/{}", item.purchased, item.purchase_limit));
}

void PopupItemShopConfirm::OK() {
    // A press that the disabled button lets through (keys) is refused here too: nothing is sent.
    if (_closing || _verdict != Verdict::CAN_BUY) return;
    Tasks().Run(Buy());
}

Task<> PopupItemShopConfirm::Buy() {
    if (OKButton) OKButton->SetInteractable(false);
    ShowLoading();
    // The request works on a copy held in the coroutine, so a change to currentItem during the
    // wait cannot alter what is being bought.
    ShopRequest::GetSingleItemResponse item = currentItem;
    auto buy = [item](auto ok, auto fail) { ShopRequest::BuyItem(item, ok, fail); };
    DoneAnswer bought = co_await AskDone(buy);
    HideLoading();
    if (!bought) {
        // A refusal can mean that the balance shown was out of date, so the shop is told before
        // the error appears on top.
        if (callback_refused) callback_refused();
        co_return ShowError("scene_shop_item", bought.error.Response);
    }
    // callback_ok is handed on, not called: it runs when the player confirms the thanks.
    ShowBought("scene_shop_item", callback_ok);
}

// ---- PopupARKShopConfirm ----

PopupARKShopConfirm* PopupARKShopConfirm::Create(Node* parent) {
    return CreateFromTemplate<PopupARKShopConfirm>(cTemplate, parent);
}

LocalText PopupARKShopConfirm::PaymentFailedText() {
    return LocalText::Label("economy.payment_failed");
}

LocalText PopupARKShopConfirm::PaymentCancelledText() {
    return LocalText::Label("economy.payment_cancelled");
}

void PopupARKShopConfirm::Awake() {
    BasePopup::Awake();
    TextName = Require<Text>("TextName");
    TextDescription = Require<Text>("TextDescription");
    TextPrice = Require<Text>("TextPrice");
    OnClick(Optional<Button>("OKButton"), this, [](PopupARKShopConfirm& p) { p.OK(); });
    OnClick(Optional<Button>("NGButton"), this, [](PopupARKShopConfirm& p) { p.NG(); });
    OnClick(Optional<Button>("LawButton"), this, [](PopupARKShopConfirm& p) { p.GotoLaw(); });
}

void PopupARKShopConfirm::Show(int32_t id, const std::string& name, const std::string& description,
                               int32_t price, std::function<void()> onOK) {
    if (TextName) TextName->SetText(name);
    if (TextDescription) TextDescription->SetText(description);
    if (TextPrice) TextPrice->SetText(Formats::N0(price));
    _currentId = id;
    callback_ok = std::move(onOK);
    BasePopup::Show({});
}

void PopupARKShopConfirm::GotoLaw() {
    CommonUtils::OpenLink(DataManager::Ensure().CommonParams.LawUrl);
}

void PopupARKShopConfirm::OK() {
    // _currentId is -1 until Show sets it, so a press before that opens no payment.
    if (_closing || _currentId < 0) return;
    // The button is not switched on again here; the outcomes go on to a result popup whose OK
    // closes the confirmation.
    if (Button* ok = Optional<Button>("OKButton")) ok->SetInteractable(false);
    Tasks().Run(Buy());
}

// Works in two steps: the server first opens a payment and returns its key, then the gateway takes
// that key and reports back through one of three handlers. The coroutine ends once the payment is
// handed over, so the outcome arrives after it has finished.
Task<> PopupARKShopConfirm::Buy() {
    ShowLoading();
    int32_t id = _currentId;
    auto open = [id](auto ok, auto fail) { ShopRequest::BuyARK(id, ok, fail); };
    Answer<ShopRequest::BuyARKResponse> payment = co_await Ask<ShopRequest::BuyARKResponse>(open);
    if (!payment) {
        HideLoading();
        co_return ShowError("scene_shop_ark", payment.error.Response);
    }
    // A request can succeed and still bring no payment key. The server's message is then shown
    // with its code in brackets, as in "message(code)".
    if (payment->payment_key.empty()) {
        HideLoading();
        co_return ShowError("scene_shop_ark", payment->message + "(" + payment->result_code + ")");
    }
    // The gateway's page takes over from the loading popup.
    HideLoading();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    auto outcome = [weak](int which) {
        auto self = weak.lock();
        // If the confirmation is gone, lock gives an empty pointer and the cast of null stays
        // null, so the one test below covers it.
        auto* p = static_cast<PopupARKShopConfirm*>(self.get());
        if (!p) return;
        p->HideLoading();
        // The numbers are 0 for paid, 1 for failed and 2 for cancelled, matching the order in
        // which the handlers are passed below.
        if (which == 0)
            p->ShowBought("scene_shop_ark", p->callback_ok);
        else
            p->ShowError("scene_shop_ark", which == 1 ? PaymentFailedText() : PaymentCancelledText());
    };
    // Position alone tells the three handlers apart, so their order has to be kept.
    GameManager::Ensure().SendVeritransPay(
        GameManager::Settings().paymentClientKey, payment->payment_key, GameManager::Ensure().MyUserData.Lang,
        [outcome] { outcome(0); }, [outcome] { outcome(1); }, [outcome] { outcome(2); });
}

} // namespace Tallowmere
