// Drawing in the window (under Xvfb): a common popup with Japanese and English text really shows both
// scripts, and images draw their colours, fills, nine-slices, aspect, clipping, group alpha and rotation
// where the scene graph puts them; the image cropper shows its picture inside its square only.
#include "SdlTestSupport.h"
#include "platform/ImageCropper.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/PopupCommon.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::WindowTest;

namespace {

class SdlRenderTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        Open();
        RegisterPopupBehaviours();
        Templates::Add("BlackScreen", nlohmann::json::parse(R"({"kind": "Image", "color": "#000000"})"));
        screen = Scenes::Load("BlackScreen", LoadMode::Single);
    }
    // Dark pixels (text on the light panel) inside a node's rectangle, as a mask.
    std::vector<bool> DarkMask(const Picture& picture, Node& node, int* count) {
        SDL_Rect r = Backend().CurrentViewport().ToOutputRect(node.WorldRect());
        std::vector<bool> mask;
        *count = 0;
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                bool dark = false;
                if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) {
                    const uint8_t* p =
                        &picture.rgba[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                                       static_cast<size_t>(x)) *
                                      4];
                    dark = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2] < 110;
                }
                mask.push_back(dark);
                *count += dark;
            }
        }
        return mask;
    }
    static int Differing(const std::vector<bool>& a, const std::vector<bool>& b) {
        int n = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            n += a[i] != b[i];
        return n;
    }
    Node* screen = nullptr;
};

} // namespace

TEST_F(SdlRenderTest, APopupShowsJapaneseAndEnglishText) {
    auto* popup = PopupCommon::Create(screen);
    ASSERT_NE(popup, nullptr);
    popup->Show("", "説明 Description", "OK", nullptr);
    Frames(20);

    struct Title {
        const char* text;
        int dark = 0;
        std::vector<bool> mask;
    };
    // Two strings of each script with as many characters: glyphs that did not render (empty boxes)
    // would give the same pixels for both.
    Title titles[] = {{"日本語"}, {"漢字書"}, {"Notice"}, {"Letter"}};
    int blankDark = 0;
    popup->Text_Title->SetText("");
    Frames(1);
    auto blank = Capture();
    ASSERT_TRUE(blank);
    DarkMask(*blank, *popup->Text_Title, &blankDark);
    EXPECT_EQ(blankDark, 0) << "the title's box is light without text";
    for (auto& t : titles) {
        SCOPED_TRACE(t.text);
        popup->Text_Title->SetText(t.text);
        Frames(1);
        auto shot = Capture();
        ASSERT_TRUE(shot);
        t.mask = DarkMask(*shot, *popup->Text_Title, &t.dark);
        EXPECT_GT(t.dark, 300) << "dark text pixels in the title";
    }
    EXPECT_GT(Differing(titles[0].mask, titles[1].mask), titles[0].dark / 3)
        << "two Japanese titles look alike";
    EXPECT_GT(Differing(titles[2].mask, titles[3].mask), titles[2].dark / 3)
        << "two English titles look alike";

    // Not blank: the dimmed screen, the light panel and the blue button are all there.
    auto shot = Capture();
    const uint8_t* corner = PixelAt(*shot, {10, 10});
    EXPECT_LT(corner[0] + corner[1] + corner[2], 30);
    Vec2 face = popup->TextDescription->WorldRect().Center() + Vec2{280, 0};
    const uint8_t* panel = PixelAt(*shot, face);
    EXPECT_GT(panel[0], 200);
    EXPECT_GT(panel[1], 200);
    const uint8_t* ok = PixelAt(*shot, popup->OKButton->WorldRect().Center() + Vec2{90, 20});
    EXPECT_GT(ok[2], ok[0] + 80) << "the OK button is blue";
}

