// GameManager: one instance for the run, tasks that outlive screens, the frame-rate preference, and the
// decisions behind the sign-out and maintenance popups (shown through the framework's hooks).
#include "shell/core/GameManager.h"

#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {
class GameManagerTest : public HeadlessTest {
protected:
    void SetUp() override {
        // Stand-ins for the real screens, which would otherwise replace them when the layouts load.
        Templates::LoadDefaults();
        Templates::Add("InitialScene", nlohmann::json::parse(R"({"kind": "Node"})"));
        Templates::Add("RootScene", nlohmann::json::parse(R"({"kind": "Node"})"));
    }
    // Installs hooks that record what the manager asks the framework for.
    GameManager& WithHooks() {
        auto& gm = GameManager::Ensure();
        gm.SetPopupPresenter([this](const MessagePopup& p) { popups.push_back(p); });
        gm.SetScreenFader([this](const std::string& name) { fades.push_back(name); });
        gm.SetWordLookup([](std::string_view, const std::string& key) -> std::optional<std::string> {
            return key == "common_maintenance" ? "メンテナンス" : key;
        });
        return gm;
    }
    std::vector<MessagePopup> popups;
    std::vector<std::string> fades;
};
} // namespace

TEST_F(GameManagerTest, TheFirstInstanceStaysAndALaterOneRemovesItself) {
    EXPECT_EQ(GameManager::Instance(), nullptr);
    auto& first = GameManager::Ensure();
    EXPECT_EQ(&GameManager::Ensure(), &first);
    EXPECT_TRUE(first.GetNode().IsDescendantOf(&App().Persistent()));

    Node* screen = Scenes::Load("RootScene", LoadMode::Single);
    Node* extra = screen->Create("AnotherManager");
    extra->AddBehaviour<GameManager>();
    // The Ref turns false when its node is destroyed, which a plain pointer could not show. The
    // later manager removes its whole node and not just its own behaviour.
    Ref<Node> extraRef(extra);
    Frames(1);
    EXPECT_FALSE(extraRef);
    EXPECT_EQ(GameManager::Instance(), &first);

    // A single screen load keeps the manager.
    Scenes::Load("InitialScene", LoadMode::Single);
    Frames(1);
    EXPECT_EQ(GameManager::Instance(), &first);
    EXPECT_EQ(first.MyUserData.Lang, "ja");
    EXPECT_EQ(first.MyUserData.BattlePointRechargeFrom, TimeUtil::MinValue());
}

TEST_F(GameManagerTest, CreationAppliesTheFrameRatePreference) {
    struct Case {
        std::optional<int> stored;
        FPS_TYPE expected;
    };
    const Case cases[] = {{std::nullopt, FPS_TYPE::FPS_60}, {30, FPS_TYPE::FPS_30}, {60, FPS_TYPE::FPS_60}};
    for (const Case& c : cases) {
        {
            // The preference must be on disk before the restart, because it is applied when the
            // manager is created. The row without a value deletes the key so that the default is
            // tested.
            Prefs p(data_.Path());
            if (c.stored)
                p.SetInt("FPS", *c.stored);
            else
                p.DeleteKey("FPS");
            p.Save();
        }
        RestartApp();
        auto& gm = GameManager::Ensure();
        EXPECT_EQ(gm.CurrentFPS, c.expected);
        // The enum's value doubles as the rate given to the app, hence the cast.
        EXPECT_EQ(App().Time().targetFrameRate, static_cast<int>(c.expected));
    }
    // A rate the game does not offer (a damaged preference) falls back to 60 with a warning.
    {
        Prefs p(data_.Path());
        p.SetInt("FPS", 0);
        p.Save();
    }
    RestartApp();
    ExpectWarning("FPS の設定が不正です (0)");
    EXPECT_EQ(GameManager::Ensure().CurrentFPS, FPS_TYPE::FPS_60);
    EXPECT_EQ(App().Time().targetFrameRate, 60);
}

