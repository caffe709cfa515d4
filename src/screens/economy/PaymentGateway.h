#pragma once
// The payment gateway of this client: the sandbox server stands in for Veritrans with its /payments routes,
// and this popup stands in for the gateway's payment page. Handed a payment key, it asks the gateway what
// the payment is (ARK and price), and offers to pay or to cancel; paying captures the payment (the server
// then adds the paid ARK), cancelling voids it. Exactly one of the hand-off's handlers runs: success once
// captured, cancel once voided, error when the gateway cannot be reached or refuses.
//
// The gateway's address is the setting "payment-gateway", else the API server's. The payment key is the
// payment's credential: it travels only in request bodies and is never written to the log.
//
// Parts: "Text_Title", "TextAmount", "TextPrice", "TextState", "PayButton", "CancelButton".
#include "net/Task.h"
#include "shell/core/BasePopup.h"
#include "shell/core/GameManager.h"

#include <string>

namespace Tallowmere {

class PopupPaymentGateway : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupPaymentGateway";

    Platform::Text *TextAmount = nullptr, *TextPrice = nullptr, *TextState = nullptr;
    Platform::Button *PayButton = nullptr, *CancelButton = nullptr;

    // Opens the payment page for a hand-off (the gateway SetPaymentGateway installs).
    static void Open(GameManager::PaymentHandOff handOff);
    static std::string GatewayAddress();

    void Awake() override;
    void Pay();
    void Cancel();
    bool Finished() const { return _done; }

private:
    void Begin(GameManager::PaymentHandOff handOff);
    Platform::Task<> Load();
    Platform::Task<> Settle(bool pay);
    // Runs one handler (the first call only), then hides and removes the page.
    void Finish(std::function<void()> handler);
    void SetButtons(bool on);

    GameManager::PaymentHandOff _handOff;
    bool _done = false;
    bool _busy = false;
};

// Installs the sandbox's gateway as this run's payment gateway.
void InstallSandboxPaymentGateway();

} // namespace Tallowmere
