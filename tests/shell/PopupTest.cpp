// The popup framework: the life of BasePopup (show and hide through the animator's clips, repeated calls
// ignored, actions after the clips, removal after hiding), the message popups' layouts and buttons, the
// image popup's keys, the loading popup and BaseButton. Runs on the real layouts of assets/ui/popups.
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "shell/core/BaseButton.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/SoundManager.h"
#include "support/TestSupport.h"
#include "support/WavFixture.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Plays popups through show, input and hide in a headless app, with time advanced frame by frame.
// Show activates the node and starts its clip, and the end of the clip runs the given action and
// the m_afterShow listeners. Hide works the same way backwards and leaves the node inactive.
// Message popups are removed after that, while a plain BasePopup can be shown again. Tests keep a
// Ref to the node where removal matters, since the popup pointer is unusable once the node has
// gone.
constexpr double kDt = 1.0 / 60;

class PopupTest : public HeadlessTest {
protected:
    void SetUp() override {
        RegisterPopupBehaviours();
        // Registering the base class under a name lets the small JSON templates below use
        // BasePopup without a message layout.
        RegisterBehaviour<BasePopup>("TestPopup");
        Templates::Add("PopupTestScreen", nlohmann::json::parse(R"({"kind": "Image", "color": "#101010"})"));
        screen = Scenes::Load("PopupTestScreen", LoadMode::Single);
    }
    // Frames covering that many seconds (and one more, for the notifications at the clip's end).
    void Run(double seconds) { Frames(static_cast<int>(seconds / kDt) + 1); }
    // The press goes through the input system at the node's centre, so it reaches the node only if
    // nothing covers it there. Two frames let the press and its release be handled.
    void Tap(Node* n) {
        Vec2 p = n->WorldRect().Center();
        App().Input().TouchDown(0, p, true);
        App().Input().TouchUp(0, p, true);
        Frames(2);
    }
    static bool Alive(const Ref<Node>& n) { return n.Get() != nullptr; }

    Node* screen = nullptr;
};

} // namespace

TEST_F(PopupTest, APopupStartsHiddenAndShowRunsItsActionOnceWhenTheShowClipEnds) {
    auto* popup = PopupCommon::Create(screen);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->GetNode().ActiveSelf());
    EXPECT_FALSE(popup->IsShow());

    int finished = 0, afterShow = 0;
    popup->m_afterShow.Add([&] { ++afterShow; });
    popup->Show([&] { ++finished; });
    EXPECT_TRUE(popup->GetNode().ActiveSelf());
    EXPECT_TRUE(popup->AnimationIsPlaying);
    // Five frames are about 0.08 s and still inside the show clip. With the run that follows,
    // about 0.3 s have passed and the clip is over.
    Frames(5);
    EXPECT_EQ(finished, 0) << "the action waits for the end of the clip";
    Run(0.2);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(afterShow, 1);
    EXPECT_FALSE(popup->AnimationIsPlaying);
    Run(0.5);
    EXPECT_EQ(finished, 1);
}

TEST_F(PopupTest, ShowAndHideAreIgnoredWhenRepeated) {
    auto* popup = PopupCommon::Create(screen);
    std::vector<std::string> ran;
    // Hiding a popup that is not shown does nothing, and its action is dropped and not saved for
    // the next real hide.
    popup->Hide([&] { ran.push_back("hide before show"); });
    Run(0.3);
    popup->Show([&] { ran.push_back("show 1"); });
    // This second call comes while the show clip is playing. It does not restart the clip, and its
    // action is lost, so callers cannot rely on a repeated Show to notify them.
    popup->Show([&] { ran.push_back("show 2"); });
    Run(0.3);
    popup->Hide([&] { ran.push_back("hide 1"); });
    popup->Hide([&] { ran.push_back("hide 2"); });
    Run(0.3);
    EXPECT_EQ(ran, (std::vector<std::string>{"show 1", "hide 1"}));
}