TEST_F(SdlRenderTest, ImagesDrawWhereAndHowTheSceneGraphSays) {
    auto white = [](int w, int h) {
        return Picture::Create(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4), 255));
    };
    // A 30 x 30 picture with a red border of 10 pixels around a white centre.
    std::vector<uint8_t> framed(30 * 30 * 4, 255);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (x < 10 || x >= 20 || y < 10 || y >= 20)
                framed[static_cast<size_t>(y * 30 + x) * 4 + 1] =
                    framed[static_cast<size_t>(y * 30 + x) * 4 + 2] = 0;
    auto add = [&](const char* name, Vec2 at, Vec2 size, Color color) {
        auto* img = screen->Create<Image>(name);
        img->SetAnchoredPosition(at);
        img->SetSizeDelta(size);
        img->SetColor(color);
        return img;
    };
    Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1};
    add("Solid", {-500, 250}, {100, 100}, red);
    auto* half = add("Half", {-350, 250}, {100, 100}, green);
    half->SetFillMethod(FillMethod::Horizontal);
    half->SetFillAmount(0.5f);
    auto* pie = add("Pie", {-200, 250}, {100, 100}, blue);
    pie->SetFillMethod(FillMethod::Radial360);
    pie->SetFillAmount(0.25f);
    auto* rising = add("Rising", {-50, 250}, {100, 100}, yellow);
    rising->SetFillMethod(FillMethod::Vertical);
    rising->SetFillAmount(0.5f);
    auto* clipper = screen->Create<Node>("Clipper");
    clipper->SetAnchoredPosition(Vec2{100, 250});
    clipper->SetSizeDelta({100, 100});
    clipper->SetClipsChildren(true);
    auto* wide = clipper->Create<Image>("Wide");
    wide->SetSizeDelta({300, 100});
    wide->SetColor(red);
    auto* faded = add("Faded", {250, 250}, {100, 100}, Color::White());
    faded->SetGroupAlpha(0.5f);
    auto* turned = add("Turned", {400, 250}, {100, 100}, Color{1, 0, 1, 1});
    turned->SetRotation(45);
    auto* sliced = add("Sliced", {-400, 0}, {200, 100}, Color::White());
    sliced->SetSprite(Sprite{{}, Picture::Create(30, 30, framed)});
    sliced->SetSlice({10, 10, 10, 10});
    auto* tinted = add("Tinted", {-150, 0}, {100, 100}, Color{0, 1, 1, 1});
    tinted->SetSprite(Sprite{{}, white(4, 4)});
    auto* kept = add("Kept", {0, 0}, {100, 100}, red);
    kept->SetSprite(Sprite{{}, white(40, 20)});
    kept->SetPreserveAspect(true);
    auto* sparks = screen->Create<ParticleEmitter>("Sparks");
    sparks->SetAnchoredPosition(Vec2{200, 0});
    sparks->burst = 10;
    sparks->rate = 0;
    sparks->speedMin = sparks->speedMax = 0;
    sparks->lifetime = 100;
    sparks->startSize = sparks->endSize = 60;
    Frames(2);
    auto shot = Capture();
    ASSERT_TRUE(shot);

    struct Probe {
        const char* what;
        Vec2 at; // logical, relative to the screen's centre
        Color expected;
    };
    Color black{0, 0, 0, 1}, white1{1, 1, 1, 1};
    Probe probes[] = {
        {"solid", {-500, 250}, red},
        {"horizontal fill: the left half", {-380, 250}, green},
        {"horizontal fill: not the right half", {-320, 250}, black},
        {"radial fill from the top, clockwise: the upper right", {-180, 270}, blue},
        {"radial fill: not the upper left", {-220, 270}, black},
        {"radial fill: not the lower right", {-180, 230}, black},
        {"vertical fill: the lower half", {-50, 220}, yellow},
        {"vertical fill: not the upper half", {-50, 280}, black},
        {"clipped child inside the clip", {100, 250}, red},
        {"clipped child outside the clip", {175, 250}, black},
        {"group alpha 0.5", {250, 250}, {0.5f, 0.5f, 0.5f, 1}},
        {"rotated square: its centre", {400, 250}, {1, 0, 1, 1}},
        {"rotated square: not the unrotated corner", {445, 295}, black},
        {"nine-slice: the border keeps its width", {-495, 0}, red},
        {"nine-slice: the centre beyond the border", {-480, 0}, white1},
        {"picture tinted by the colour", {-150, 0}, {0, 1, 1, 1}},
        {"preserve aspect: inside the picture", {0, 0}, red},
        {"preserve aspect: outside the picture", {0, 40}, black},
        {"a particle as a soft dot: bright at its middle", {200, 0}, white1},
        {"a particle: nothing far from it", {200, 80}, black},
    };
    Vec2 centre{640, 360};
    for (auto& p : probes) {
        SCOPED_TRACE(p.what);
        const uint8_t* px = PixelAt(*shot, centre + p.at);
        EXPECT_NEAR(px[0], p.expected.r * 255, 40);
        EXPECT_NEAR(px[1], p.expected.g * 255, 40);
        EXPECT_NEAR(px[2], p.expected.b * 255, 40);
    }
}

