// The window draws a frame only when it differs from what it shows: an unchanged scene (or one that
// changes only where the clipping hides it) presents nothing, any visible change or new texture content
// is drawn, a screenshot always shows the scene, and an unchanged screen is still drawn now and then.
// Pictures at one texel per pixel are sampled without filtering: the switch of a shared texture's
// filtering in the middle of a frame leaves what was drawn before it as it was.
#include "SdlTestSupport.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <fmt/format.h>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::TempDir;
using Tallowmere::Testing::WindowTest;

namespace {

class SdlFrameSkipTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        Open();
        Templates::Add("SkipScreen", nlohmann::json::parse(R"({"kind": "Image", "anchor": "stretch",
            "color": "#203040", "children": [
              {"name": "Box", "kind": "Image", "size": [200, 100], "color": "#C08020"},
              {"name": "Label", "kind": "Text", "position": [0, 200], "size": [400, 60], "text": "Frames",
               "fontSize": 32, "color": "#FFFFFF"},
              {"name": "View", "kind": "ScrollView", "position": [0, -200], "size": [300, 100],
               "vertical": true, "horizontal": false}]})"));
        screen = Scenes::Load("SkipScreen", LoadMode::Single);
        box = static_cast<Image*>(screen->FindDeep("Box"));
        label = static_cast<Text*>(screen->FindDeep("Label"));
        view = screen->FindDeep("View");
    }
    void TearDown() override {
        if (!IsSkipped()) App().Pictures().ClearRoots();
        WindowTest::TearDown();
    }
    const Sdl::SceneRenderer& Scene() { return *Backend().Scene(); }
    // Whether the next frame is drawn.
    bool NextFrameDrawn() {
        Frames(1);
        return !Scene().LastFrameSkipped();
    }
    // A store picture of w x h: its left half `left`, its right half `right` (RGB, opaque).
    void AddPicture(const std::string& key, int w, int h, std::array<uint8_t, 3> left,
                    std::array<uint8_t, 3> right) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::copy_n(
                    (x < w / 2 ? left : right).data(), 3,
                    &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4]);
        ASSERT_TRUE(Picture::Create(w, h, std::move(rgba))->SavePng(pictures_.Path() / (key + ".png")));
    }
    // The window's pixel at output coordinates.
    static const uint8_t* OutputPixel(const Picture& shot, int x, int y) {
        return &shot.rgba[(static_cast<size_t>(y) * static_cast<size_t>(shot.width) +
                           static_cast<size_t>(x)) *
                          4];
    }

    TempDir pictures_;
    Node* screen = nullptr;
    Image* box = nullptr;
    Text* label = nullptr;
    Node* view = nullptr;
};

} // namespace

TEST_F(SdlFrameSkipTest, AnUnchangedSceneIsNotDrawnAgainAndEveryVisibleChangeIs) {
    AddPicture("swatch", 40, 40, {255, 0, 0}, {0, 0, 255});
    App().Pictures().AddRoot(pictures_.Path());
    Frames(2);
    ASSERT_FALSE(NextFrameDrawn()) << "an unchanged scene";
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"colour",
         [&] {
             box->SetColor({0.2f, 0.9f, 0.3f, 1});
         }},
        {"group alpha",
         [&] {
             box->SetColor({0.2f, 0.9f, 0.3f, 0.5f});
         }},
        {"position",
         [&] {
             box->SetAnchoredPosition(Vec2{10.5f, 0});
         }},
        {"text", [&] { label->SetText("Frames!"); }},
        // The same text and place, new glyphs in the atlas.
        {"glyphs", [&] { label->SetText("フレーム"); }},
        // A picture new to the atlas where a plain box was.
        {"picture", [&] { box->SetPicture("swatch"); }},
        {"hidden", [&] { box->SetActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(NextFrameDrawn());
        EXPECT_FALSE(NextFrameDrawn()) << "the frame after it";
    }
    // A box below the scroll view, where its clipping hides all of it, changes nothing that shows.
    auto* below = static_cast<ScrollView*>(view)->Content()->Create<Image>("Below");
    below->SetAnchoredPosition(Vec2{0, -400});
    below->SetSizeDelta({100, 100});
    EXPECT_FALSE(NextFrameDrawn()) << "a change hidden by the clipping";
}

