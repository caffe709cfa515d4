#pragma once
// Sending one serial-numbered copy of a card to another player, in two popups opened from the serial list
// (PopupCardSerialList):
//
// PopupSendCard (template "PopupSendCard"): the card "Thumb" (CardThumb), the receiver's user id typed
// into "Input", the player's ARK "TextArk" against the fee "TextFee", "OKButton" and "NGButton". The fee
// is asked for when it opens; OK is usable only with an id typed and a balance that covers the fee.
//
// PopupSendCardConfirm (template "PopupSendCardConfirm"): looks the receiver up and shows who receives
// which card for what fee ("TextDescription" in "Panel", "UserIcon", "TextUserName", "TextUserId")
// before anything is sent; "OKButton" sends, "NGButton" cancels. OK stays unusable until the receiver is
// known. A refusal shows the server's message and changes nothing.
#include "api/CardRecords.h"
#include "net/Task.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>

namespace Tallowmere {

class CardThumb;
class PopupLoading;

// "#,0.#": grouped thousands and at most one decimal ("1,234.5", "300").
std::string FormatArk(double value);

class PopupSendCard : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupSendCard";
    static constexpr const char* cUnknownArk = "---<size=36> ARK</size>";
    static constexpr Platform::Color cShort{1, 0, 0, 1};

    CardThumb* Thumb = nullptr;
    Platform::InputField* Input = nullptr;
    std::string InputText;
    Platform::Text *TextArk = nullptr, *TextFee = nullptr;
    Platform::Button *OKButton = nullptr, *NGButton = nullptr;
    double _ark = 0, _fee = 0;
    std::function<void(int32_t)> callback_ok;

    static PopupSendCard* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(const st_singleSerial& serial, std::function<void(int32_t)> CallbackOK);
    // The input's change handler: blanks out, written back; OK usable with an id and enough ARK.
    void ValueChanged(const std::string& newValue);
    // Hands the typed id on; an entry that is not a whole number within 32 bits is refused (nothing
    // happens).
    void OK();
    void NG();
    void ShowErrorPopup(const std::string& ErrorMsg);
    bool CanConfirm() const;

private:
    void Close();
    void HideLoadingPopup();
    std::weak_ptr<Platform::Behaviour> loading_;
    bool _closing = false;
    Platform::Color arkColor_;
};

class PopupSendCardConfirm : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupSendCardConfirm";

    Platform::Text* TextDescription = nullptr;
    Platform::Node* Panel = nullptr;
    float _height = 0;
    Platform::Image* UserIcon = nullptr;
    Platform::Text *TextUserName = nullptr, *TextUserId = nullptr;
    Platform::Button *OKButton = nullptr, *NGButton = nullptr;
    int32_t _cardId = 0;
    int64_t _uniqueId = 0, _targetId = 0;
    std::function<void()> callback_ok, callback_ng;

    static PopupSendCardConfirm* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(int32_t userId, const st_singleSerial& serial, std::function<void()> CallbackOK);
    void OK();
    void NG();
    void ShowErrorPopup(const std::string& ErrorMsg);
    // The receiver was found: OK sends.
    bool Found() const { return _targetId != 0; }

private:
    void ShowReceiver(const GetSendCardResponse& answer, int32_t userId, const st_singleSerial& serial);
    void Close();
    void HideLoadingPopup();
    std::weak_ptr<Platform::Behaviour> loading_;
    bool _closing = false, _sending = false;
};

} // namespace Tallowmere
