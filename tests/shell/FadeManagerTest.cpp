// FadeManager: the alpha's steps, the overlay that covers and swallows input, the screen load after a
// fade-out, a fade-out that waits for a running fade-in, and an overlay made again after it went away.
#include "shell/core/FadeManager.h"

#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Steps FadeManager through fixed frames and checks its alpha, flags and overlay after a known
// number of them. A request sets the direction and the fade time, each frame then moves the alpha
// by frame time divided by fade time, and the end of a fade-out runs an action or loads a screen.
// A fade-out requested during a fade-in is kept until that one has finished. This state is static
// and would pass from one test to the next, so the fixture resets it before and after each test.
constexpr double kDt = 0.02; // a fade of 0.2 s takes ten frames

class FadeManagerTest : public HeadlessTest {
protected:
    void SetUp() override {
        FadeManager::Reset();
        // The first screen carries a button under the overlay, which lets a test see whether
        // presses get through. The second is plain and serves as the target of a screen change.
        Templates::Add("FadeScreenA", nlohmann::json::parse(R"({"kind": "Image", "color": "#202020",
            "children": [{"name": "Button", "kind": "Button", "size": [200, 100]}]})"));
        Templates::Add("FadeScreenB", nlohmann::json::parse(R"({"kind": "Image", "color": "#404040"})"));
        Scenes::Load("FadeScreenA", LoadMode::Single);
    }
    void TearDown() override {
        FadeManager::Reset();
        HeadlessTest::TearDown();
    }
    void Step(int frames = 1) { Frames(frames, kDt); }
    // The picture is looked up again at each call because the overlay can be destroyed and made
    // anew. A stored pointer would dangle after that.
    Image* Picture() { return FadeManager::Overlay()->Find<Image>("FadeImage"); }
};

} // namespace

TEST_F(FadeManagerTest, AFadeOutRaisesTheAlphaEachFrameThenRunsItsActionOnce) {
    int done = 0;
    FadeManager::FadeOut([&] { ++done; });
    EXPECT_TRUE(FadeManager::IsFadeOut());
    EXPECT_TRUE(FadeManager::OverlayEnabled());
    std::vector<float> alphas;
    for (int i = 0; i < 10; ++i) {
        Step();
        alphas.push_back(FadeManager::Alpha());
    }
    // One frame adds 0.02 / 0.2 = 0.1, so frame 3 shows 0.3. The sums are compared with a
    // tolerance because 0.1 has no exact binary form.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(alphas[static_cast<size_t>(i)], 0.1f * static_cast<float>(i + 1), 1e-4)
            << "frame " << i + 1;
    EXPECT_FLOAT_EQ(alphas.back(), 1.f);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(FadeManager::IsFadeOut());
    EXPECT_EQ(Picture()->GetColor(), Color::Black());
    // Further frames must not run the action again once the fade has ended.
    Step(5);
    EXPECT_EQ(done, 1);
}

TEST_F(FadeManagerTest, TheOverlayDrawsAboveEverythingAndSwallowsPresses) {
    auto* button = Scenes::Get("FadeScreenA")->Find<Button>("Button");
    int clicks = 0;
    button->onClick.Add([&] { ++clicks; });
    Node* overlay = FadeManager::Overlay();
    EXPECT_EQ(overlay->SortingOrder(), 100);
    EXPECT_EQ(overlay->Parent(), &App().Persistent());
    EXPECT_EQ(Picture()->SizeDelta(), (Vec2{9999, 9999}));
    EXPECT_FALSE(Picture()->ActiveSelf()) << "disabled until a fade needs it";

    FadeManager::FadeOut([] {});
    Vec2 centre = button->WorldRect().Center();
    App().Input().TouchDown(0, centre, true);
    App().Input().TouchUp(0, centre, true);
    Step(2);
    EXPECT_EQ(clicks, 0);
    // This comes after two of the fade-out's ten frames, and the overlay is gone within the next
    // twelve. A fade-in therefore takes over from a running fade-out instead of waiting for it.
    FadeManager::FadeIn();
    Step(12);
    EXPECT_FALSE(FadeManager::OverlayEnabled());
    // The same press at the same point now reaches the button, which proves that the overlay had
    // stopped the first one and that the position was right.
    App().Input().TouchDown(0, centre, true);
    App().Input().TouchUp(0, centre, true);
    Step(2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FadeManagerTest, AFadeOutToAScreenReplacesEverythingAndTheNextFadeInStartsFromBlack) {
    FadeManager::FadeOut("FadeScreenB");
    EXPECT_EQ(FadeManager::NextScene(), "FadeScreenB");
    // After nine frames the alpha is 0.9 and the old screen must still be there. The tenth frame
    // completes the black, and one more leaves time for the load.
    Step(9);
    EXPECT_TRUE(Scenes::IsLoaded("FadeScreenA"));
    Step(2);
    EXPECT_FALSE(Scenes::IsLoaded("FadeScreenA"));
    EXPECT_TRUE(Scenes::IsLoaded("FadeScreenB"));
    EXPECT_FLOAT_EQ(FadeManager::Alpha(), 1.f);
    EXPECT_TRUE(Picture()->ActiveInHierarchy()) << "the new screen stays covered";

    FadeManager::FadeIn();
    Step(5);
    EXPECT_NEAR(FadeManager::Alpha(), 0.5f, 1e-4);
    Step(5);
    EXPECT_FLOAT_EQ(FadeManager::Alpha(), 0.f);
    EXPECT_FALSE(FadeManager::IsFadeIn());
    EXPECT_FALSE(Picture()->ActiveSelf());
}

TEST_F(FadeManagerTest, AFadeOutRequestedDuringAFadeInWaitsForItsEnd) {
    FadeManager::FadeOut([] {});
    Step(10);
    FadeManager::FadeIn(0.4f); // twenty frames
    // Four of twenty frames bring the alpha from 1 down to 0.8, so the next request arrives in the
    // middle of the fade-in.
    Step(4);
    int done = 0;
    FadeManager::FadeOut([&] { ++done; });
    EXPECT_TRUE(FadeManager::HasPendingFadeOut());
    EXPECT_FALSE(FadeManager::IsFadeOut());
    Step(1);
    EXPECT_LT(FadeManager::Alpha(), 0.8f) << "still fading in";
    Step(15);
    EXPECT_FLOAT_EQ(FadeManager::Alpha(), 0.f);
    // Frame twenty ends the fade-in and starts the waiting fade-out at once. The overlay stays
    // enabled between the two, so no press can slip through.
    EXPECT_TRUE(FadeManager::IsFadeOut());
    EXPECT_FALSE(FadeManager::HasPendingFadeOut());
    EXPECT_TRUE(FadeManager::OverlayEnabled());
    // The fade-out keeps the last fade time: 0.4 s.
    Step(19);
    EXPECT_EQ(done, 0);
    // Nineteen frames reach 0.95, and the twentieth completes the black and runs the action.
    Step(1);
    EXPECT_EQ(done, 1);
}

TEST_F(FadeManagerTest, EachRequestSetsItsFadeTime) {
    struct Case {
        const char* what;
        std::function<void()> request;
        float expected;
    };
    // The order of the rows matters: the second expects the 0.5 s that the first one set. Moving
    // it would change its expected value.
    Case cases[] = {
        {"FadeIn(t)", [] { FadeManager::FadeIn(0.5f); }, 0.5f},
        {"FadeOut(action) keeps it", [] { FadeManager::FadeOut([] {}); }, 0.5f},
        {"FadeOut(screen) resets it", [] { FadeManager::FadeOut("FadeScreenA"); },
         FadeManager::defaultFadeTime},
        {"FadeIn() resets it", [] { FadeManager::FadeIn(); }, FadeManager::defaultFadeTime},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.request();
        EXPECT_FLOAT_EQ(FadeManager::FadeTime(), c.expected);
        // 40 frames are 0.8 s, longer than the longest fade here, so a request does not meet a
        // fade still running from the row before.
        Step(40);
    }
}

TEST_F(FadeManagerTest, AFadeTimeOfZeroFinishesAtOnce) {
    // The screen is made fully black first, so that the fade-in of zero length has a whole step
    // from 1 to 0 to make.
    FadeManager::FadeOut([] {});
    Step(10);
    FadeManager::FadeIn(0.f);
    Step(1);
    EXPECT_FLOAT_EQ(FadeManager::Alpha(), 0.f);
    EXPECT_FALSE(FadeManager::IsFadeIn());
}

TEST_F(FadeManagerTest, TheOverlayIsMadeAgainWhenItHasGone) {
    Node* first = FadeManager::Overlay();
    FadeManager::FadeOut([] {});
    Step(10);
    first->Destroy();
    // One frame lets the destruction take effect before the overlay is asked for again.
    Step(1);
    FadeManager::FadeIn();
    Node* second = FadeManager::Overlay();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->IsDestroyed());
    // No frame has passed since the fade-in was requested, so the new picture must show the full
    // black. The alpha is kept by FadeManager and not by the overlay node, which is why it
    // survives the node.
    EXPECT_EQ(Picture()->GetColor(), Color::Black()) << "the alpha carried over";
    Step(10);
    EXPECT_FLOAT_EQ(FadeManager::Alpha(), 0.f);
}
