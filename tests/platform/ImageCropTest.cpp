// The image cropper's pieces that need no screen: the square selection (fit, zoom, drag, the clamping
// that keeps it inside the picture), the crop resampled to the icon's size, JPEG and Base64, and the
// file addresses that dropped files are reported by.
#include "platform/Base64.h"
#include "platform/CropGeometry.h"
#include "platform/FileDrop.h"
#include "platform/Picture.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Tallowmere::Platform;

namespace {

// Checks the way from a square selection to an encoded icon, mostly by tables of cases. The
// geometry test replays zooms and drags and compares the source rectangle they lead to; the crop
// tests pass such rectangles to CropSquare over a four-coloured picture, so a sampled pixel tells
// which part of the source it came from. The remaining tests cover JPEG, Base64 and file
// addresses. Selections are in source pixels with y downward, while drags and the view have y
// upward.
struct GeometryCase {
    const char* what;
    int width, height;
    float view;
    std::vector<std::pair<char, Vec2>> steps; // 'z': zoom to x; 'd': drag by (x, y)
    // Expected after all steps, as is the zoom below, which is the value after clamping and not
    // the one asked for.
    Rect selection;
    float zoom;
};

// The channels overlap to give four colours: red is set upper left and lower right, green in the
// right half, blue in the lower half, so the lower right has all three and is white.
std::shared_ptr<Picture> Quadrants(int side) {
    // Red upper left, green upper right, blue lower left, white lower right; opaque.
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Rows run from the top, four bytes to a pixel; the cast keeps the index out of int
            // arithmetic.
            uint8_t* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
            bool right = x >= side / 2, low = y >= side / 2;
            p[0] = (!low && !right) || (low && right) ? 255 : 0;
            p[1] = (!low && right) || (low && right) ? 255 : 0;
            p[2] = low ? 255 : 0;
            p[3] = 255;
        }
    return Picture::Create(side, side, std::move(rgba));
}

// Reads one pixel as RGBA without a bounds check, so x and y must lie inside the picture.
std::array<int, 4> At(const Picture& p, int x, int y) {
    const uint8_t* c = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
    return {c[0], c[1], c[2], c[3]};
}

} // namespace