TEST_F(PopupTest, AfterTheHideClipThePopupGoesInactiveAndCanShowAgain) {
    auto* popup = PopupCommon::Create(screen);
    int beforeHide = 0, afterHide = 0;
    popup->m_beforeHide.Add([&] { ++beforeHide; });
    popup->m_afterHide.Add([&] { ++afterHide; });
    // A null action is accepted by both Show and Hide, and the listeners still run.
    popup->Show(nullptr);
    Run(0.3);
    popup->Hide(nullptr);
    // m_beforeHide fires inside the call to Hide, before any frame has passed, while m_afterHide
    // waits for the clip to end.
    EXPECT_EQ(beforeHide, 1);
    EXPECT_TRUE(popup->GetNode().ActiveSelf()) << "still visible while the hide clip plays";
    Run(0.2);
    EXPECT_EQ(afterHide, 1);
    EXPECT_FALSE(popup->GetNode().ActiveSelf());
    popup->Show(nullptr);
    EXPECT_TRUE(popup->GetNode().ActiveSelf());
}

TEST_F(PopupTest, APopupWithoutClipsFinishesShowAndHideAtOnceWithTheirActions) {
    // This layout has no animator, so there is no end of a clip to wait for. Show and Hide must
    // then run their actions and listeners before they return, or the popup would stay half open.
    // No frame is run here, which is what proves it.
    Templates::Add("BarePopup", nlohmann::json::parse(R"({"kind": "Image", "size": [200, 100],
        "behaviours": ["TestPopup"]})"));
    auto* node = Templates::Create("BarePopup", screen);
    auto* popup = node->GetBehaviour<BasePopup>();
    int shown = 0, hidden = 0, afterShow = 0, afterHide = 0;
    popup->m_afterShow.Add([&] { ++afterShow; });
    popup->m_afterHide.Add([&] { ++afterHide; });
    popup->Show([&] { ++shown; });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(afterShow, 1);
    popup->Hide([&] { ++hidden; });
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(afterHide, 1);
    EXPECT_FALSE(node->ActiveSelf());
}

TEST_F(PopupTest, TheFirstFrameCentresThePopupUnlessItsPositionIsFixed) {
    struct Case {
        bool fixed;
        Vec2 expected;
    };
    for (auto c : {Case{false, {0, 0}}, Case{true, {300, 100}}}) {
        SCOPED_TRACE(c.fixed ? "fixed" : "centred");
        // The template is added again under the same name in each pass, now with the other value
        // of FixedPosition.
        Templates::Add("MovablePopup",
                       nlohmann::json{{"kind", "Image"},
                                      {"size", {200, 100}},
                                      {"position", {300, 100}},
                                      {"behaviours", {{{"type", "TestPopup"}, {"FixedPosition", c.fixed}}}}});
        auto* popup = Templates::Create("MovablePopup", screen)->GetBehaviour<BasePopup>();
        popup->Show(nullptr);
        // The position is checked after one frame: the popup has moved from (300, 100) to the
        // centre, unless FixedPosition kept it in place.
        Frames(1);
        Vec3 p = popup->GetNode().LocalPosition();
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
        // The popup is removed and a frame is run so that the next pass starts with an empty
        // screen.
        popup->Remove();
        Frames(1);
    }
}

TEST_F(PopupTest, AnAlwaysShownPopupIsVisibleFromCreationAndHides) {
    Templates::Add("StayingPopup", nlohmann::json::parse(R"({"kind": "Image", "size": [200, 100],
        "behaviours": [{"type": "TestPopup", "AlwaysShow": true}]})"));
    auto* popup = Templates::Create("StayingPopup", screen)->GetBehaviour<BasePopup>();
    // Show has not been called, yet the popup counts as shown. Without that state the Hide below
    // would be ignored as a hide before show.
    EXPECT_TRUE(popup->GetNode().ActiveSelf());
    EXPECT_TRUE(popup->IsShow());
    popup->Hide(nullptr);
    EXPECT_FALSE(popup->GetNode().ActiveSelf());
}

