/*
 * Shows one payment on a popup page and settles it through JSON requests to the gateway. Open
 * creates the page, Begin stores the hand-off and starts Load, and Load turns the buttons on once
 * the gateway reports the payment as open. Pay and Cancel both lead to Settle, and every ending
 * passes through Finish. Two flags steer this: _busy marks that a choice was made, _done that the
 * result was handed back.
 */
#include "screens/economy/PaymentGateway.h"

#include "platform/Http.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/Formats.h"
#include "shell/core/CommonUtils.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {

// One request to the gateway with the payment key in its body; the answer's JSON, or nullopt when the
// gateway could not be reached, refused (4xx, 5xx) or gave no JSON object. The path is a literal: no
// temporary of the awaiting expression (see the compiler note in net/Task.h).
Task<std::optional<nlohmann::json>> AskGateway(const char* path, const GameManager::PaymentHandOff& p) {
    std::string body =
        nlohmann::json{{"payment_key", p.paymentKey}, {"client_key", p.clientKey}, {"lang", p.lang}}.dump();
    HttpCall call = Http::Send("POST", PopupPaymentGateway::GatewayAddress() + path, body,
                               {{"Content-Type", "application/json"}});
    body.clear();
    HttpResponse answer = co_await call;
    if (answer.error || answer.status >= 400) {
        // The log gets the path and the error text or status, not the body, because the body holds
        // the payment key.
        CommonUtils::LogWarningFormat("payment gateway {}: {}", path,
                                      answer.error ? answer.errorText : std::to_string(answer.status));
        co_return std::nullopt;
    }
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // either, so one test covers broken text and a bare list or number.
    auto parsed = nlohmann::json::parse(answer.body, nullptr, false);
    if (!parsed.is_object()) co_return std::nullopt;
    co_return parsed;
}

} // namespace

std::string PopupPaymentGateway::GatewayAddress() {
    const nlohmann::json& doc = GameManager::Settings().document;
    // A missing, non-string or empty setting falls through to the API server's address.
    if (auto it = doc.find("payment-gateway");
        it != doc.end() && it->is_string() && !it->get<std::string>().empty())
        return it->get<std::string>();
    return GameManager::baseURI();
}

void PopupPaymentGateway::Open(GameManager::PaymentHandOff handOff) {
    auto* page = CreateFromTemplate<PopupPaymentGateway>(cTemplate, nullptr);
    if (!page) {
        // With no page there is nobody to press a button, so the caller is told here or it would
        // wait for an answer in vain.
        if (handOff.onError) handOff.onError();
        return;
    }
    page->Begin(std::move(handOff));
}

void PopupPaymentGateway::Awake() {
    BasePopup::Awake();
    TextAmount = Require<Text>("TextAmount");
    TextPrice = Require<Text>("TextPrice");
    TextState = Require<Text>("TextState");
    PayButton = Require<Button>("PayButton");
    CancelButton = Require<Button>("CancelButton");
    std::weak_ptr<Behaviour> weak = weak_from_this();
    if (PayButton)
        PayButton->onClick.Add([weak] {
            if (auto self = weak.lock()) static_cast<PopupPaymentGateway*>(self.get())->Pay();
        });
    if (CancelButton)
        CancelButton->onClick.Add([weak] {
            if (auto self = weak.lock()) static_cast<PopupPaymentGateway*>(self.get())->Cancel();
        });
}

void PopupPaymentGateway::Begin(GameManager::PaymentHandOff handOff) {
    // Stored before Load starts, because Load and Settle pass this member by reference to
    // AskGateway, which reads it for the request body.
    _handOff = std::move(handOff);
    BasePopup::Show({});
    SetButtons(false);
    Tasks().Run(Load());
}

void PopupPaymentGateway::SetButtons(bool on) {
    for (Button* b : {PayButton, CancelButton})
        if (b) b->SetInteractable(on);
}

Task<> PopupPaymentGateway::Load() {
    std::optional<nlohmann::json> payment = co_await AskGateway("/payments/status", _handOff);
    // A missing state reads as "" and so counts as not open; a payment in any state but "open"
    // ends in onError before the buttons come on.
    if (!payment || payment->value("state", "") != "open") co_return Finish(_handOff.onError);
    if (TextAmount) TextAmount->SetText(Formats::N0(payment->value("quantity", 0)) + " ARK");
    if (TextPrice) TextPrice->SetText("¥" + Formats::N0(payment->value("price", 0)));
    SetButtons(true);
}

void PopupPaymentGateway::Pay() {
    // _busy is not reset: Settle ends in Finish whatever the answer, so a second press has nothing
    // left to decide.
    if (_busy || _done) return;
    _busy = true;
    SetButtons(false);
    Tasks().Run(Settle(true));
}

void PopupPaymentGateway::Cancel() {
    if (_busy || _done) return;
    _busy = true;
    SetButtons(false);
    Tasks().Run(Settle(false));
}

Task<> PopupPaymentGateway::Settle(bool pay) {
    std::optional<nlohmann::json> answer =
        co_await AskGateway(pay ? "/payments/capture" : "/payments/cancel", _handOff);
    // A cancel that gets no valid answer is reported as an error, not as cancelled.
    if (!answer) co_return Finish(_handOff.onError);
    Finish(pay ? _handOff.onSuccess : _handOff.onCancel);
}

// The handler comes in by value, so it stays callable even if the page and its _handOff are gone
// by the time it runs.
void PopupPaymentGateway::Finish(std::function<void()> handler) {
    if (_done) return;
    _done = true;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
    if (handler) handler();
}

void InstallSandboxPaymentGateway() {
    GameManager::SetPaymentGateway(
        [](GameManager::PaymentHandOff handOff) { PopupPaymentGateway::Open(std::move(handOff)); });
}

} // namespace Tallowmere