TEST(CropGeometry, SelectionZoomAndClampingByCase) {
    // At zoom 1 the selection's side is the shorter side of the picture. For 400 by 200 in a view
    // of 100 the scale is 0.5, so a drag of 25 moves the selection by 50 source pixels, from x 100
    // to x 50. The largest zoom is 8, or less where the side would fall under one pixel: 4 by 3
    // stops at 3.
    const GeometryCase cases[] = {
        {"a wide picture fits by its height, centred", 400, 200, 100, {}, {100, 0, 200, 200}, 1},
        {"a tall picture fits by its width, centred", 200, 400, 100, {}, {0, 100, 200, 200}, 1},
        {"a square picture is the selection", 300, 300, 150, {}, {0, 0, 300, 300}, 1},
        {"dragging right shows more of the left", 400, 200, 100, {{'d', {25, 0}}}, {50, 0, 200, 200}, 1},
        {"a drag past the edge stops at the edge", 400, 200, 100, {{'d', {1000, 0}}}, {0, 0, 200, 200}, 1},
        {"a drag the other way stops at the other edge",
         400,
         200,
         100,
         {{'d', {-1000, 0}}},
         {200, 0, 200, 200},
         1},
        {"at zoom 1 a vertical drag of a wide picture moves nothing",
         400,
         200,
         100,
         {{'d', {0, 40}}},
         {100, 0, 200, 200},
         1},
        {"zoom 2 halves the side around the centre", 400, 400, 100, {{'z', {2, 0}}}, {100, 100, 200, 200}, 2},
        {"dragging up shows more of the lower part (source y downward)",
         400,
         400,
         100,
         {{'z', {2, 0}}, {'d', {0, 25}}},
         {100, 150, 200, 200},
         2},
        {"zoomed in, a drag stops at the corner",
         400,
         400,
         100,
         {{'z', {4, 0}}, {'d', {500, -500}}},
         {0, 0, 100, 100},
         4},
        {"zooming out from a corner pulls the selection back inside",
         400,
         400,
         100,
         {{'z', {4, 0}}, {'d', {500, -500}}, {'z', {1, 0}}},
         {0, 0, 400, 400},
         1},
        {"zoom above the maximum is held to it", 400, 400, 100, {{'z', {20, 0}}}, {175, 175, 50, 50}, 8},
        {"zoom under 1 is held to 1", 400, 400, 100, {{'z', {0.25f, 0}}}, {0, 0, 400, 400}, 1},
        {"a zoom that is not a number resets to 1", 400, 400, 100, {{'z', {NAN, 0}}}, {0, 0, 400, 400}, 1},
        {"a tiny picture zooms only down to one pixel", 4, 3, 100, {{'z', {8, 0}}}, {1.5f, 1, 1, 1}, 3},
        {"a picture without pixels has no selection",
         0,
         10,
         100,
         {{'z', {2, 0}}, {'d', {5, 5}}},
         {0, 0, 0, 0},
         1},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        CropGeometry g(c.width, c.height, c.view);
        // Steps build on each other, as when zooming out after a drag into a corner; any letter
        // but 'z' counts as a drag.
        for (auto [op, v] : c.steps)
            op == 'z' ? g.SetZoom(v.x) : g.Drag(v);
        Rect s = g.Selection();
        EXPECT_NEAR(s.x, c.selection.x, 1e-3);
        EXPECT_NEAR(s.y, c.selection.y, 1e-3);
        EXPECT_NEAR(s.w, c.selection.w, 1e-3);
        EXPECT_NEAR(s.h, c.selection.h, 1e-3);
        EXPECT_FLOAT_EQ(g.Zoom(), c.zoom);
        // A picture without pixels has nothing to lay under the view, but its empty selection and
        // zoom of 1 are checked above.
        if (!g.Valid()) continue;
        // The picture lies under the view so that the selection fills it exactly: no margin.
        Vec2 size = g.PictureSize(), offset = g.PictureOffset();
        // The offset is that of the picture's centre from the view's centre. For the wide picture
        // it is 0 and the size 200 by 100, so left is -100, and adding 100 * 0.5 gives -50, the
        // view's left edge.
        float left = offset.x - size.x / 2, top = offset.y + size.y / 2;
        EXPECT_NEAR(left + s.x * g.Scale(), -c.view / 2, 1e-2) << "left edge of the selection";
        EXPECT_NEAR(top - s.y * g.Scale(), c.view / 2, 1e-2) << "top edge of the selection";
        EXPECT_NEAR(s.w * g.Scale(), c.view, 1e-2) << "the selection spans the view";
    }
}

