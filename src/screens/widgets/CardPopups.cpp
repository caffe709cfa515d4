/*
 * Runs the popup that shows one card and the list from which one of its numbered copies is sent to
 * another player. In both, Awake finds the parts and wires the buttons, and Show fills them.
 * SetSerialNumbers stores the copies and opens the send button, whose press passes them to a new
 * serial list while the detail popup hides. A row's button there leads through the two sending
 * popups, and a sent copy closes the list, which tells its close handler before it is removed.
 */
#include "screens/widgets/CardPopups.h"

#include "battle/AttackAnimationView.h"
#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardSendPopups.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/WhileAlive.h"
#include "shell/core/BaseButton.h"
#include "shell/core/CommonUtils.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {
// A null node or one that is not a Button is passed over, which suits optional parts. The popup is
// held weakly because the click can come after it is gone, and the cast back to P holds because
// the pointer was taken from a P.
template <class P>
void OnClick(Node* button, P* popup, void (P::*handler)()) {
    auto* b = dynamic_cast<Button*>(button);
    if (!b) return;
    std::weak_ptr<Behaviour> weak = popup->weak_from_this();
    b->onClick.Add([weak, handler] {
        if (auto self = weak.lock()) (static_cast<P*>(self.get())->*handler)();
    });
}
} // namespace

// ---- PopupCardDetail ----

PopupCardDetail* PopupCardDetail::Create(Node* parent) {
    return CreateFromTemplate<PopupCardDetail>(cTemplate, parent);
}

PopupCardDetail* PopupCardDetail::Create(const std::string& templateName, Node* parent) {
    return CreateFromTemplate<PopupCardDetail>(templateName, parent);
}

void PopupCardDetail::Awake() {
    BasePopup::Awake();
    if (Node* n = Require("Thumb")) Thumb = n->GetBehaviour<CardThumbLarge>();
    // Falls back to a search below the popup when the Thumb node is missing or does not carry the
    // card view.
    if (!Thumb) Thumb = GetNode().GetBehaviourInChildren<CardThumbLarge>();
    if (Node* n = Optional("AnimView")) AnimView = n->GetBehaviour<AttackAnimationView>();
    // The preview gets its master data here, before Show passes it an attack id.
    if (AnimView) AnimView->SetMasterData(DataManager::Instance());
    if (Node* n = Require("SendIngameButton")) SendIngameButton = n->GetBehaviour<BaseButton>();
    QuantityObj = Require("QuantityObj");
    // The count of the popup, not the one a card view may carry.
    if (QuantityObj) TextQuantity = dynamic_cast<Text*>(QuantityObj->FindDeep("TextQuantity"));
    if (QuantityObj && !TextQuantity)
        CommonUtils::LogError("PopupCardDetail: QuantityObj has no TextQuantity");
    if (SendIngameButton) {
        SendIngameButton->GetNode().SetActive(false);
        SendIngameButton->SetInteractable(false);
        std::weak_ptr<Behaviour> weak = weak_from_this();
        SendIngameButton->SetClickCallback([weak] {
            if (auto self = weak.lock()) static_cast<PopupCardDetail*>(self.get())->SendCardIngame();
        });
    }
    OnClick<PopupCardDetail>(Optional("CloseButton"), this, &PopupCardDetail::Hide);
}

void PopupCardDetail::Show(const CardDetail& card, std::function<void()> callback) {
    _cardId = card.CardId;
    if (Thumb) Thumb->Init(card, 0);
    if (auto* description = dynamic_cast<Text*>(GetNode().FindDeep("Text_Description")))
        description->SetText(card.Description());
    BasePopup::Show(std::move(callback));
    if (AnimView) AnimView->Init(card.AttackId);
    // Clears a count left visible by an earlier Show. The version with a quantity calls this one
    // first and then switches the count on again, so that order matters.
    if (QuantityObj) QuantityObj->SetActive(false);
}

void PopupCardDetail::Show(const CardDetail& card, int32_t quantity, std::function<void()> callback) {
    Show(card, std::move(callback));
    if (QuantityObj) QuantityObj->SetActive(true);
    if (TextQuantity) TextQuantity->SetText(std::to_string(quantity));
}

