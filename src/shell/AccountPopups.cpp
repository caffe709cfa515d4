/*
 * Runs the account forms through one shared path: OK reads the three fields, checks them and calls
 * the derived popup's Submit, which sends the matching ProfileRequest and reports back through two
 * handlers. Success shows a message and then calls Succeeded; an error goes through Refuse and
 * leaves the form open for another try. _InConnect is set from the start of OK until a refusal is
 * confirmed or the form is shown anew. Answers may come after the popup has gone, so the handlers
 * hold weak pointers and look the popup up again.
 */
#include "shell/AccountPopups.h"

#include "api/ProfileRequest.h"
#include "platform/App.h"
#include "shell/SceneUtils.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

namespace Tallowmere {

using namespace Platform;

namespace {

// The cast is unchecked, so P has to be the object's own class or a base of it. The lock ends on
// return: use the pointer at once and don't keep it.
template <class P>
P* Alive(const std::weak_ptr<Behaviour>& weak) {
    auto self = weak.lock();
    return self ? static_cast<P*>(self.get()) : nullptr;
}

} // namespace

// ---- PasswordFormPopup ----

LocalText PasswordFormPopup::Word(const std::string& key) {
    return LocalText::Word(key);
}

void PasswordFormPopup::BindButtons() {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    if (auto* ok = Optional<Button>("OKButton"))
        ok->onClick.Add([weak] {
            if (auto* p = Alive<PasswordFormPopup>(weak)) p->OK();
        });
    if (auto* ng = Optional<Button>("NGButton"))
        ng->onClick.Add([weak] {
            if (auto* p = Alive<PasswordFormPopup>(weak)) p->NG();
        });
}

void PasswordFormPopup::Update() {
    if (!_isShow) return;
    const auto& input = App::Current().Input();
    if (input.GetKeyDown(Key::Tab)) MoveFocus();
    // Enter takes the same way as the button, so _InConnect holds back both.
    if (input.GetKeyDown(Key::Enter) || input.GetKeyDown(Key::KeypadEnter)) OK();
}

// With all three fields present Tab goes 0, 1, 2 and back to 0; with none of them focused it
// starts at 0.
void PasswordFormPopup::MoveFocus() {
    if (_fields[0] && _fields[0]->IsFocused() && _fields[1]) {
        _fields[1]->Focus();
    } else if (_fields[1] && _fields[1]->IsFocused() && _fields[2]) {
        _fields[2]->Focus();
    } else if (_fields[0]) {
        _fields[0]->Focus();
    }
}

void PasswordFormPopup::Refuse(const LocalText& text) {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    auto* popup = PopupCommon::Create();
    // With no message there is no button to clear the flag, so it is cleared here; otherwise the
    // form would refuse to send from then on.
    if (!popup) {
        _InConnect = false;
        return;
    }
    popup->Show(_title, text, "OK", [weak] {
        if (auto* p = Alive<PasswordFormPopup>(weak)) p->_InConnect = false;
    });
}

void PasswordFormPopup::OK() {
    if (_InConnect) return;
    _InConnect = true;
    std::string values[3];
    for (int i = 0; i < 3; ++i)
        values[i] = _fields[i] ? _fields[i]->GetText() : std::string();
    // A field missing from the layout was read as empty, so it ends here as well. Both refusals
    // come before the loading view opens, so there is nothing to hide.
    if (values[0].empty() || values[1].empty() || values[2].empty()) return Refuse(Word("common_enterall"));
    if (values[1] != values[2]) return Refuse(Word("common_password_failed"));

    LoadingHandle loading = LoadingHandle::Open();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // The two values are passed as references to locals of OK, so a Submit that needs them later
    // must copy them.
    Submit(
        values[0], values[1],
        [weak, loading] {
            // Hidden before the popup is looked up, so the loading view goes even if the form is
            // gone.
            loading.Hide();
            auto* p = Alive<PasswordFormPopup>(weak);
            if (!p) return;
            // _InConnect stays set on success, so Enter cannot send the form again while this
            // message is up.
            if (auto* popup = PopupCommon::Create())
                popup->Show(p->_title, Word(p->SuccessWord()), "OK", [weak] {
                    if (auto* form = Alive<PasswordFormPopup>(weak)) form->Succeeded();
                });
        },
        [weak, loading](const std::string& message) {
            loading.Hide();
            // Refuse keeps _InConnect set until this message is confirmed, so the next try cannot
            // start underneath it.
            if (auto* p = Alive<PasswordFormPopup>(weak)) p->Refuse(Word(p->FailureWord()) + "\n" + message);
        });
}

void PasswordFormPopup::HideThen(std::function<void()> after) {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak, after] {
        // after may be empty, and it runs before Remove. The popup is looked up only then, because
        // after is free to have removed it.
        if (after) after();
        if (auto* p = Alive<BasePopup>(weak)) p->Remove();
    });
}

