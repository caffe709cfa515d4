/*
 * Carries out the sending of one card copy in two popups that the caller links through callbacks.
 * PopupSendCard asks the server for the fee and the player's balance, takes the receiver's id and
 * hands it to callback_ok. PopupSendCardConfirm looks that receiver up, shows who gets the card
 * and at what fee, and posts the sending when OK is pressed. Both put a loading popup up around
 * their requests and keep it in loading_, and both end through Close, which works once. Errors
 * appear in a message popup whose OK button closes the sending popup as well.
 */
#include "screens/widgets/CardSendPopups.h"

#include "api/UserCardRequest.h"
#include "masterdata/DataManager.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/WhileAlive.h"
#include "shell/PopupInput.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/WebRequest.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

// Works on the size of the value and adds the sign last: 1234567.89 becomes 12345679 tenths, then
// 1,234,567 and .9. A whole number gets no decimal part.
std::string FormatArk(double value) {
    // Rounded to tenths first, so 0.96 shows as 1 and not 0.10.
    const int64_t tenths = std::llround(std::fabs(value) * 10);
    std::string digits = std::to_string(tenths / 10), grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        grouped += digits[i];
        // left counts the digits still to come, so in 1234567 the commas follow the 1 (6 left) and
        // the 4 (3 left), and none follows the last digit.
        size_t left = digits.size() - 1 - i;
        if (left > 0 && left % 3 == 0) grouped += ',';
    }
    if (tenths % 10 != 0) grouped += fmt::format(".{}", tenths % 10);
    // A small negative value such as -0.04 rounds to zero tenths and shows as 0, without a minus.
    return (value < 0 && tenths != 0 ? "-" : "") + grouped;
}

namespace {
constexpr int cMessageSortingOrder = 18;

std::string ArkText(double value) {
    return FormatArk(value) + "<size=36> ARK</size>";
}

// The result is empty when no loading popup could be created, which HideLoading accepts.
std::weak_ptr<Behaviour> ShowLoadingPopup() {
    PopupLoading* loading = PopupLoading::Create();
    if (!loading) return {};
    loading->Show(1.f);
    return loading->weak_from_this();
}

// The message popups over the sending popups, which draw above the common popups' layer.
PopupCommon* MessageOnTop() {
    PopupCommon* popup = PopupCommon::Create();
    if (popup) popup->GetNode().SetSortingOrder(cMessageSortingOrder);
    return popup;
}

// Takes the pointer by reference and empties it, so further calls do nothing until a new loading
// popup is stored.
void HideLoading(std::weak_ptr<Behaviour>& loading) {
    if (auto l = loading.lock()) static_cast<PopupLoading*>(l.get())->Hide();
    loading.reset();
}

// A missing button is passed over, so a template without it still gives a popup.
template <class P>
void BindButton(Button* button, P* popup, void (P::*action)()) {
    if (button) button->onClick.Add(WhileAlive(popup, [action](P& p) { (p.*action)(); }));
}
} // namespace

// ---- PopupSendCard ----

PopupSendCard* PopupSendCard::Create(Node* parent) {
    return CreateFromTemplate<PopupSendCard>(cTemplate, parent);
}

void PopupSendCard::Awake() {
    BasePopup::Awake();
    if (Node* n = Require("Thumb")) Thumb = n->GetBehaviour<CardThumb>();
    Input = Require<InputField>("Input");
    TextArk = Require<Text>("TextArk");
    TextFee = Require<Text>("TextFee");
    OKButton = Require<Button>("OKButton");
    NGButton = Require<Button>("NGButton");
    // The template's own colour is kept because the answer to the fee request may change it; Show
    // puts it back.
    if (TextArk) arkColor_ = TextArk->GetColor();
    if (Input)
        Input->onValueChanged.Add(
            WhileAlive(this, [](PopupSendCard& p, const std::string& value) { p.ValueChanged(value); }));
    BindButton(OKButton, this, &PopupSendCard::OK);
    BindButton(NGButton, this, &PopupSendCard::NG);
}