TEST_F(SdlRenderTest, TextRunsAndLinesAreDrawnWhereTheLayoutPutsThem) {
    auto* text = screen->Create<Text>("Text");
    text->SetAnchoredPosition(Vec2{0, 0});
    text->SetSizeDelta({300, 200});
    text->SetAlign(TextAlign::UpperLeft);
    text->SetFontSize(30);
    text->SetColor(Color::White());
    // Fifteen ideographs of one em in a box ten ems wide: two lines, ten and five.
    text->SetText("あいうえおかきくけこさしすせそ");
    auto layout = text->Layout();
    ASSERT_EQ(layout.lines.size(), 2u);
    Frames(1);
    auto shot = Capture();
    ASSERT_TRUE(shot);
    Rect box = text->WorldRect();
    auto viewport = Backend().CurrentViewport();
    // Bright pixels per line band, and the rightmost one of the second line.
    float lineTop = box.YMax();
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        SCOPED_TRACE(i);
        float bottom = lineTop - layout.lines[i].height;
        SDL_Rect band = viewport.ToOutputRect({box.x, bottom, box.w + 200, layout.lines[i].height});
        int bright = 0, right = -1;
        for (int y = band.y + 1; y < band.y + band.h - 1; ++y)
            for (int x = band.x; x < band.x + band.w; ++x)
                if (shot->rgba[(static_cast<size_t>(y) * static_cast<size_t>(shot->width) +
                                static_cast<size_t>(x)) *
                               4] > 128) {
                    ++bright;
                    right = std::max(right, x);
                }
        EXPECT_GT(bright, 200);
        float expectedRight = viewport.ToOutput({box.x + layout.lines[i].width, 0}).x;
        EXPECT_NEAR(right, expectedRight, 6) << "the line ends where the layout says";
        lineTop = bottom;
    }
    SDL_Rect below = viewport.ToOutputRect({box.x, box.y, box.w, box.YMax() - layout.height - box.y - 2});
    for (int y = below.y; y < below.y + below.h; ++y)
        for (int x = below.x; x < below.x + below.w; ++x)
            ASSERT_LT(shot->rgba[(static_cast<size_t>(y) * static_cast<size_t>(shot->width) +
                                  static_cast<size_t>(x)) *
                                 4],
                      40)
                << "nothing below the second line";

    // Runs of two sizes: the big run's letters are four times as tall.
    text->SetWrap(false);
    text->SetText("<size=20>H</size><size=80>H</size>");
    auto runs = text->Layout().lines.at(0).runs;
    ASSERT_EQ(runs.size(), 2u);
    Frames(1);
    shot = Capture();
    auto height = [&](const TextRun& run) {
        SDL_Rect r = viewport.ToOutputRect({box.x + run.x, box.y, run.width, box.h});
        int top = 1 << 30, bottom = -1;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x + 1; x < r.x + r.w - 1; ++x)
                if (shot->rgba[(static_cast<size_t>(y) * static_cast<size_t>(shot->width) +
                                static_cast<size_t>(x)) *
                               4] > 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    EXPECT_NEAR(static_cast<double>(height(runs[1])) / height(runs[0]), 4.0, 0.6);
}

namespace {
// The colour of a captured pixel.
std::array<int, 3> Rgb(const uint8_t* p) {
    return {p[0], p[1], p[2]};
}
} // namespace

TEST_F(SdlRenderTest, TheCropperShowsThePictureInsideItsSquareOnly) {
    Node* node = Templates::Create(ImageCropper::cTemplate, screen);
    ASSERT_NE(node, nullptr);
    auto* cropper = node->GetBehaviour<ImageCropper>();
    ASSERT_NE(cropper, nullptr);
    // Thirds: red, green, blue; the square at zoom 1 shows the middle 200 of 300 columns.
    std::vector<uint8_t> rgba(300 * 200 * 4);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * 300 + x) * 4];
            p[x < 100 ? 0 : x < 200 ? 1 : 2] = 255;
            p[3] = 255;
        }
    ASSERT_TRUE(cropper->SetPicture(Picture::Create(300, 200, std::move(rgba))));
    Frames(2);
    auto shot = Capture();
    ASSERT_TRUE(shot);
    if (const char* out = std::getenv("TM_CROPPER_SHOT")) shot->SavePng(out);
    Rect view = cropper->Viewport->WorldRect();
    EXPECT_EQ(Rgb(PixelAt(*shot, view.Center())), (std::array<int, 3>{0, 255, 0})) << "the middle third";
    EXPECT_EQ(Rgb(PixelAt(*shot, {view.x + 10, view.Center().y})), (std::array<int, 3>{255, 0, 0}))
        << "the red third reaches into the square";
    EXPECT_NE(Rgb(PixelAt(*shot, {view.x - 12, view.Center().y})), (std::array<int, 3>{255, 0, 0}))
        << "the picture is cut at the square";
}

// SDL's own renderer keeps a triangle's texture coordinate times twice its area in 32 bits: a picture
// drawn large from far into a wide texture read the wrong texels (or past the texture, a crash closing a
// popup). Drawn in pieces, a picture 4096 wide, blue on its left half and red on its right, fills the
// window with exactly those halves.
TEST_F(SdlRenderTest, ALargePictureFromFarIntoAWideTextureDrawsItsOwnTexels) {
    const int w = 4096, h = 8;
    std::vector<uint8_t> halves(static_cast<size_t>(w * h * 4), 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &halves[static_cast<size_t>(y * w + x) * 4];
            p[0] = x < w / 2 ? 0 : 255;
            p[1] = 0;
            p[2] = x < w / 2 ? 255 : 0;
        }
    auto* wide = screen->Create<Image>("Wide");
    wide->SetSizeDelta({1280, 720});
    wide->SetSprite(Sprite{{}, Picture::Create(w, h, halves)});
    Frames(2);
    auto shot = Capture();
    ASSERT_TRUE(shot);
    int wrong = 0;
    for (float x = 20; x < 1280; x += 40)
        for (float y = 20; y < 720; y += 40) {
            const uint8_t* p = PixelAt(*shot, {x, y});
            const bool right = x > 640;
            if (std::abs(p[0] - (right ? 255 : 0)) > 8 || p[1] > 8 || std::abs(p[2] - (right ? 0 : 255)) > 8)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "pixels of the wrong half";
}