TEST(CropSquare, ResamplesTheSelectionToTheIconSize) {
    auto picture = Quadrants(200);
    struct Case {
        const char* what;
        Rect selection;
        std::array<int, 4> upperLeft, lowerRight;
    } cases[] = {
        {"the whole picture keeps its quadrants", {0, 0, 200, 200}, {255, 0, 0, 255}, {255, 255, 255, 255}},
        {"the upper-left quarter is red", {0, 0, 100, 100}, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"a small selection grows", {110, 110, 20, 20}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {"outside the picture is transparent", {-100, -100, 200, 200}, {0, 0, 0, 0}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto crop = CropSquare(*picture, c.selection, 82);
        ASSERT_NE(crop, nullptr);
        EXPECT_EQ(crop->width, 82);
        EXPECT_EQ(crop->height, 82);
        // Two pixels in from the corners, away from blending at the edges. With the selection from
        // -100 to 100, pixel 2 maps to about -94, outside the picture, and pixel 79 to about 94,
        // inside the red quadrant.
        EXPECT_EQ(At(*crop, 2, 2), c.upperLeft);
        EXPECT_EQ(At(*crop, 79, 79), c.lowerRight);
    }
    // An empty selection, a target size of zero and an empty picture each give null rather than a
    // blank icon.
    EXPECT_EQ(CropSquare(*picture, {0, 0, 0, 0}, 82), nullptr);
    EXPECT_EQ(CropSquare(*picture, {0, 0, 10, 10}, 0), nullptr);
    EXPECT_EQ(CropSquare(Picture(), {0, 0, 10, 10}, 82), nullptr);
}

TEST(CropSquare, ALargePictureIsShrunkKeepingItsProportionsAndASmallOneKept) {
    auto small = Quadrants(100);
    // The limit is inclusive, and a picture that fits comes back as the same object, not a copy.
    EXPECT_EQ(ShrinkToFit(small, 100), small);
    auto wide = Picture::Create(5000, 1000, std::vector<uint8_t>(5000 * 1000 * 4, 255));
    auto shrunk = ShrinkToFit(wide, 2048);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(shrunk->width, 2048);
    // 1000 * 2048 / 5000 is 409.6, rounded to the nearest pixel.
    EXPECT_EQ(shrunk->height, 410);
    EXPECT_EQ(At(*shrunk, 1000, 200), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(CropSquare, TheIconSurvivesJpegWithTransparencyOverWhite) {
    // The right half of the crop shows source x from 0 to 100, so it is red above and blue below.
    auto crop = CropSquare(*Quadrants(200), {-100, 0, 200, 200}, 82); // left half transparent
    ASSERT_NE(crop, nullptr);
    std::string jpeg = crop->EncodeJpeg(90);
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8) << "a JPEG starts with its SOI marker";
    auto back = Picture::Decode(jpeg);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 82);
    EXPECT_EQ(back->height, 82);
    auto near = [](std::array<int, 4> got, std::array<int, 3> want) {
        // JPEG is lossy and has no alpha, so only three channels are compared, with some
        // tolerance.
        for (int k = 0; k < 3; ++k)
            if (std::abs(got[k] - want[k]) > 24) return false;
        return true;
    };
    EXPECT_TRUE(near(At(*back, 10, 10), {255, 255, 255})) << "transparent became white";
    EXPECT_TRUE(near(At(*back, 60, 10), {255, 0, 0})) << "red stayed red";
    EXPECT_TRUE(near(At(*back, 60, 70), {0, 0, 255})) << "blue stayed blue";
    EXPECT_TRUE(Picture().EncodeJpeg().empty());
}

TEST(Base64, EncodesTheStandardVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(Base64Encode(in), out) << in;
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The bits split into 63, 63, 56 and 0, which are "/", "/", "4" and "A"; bytes above 0x7F must
    // not be sign-extended on the way.
    EXPECT_EQ(Base64Encode(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(FileDrop, FileAddressesRoundTripAndOthersAreRefused) {
    // Blanks, "#", "%", "?" and non-ASCII letters have to be escaped, or the address would be cut
    // or misread on the way back.
    for (const char* path : {"/tmp/icon.png", "/tmp/my pictures/アイコン #1.jpg", "/a%b/c?.png"}) {
        std::string url = FileUrlOf(path);
        EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
        EXPECT_EQ(url.find(' '), std::string::npos) << url;
        auto back = PathOfFileUrl(url);
        ASSERT_TRUE(back) << url;
        EXPECT_EQ(back->string(), path);
    }
    // "localhost" as host means the same as no host; another host name is refused below.
    EXPECT_EQ(PathOfFileUrl("file://localhost/tmp/a.png")->string(), "/tmp/a.png");
    // Refused in turn: another scheme, another host, a cut-off escape, an escape that is not
    // hexadecimal, an escaped zero byte, which would end a C string early, and an address without
    // a path.
    for (const char* bad : {"http://example.com/a.png", "file://elsewhere/tmp/a.png", "file:///tmp/a%2",
                            "file:///tmp/a%zz.png", "file:///tmp/a%00.png", "file:"})
        EXPECT_FALSE(PathOfFileUrl(bad)) << bad;
}