// ---- PopupRegisterMail ----

PopupRegisterMail* PopupRegisterMail::Create(Node* parent) {
    return CreateFromTemplate<PopupRegisterMail>(cTemplate, parent);
}

void PopupRegisterMail::Awake() {
    PasswordFormPopup::Awake();
    TitleText = Require<Text>("TitleText");
    DescText = Require<Text>("DescText");
    Input_Mail = Require<InputField>("Input_Mail");
    Input_Pass = Require<InputField>("Input_Pass");
    Input_Pass_Confirm = Require<InputField>("Input_Pass_Confirm");
    // OK relies on these places: 1 and 2 are compared with each other, 0 and 1 are sent.
    _fields[0] = Input_Mail;
    _fields[1] = Input_Pass;
    _fields[2] = Input_Pass_Confirm;
    BindButtons();
}

void PopupRegisterMail::Show(MailRegisterMode mode, std::function<void()> CallbackClose) {
    _mode = mode;
    callback_close = std::move(CallbackClose);
    bool signup = mode == MailRegisterMode::SIGNUP;
    _title = Word(signup ? "mail_create_account" : "mail_regist_mail");
    if (TitleText) TitleText->SetLabel(_title);
    if (DescText) DescText->SetLabel(Word(signup ? "mail_regist_desc" : "mail_connect_desc"));
    _InConnect = false;
    BasePopup::Show(nullptr);
    if (Input_Mail) Input_Mail->Focus();
}

void PopupRegisterMail::NG() {
    if (!_isShow) return;
    auto close = callback_close;
    HideThen(close);
}

// Success closes the form just as cancelling does, so callback_close runs in both cases and does
// not tell them apart.
void PopupRegisterMail::Succeeded() {
    NG();
}

void PopupRegisterMail::SignupMail(std::function<void()> success,
                                   std::function<void(const std::string&)> failed) {
    ProfileRequest::RegisterWithMail(
        Input_Mail ? Input_Mail->GetText() : "", Input_Pass ? Input_Pass->GetText() : "",
        [success](const std::string&) {
            if (success) success();
        },
        [failed](const ResponseData& r) {
            if (failed) failed(r.Response);
        });
}

void PopupRegisterMail::RegisterMail(std::function<void()> success,
                                     std::function<void(const std::string&)> failed) {
    ProfileRequest::ConnectWithMail(
        Input_Mail ? Input_Mail->GetText() : "", Input_Pass ? Input_Pass->GetText() : "",
        [success](const std::string&) {
            if (success) success();
        },
        [failed](const ResponseData& r) {
            if (failed) failed(r.Response);
        });
}

// The two values are unnamed because SignupMail and RegisterMail read the same fields again. That
// happens within the same call from OK, so what is sent is what was checked.
void PopupRegisterMail::Submit(const std::string&, const std::string&, std::function<void()> onSuccess,
                               std::function<void(const std::string&)> onError) {
    if (_mode == MailRegisterMode::SIGNUP)
        SignupMail(std::move(onSuccess), std::move(onError));
    else
        RegisterMail(std::move(onSuccess), std::move(onError));
}