TEST_F(PopupTest, TheOneButtonFormHidesCancelCentresConfirmAndFitsThePanelToTheText) {
    auto* popup = PopupCommon::Create(screen);
    // This is the panel's height without the description. It is read before Show, because the
    // panel is then resized to this value plus the height of the text.
    float fixed = popup->FixedHeight();
    EXPECT_GT(fixed, 0);
    popup->Show("お知らせ", "一行目\n二行目\n三行目", "OK", nullptr);
    Frames(1);
    EXPECT_EQ(popup->Text_Title->GetText(), "お知らせ");
    EXPECT_EQ(popup->Text_OK->GetText(), "OK");
    EXPECT_FALSE(popup->NGButton->ActiveSelf());
    EXPECT_NEAR(popup->OKButton->WorldRect().Center().x, popup->Panel->WorldRect().Center().x, 0.01);
    float description = popup->TextDescription->Size().y;
    EXPECT_NEAR(description, popup->TextDescription->PreferredHeight(), 0.01);
    EXPECT_NEAR(popup->Panel->Size().y, fixed + description, 0.01);
    // Three lines must be taller than two and a half line heights, less one unit of tolerance. Two
    // lines would fall short, so the test notices when a line break is lost.
    EXPECT_GT(description, 2.5f * App::Metrics().LineHeight(popup->TextDescription->FontSize()) - 1)
        << "three lines";
}

TEST_F(PopupTest, OkRunsItsHandlerOnceThenThePopupIsRemovedAfterHiding) {
    auto* popup = PopupCommon::Create(screen);
    // Taken while the popup exists, because its pointer can no longer be used to ask whether it is
    // alive after the removal.
    Ref<Node> node(&popup->GetNode());
    int ok = 0, ng = 0;
    popup->Show(
        "確認", "保存しますか？", "はい", "いいえ", [&] { ++ok; }, [&] { ++ng; });
    Run(0.3);
    EXPECT_TRUE(popup->NGButton->ActiveSelf());
    Tap(popup->OKButton);
    // The handler runs on the press itself and does not wait for the hide clip.
    EXPECT_EQ(ok, 1);
    ASSERT_TRUE(Alive(node)) << "it stays until the hide clip ends";
    popup->OK(); // a second press while it hides
    Run(0.3);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(ng, 0);
    EXPECT_FALSE(Alive(node));
}

TEST_F(PopupTest, NgRunsTheCancelHandler) {
    auto* popup = PopupCommon::Create(screen);
    Ref<Node> node(&popup->GetNode());
    int ok = 0, ng = 0;
    popup->Show(
        "確認", "保存しますか？", "はい", "いいえ", [&] { ++ok; }, [&] { ++ng; });
    Run(0.3);
    // Cancel follows the same path as OK, with its own handler called and the popup removed after
    // the clip.
    Tap(popup->NGButton);
    Run(0.3);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ng, 1);
    EXPECT_FALSE(Alive(node));
}

TEST_F(PopupTest, TheCheckBoxStartsOffAndItsStateReachesTheHandler) {
    struct Case {
        bool tick;
        bool pressOk;
        bool expected;
    };
    // The third row ticks the box and presses cancel: the state is passed to that handler too, so
    // a choice not to show the notice again counts however the popup is closed.
    for (auto c : {Case{false, true, false}, Case{true, true, true}, Case{true, false, true}}) {
        SCOPED_TRACE(testing::Message() << "tick " << c.tick << ", OK " << c.pressOk);
        auto* popup = PopupCommonCheckBox::Create(screen);
        // An optional tells a handler that was not called apart from one that was called with
        // false.
        std::optional<bool> ok, ng;
        popup->Show(
            "お知らせ", "本日のお知らせ", "OK", "閉じる", "次回から表示しない", [&](bool b) { ok = b; },
            [&](bool b) { ng = b; });
        Run(0.3);
        EXPECT_FALSE(popup->CheckBox->IsOn());
        EXPECT_EQ(popup->CheckBox->Find<Text>("Label")->GetText(), "次回から表示しない");
        // With two buttons visible they stand at equal distances on either side of the middle.
        EXPECT_FLOAT_EQ(popup->OKButton->AnchoredPosition().x, -popup->NGButton->AnchoredPosition().x);
        if (c.tick) Tap(popup->CheckBox);
        Tap(c.pressOk ? popup->OKButton : popup->NGButton);
        // This picks the handler that should have run. The other one is checked to be still empty
        // below.
        auto& answer = c.pressOk ? ok : ng;
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.expected);
        EXPECT_FALSE((c.pressOk ? ng : ok).has_value());
        Run(0.3);
    }
}

