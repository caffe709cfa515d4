#pragma once
// The card detail popup and the list of a card's serial-numbered copies.
//
// PopupCardDetail (template "PopupCardDetailCommon"): the large card view "Thumb" (CardThumbLarge), the
// looping attack preview "AnimView" (optional), the count "QuantityObj" with "TextQuantity", the send
// button "SendIngameButton" and the close button "CloseButton". The send button is hidden until the
// caller says whether the card's copies can be sent (SetSerialNumbers) or not (ShowSendButton).
//
// PopupCardSerialList (template "PopupCardSerialList"): the list "ListContainer" (only its content area
// is used), the row "Sample" (built from the template "CardSerialListRow": "Text_Serial", "Button_Send")
// and the close button "OKButton". Each row (named "Serial_" + its serial number) has a send button that
// opens the sending popups (CardSendPopups.h); a copy sent closes the list with the result true.
#include "api/CardRecords.h"
#include "masterdata/CatalogueRecords.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class AttackAnimationView;
class BaseButton;
class BaseListView;
class CardThumbLarge;

class PopupCardDetail : public BasePopup {
public:
    using BasePopup::Hide;
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupCardDetailCommon";

    CardThumbLarge* Thumb = nullptr;
    AttackAnimationView* AnimView = nullptr;
    BaseButton* SendIngameButton = nullptr;
    Platform::Node* QuantityObj = nullptr;
    Platform::Text* TextQuantity = nullptr;
    std::function<void()> RefreshListCallback;

    // A new popup from its template under parent (the newest screen when null).
    static PopupCardDetail* Create(Platform::Node* parent = nullptr);
    // The same from another template built on it (the deck editor's detail).
    static PopupCardDetail* Create(const std::string& templateName, Platform::Node* parent);

    void Awake() override;
    void Show(const CardDetail& card, std::function<void()> callback);
    void Show(const CardDetail& card, int32_t quantity, std::function<void()> callback);
    // Hides the popup and removes it after the hide clip.
    void Hide();
    // Hides it and keeps it for reuse.
    void HideAndNoDestroy();
    void SetRefreshListCallback(std::function<void()> cb) { RefreshListCallback = std::move(cb); }
    // The copies that can be sent: the send button is shown and usable.
    void SetSerialNumbers(std::vector<st_singleSerial> serials);
    // The send button is shown but cannot be pressed (cards that cannot be sent).
    void ShowSendButton();
    // The send button's action: the serial list of the copies, then this popup hides.
    void SendCardIngame();

    int32_t CardId() const { return _cardId; }
    const std::vector<st_singleSerial>& Serials() const { return _serials; }

private:
    int32_t _cardId = -1;
    std::vector<st_singleSerial> _serials;
};

class PopupCardSerialList : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupCardSerialList";
    static constexpr const char* cRowTemplate = "CardSerialListRow";

    BaseListView* ListContainer = nullptr;
    Platform::Node* Sample = nullptr;

    static PopupCardSerialList* Create(Platform::Node* parent = nullptr);
    // "00007": at least five digits, with leading zeros.
    static std::string FormatSerial(int64_t serial_number);

    void Awake() override;
    void Start() override;
    void Show(const std::vector<st_singleSerial>& serials, std::function<void(bool)> CloseCallback);
    // A row's send button: the receiver's id, then the confirmation.
    void Send(const st_singleSerial& serial);
    // The close button: closes with the result false.
    void OK();
    // Hides the popup; after the hide clip the close handler gets the result and the popup goes.
    void Close(bool result);

private:
    std::function<void(bool)> _closeCallback;
    bool _closing = false;
};

} // namespace Tallowmere
