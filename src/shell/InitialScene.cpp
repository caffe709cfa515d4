/*
 * Takes the player from loading the master data to the home screen. Start begins the loading
 * unless it has been done already, and the completed load sets LoadCompleted on the animator,
 * whose state tells which page is on view. Then ClickToStart or ButtonOK leads to Login, which
 * goes straight to LoadUser when a token is stored and otherwise sets StartClicked; LoginWithMail
 * stores a token and goes on to LoadUser as well. _loadRun marks the valid load, _InLogin bars a
 * second sign-in, and _ShowRegisterPopup keeps Tab and Enter from the form while a popup has them.
 */
#include "shell/InitialScene.h"

#include "api/ProfileRequest.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "shell/AccountPopups.h"
#include "shell/PopupInput.h"
#include "shell/PopupUpdate.h"
#include "shell/RootScene.h"
#include "shell/SceneUtils.h"
#include "shell/ShellBehaviours.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

namespace Tallowmere {

using namespace Platform;

namespace {

LocalText LoadingText() {
    return LocalText::Bilingual("データをロード中...", "Loading data...");
}
LocalText NoConnection() {
    return LocalText::Bilingual("ログインできませんでした。ネットワーク接続をご確認ください。",
                                "Could not sign in. Please check your network connection.");
}
LocalText EnterAll() {
    return LocalText::Bilingual("空白箇所を入力してください。", "Please fill in the empty fields.");
}
LocalText ResetText() {
    return LocalText::Bilingual("アカウント登録に使ったメールアドレスを入力してください。",
                                "Enter the e-mail address you registered with.");
}
LocalText TokenNotStored() {
    return LocalText::Bilingual("アクセストークンを保存できませんでした。",
                                "Your sign-in could not be saved on this device.");
}
constexpr int kResetMailLimit = 999;
constexpr double kLoadDelay = 0.5;
const Color kFieldEmpty{1, 0.2f, 0.2f, 1};

InitialScene* Self(const std::weak_ptr<Behaviour>& weak) {
    auto self = weak.lock();
    return self ? static_cast<InitialScene*>(self.get()) : nullptr;
}

void Paint(Node* node, Color c) {
    if (node) node->SetColor(c);
}

} // namespace

LocalText InitialScene::ResetTitle() {
    return LocalText::Bilingual("パスワードのリセット", "Reset password");
}

void InitialScene::Awake() {
    Button_OK = Require<Button>("Button_OK");
    Button_Twitter = Require<Button>("Button_Twitter");
    Input_Password = Require<InputField>("Input_Password");
    Bg_Name = Require<Image>("Bg_Name");
    Bg_Password = Require<Image>("Bg_Password");
    Progress = Require<Image>("Progress");
    Text_State = Require<Text>("Text_State");
    Button_Retry = Require<Button>("Button_Retry");
    Input_Mail = Require<InputField>("Input_Mail");
    Input_Pass = Require<InputField>("Input_Pass");
    LoadingWindow = Require("LoadingWindow");
    NameWindow = Require("NameWindow");
    if (Node* n = Require("SceneAnimator")) SceneAnimator = n->GetBehaviour<Animator>();
    Env = Require<Text>("Env");
    Text_Version = Require<Text>("Text_Version");

    std::weak_ptr<Behaviour> weak = weak_from_this();
    // bind accepts null, so a button the layout lacks is passed over. The member pointer is copied
    // into the handler, and the scene is looked up at each click.
    auto bind = [&](Button* button, void (InitialScene::*op)()) {
        if (!button) return;
        button->onClick.Add([weak, op] {
            if (auto* s = Self(weak)) (s->*op)();
        });
    };
    bind(Require<Button>("Button_ClickToStart"), &InitialScene::ClickToStart);
    bind(Button_OK, &InitialScene::ButtonOK);
    bind(Button_Retry, &InitialScene::Retry);
    bind(Require<Button>("Button_LoginWithMail"), &InitialScene::LoginWithMail);
    bind(Require<Button>("Button_RegisterWithMail"), &InitialScene::RegisterWithMail);
    bind(Require<Button>("Button_ForgotPassword"), &InitialScene::ForgotPassword);
    bind(Button_Twitter, &InitialScene::LoginWithTwitter);
    bind(Optional<Button>("Button_GoTerms"), &InitialScene::GoTerms);
    bind(Optional<Button>("Button_GoPolicy"), &InitialScene::GoPolicy);
    bind(Optional<Button>("Button_DeleteAllPrefs"), &InitialScene::DeleteAllPrefs);
    for (InputField* field : {Input_Mail, Input_Pass})
        if (field)
            field->onValueChanged.Add([weak](const std::string&) {
                if (auto* s = Self(weak)) s->LoginInputValueChanged();
            });

    _loading = PopupLoading::Create(&GetNode());
    // One loading popup serves the requests of this screen in turn, so hiding must not destroy it.
    if (_loading) _loading->HideToDestroy = false;
}

void InitialScene::Start() {
    InstallShellHooks();
    DataManager::Ensure();
    CommonUtils::Log("PRDモードで起動");
    if (Env) {
        Env->SetText("");
        // The panel behind the text goes too, unless it is the scene's own node, which would take
        // the whole screen with it.
        if (Node* panel = Env->Parent(); panel && panel != &GetNode()) panel->SetActive(false);
    }
    if (Text_Version) Text_Version->SetText("Version " + std::string(ClientVersion));
    SetBool("RequirePassword", GameManager::RequirePassword());
    if (Button_Retry) Button_Retry->SetActive(false);
    if (Progress) Progress->SetFillAmount(0);
    FadeManager::FadeIn();
    // The flag lives in GameManager and not in the scene, so a return to this screen skips the
    // loading.
    if (GameManager::Ensure().MasterDataLoaded) {
        SetBool("LoadCompleted", true);
        return;
    }
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Tasks().RunDelayed(kLoadDelay, [weak] {
        if (auto* s = Self(weak)) s->GetMasterData();
    });
}

void InitialScene::Update() {
    // Popups opened from the form read the same keys; without the flag an Enter in one of them
    // would also sign in here.
    if (!InSignInForm() || _ShowRegisterPopup) return;
    const auto& input = App::Current().Input();
    if (input.GetKeyDown(Key::Tab)) {
        // There are two fields, so Tab swaps them; from anywhere else it goes to the mail address.
        if (Input_Mail && Input_Mail->IsFocused()) {
            if (Input_Pass) Input_Pass->Focus();
        } else if (Input_Mail) {
            Input_Mail->Focus();
        }
    }
    if (input.GetKeyDown(Key::Enter) || input.GetKeyDown(Key::KeypadEnter)) LoginWithMail();
}

bool InitialScene::InSignInForm() const {
    // The animator's state says which page is on view, so cSignInState has to match the name of
    // that state.
    return SceneAnimator && SceneAnimator->CurrentState().name == cSignInState;
}

void InitialScene::SetBool(const char* name, bool value) {
    if (SceneAnimator) SceneAnimator->SetBool(name, value);
}

// ---- loading ----

void InitialScene::SetLoadErrorText(const std::string& error) {
    if (Text_State) Text_State->SetText(error);
    if (Button_Retry) Button_Retry->SetActive(true);
}

void InitialScene::GetMasterData() {
    // Each run has its own number. If Retry starts run 2 while run 1 is still answering, current
    // gives null to the callbacks of run 1, and their late errors and counts change nothing.
    int run = ++_loadRun;
    _loadFailed = false;
    if (Button_Retry) Button_Retry->SetActive(false);
    std::weak_ptr<Behaviour> weak = weak_from_this();
    auto current = [weak, run]() -> InitialScene* {
        auto* s = Self(weak);
        return s && s->_loadRun == run ? s : nullptr;
    };
    auto onError = [current](const std::string& error) {
        auto* s = current();
        if (!s) return;
        s->_loadFailed = true;
        s->SetLoadErrorText(error);
    };
    auto onProgress = [current](int count) {
        auto* s = current();
        if (!s) return;
        // Once a document failed, its error stays in view; the bar still shows what arrived.
        if (s->Text_State && !s->_loadFailed) s->Text_State->SetLabel(LoadingText());
        // The cast keeps the fraction: divided as whole numbers, the bar would stay at 0 until the
        // last document.
        if (s->Progress)
            s->Progress->SetFillAmount(static_cast<float>(count) / DataManager::totalMasterCount);
        if (count < DataManager::totalMasterCount) return;
        GameManager::Ensure().MasterDataLoaded = true;
        if (CommonUtils::NewVersionAvailable()) {
            // The player must update the client: the screen goes no further.
            PopupUpdate::ShowStoreNotice();
            return;
        }
        s->SetBool("LoadCompleted", true);
    };
    // The version has to answer before the documents are asked for. The check on current keeps a
    // run that Retry has replaced from starting its downloads.
    DataManager::Ensure().GetMasterVersion(onError, [current, onProgress, onError](bool) {
        if (!current()) return;
        DataManager::Ensure().GetMasterData(onProgress, onError);
    });
}

void InitialScene::Retry() {
    GetMasterData();
}

// ---- signing in ----

void InitialScene::ClickToStart() {
    // On this path the connection is tested before Login looks for a token; ButtonOK calls Login
    // directly.
    std::weak_ptr<Behaviour> weak = weak_from_this();
    GameManager::Ensure().CheckConnection(
        [weak] {
            if (auto* s = Self(weak)) s->Login();
        },
        [weak](const ResponseData& r) {
            auto* s = Self(weak);
            // A 403 shows the maintenance popup instead.
            if (!s || r.ResponseCode == 403) return;
            s->ShowMessage(LoginTitle(), NoConnection(), &InitialScene::Nothing);
        });
}

void InitialScene::ButtonOK() {
    const std::string& expected = GameManager::Settings().accessPassword;
    // An access password that is not set matches nothing, not even an empty field.
    bool match = Input_Password && !expected.empty() && Input_Password->GetText() == expected;
    if (!match) {
        Paint(Bg_Password, kFieldEmpty);
        return;
    }
    Paint(Bg_Password, Color::White());
    SetBool("PasswordInputed", true);
    Login();
}

void InitialScene::Login() {
    // A stored token is enough to skip the form; whether the server still accepts it shows in
    // LoadUser.
    if (!App::Current().Credentials().Get(GameManager::tokenName).empty()) {
        LoadUser();
        return;
    }
    CommonUtils::Log("アクセストークンが見つからない0");
    SetBool("StartClicked", true);
}

void InitialScene::LoadUser() {
    ShowLoadingPopup();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    ProfileRequest::GetUserSelf(
        [weak](UserData user) {
            auto* s = Self(weak);
            if (!s) return;
            auto& gm = GameManager::Ensure();
            // FirstLogin is read before the move, which may leave user without its contents.
            gm.ShowFirstLoginPopup = user.FirstLogin;
            gm.MyUserData = std::move(user);
            s->HideLoadingPopup();
            s->GotoHomeScene();
        },
        [weak](const ResponseData& r) {
            auto* s = Self(weak);
            if (!s) return;
            // Reached from a stored token as well as from the mail form, so ClearInLogin may run
            // with no sign-in by mail under way.
            s->ShowMessage(LoginTitle(), ErrorPrefix() + r.Response, &InitialScene::ClearInLogin);
            s->HideLoadingPopup();
        });
}

void InitialScene::GotoHomeScene() {
    FadeManager::FadeOut(RootScene::cName);
}

void InitialScene::LoginWithMail() {
    // Each failure from here to LoadUser passes ClearInLogin on to its message. A success passes
    // none, so another Enter during the fade to the home screen starts no second sign-in.
    if (_InLogin) return;
    _InLogin = true;
    std::string mail = Input_Mail ? Input_Mail->GetText() : "";
    std::string pass = Input_Pass ? Input_Pass->GetText() : "";
    // Both fields are painted before the check: with the mail filled and the password empty, only
    // the password turns red.
    Paint(Input_Mail, mail.empty() ? kFieldEmpty : Color::White());
    Paint(Input_Pass, pass.empty() ? kFieldEmpty : Color::White());
    if (mail.empty() || pass.empty()) {
        ShowMessage(LoginTitle(), EnterAll(), &InitialScene::ClearInLogin);
        return;
    }
    ShowLoadingPopup();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    ProfileRequest::LoginWithMail(
        mail, pass,
        [weak](ProfileRequest::LoginResponse answer) {
            auto* s = Self(weak);
            if (!s) return;
            s->HideLoadingPopup();
            auto& store = App::Current().Credentials();
            // A false from Set is accepted when the store gives back this same token all the same;
            // otherwise the sign-in stops here, before LoadUser.
            if (!store.Set(GameManager::tokenName, answer.access_token) &&
                store.Get(GameManager::tokenName) != answer.access_token) {
                CommonUtils::LogError(TokenNotStored().Resolve("ja"));
                s->ShowMessage(LoginTitle(), ErrorPrefix() + TokenNotStored(), &InitialScene::ClearInLogin);
                return;
            }
            s->LoadUser();
        },
        [weak](const ResponseData& r) {
            auto* s = Self(weak);
            if (!s) return;
            s->HideLoadingPopup();
            s->ShowMessage(LoginTitle(), r.Response, &InitialScene::ClearInLogin);
        });
}

void InitialScene::LoginInputValueChanged() {
    // Typing can only take the red away; a field emptied again stays white until the next try to
    // sign in.
    if (Input_Mail && !Input_Mail->GetText().empty()) Paint(Input_Mail, Color::White());
    if (Input_Pass && !Input_Pass->GetText().empty()) Paint(Input_Pass, Color::White());
}

void InitialScene::RegisterWithMail() {
    auto* popup = PopupRegisterMail::Create();
    if (!popup) return;
    // Set only once the popup exists, as its closing is what clears the flag; without a popup Tab
    // and Enter would stay dead.
    _ShowRegisterPopup = true;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    popup->Show(MailRegisterMode::SIGNUP, [weak] {
        if (auto* s = Self(weak)) s->_ShowRegisterPopup = false;
    });
}

void InitialScene::ForgotPassword() {
    auto* input = PopupInput::Create();
    if (!input) return;
    // The flag covers the whole chain of address, request and reset form. clear takes it back when
    // the address is cancelled and when the reset form closes either way or cannot be made; after
    // a failed request the message gets ClearRegisterPopup for this.
    _ShowRegisterPopup = true;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    auto clear = [weak] {
        if (auto* s = Self(weak)) s->_ShowRegisterPopup = false;
    };
    auto confirmed = [weak, clear](const std::string& mail) {
        auto* s = Self(weak);
        if (!s) return;
        s->ShowLoadingPopup();
        ProfileRequest::RequestPasswordReset(
            mail,
            [weak, clear] {
                auto* self = Self(weak);
                if (!self) return;
                self->HideLoadingPopup();
                // Both results of the reset form only hand the keys back; a new password does not
                // sign the player in.
                if (auto* reset = PopupResetPassword::Create())
                    reset->Show(clear, clear);
                else
                    clear();
            },
            [weak](const ResponseData& r) {
                auto* self = Self(weak);
                if (!self) return;
                self->HideLoadingPopup();
                self->ShowMessage(ResetTitle(), ErrorPrefix() + r.Response,
                                  &InitialScene::ClearRegisterPopup);
            });
    };
    // Cancelling the address gives Tab and Enter back to the form.
    input->Show(ResetTitle(), ResetText(), "", LocalText::Label("common.mail"), kResetMailLimit, confirmed,
                clear);
}

void InitialScene::LoginWithTwitter() {
    ShowMessage(LocalText::Word("account_twitter"), LocalText::Word("warning_webonly"),
                &InitialScene::Nothing);
}

void InitialScene::LoginSuccess() {
    GotoHomeScene();
}

void InitialScene::LoginFailed() {
    if (auto* b = Button_Twitter) b->SetInteractable(true);
    ShowMessage(LoginTitle(), LocalText::Label("common.error_occurred"), &InitialScene::Nothing);
}

void InitialScene::GoTerms() {
    // With no DataManager there is no link to open, and the press does nothing.
    if (auto* dm = DataManager::Instance()) CommonUtils::OpenLink(dm->CommonParams.TermsUrl);
}

void InitialScene::GoPolicy() {
    if (auto* dm = DataManager::Instance()) CommonUtils::OpenLink(dm->CommonParams.PolicyUrl);
}

void InitialScene::DeleteAllPrefs() {
    App::Current().Preferences().DeleteAll();
}

// ---- popups ----

void InitialScene::ShowMessage(const LocalText& title, const LocalText& text, void (InitialScene::*after)()) {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    auto* popup = PopupCommon::Create();
    // after runs at once when no popup can be made. Some callers hand over the step that frees the
    // form, and skipping it would leave their flag set.
    if (!popup) {
        (this->*after)();
        return;
    }
    popup->Show(title, text, "OK", [weak, after] {
        if (auto* s = Self(weak)) (s->*after)();
    });
}

void InitialScene::ShowLoadingPopup() {
    if (_loading) _loading->Show(1.f);
}

void InitialScene::HideLoadingPopup() {
    if (_loading) _loading->Hide();
}

} // namespace Tallowmere
