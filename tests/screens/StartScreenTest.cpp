// The start screen in this process against the real sandbox server (started on free ports): a password
// reset from the forgotten-password link to signing in with the new password (the code comes from the
// sandbox mailbox, as it would from the mail), and the access-password gate when it is switched on.
#include "SandboxProcesses.h"
#include "api/ProfileRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "shell/AccountPopups.h"
#include "shell/InitialScene.h"
#include "shell/PopupInput.h"
#include "shell/RootScene.h"
#include "shell/ShellBehaviours.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"

#include <filesystem>
#include <fstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

// The last reset code the server put into the sandbox mailbox of an address ("... password reset code: CODE
// ...").
std::string ResetCode(const std::filesystem::path& mailbox) {
    std::ifstream in(mailbox);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string mark = "password reset code: ";
    size_t at = text.rfind(mark);
    if (at == std::string::npos) return {};
    size_t begin = at + mark.size(), end = begin;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    return text.substr(begin, end - begin);
}

class StartScreenTest : public HeadlessTest {
protected:
    // The server has to be ready before the settings are filled, because its Url() contains the
    // port it reported. The settings are shared by the whole process, so they start from defaults
    // here and go back to defaults in TearDown, which keeps a test's gate password or server
    // address out of the next one.
    void SetUp() override {
        server = std::make_unique<SandboxServer>(dir / "server", SourceDir() / "data" / "master");
        ASSERT_TRUE(server->Ready()) << server->Failure();
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server->Url();
        GameManager::Settings().masterDataURI = server->Url();
        FadeManager::Reset();
        RegisterShellBehaviours();
        Templates::LoadDefaults();
        // The home screen is another screen's business; a stand-in keeps the root screen quiet.
        Templates::Add("HomeScene", nlohmann::json::parse(R"({"kind": "Node"})"));
    }
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        FadeManager::Reset();
        HeadlessTest::TearDown();
    }
    // One frame runs after the load before the scene is looked up. Null means that the scene or
    // its behaviour is not there, so callers assert on the result before they use it.
    InitialScene* Open() {
        Scenes::Load(InitialScene::cName, LoadMode::Single);
        Frames(1);
        Node* n = Scenes::Get(InitialScene::cName);
        return n ? n->GetBehaviour<InitialScene>() : nullptr;
    }
    // Looks only at the direct children of the start screen and skips popups that exist but are
    // not shown. When several of the same type are open, the last child wins, which is the one
    // added on top.
    template <class P>
    P* Shown() {
        Node* screen = Scenes::Get(InitialScene::cName);
        if (!screen) return nullptr;
        P* found = nullptr;
        for (auto& c : screen->Children())
            if (auto* p = c->GetBehaviour<P>(); p && p->IsShow()) found = p;
        return found;
    }
    // A missing screen, a missing node and a node hidden by one of its parents all give false, so
    // a false answer alone does not prove that the node exists.
    bool Active(const char* name) {
        Node* screen = Scenes::Get(InitialScene::cName);
        Node* n = screen ? screen->FindDeep(name) : nullptr;
        return n && n->ActiveInHierarchy();
    }
    // Presses the OK of the open message popup whose text contains part; false when there is none.
    bool Confirm(const std::string& part) {
        // The popup is looked up again in each round, since it may not exist yet, and it counts
        // only when its opening animation is over and its text matches.
        if (!RunUntil([&] {
                auto* p = Shown<PopupCommon>();
                return p && !p->AnimationIsPlaying &&
                       p->TextDescription->GetText().find(part) != std::string::npos;
            }))
            return false;
        Shown<PopupCommon>()->OK();
        // Waiting until no message popup is shown keeps the next Confirm from finding this one
        // while it closes.
        return RunUntil([&] { return Shown<PopupCommon>() == nullptr; });
    }

    TempDir dir;
    std::unique_ptr<SandboxServer> server;
};

} // namespace

TEST_F(StartScreenTest, APlayerWhoForgotThePasswordResetsItAndSignsInWithTheNewOne) {
    bool registered = false;
    ProfileRequest::RegisterWithMail(
        "lamp@example.com", "old-candle", [&](const std::string&) { registered = true; },
        [](const ResponseData& r) { ADD_FAILURE() << r.Response; });
    ASSERT_TRUE(RunUntil([&] { return registered; }));

    InitialScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Active("Button_ClickToStart"); }, 30));
    EXPECT_EQ(scene->Progress->FillAmount(), 1.f);
    scene->ClickToStart();
    ASSERT_TRUE(RunUntil([&] { return scene->InSignInForm(); }));

    scene->ForgotPassword();
    EXPECT_TRUE(scene->_ShowRegisterPopup);
    PopupInput* input = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (input = Shown<PopupInput>()) != nullptr; }));
    input->Input->SetText("lamp@example.com");
    input->OK();

    PopupResetPassword* reset = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (reset = Shown<PopupResetPassword>()) != nullptr; }));
    std::string code = ResetCode(dir / "server" / "mailbox" / "lamp@example.com.txt");
    ASSERT_FALSE(code.empty()) << server->Log();
    EXPECT_TRUE(scene->_ShowRegisterPopup) << "Tab and Enter stay with the reset popup";
    reset->Input_Code->SetText(code);
    reset->Input_Pass->SetText("new-candle");
    reset->Input_Pass_Confirm->SetText("new-candle");
    reset->OK();
    ASSERT_TRUE(Confirm(DataManager::Ensure().GetWordData("password_change_success")));
    ASSERT_TRUE(
        RunUntil([&] { return Shown<PopupResetPassword>() == nullptr && !scene->_ShowRegisterPopup; }));

    scene->Input_Mail->SetText("lamp@example.com");
    scene->Input_Pass->SetText("old-candle");
    ExpectError("HTTP/1.1 401 Unauthorized"); // the refused sign-in
    scene->LoginWithMail();
    ASSERT_TRUE(Confirm("メールアドレスまたはパスワードが違います。")) << "the old password is gone";
    scene->Input_Pass->SetText("new-candle");
    scene->LoginWithMail();
    ASSERT_TRUE(RunUntil([&] { return RootScene::Find() != nullptr; }, 30));
    EXPECT_FALSE(App().Credentials().Get(GameManager::tokenName).empty());
    EXPECT_FALSE(GameManager::Ensure().MyUserData.UserId.empty());
}