TEST_F(PopupTest, TheOneButtonCheckBoxFormCentresConfirm) {
    auto* popup = PopupCommonCheckBox::Create(screen);
    // The form without a cancel text takes a single handler and moves the confirm button to the
    // panel's centre.
    popup->Show("お知らせ", "本日のお知らせ", "OK", "次回から表示しない", nullptr);
    Frames(1);
    EXPECT_FALSE(popup->NGButton->ActiveSelf());
    EXPECT_NEAR(popup->OKButton->WorldRect().Center().x, popup->Panel->WorldRect().Center().x, 0.01);
}

TEST_F(PopupTest, TheConfirmPopupShowsItsCautionAndBothRows) {
    auto* popup = PopupCommonConfirm::Create(screen);
    popup->Show("購入確認", "購入しますか？", "取り消せません", "所持ARK", "1,200", "購入後", "700", "購入",
                "やめる", nullptr, nullptr);
    // The texts are read without running a frame, so Show itself has to fill them in.
    EXPECT_EQ(popup->Text_Caution->GetText(), "取り消せません");
    EXPECT_EQ(popup->Value1Title->GetText(), "所持ARK");
    EXPECT_EQ(popup->Value1Value->GetText(), "1,200");
    EXPECT_EQ(popup->Value2Title->GetText(), "購入後");
    EXPECT_EQ(popup->Value2Value->GetText(), "700");
    EXPECT_EQ(popup->Text_NG->GetText(), "やめる");
    EXPECT_TRUE(popup->NGButton->ActiveSelf());
}

TEST_F(PopupTest, TheImagePopupIgnoresXAndZUntilItsShowClipHasEnded) {
    for (Key key : {Key::X, Key::Z}) {
        SCOPED_TRACE(KeyName(key));
        auto* popup = PopupCommonImage::Create(screen);
        // A 4 x 4 picture with four bytes per pixel needs 64 bytes.
        auto picture = Picture::Create(4, 4, std::vector<uint8_t>(64, 255));
        int ok = 0;
        // The sprite has an empty key and carries its picture directly, so no image file is
        // needed. The check below compares the shared picture itself.
        popup->Show("カード獲得", "新しいカード", Sprite{{}, picture}, "OK", [&] { ++ok; });
        EXPECT_EQ(popup->ImageThumb->GetSprite().picture, picture);
        EXPECT_FALSE(popup->NGButton->ActiveSelf());
        App().Input().PressKey(key);
        // Two frames are well inside the show clip. A key held over from the screen before must
        // not close the popup before the player has seen it.
        Frames(2);
        EXPECT_EQ(ok, 0) << "during the show clip";
        Run(0.2);
        App().Input().PressKey(key);
        Frames(2);
        EXPECT_EQ(ok, 1);
        // The popup is already closing, so another press must not run the handler a second time.
        App().Input().PressKey(key);
        Frames(2);
        EXPECT_EQ(ok, 1) << "decided once";
        // The hide clip is allowed to finish so that this popup cannot take the next pass's key
        // press.
        Run(0.3);
    }
}