TEST_F(GameManagerTest, RunGlobalTaskCreatesTheManagerAndOutlivesScreens) {
    ASSERT_EQ(GameManager::Instance(), nullptr);
    bool done = false;
    // The flag is passed as a parameter and not captured. The lambda object is gone at the end of
    // this statement while the coroutine runs on, so captures would dangle. Parameters live in the
    // coroutine's own frame, and the reference stays valid because the flag is a local of the
    // test.
    auto handle = GameManager::RunGlobalTask([](bool& d) -> Task<> {
        co_await WaitSeconds(1.0);
        d = true;
    }(done));
    ASSERT_NE(GameManager::Instance(), nullptr);
    EXPECT_TRUE(handle.Running());

    Scenes::Load("InitialScene", LoadMode::Single);
    // 20 + 20 frames at 1/60 s are about 0.67 s, short of the one-second wait. The 25 frames
    // further down bring the total to about 1.08 s. Two screen loads happen in between and must
    // not cancel the task.
    Frames(20);
    Scenes::Load("RootScene", LoadMode::Single);
    Frames(20);
    EXPECT_FALSE(done);
    Frames(25);
    EXPECT_TRUE(done);
    EXPECT_TRUE(handle.Finished());
    EXPECT_FALSE(handle.Running());

    // A task with a value is run the same way.
    int value = 0;
    auto valued = GameManager::RunGlobalTask([](int& out) -> Task<int> {
        co_await NextFrame();
        out = 7;
        co_return 7;
    }(value));
    Frames(2);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(valued.Finished());
}

TEST_F(GameManagerTest, OnlyOneMaintenancePopupAtATime) {
    auto& gm = WithHooks();
    gm.CreateMaintenancePopup("ただいまメンテナンス中です");
    gm.CreateMaintenancePopup("二度目");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].Title.Resolve(), "メンテナンス");
    EXPECT_EQ(popups[0].Description.Resolve(), "ただいまメンテナンス中です");
    EXPECT_EQ(popups[0].OKText.Resolve(), "OK");
    EXPECT_TRUE(gm.MaintenancePopupShown());

    // OK clears the mark and returns to the start screen.
    popups[0].CallbackOK();
    EXPECT_FALSE(gm.MaintenancePopupShown());
    EXPECT_EQ(fades, (std::vector<std::string>{"InitialScene"}));
    gm.CreateMaintenancePopup("三度目");
    EXPECT_EQ(popups.size(), 2u);
}

TEST_F(GameManagerTest, MaintenanceOkOnTheStartScreenStaysThere) {
    // The start screen is loaded first so that OK finds the player already there. It then clears
    // the mark without asking for a fade.
    Scenes::Load("InitialScene", LoadMode::Single);
    auto& gm = WithHooks();
    gm.CreateMaintenancePopup("メンテナンス中");
    ASSERT_EQ(popups.size(), 1u);
    popups[0].CallbackOK();
    EXPECT_TRUE(fades.empty());
    EXPECT_FALSE(gm.MaintenancePopupShown());
}

TEST_F(GameManagerTest, TheExitPopupSendsThePlayerToTheStartScreen) {
    auto& gm = WithHooks();
    gm.CreateExitPopup();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].Title.Resolve(), "エラー");
    EXPECT_EQ(popups[0].Description.Resolve(), "もう一度ログインしてください。");
    EXPECT_EQ(popups[0].OKText.Resolve(), "OK");
    EXPECT_TRUE(fades.empty());
    popups[0].CallbackOK();
    EXPECT_EQ(fades, (std::vector<std::string>{"InitialScene"}));
}

TEST_F(GameManagerTest, WithoutHooksPopupsAreLoggedAndScreensLoadDirectly) {
    auto& gm = GameManager::Ensure();
    // Before the word table exists the title is the built-in word, never the raw key.
    ExpectWarning("[メンテナンス中] サーバーメンテナンス中 (OK)");
    gm.CreateMaintenancePopup("サーバーメンテナンス中");
    ExpectWarning("[エラー] もう一度ログインしてください。 (OK)");
    gm.CreateExitPopup();

    gm.FadeOutTo("InitialScene");
    Frames(1);
    EXPECT_TRUE(Scenes::IsLoaded("InitialScene"));
    ExpectWarning("画面を切り替えられません: NoSuchScene");
    gm.FadeOutTo("NoSuchScene");
}

TEST_F(GameManagerTest, VeritransHandOffReportsAFailureOnce) {
    int ok = 0, failed = 0, cancelled = 0;
    ExpectWarning("未実装");
    GameManager::Ensure().SendVeritransPay(
        "client-key", "payment-key", "ja", [&] { ++ok; }, [&] { ++failed; }, [&] { ++cancelled; });
    // The failure handler runs in a later frame, which lets the caller finish its own statement
    // before it has to react. Callers must keep whatever their handlers refer to alive until then.
    EXPECT_EQ(failed, 0); // not inside the caller's own call
    Frames(5);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(cancelled, 0);
    // Absent handlers are fine.
    GameManager::Ensure().SendVeritransPay("", "", "en", {}, {}, {});
}