void PopupCardDetail::Hide() {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    BasePopup::Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

void PopupCardDetail::HideAndNoDestroy() {
    BasePopup::Hide(nullptr);
}

// The length is not looked at: an empty list enables the button too.
void PopupCardDetail::SetSerialNumbers(std::vector<st_singleSerial> serials) {
    _serials = std::move(serials);
    if (!SendIngameButton) return;
    SendIngameButton->GetNode().SetActive(true);
    SendIngameButton->SetInteractable(true);
}

// The stored serials stay as they are; this changes only the button.
void PopupCardDetail::ShowSendButton() {
    if (!SendIngameButton) return;
    SendIngameButton->GetNode().SetActive(true);
    SendIngameButton->SetInteractable(false);
}

void PopupCardDetail::SendCardIngame() {
    // The list goes under this popup's parent, not under the popup itself, so it survives this
    // popup's removal.
    if (auto* list = PopupCardSerialList::Create(GetNode().Parent())) {
        // Copied, because this popup can be gone when the list closes. The result is ignored, so
        // the refresh runs after a plain close as well as after a sending.
        auto refresh = RefreshListCallback;
        list->Show(_serials, [refresh](bool) {
            if (refresh) refresh();
        });
    }
    Hide();
}

// ---- PopupCardSerialList ----

PopupCardSerialList* PopupCardSerialList::Create(Node* parent) {
    return CreateFromTemplate<PopupCardSerialList>(cTemplate, parent);
}

// The width is a minimum: 123456 keeps its six digits.
std::string PopupCardSerialList::FormatSerial(int64_t serial_number) {
    return fmt::format("{:05d}", serial_number);
}

void PopupCardSerialList::Awake() {
    BasePopup::Awake();
    if (Node* n = Require("ListContainer")) ListContainer = n->GetBehaviour<BaseListView>();
    Sample = Require("Sample");
    OnClick<PopupCardSerialList>(Optional("OKButton"), this, &PopupCardSerialList::OK);
}

void PopupCardSerialList::Start() {
    BasePopup::Start();
    if (Sample) Sample->SetActive(false);
}

void PopupCardSerialList::Show(const std::vector<st_singleSerial>& serials,
                               std::function<void(bool)> CloseCallback) {
    _closeCallback = std::move(CloseCallback);
    Node* content = ListContainer ? ListContainer->Content() : nullptr;
    if (Sample) Sample->SetActive(false);
    if (content) {
        // Sample serves here as a measure: its height is the distance between rows, or 60 when it
        // is missing.
        float pitch = Sample ? Sample->Size().y : 60;
        float y = 0;
        // Three serials at a pitch of 80 give rows at 0, -80 and -160 and a content height of 240.
        // The rows are direct children of the content, so the list's LateUpdate switches them off
        // outside the view like its own.
        for (const st_singleSerial& serial : serials) {
            Node* row = Templates::Create(cRowTemplate, content);
            // The later rows would fail in the same way; the height set below then covers the rows
            // that were built.
            if (!row) break;
            row->SetActive(true);
            row->SetAnchoredPosition(Vec2{0, -y});
            y += pitch;
            if (auto* text = row->FindDeep<Text>("Text_Serial"))
                text->SetText(FormatSerial(serial.serial_number));
            row->SetName(fmt::format("Serial_{}", serial.serial_number));
            // The handler keeps its own copy of the serial, since the caller's vector need not
            // outlive this call.
            if (auto* send = row->FindDeep<Button>("Button_Send"))
                send->onClick.Add(
                    WhileAlive(this, [serial](PopupCardSerialList& list) { list.Send(serial); }));
        }
        content->SetHeight(y);
    }
    BasePopup::Show(nullptr);
}

void PopupCardSerialList::Send(const st_singleSerial& serial) {
    if (_closing) return;
    // Cancelling in either sending popup leaves this list open for another try; a completed
    // sending closes it with true.
    PopupSendCard* send = PopupSendCard::Create();
    if (!send) return;
    send->Show(serial, WhileAlive(this, [serial](PopupCardSerialList& list, int32_t userId) {
                   // The entry popup has closed; a cancelled or refused confirmation comes back here.
                   if (PopupSendCardConfirm* confirm = PopupSendCardConfirm::Create())
                       confirm->Show(userId, serial,
                                     WhileAlive(&list, [](PopupCardSerialList& l) { l.Close(true); }));
               }));
}

void PopupCardSerialList::OK() {
    Close(false);
}

void PopupCardSerialList::Close(bool result) {
    // The flag is never cleared, so a second press during the hide clip does nothing and the
    // handler is called once at most.
    if (_closing) return;
    _closing = true;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    BasePopup::Hide([weak, result] {
        auto self = weak.lock();
        if (!self) return;
        auto* popup = static_cast<PopupCardSerialList*>(self.get());
        // The copy keeps the handler alive while it runs, whatever it does to this popup. Removal
        // comes after the call, so the popup still exists during it.
        auto callback = popup->_closeCallback;
        if (callback) callback(result);
        popup->Remove();
    });
}

} // namespace Tallowmere
