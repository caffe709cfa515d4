// Small pictures of the asset store are drawn from shared atlas textures: each still shows its own pixels
// up to its edges (nothing of its neighbours, no seam), plain colour boxes between them keep their
// colours, a screen of them costs a few draw calls, and a full atlas starts afresh and draws on. Glyphs
// share the atlas too: those rendered on several threads at once are the ones rendered one by one, and
// glyphs asked for ahead are rendered a few a frame and found by the text that shows them later.
#include "SdlTestSupport.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "platform/sdl/SdlText.h"

#include <cmath>
#include <fmt/format.h>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::TempDir;
using Tallowmere::Testing::WindowTest;

namespace {

struct Rgb {
    uint8_t r, g, b;
};

class SdlAtlasTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        Open();
        Templates::Add("AtlasScreen", nlohmann::json::parse(R"({"kind": "Image", "color": "#000000"})"));
        screen = Scenes::Load("AtlasScreen", LoadMode::Single);
    }
    // The store sees the folder's pictures (those written so far).
    void UsePictures() { App().Pictures().AddRoot(pictures_.Path()); }
    void TearDown() override {
        App().Pictures().ClearRoots();
        WindowTest::TearDown();
    }
    // A store picture of w x h: its left half `left`, its right half `right`.
    std::string AddPicture(const std::string& key, int w, int h, Rgb left, Rgb right) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Rgb c = x < w / 2 ? left : right;
                uint8_t* p =
                    &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
        EXPECT_TRUE(Picture::Create(w, h, std::move(rgba))->SavePng(pictures_.Path() / (key + ".png")));
        return key;
    }
    Image* Show(const std::string& name, const std::string& picture, Vec2 at, Vec2 size) {
        auto* img = screen->Create<Image>(name);
        img->SetAnchoredPosition(at);
        img->SetSizeDelta(size);
        if (!picture.empty()) img->SetPicture(picture);
        return img;
    }
    // The output pixels just inside the left and right edges of a node, half way up.
    std::pair<const uint8_t*, const uint8_t*> EdgePixels(const Picture& shot, const Node& node) {
        Rect r = node.WorldRect();
        const auto& v = Backend().CurrentViewport();
        Vec2 a = v.ToOutput({r.x, r.y + r.h * 0.5f}), b = v.ToOutput({r.XMax(), r.y + r.h * 0.5f});
        auto at = [&](float x, float y) {
            int px = std::clamp(static_cast<int>(x), 0, shot.width - 1),
                py = std::clamp(static_cast<int>(y), 0, shot.height - 1);
            return &shot.rgba[(static_cast<size_t>(py) * static_cast<size_t>(shot.width) +
                               static_cast<size_t>(px)) *
                              4];
        };
        // The first and last pixel columns whose centres lie inside the node.
        return {at(std::ceil(a.x - 0.5f), a.y), at(std::floor(b.x - 0.5f), b.y)};
    }
    static bool Near(const uint8_t* p, Rgb c) {
        return std::abs(p[0] - c.r) <= 6 && std::abs(p[1] - c.g) <= 6 && std::abs(p[2] - c.b) <= 6;
    }
    static std::string Show(const uint8_t* p) { return fmt::format("({}, {}, {})", p[0], p[1], p[2]); }

    TempDir pictures_;
    Node* screen = nullptr;
};

} // namespace

TEST_F(SdlAtlasTest, NeighboursInTheAtlasStayApartAndPlainBoxesKeepTheirColour) {
    // 40 pictures of 30 x 40 drawn at twice their size (magnified, so filtering reaches their edges),
    // each with its own pair of colours, and a plain grey box after every one of them.
    struct Tile {
        Image* image;
        Rgb left, right;
    };
    std::vector<Tile> tiles;
    std::vector<Image*> boxes;
    auto leftOf = [](int i) { return Rgb{static_cast<uint8_t>(40 + i * 5), 0, 255}; };
    auto rightOf = [](int i) { return Rgb{255, static_cast<uint8_t>(40 + i * 5), 0}; };
    for (int i = 0; i < 40; ++i)
        AddPicture(fmt::format("tile_{}", i), 30, 40, leftOf(i), rightOf(i));
    UsePictures();
    for (int i = 0; i < 40; ++i) {
        std::string key = fmt::format("tile_{}", i);
        float x = -560 + static_cast<float>(i % 10) * 120, y = 240 - static_cast<float>(i / 10) * 140;
        tiles.push_back({Show(key, key, {x, y}, {60, 80}), leftOf(i), rightOf(i)});
        Image* box = Show(fmt::format("box_{}", i), "", {x, y - 60}, {60, 20});
        box->SetColor({0.5f, 0.5f, 0.5f, 1});
        boxes.push_back(box);
    }
    Frames(2);
    auto shot = Capture();
    ASSERT_TRUE(shot);
    for (const Tile& t : tiles) {
        auto [left, right] = EdgePixels(*shot, *t.image);
        EXPECT_TRUE(Near(left, t.left)) << t.image->Name() << " left edge " << Show(left);
        EXPECT_TRUE(Near(right, t.right)) << t.image->Name() << " right edge " << Show(right);
    }
    for (Image* box : boxes) {
        const uint8_t* p = PixelAt(*shot, box->WorldRect().Center());
        EXPECT_TRUE(Near(p, {128, 128, 128})) << box->Name() << " " << Show(p);
    }
    // Eighty images and the background, yet the pictures share a texture: a handful of draw calls.
    EXPECT_LE(Backend().Scene()->LastFrameDrawCalls(), 4u);
}

