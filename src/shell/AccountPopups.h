#pragma once
// The three-field account popups: creating an account or linking a mail login (PopupRegisterMail),
// finishing a password reset (PopupResetPassword) and changing the password (PopupChangePassword). They
// share one behaviour (PasswordFormPopup): Tab walks the fields, Enter sends; the form refuses empty
// fields and a confirmation that differs from the password before anything reaches the server, and one
// submission runs at a time. Their texts are words of the word table and follow a change of language.
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>

namespace Tallowmere {

class PopupLoading;

class PasswordFormPopup : public BasePopup {
public:
    using BasePopup::Hide;
    using BasePopup::Show;

    Platform::LocalText _title;
    bool _InConnect = false;

    void Update() override;
    // Checks the fields and sends them; the result shows in a message popup.
    void OK();
    virtual void NG() = 0;

protected:
    // The three fields in Tab order (set by the derived popup's Awake).
    Platform::InputField* _fields[3] = {nullptr, nullptr, nullptr};
    // Sends the first field and the password; exactly one of the handlers runs.
    virtual void Submit(const std::string& first, const std::string& password,
                        std::function<void()> onSuccess, std::function<void(const std::string&)> onError) = 0;
    virtual std::string SuccessWord() const = 0;
    virtual std::string FailureWord() const = 0;
    // After the player confirmed the success message, before the popup hides.
    virtual void Succeeded() = 0;
    // Binds OKButton and NGButton when the layout has them.
    void BindButtons();
    // Hides the popup, then runs after and removes it.
    void HideThen(std::function<void()> after);
    static Platform::LocalText Word(const std::string& key);

private:
    void MoveFocus();
    // A message under the popup's title whose button clears _InConnect.
    void Refuse(const Platform::LocalText& text);
};

enum class MailRegisterMode : int { SIGNUP = 0, CONNECT = 1 };

class PopupRegisterMail : public PasswordFormPopup {
public:
    static constexpr const char* cTemplate = "PopupRegisterMail";

    Platform::Text* TitleText = nullptr;
    Platform::Text* DescText = nullptr;
    Platform::InputField* Input_Mail = nullptr;
    Platform::InputField* Input_Pass = nullptr;
    Platform::InputField* Input_Pass_Confirm = nullptr;
    MailRegisterMode _mode = MailRegisterMode::SIGNUP;
    int maxDoubleByteStringLength = 10;
    std::function<void()> callback_close;

    static PopupRegisterMail* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    // SIGNUP creates an account (from the start screen); CONNECT links a mail login to the signed-in one.
    void Show(MailRegisterMode mode, std::function<void()> CallbackClose);
    // Hides, then calls callback_close and removes the popup.
    void NG() override;
    void SignupMail(std::function<void()> success, std::function<void(const std::string&)> failed);
    void RegisterMail(std::function<void()> success, std::function<void(const std::string&)> failed);

protected:
    void Submit(const std::string& first, const std::string& password, std::function<void()> onSuccess,
                std::function<void(const std::string&)> onError) override;
    std::string SuccessWord() const override { return "account_mail_change_sent"; }
    std::string FailureWord() const override { return "account_mail_change_error"; }
    void Succeeded() override;
};

class PopupResetPassword : public PasswordFormPopup {
public:
    static constexpr const char* cTemplate = "PopupResetPassword";

    Platform::Text* TitleText = nullptr;
    Platform::InputField* Input_Code = nullptr;
    Platform::InputField* Input_Pass = nullptr;
    Platform::InputField* Input_Pass_Confirm = nullptr;
    std::function<void()> callback_success, callback_failed;

    static PopupResetPassword* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(std::function<void()> success, std::function<void()> failed);
    // Hides, then calls callback_failed and removes the popup.
    void NG() override;

protected:
    void Submit(const std::string& first, const std::string& password, std::function<void()> onSuccess,
                std::function<void(const std::string&)> onError) override;
    std::string SuccessWord() const override { return "password_change_success"; }
    std::string FailureWord() const override { return "password_change_failed"; }
    void Succeeded() override;
};

class PopupChangePassword : public PasswordFormPopup {
public:
    static constexpr const char* cTemplate = "PopupChangePassword";

    Platform::Text* TitleText = nullptr;
    Platform::InputField* Input_CurrentPass = nullptr;
    Platform::InputField* Input_Pass = nullptr;
    Platform::InputField* Input_Pass_Confirm = nullptr;
    std::function<void()> callback_success, callback_failed;

    static PopupChangePassword* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(std::function<void()> success, std::function<void()> failed);
    // Hides, then calls callback_failed and removes the popup.
    void NG() override;

protected:
    void Submit(const std::string& current, const std::string& password, std::function<void()> onSuccess,
                std::function<void(const std::string&)> onError) override;
    std::string SuccessWord() const override { return "password_change_success"; }
    std::string FailureWord() const override { return "password_change_failed"; }
    void Succeeded() override;
};

} // namespace Tallowmere
