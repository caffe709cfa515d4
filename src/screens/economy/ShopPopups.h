#pragma once
// The purchase confirmations of the shops.
//
// PopupItemShopConfirm (template "PopupItemShopConfirm"): the article (icon "Thumb", "TextName",
// "TextDescription", "TextPrice"), its sale period ("DateObj" with "TextDate") and purchase limit
// ("LimitObj" with "TextLimit") when it has them, the balance "TextCurrentARK" (red when the purchase
// cannot be made) and the verdict "TextBottom": the limit reached, not enough ARK, or the question. OK
// ("OKButton", disabled unless the purchase can be made) buys; the server's refusal is shown with its
// message and closes the confirmation.
//
// PopupARKShopConfirm (template "PopupARKShopConfirm"): the pack ("TextName", "TextDescription",
// "TextPrice"), the seller information link ("LawButton"), and OK, which opens the payment and hands it
// to the payment gateway; a refusal, a failed or a cancelled payment is shown, a paid one thanks the
// player and refreshes the shop.
#include "api/ShopRequest.h"
#include "net/Task.h"
#include "platform/LocalText.h"
#include "platform/Picture.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>

namespace Tallowmere {

class BaseButton;
class PopupLoading;

// What the two confirmations share: closing once, their own loading popup, their error popup.
class ShopConfirmBase : public BasePopup {
public:
    using BasePopup::Show;
    // Hides, then removes the popup (once).
    void NG();

protected:
    void ShowLoading();
    void HideLoading();
    // titleWord / "common_errormsg" + a line feed + message / "OK", which closes the confirmation.
    void ShowError(const std::string& titleWord, const Platform::LocalText& message);
    // titleWord / "shop_bought" / "OK", which runs onOK, then closes the confirmation.
    void ShowBought(const std::string& titleWord, const std::function<void()>& onOK);
    bool _closing = false;

private:
    std::weak_ptr<Platform::Behaviour> _loading;
};

class PopupItemShopConfirm : public ShopConfirmBase {
public:
    static constexpr const char* cTemplate = "PopupItemShopConfirm";

    std::function<void()> callback_ok;      // after a purchase (the shop refreshes)
    std::function<void()> callback_refused; // after a refusal (the shop shows the server's balance)
    Platform::Text *TextName = nullptr, *TextDescription = nullptr, *TextPrice = nullptr, *TextDate = nullptr,
                   *TextLimit = nullptr, *TextCurrentARK = nullptr, *TextBottom = nullptr;
    Platform::Image* Thumb = nullptr;
    Platform::Node *DateObj = nullptr, *LimitObj = nullptr;
    BaseButton* OKButton = nullptr;
    ShopRequest::GetSingleItemResponse currentItem;
    double _currentARK = 0;

    enum class Verdict { LIMIT_REACHED, NOT_ENOUGH_ARK, CAN_BUY };
    // The limit is checked first: a player at the limit is told so whatever the balance.
    static Verdict Decide(double balance, const ShopRequest::GetSingleItemResponse& item);

    static PopupItemShopConfirm* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(double balance, const ShopRequest::GetSingleItemResponse& item, const Platform::Sprite& icon,
              std::function<void()> onOK);
    void OK();
    Verdict Shown() const { return _verdict; }

private:
    Platform::Task<> Buy();
    Verdict _verdict = Verdict::CAN_BUY;
};

class PopupARKShopConfirm : public ShopConfirmBase {
public:
    static constexpr const char* cTemplate = "PopupARKShopConfirm";

    std::function<void()> callback_ok;
    Platform::Text *TextName = nullptr, *TextDescription = nullptr, *TextPrice = nullptr;
    int32_t _currentId = -1;

    static PopupARKShopConfirm* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(int32_t id, const std::string& name, const std::string& description, int32_t price,
              std::function<void()> onOK);
    // The seller information the law asks for (the common parameter LawUrl), as an outside link.
    void GotoLaw();
    void OK();

    // "決済に失敗しました。" / "決済がキャンセルされました。" in the player's language.
    static Platform::LocalText PaymentFailedText();
    static Platform::LocalText PaymentCancelledText();

private:
    Platform::Task<> Buy();
};

} // namespace Tallowmere