TEST_F(PopupTest, TheLoadingPopupIsRemovedAfterHidingUnlessItsOwnerKeepsIt) {
    for (bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "removed" : "kept");
        auto* loading = PopupLoading::Create(screen);
        loading->HideToDestroy = destroy;
        Ref<Node> node(&loading->GetNode());
        loading->Show(1.f);
        // The value given to Show becomes the alpha of the background.
        EXPECT_FLOAT_EQ(loading->Bg->Tint().a, 1.f);
        Run(0.3);
        // The ray meets the background first, so the screen under it gets no press while loading
        // is shown.
        EXPECT_EQ(App().Events().Raycast(App().Root(), {640, 360})->Name(), "Bg") << "it takes every press";
        loading->Hide();
        Run(0.3);
        EXPECT_EQ(Alive(node), !destroy);
        if (!destroy) {
            EXPECT_FALSE(node->ActiveSelf());
            // A kept popup is only inactive and can be shown again. Its owner then has to call
            // Remove when it is done with it.
            loading->Show(1.f);
            EXPECT_TRUE(node->ActiveSelf());
            loading->Remove();
            Frames(1);
        }
    }
}

namespace {
// Adds a silent sound file and one template button to the popup fixture. The file is written
// first, then the app restarts with its folder among the asset roots, and SoundManager is created
// in that new app. PopupTest::SetUp runs after the restart so that its screen is loaded in the app
// that the test really uses.
class BaseButtonTest : public PopupTest {
protected:
    void SetUp() override {
        Testing::WriteSilentWav(audio / "Audio/SE/se_decide.wav", 0.2f);
        auto config = BaseConfig();
        config.assetRoots = {audio.Path(), TM_SOURCE_ASSETS};
        RestartApp(config);
        SoundManager::Ensure();
        PopupTest::SetUp();
        Templates::Add("TestButton", nlohmann::json::parse(R"({"kind": "Button", "size": [200, 80],
            "group": {"alpha": 1}, "behaviours": ["BaseButton"]})"));
        // The cast is valid because the template's kind is Button.
        node = static_cast<Button*>(Templates::Create("TestButton", screen));
        button = node->GetBehaviour<BaseButton>();
    }
    Testing::TempDir audio;
    Button* node = nullptr;
    BaseButton* button = nullptr;
};
} // namespace

TEST_F(BaseButtonTest, PressingPlaysTheDecideSoundAndReleasingRunsTheClickAction) {
    int clicks = 0;
    button->SetClickCallback([&] { ++clicks; });
    App().Input().TouchDown(0, node->WorldRect().Center(), true);
    Frames(1);
    // The sound starts on the press, one frame before the release, so the player hears it without
    // delay. The click action waits for the release.
    ASSERT_EQ(App().Sound().Played().size(), 1u);
    EXPECT_EQ(App().Sound().Played()[0].clip, "se_decide");
    EXPECT_EQ(clicks, 0);
    App().Input().TouchUp(0, node->WorldRect().Center(), true);
    Frames(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(BaseButtonTest, ADisabledButtonIsHalfTransparentAndTakesNoPress) {
    int clicks = 0;
    button->SetClickCallback([&] { ++clicks; });
    button->SetInteractable(false);
    // The group alpha is what gets halved, which fades the button together with whatever it
    // contains.
    EXPECT_FLOAT_EQ(node->GroupAlpha(), 0.5f);
    Tap(node);
    EXPECT_EQ(clicks, 0);
    // A disabled button stays silent as well, so the sound cannot suggest that the press had an
    // effect.
    EXPECT_TRUE(App().Sound().Played().empty());
    button->SetInteractable(true);
    EXPECT_FLOAT_EQ(node->GroupAlpha(), 1.f);
    Tap(node);
    EXPECT_EQ(clicks, 1);
}

TEST_F(BaseButtonTest, ArrowKeysDoNotNavigateOntoTheButton) {
    auto* plain = screen->Create<Button>("Plain");
    plain->SetSizeDelta({100, 50});
    plain->SetAnchoredPosition(Vec2{0, -200});
    EXPECT_FALSE(node->Navigable());
    // The plain button sits apart from the test button, which would be the candidate in the upward
    // direction. Null shows that the search skips a button that is not navigable, so arrow keys
    // cannot select it.
    EXPECT_EQ(App().Events().FindNeighbour(*screen, plain, EventSystem::Direction::Up), nullptr);
}