void PopupSendCard::Show(const st_singleSerial& serial, std::function<void(int32_t)> CallbackOK) {
    if (Thumb) Thumb->SetCard(serial.card_id);
    callback_ok = std::move(CallbackOK);
    // Set without a notification; the explicit ValueChanged call below then does the reset once,
    // and the empty text disables OK.
    if (Input) Input->SetTextWithoutNotify("");
    InputText.clear();
    _ark = _fee = 0;
    ValueChanged("");
    if (TextArk) {
        TextArk->SetText(cUnknownArk);
        TextArk->SetColor(arkColor_);
    }
    if (TextFee) TextFee->SetText(cUnknownArk);
    BasePopup::Show(nullptr);
    // Stored before the request goes out, so that either answer handler finds it and can hide it.
    loading_ = ShowLoadingPopup();
    UserCardRequest::GetSendCardFee(serial.unique_id,
                                    WhileAlive(this,
                                               [](PopupSendCard& p, const GetSendCardResponse& answer) {
                                                   p.HideLoadingPopup();
                                                   const GetSendCardARKData& ark = answer.card_data;
                                                   // Both kinds of balance count towards the fee: 30
                                                   // free and 20 paid cover a fee of 50, but not one of
                                                   // 50.5.
                                                   p._ark = ark.free_ark + ark.paid_ark;
                                                   p._fee = ark.send_fee;
                                                   if (p.TextArk) {
                                                       p.TextArk->SetText(ArkText(p._ark));
                                                       // The changed colour marks a balance that does not
                                                       // cover the fee; CanConfirm then keeps OK disabled
                                                       // whatever is typed.
                                                       if (p._fee > p._ark) p.TextArk->SetColor(cShort);
                                                   }
                                                   if (p.TextFee) p.TextFee->SetText(ArkText(p._fee));
                                                   // The text has not changed, but the balance and fee
                                                   // have, so the state of OK is worked out again.
                                                   p.ValueChanged(p.InputText);
                                               }),
                                    WhileAlive(this, [](PopupSendCard& p, const ResponseData& error) {
                                        p.HideLoadingPopup();
                                        p.ShowErrorPopup(error.Response);
                                    }));
}

void PopupSendCard::HideLoadingPopup() {
    HideLoading(loading_);
}

// A fee equal to the balance is allowed. The content of the text is not checked here but in OK.
bool PopupSendCard::CanConfirm() const {
    return CommonUtils::GetByteLen(InputText) > 0 && !(_fee > _ark);
}

void PopupSendCard::ValueChanged(const std::string& newValue) {
    std::string clean = PopupInput::StripBlanks(newValue);
    // Written back only when stripping changed something, and without a notification, which would
    // lead straight back into this method.
    if (Input && Input->GetText() != clean) Input->SetTextWithoutNotify(clean);
    InputText = clean;
    // Must follow the assignment above, because CanConfirm reads InputText.
    if (OKButton) OKButton->SetInteractable(CanConfirm());
}

void PopupSendCard::OK() {
    if (_closing || !CanConfirm()) return;
    int32_t id = 0;
    const char* end = InputText.data() + InputText.size();
    auto [ptr, ec] = std::from_chars(InputText.data(), end, id, 10);
    // The whole text must be one number that fits 32 bits: 12a stops before the end and 3000000000
    // is out of range. Refused text leaves the popup open for correction.
    if (ec != std::errc{} || ptr != end || InputText.empty() || InputText[0] == '+') return;
    // The id is handed on before this popup starts to hide, so the next popup can open while this
    // one is still closing.
    if (callback_ok) callback_ok(id);
    Close();
}

void PopupSendCard::NG() {
    Close();
}

void PopupSendCard::Close() {
    if (_closing) return;
    _closing = true;
    // The loading popup is separate from this one and would otherwise stay up when the popup
    // closes during a request.
    HideLoadingPopup();
    Hide(WhileAlive(this, [](PopupSendCard& p) { p.Remove(); }));
}

// Puts the common error words before the server's text. Dismissing the message runs NG, so a
// failed fee request ends the entry.
void PopupSendCard::ShowErrorPopup(const std::string& ErrorMsg) {
    PopupCommon* popup = MessageOnTop();
    if (!popup) return;
    DataManager& data = DataManager::Ensure();
    popup->Show(data.GetWordData("sendcard_ingame"), data.GetWordData("common_errormsg") + "\n" + ErrorMsg,
                "OK", WhileAlive(this, [](PopupSendCard& p) { p.NG(); }));
}

// ---- PopupSendCardConfirm ----

PopupSendCardConfirm* PopupSendCardConfirm::Create(Node* parent) {
    return CreateFromTemplate<PopupSendCardConfirm>(cTemplate, parent);
}

void PopupSendCardConfirm::Awake() {
    BasePopup::Awake();
    TextDescription = Require<Text>("TextDescription");
    Panel = Require("Panel");
    UserIcon = Require<Image>("UserIcon");
    TextUserName = Require<Text>("TextUserName");
    TextUserId = Require<Text>("TextUserId");
    OKButton = Require<Button>("OKButton");
    NGButton = Require<Button>("NGButton");
    // The text must take its natural height before the next line measures it. _height is then the
    // rest of the panel: a panel of 500 with a text of 80 gives 420, and a later text of 120 makes
    // the panel 540.
    if (TextDescription) TextDescription->SetHeight(TextDescription->PreferredHeight());
    if (Panel && TextDescription) _height = Panel->Size().y - TextDescription->Size().y;
    BindButton(OKButton, this, &PopupSendCardConfirm::OK);
    BindButton(NGButton, this, &PopupSendCardConfirm::NG);
}