TEST_F(SdlFrameSkipTest, AnUnchangedScreenIsStillDrawnNowAndThenAndScreenshotsShowIt) {
    Frames(2);
    const uint64_t skippedBefore = Scene().SkippedFrames();
    int drawn = 0;
    for (int i = 0; i < 3 * Sdl::SceneRenderer::kMaxSkipped; ++i)
        drawn += NextFrameDrawn() ? 1 : 0;
    EXPECT_EQ(drawn, 2) << "one frame in " << Sdl::SceneRenderer::kMaxSkipped + 1;
    EXPECT_EQ(Scene().SkippedFrames() - skippedBefore,
              static_cast<uint64_t>(3 * Sdl::SceneRenderer::kMaxSkipped - 2));
    // The back buffer holds nothing of a frame that was not drawn: the screenshot draws the scene itself.
    auto shot = Capture();
    ASSERT_TRUE(shot);
    const uint8_t* p = PixelAt(*shot, box->WorldRect().Center());
    EXPECT_NEAR(p[0], 0xC0, 2);
    EXPECT_NEAR(p[1], 0x80, 2);
    EXPECT_NEAR(p[2], 0x20, 2);
    // After a screenshot the next frame is drawn and presented.
    EXPECT_TRUE(NextFrameDrawn());
}

TEST_F(SdlFrameSkipTest, TheWindowShownAgainIsDrawnAgain) {
    Frames(2);
    ASSERT_FALSE(NextFrameDrawn());
    for (Uint8 event : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
        SCOPED_TRACE(static_cast<int>(event));
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        Backend().HandleEvent(App(), e);
        EXPECT_TRUE(NextFrameDrawn());
        EXPECT_FALSE(NextFrameDrawn());
    }
}

TEST_F(SdlFrameSkipTest, PicturesAtOneTexelPerPixelAreUnfilteredAndOthersStaySmooth) {
    // One atlas picture drawn twice in a frame: three times its size first (filtered: a ramp between its
    // halves), then at its own size over a large area (unfiltered). The second draw switches the shared
    // texture's filtering; the first must still come out filtered, the second crisp, in both frames.
    // Filtering and its switch are the GL renderer's (the players'), not SDL's own of the other tests.
    ::setenv("SDL_RENDER_DRIVER", "opengl", 1);
    Open();
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(SDL_GetRenderer(Backend().Window()), &info);
    if (!info.name || std::string(info.name) != "opengl") GTEST_SKIP() << "no GL renderer here";
    Templates::Add("SkipScreen", nlohmann::json::parse(R"({"kind": "Image", "anchor": "stretch",
        "color": "#203040"})"));
    screen = Scenes::Load("SkipScreen", LoadMode::Single);
    AddPicture("halves", 200, 160, {255, 0, 0}, {0, 0, 255});
    App().Pictures().AddRoot(pictures_.Path());
    auto* big = screen->Create<Image>("Big");
    big->SetPicture("halves");
    big->SetAnchoredPosition(Vec2{-300, 0});
    big->SetSizeDelta({600, 480});
    auto* exact = screen->Create<Image>("Exact");
    exact->SetPicture("halves");
    exact->SetAnchoredPosition(Vec2{400, 0});
    exact->SetSizeDelta({200, 160});
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Frames(1);
        auto shot = Capture();
        ASSERT_TRUE(shot);
        EXPECT_GT(Scene().LastFramePixels().nearest, 200.0 * 160 - 1);
        // The big one's halves meet at output x = 640 - 300 = 340: filtering mixes them there.
        const uint8_t* mixed = OutputPixel(*shot, 340, 360);
        EXPECT_GT(mixed[0], 40) << "red at the seam";
        EXPECT_GT(mixed[2], 40) << "blue at the seam";
        EXPECT_LT(mixed[0], 215);
        // The exact one's halves meet at x = 640 + 400 = 1040 (its left edge at 940): hard, unmixed.
        for (int x : {940, 1039}) {
            const uint8_t* p = OutputPixel(*shot, x, 360);
            EXPECT_EQ(p[0], 255) << x;
            EXPECT_EQ(p[2], 0) << x;
        }
        for (int x : {1040, 1139}) {
            const uint8_t* p = OutputPixel(*shot, x, 360);
            EXPECT_EQ(p[0], 0) << x;
            EXPECT_EQ(p[2], 255) << x;
        }
    }
}