TEST_F(StartScreenTest, AStoredTokenThatCannotBeRenewedSignsOutAboveTheLoadingPopup) {
    // This server did not issue the token, so it refuses both the player record and the renewal.
    App().Credentials().Set(GameManager::tokenName, "a-token-from-another-server");
    InitialScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Active("Button_ClickToStart"); }, 30));
    ExpectError("HTTP/1.1 401 Unauthorized"); // the player record, then the renewal
    scene->ClickToStart();
    PopupCommon* exit = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        exit = Shown<PopupCommon>();
        return exit && !exit->AnimationIsPlaying;
    }));
    EXPECT_EQ(exit->TextDescription->GetText(), "もう一度ログインしてください。");
    // The request's loading popup is still up; the sign-out takes the press all the same.
    Node* hit = App().Events().Raycast(App().Root(), exit->OKButton->WorldRect().Center());
    // The ray may land on a child of the button, such as its label, so a descendant counts as a
    // hit too. Any other node would mean that something lies over the button and takes the press.
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == exit->OKButton || hit->IsDescendantOf(exit->OKButton)) << hit->PathFromRoot();
    // The token is already gone when the message appears, before OK is pressed.
    EXPECT_EQ(App().Credentials().Get(GameManager::tokenName), "");

    // The reference turns null once the old screen node is destroyed. Waiting for the start button
    // alone could succeed at once on the old screen, so both conditions are needed.
    Ref<Node> before(&scene->GetNode());
    exit->OKButton->Click();
    ASSERT_TRUE(RunUntil([&] { return !before && Active("Button_ClickToStart"); }));
    // The earlier pointer belonged to the destroyed screen and must be fetched anew.
    scene = Scenes::Get(InitialScene::cName)->GetBehaviour<InitialScene>();
    scene->ClickToStart();
    ASSERT_TRUE(RunUntil([&] { return scene->InSignInForm(); })) << "no token: the form";
}

TEST_F(StartScreenTest, TheAccessPasswordGateOpensOnlyForTheConfiguredPassword) {
    // These come after the reset in SetUp and before Open(), so the screen starts with the gate
    // on.
    GameManager::Settings().RequirePassword = true;
    GameManager::Settings().accessPassword = "tallow7";
    InitialScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Active("Button_OK"); }, 30));
    EXPECT_FALSE(Active("Button_ClickToStart")) << "the gate stands in for tap to start";

    scene->Input_Password->SetText("tallow8");
    scene->ButtonOK();
    EXPECT_EQ(scene->Bg_Password->GetColor().ToHex(), "#FF3333FF");
    // A few frames give a wrongly opened gate time to show itself before the button is checked
    // again.
    Frames(5);
    EXPECT_TRUE(Active("Button_OK"));

    scene->Input_Password->SetText("tallow7");
    scene->ButtonOK();
    EXPECT_EQ(scene->Bg_Password->GetColor().ToHex(), "#FFFFFFFF");
    // No token yet: through the gate straight to the sign-in form.
    ASSERT_TRUE(RunUntil([&] { return scene->InSignInForm(); }));
    EXPECT_FALSE(Active("Button_OK"));
}

TEST_F(StartScreenTest, AnApiServerThatNeverAnswersEndsInTheConnectionErrorAndItsRetry) {
    SilentServer silent;
    App().Network().SetTimeout(1);
    GameManager::Settings().baseURI = silent.Url();
    ExpectError("no answer from the server within 1 s");
    InitialScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Active("Button_Retry"); }, 30)) << "the version check gave up";
    EXPECT_EQ(scene->Text_State->GetText(), "サーバーとの接続に失敗しました。");
    EXPECT_GE(silent.Accepted(), 1);

    // The server answers again: the retry loads everything (with the usual time-out: the real server
    // may take a moment over thirteen documents at once on a loaded machine).
    App().Network().SetTimeout(HttpClient::cDefaultTimeoutSeconds);
    GameManager::Settings().baseURI = server->Url();
    scene->Retry();
    ASSERT_TRUE(RunUntil([&] { return Active("Button_ClickToStart"); }, 30)) << scene->Text_State->GetText();

    // It hangs again at tap to start: the connection popup, and tap to start stays for another try.
    App().Network().SetTimeout(1);
    GameManager::Settings().baseURI = silent.Url();
    scene->ClickToStart();
    ASSERT_TRUE(Confirm("ログインできませんでした。ネットワーク接続をご確認ください。"));
    EXPECT_TRUE(Active("Button_ClickToStart"));
}