// ---- PopupResetPassword ----

PopupResetPassword* PopupResetPassword::Create(Node* parent) {
    return CreateFromTemplate<PopupResetPassword>(cTemplate, parent);
}

void PopupResetPassword::Awake() {
    PasswordFormPopup::Awake();
    TitleText = Optional<Text>("TitleText");
    Input_Code = Require<InputField>("Input_Code");
    Input_Pass = Require<InputField>("Input_Pass");
    Input_Pass_Confirm = Require<InputField>("Input_Pass_Confirm");
    _fields[0] = Input_Code;
    _fields[1] = Input_Pass;
    _fields[2] = Input_Pass_Confirm;
    BindButtons();
}

void PopupResetPassword::Show(std::function<void()> success, std::function<void()> failed) {
    callback_success = std::move(success);
    callback_failed = std::move(failed);
    _title = Word("password_reset_title");
    if (TitleText) TitleText->SetLabel(_title);
    if (Input_Code) Input_Code->SetPlaceholder(Word("password_reset_code"));
    _InConnect = false;
    BasePopup::Show(nullptr);
    if (Input_Code) Input_Code->Focus();
}

void PopupResetPassword::NG() {
    if (!_isShow) return;
    // callback_failed runs when the form is closed without success; a refusal by the server calls
    // neither callback.
    HideThen(callback_failed);
}

void PopupResetPassword::Succeeded() {
    if (!_isShow) return;
    HideThen(callback_success);
}

void PopupResetPassword::Submit(const std::string& code, const std::string& password,
                                std::function<void()> onSuccess,
                                std::function<void(const std::string&)> onError) {
    // Unlike the mail form, this one sends the values OK hands over, the code first.
    ProfileRequest::CheckPasswordReset(
        code, password,
        [onSuccess] {
            if (onSuccess) onSuccess();
        },
        [onError](const ResponseData& r) {
            if (onError) onError(r.Response);
        });
}

// ---- PopupChangePassword ----

PopupChangePassword* PopupChangePassword::Create(Node* parent) {
    return CreateFromTemplate<PopupChangePassword>(cTemplate, parent);
}

void PopupChangePassword::Awake() {
    PasswordFormPopup::Awake();
    TitleText = Optional<Text>("TitleText");
    Input_CurrentPass = Require<InputField>("Input_CurrentPass");
    Input_Pass = Require<InputField>("Input_Pass");
    Input_Pass_Confirm = Require<InputField>("Input_Pass_Confirm");
    // The current password sits in place 0: it is checked for being empty but not against the new
    // one, which is compared with its confirmation.
    _fields[0] = Input_CurrentPass;
    _fields[1] = Input_Pass;
    _fields[2] = Input_Pass_Confirm;
    BindButtons();
}

void PopupChangePassword::Show(std::function<void()> success, std::function<void()> failed) {
    callback_success = std::move(success);
    callback_failed = std::move(failed);
    _title = Word("password_change_title");
    if (TitleText) TitleText->SetLabel(_title);
    _InConnect = false;
    BasePopup::Show(nullptr);
    if (Input_CurrentPass) Input_CurrentPass->Focus();
}

void PopupChangePassword::NG() {
    if (!_isShow) return;
    HideThen(callback_failed);
}

void PopupChangePassword::Succeeded() {
    if (!_isShow) return;
    HideThen(callback_success);
}

void PopupChangePassword::Submit(const std::string& current, const std::string& password,
                                 std::function<void()> onSuccess,
                                 std::function<void(const std::string&)> onError) {
    ProfileRequest::PasswordChange(
        current, password,
        [onSuccess] {
            if (onSuccess) onSuccess();
        },
        [onError](const ResponseData& r) {
            if (onError) onError(r.Response);
        });
}

} // namespace Tallowmere
