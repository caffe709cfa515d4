#pragma once
// The start screen, the first screen of every run and the one a forced sign-out or a maintenance notice
// returns to. It checks the master-data version, downloads the master data with a progress bar (and a
// retry), tells the player when the store has a newer client, and signs the player in: with the stored
// access token, or through the sign-in form (mail and password, account creation, password reset). Then
// it installs the player record in the GameManager and fades to the root screen.
//
// Which panel shows is the business of the screen's animator ("SceneAnimator"): the code sets its
// parameters "RequirePassword", "LoadCompleted", "StartClicked" and "PasswordInputed", and reads its
// state "ShowSignIn" (the sign-in form).
#include "platform/Animator.h"
#include "platform/Behaviour.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <string>

namespace Tallowmere {

class PopupLoading;

class InitialScene : public Platform::Behaviour {
public:
    static constexpr const char* cName = "InitialScene";
    static constexpr const char* cSignInState = "ShowSignIn";

    // ---- parts ----
    Platform::Button* Button_OK = nullptr;      // the access-password gate
    Platform::Button* Button_Twitter = nullptr; // social sign-in (web only)
    Platform::InputField* Input_Password = nullptr;
    Platform::Image* Bg_Name = nullptr; // the sign-in form's panel
    Platform::Image* Bg_Password = nullptr;
    Platform::Image* Progress = nullptr; // filled from 0 to 1
    Platform::Text* Text_State = nullptr;
    Platform::Button* Button_Retry = nullptr;
    Platform::InputField* Input_Mail = nullptr;
    Platform::InputField* Input_Pass = nullptr;
    Platform::Node* LoadingWindow = nullptr;
    Platform::Node* NameWindow = nullptr;
    Platform::Animator* SceneAnimator = nullptr;
    Platform::Text* Env = nullptr;
    Platform::Text* Text_Version = nullptr;

    // ---- state ----
    bool _InLogin = false;           // a sign-in request is running
    bool _ShowRegisterPopup = false; // a popup of the sign-in form is open

    void Awake() override;
    void Start() override;
    void Update() override;

    // ---- operations bound to the controls ----
    void ClickToStart();
    void ButtonOK();
    void Retry();
    void LoginWithMail();
    void RegisterWithMail();
    void ForgotPassword();
    void LoginWithTwitter();
    void LoginInputValueChanged();
    void GoTerms();
    void GoPolicy();
    void DeleteAllPrefs();
    // The result of a sign-in outside the client.
    void LoginSuccess();
    void LoginFailed();

    // ---- steps ----
    void GetMasterData();
    void Login();
    void LoadUser();
    void GotoHomeScene();

    bool InSignInForm() const;

    // The screen's own messages (before the word table exists, so in both languages here).
    static Platform::LocalText LoginTitle() { return Platform::LocalText::Label("common.sign_in"); }
    static Platform::LocalText ResetTitle();
    static Platform::LocalText ErrorPrefix() {
        return Platform::LocalText::Label("common.error_occurred") + "\n";
    }

private:
    void ShowLoadingPopup();
    void HideLoadingPopup();
    void ShowMessage(const Platform::LocalText& title, const Platform::LocalText& text,
                     void (InitialScene::*after)());
    void ClearInLogin() { _InLogin = false; }
    void ClearRegisterPopup() { _ShowRegisterPopup = false; }
    void Nothing() {}
    void SetLoadErrorText(const std::string& error);
    void SetBool(const char* name, bool value);

    PopupLoading* _loading = nullptr;
    int _loadRun = 0;         // counts loads, so answers of an earlier one are ignored
    bool _loadFailed = false; // the running load reported an error
};

} // namespace Tallowmere