void PopupSendCardConfirm::Show(int32_t userId, const st_singleSerial& serial,
                                std::function<void()> CallbackOK) {
    if (TextDescription) TextDescription->SetText("");
    if (TextUserName) TextUserName->SetText("");
    if (TextUserId) TextUserId->SetText("");
    // Stays 0 until ShowReceiver has an answer with a named player.
    _targetId = 0;
    // Nothing can be sent before the receiver is known.
    if (OKButton) OKButton->SetInteractable(false);
    loading_ = ShowLoadingPopup();
    UserCardRequest::GetSendCardData(
        serial.unique_id, userId,
        WhileAlive(this,
                   [userId, serial](PopupSendCardConfirm& p, const GetSendCardResponse& answer) {
                       p.HideLoadingPopup();
                       p.ShowReceiver(answer, userId, serial);
                   }),
        WhileAlive(this, [](PopupSendCardConfirm& p, const ResponseData& error) {
            p.HideLoadingPopup();
            p.ShowErrorPopup(error.Response);
        }));
    callback_ok = std::move(CallbackOK);
    BasePopup::Show(nullptr);
}

void PopupSendCardConfirm::ShowReceiver(const GetSendCardResponse& answer, int32_t userId,
                                        const st_singleSerial& serial) {
    // An empty name means that no player has this id. The return comes before the ids are stored
    // and OK is enabled, so nothing can be sent.
    if (answer.user.display_name.empty()) {
        ShowErrorPopup(
            Platform::LocalText::Bilingual("ユーザーが見つかりませんでした。", "No player was found.")
                .Resolve());
        return;
    }
    DataManager& data = DataManager::Ensure();
    const std::string cardName = data.GetCardDetailData(serial.card_id).Name();
    if (TextDescription) {
        TextDescription->SetText(data.GetWordDataWithValue("sendcard_ingame_desc",
                                                           FormatArk(answer.card_data.send_fee), cardName));
        // The new text may wrap to a different number of lines, so its height is set first and the
        // panel then follows from it.
        TextDescription->SetHeight(TextDescription->PreferredHeight());
        if (Panel) Panel->SetHeight(_height + TextDescription->Size().y);
    }
    if (TextUserId) TextUserId->SetText(fmt::format("ID: {}", userId));
    if (TextUserName) TextUserName->SetText(answer.user.display_name);
    // The ids are kept from this answer for OK to post, and the button is enabled after they are
    // set.
    _cardId = serial.card_id;
    _uniqueId = serial.unique_id;
    _targetId = userId;
    if (OKButton) OKButton->SetInteractable(true);
    if (!answer.user.icon_uri.empty()) {
        // The picture arrives later, when the image may be gone, so it is reached through a
        // reference that is checked then. An empty sprite leaves the present picture in place, and
        // OK does not wait for it.
        Ref<Image> icon(UserIcon);
        Tasks().Run(WebRequest::GetUserIcon(answer.user.icon_uri, [icon](Sprite sprite) {
            if (Image* image = icon.Get(); image && !sprite.Empty()) image->SetSprite(std::move(sprite));
        }));
    }
}

void PopupSendCardConfirm::OK() {
    // _sending blocks a second press while the request runs, so one confirmation does not post
    // twice.
    if (_closing || _sending || !Found()) return;
    _sending = true;
    loading_ = ShowLoadingPopup();
    UserCardRequest::PostSendCard(_uniqueId, _targetId,
                                  WhileAlive(this,
                                             [](PopupSendCardConfirm& p) {
                                                 p.HideLoadingPopup();
                                                 DataManager& data = DataManager::Ensure();
                                                 PopupCommon* done = MessageOnTop();
                                                 if (!done) return;
                                                 done->Show(data.GetWordData("sendcard_ingame"),
                                                            data.GetWordData("sendcard_success"), "OK",
                                                            WhileAlive(&p, [](PopupSendCardConfirm& q) {
                                                                // The caller hears of the success before this popup
                                                                // closes. _sending is still true here, so OK cannot
                                                                // post the same copy again while the message is up.
                                                                if (q.callback_ok) q.callback_ok();
                                                                q.Close();
                                                            }));
                                             }),
                                  WhileAlive(this, [](PopupSendCardConfirm& p, const ResponseData& error) {
                                      p.HideLoadingPopup();
                                      // Released on failure only; dismissing the message below
                                      // then closes the popup through NG.
                                      p._sending = false;
                                      p.ShowErrorPopup(error.Response);
                                  }));
}

void PopupSendCardConfirm::NG() {
    // Checked here as well as in Close, so that callback_ng is not called again once closing has
    // begun.
    if (_closing) return;
    if (callback_ng) callback_ng();
    Close();
}

void PopupSendCardConfirm::Close() {
    if (_closing) return;
    _closing = true;
    HideLoadingPopup();
    Hide(WhileAlive(this, [](PopupSendCardConfirm& p) { p.Remove(); }));
}

void PopupSendCardConfirm::HideLoadingPopup() {
    HideLoading(loading_);
}

// Shows the text as given, without the common error words. A failed lookup, an unknown player and
// a failed sending all come here, and dismissing the message runs NG, so callback_ng hears of
// each.
void PopupSendCardConfirm::ShowErrorPopup(const std::string& ErrorMsg) {
    PopupCommon* popup = MessageOnTop();
    if (!popup) return;
    popup->Show(DataManager::Ensure().GetWordData("sendcard_ingame"), ErrorMsg, "OK",
                WhileAlive(this, [](PopupSendCardConfirm& p) { p.NG(); }));
}

} // namespace Tallowmere