TEST_F(SdlAtlasTest, AFullAtlasStartsAfreshAndStillDrawsEveryPicture) {
    // 16 pictures of 500 x 500 fill most of a page; five screens of new ones overflow the atlas.
    using Atlas = Sdl::GlyphAtlas;
    std::vector<Image*> shown;
    auto colour = [](int n) {
        return Rgb{static_cast<uint8_t>(n * 3), static_cast<uint8_t>(255 - n * 3), 128};
    };
    for (int n = 0; n < 5 * 16; ++n)
        AddPicture(fmt::format("big_{}", n), 500, 500, colour(n), colour(n));
    UsePictures();
    for (int screenNo = 0; screenNo < 5; ++screenNo) {
        for (Image* img : shown)
            img->Destroy();
        shown.clear();
        for (int i = 0; i < 16; ++i) {
            std::string key = fmt::format("big_{}", screenNo * 16 + i);
            shown.push_back(Show(
                key, key, {-560 + static_cast<float>(i % 8) * 140, 200 - static_cast<float>(i / 8) * 200},
                {100, 100}));
        }
        Frames(1);
    }
    Frames(1);
    const Atlas* atlas = Backend().Scene()->Atlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_GE(atlas->Resets(), 1u);
    EXPECT_LE(atlas->PageCount(), Atlas::kMaxPages + 1);
    auto shot = Capture();
    ASSERT_TRUE(shot);
    for (size_t i = 0; i < shown.size(); ++i) {
        Rgb c = colour(4 * 16 + static_cast<int>(i));
        const uint8_t* p = PixelAt(*shot, shown[i]->WorldRect().Center());
        EXPECT_TRUE(Near(p, c)) << shown[i]->Name() << " " << Show(p);
    }
}

TEST_F(SdlAtlasTest, GlyphsRenderedOnSeveralThreadsAreTheGlyphsRenderedOneByOne) {
    // A screen of new glyphs in three styles: far more than one thread renders together.
    std::u32string ideographs;
    for (char32_t c = U'\u4E00'; c < U'\u4E00' + 150; ++c)
        ideographs += c;
    const std::string many = EncodeUtf8(ideographs);
    struct Style {
        float size;
        bool bold;
        float y;
    };
    for (const Style& s : {Style{18, false, 230}, Style{18, true, 20}, Style{27, false, -190}}) {
        auto* text = screen->Create<Text>(fmt::format("Text_{}", s.y));
        text->SetAnchoredPosition(Vec2{0, s.y});
        text->SetSizeDelta({1200, 200});
        text->SetFontSize(s.size);
        text->Style().bold = s.bold;
        text->SetColor(Color::White());
        text->SetText(many + "Tallowmere 0123456789");
    }
    Sdl::GlyphAtlas* atlas = Backend().Scene()->Atlas();
    auto drawnWith = [&](size_t helpers) {
        atlas->SetRenderingThreads(helpers);
        Backend().Scene()->StartAtlasAfresh();
        Frames(1);
        return Capture();
    };
    auto together = drawnWith(3), oneByOne = drawnWith(0);
    ASSERT_TRUE(together && oneByOne);
    size_t lit = 0;
    for (size_t i = 0; i < oneByOne->rgba.size(); i += 4)
        lit += oneByOne->rgba[i] > 128;
    EXPECT_GT(lit, 20000u) << "the texts are drawn";
    EXPECT_TRUE(together->rgba == oneByOne->rgba);
}

TEST_F(SdlAtlasTest, GlyphsAskedForAheadAreRenderedAFewAFrameAndFoundByTheTextThatShowsThem) {
    std::u32string ideographs;
    for (char32_t c = U'\u5000'; c < U'\u5000' + 150; ++c)
        ideographs += c;
    const std::string many = EncodeUtf8(ideographs);
    TextStyle style;
    style.fontSize = 20;
    const Sdl::GlyphAtlas* atlas = Backend().Scene()->Atlas();
    Frames(1);
    const uint64_t before = atlas->GlyphsRendered();
    Backend().PrepareText(many, style);
    Frames(1);
    const uint64_t afterOne = atlas->GlyphsRendered() - before;
    EXPECT_GT(afterOne, 0u);
    EXPECT_LE(afterOne, Sdl::SceneRenderer::kPreparedPerFrame) << "a frame renders only its share";
    Frames(10);
    const uint64_t ready = atlas->GlyphsRendered();
    EXPECT_EQ(ready - before, ideographs.size());

    auto* text = screen->Create<Text>("Text");
    text->SetSizeDelta({1200, 300});
    text->SetFontSize(style.fontSize);
    text->SetText(many);
    Frames(1);
    EXPECT_EQ(atlas->GlyphsRendered(), ready) << "the text found all its glyphs rendered";
}
