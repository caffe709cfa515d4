// The window skips work that cannot show: no clear under a first picture that covers every pixel
// opaquely, and a clear whenever it does not.
#include "SdlTestSupport.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::TempDir;
using Tallowmere::Testing::WindowTest;

namespace {

class SdlWindowFillTest : public WindowTest {
protected:
    void TearDown() override {
        if (!IsSkipped()) App().Pictures().ClearRoots();
        WindowTest::TearDown();
    }
    // A store picture of w x h whose pixel (x, y) is colour(x, y).
    template <class F>
    void AddPicture(const std::string& key, int w, int h, F colour) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto c = colour(x, y);
                std::copy(c.begin(), c.end(),
                          &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4]);
            }
        ASSERT_TRUE(Picture::Create(w, h, std::move(rgba))->SavePng(pictures_.Path() / (key + ".png")));
    }
    Node* Screen(const std::string& layout) {
        Templates::Add("FillScreen", nlohmann::json::parse(layout));
        return Scenes::Load("FillScreen", LoadMode::Single);
    }
    TempDir pictures_;
};

} // namespace

TEST_F(SdlWindowFillTest, WhatTheFirstPictureLeavesUncoveredIsClearedNotLeftOver) {
    Open();
    if (IsSkipped()) return;
    AddPicture("opaque", 1280, 720, [](int, int) { return std::array<uint8_t, 4>{0, 0, 255, 255}; });
    AddPicture("seethrough", 1280, 720, [](int, int) { return std::array<uint8_t, 4>{0, 0, 255, 128}; });
    App().Pictures().AddRoot(pictures_.Path());
    struct Case {
        const char* name;
        const char* layout;
        Vec2 probe;    // a logical point
        int blue, red; // expected there, within a few levels
    };
    const Case cases[] = {
        {"opaque over all",
         R"({"kind": "Image", "anchor": "stretch", "picture": "opaque"})",
         {640, 360},
         255,
         0},
        {"see-through pixels",
         R"({"kind": "Image", "anchor": "stretch", "picture": "seethrough"})",
         {640, 360},
         128,
         0},
        {"see-through colour",
         R"({"kind": "Image", "anchor": "stretch", "picture": "opaque", "color": "#FFFFFF80"})",
         {640, 360},
         128,
         0},
        {"smaller than the window",
         R"({"kind": "Node", "anchor": "stretch", "children": [{"kind": "Image", "picture": "opaque",
             "anchor": "top_left", "size": [640, 360]}]})",
         {960, 100},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A red frame first: whatever the next one does not draw or clear would still be red.
        Screen(R"({"kind": "Image", "anchor": "stretch", "color": "#FF0000"})");
        Frames(1);
        ASSERT_TRUE(Capture());
        Screen(c.layout);
        Frames(1);
        auto shot = Capture();
        ASSERT_TRUE(shot);
        const uint8_t* p = PixelAt(*shot, c.probe);
        EXPECT_NEAR(p[0], c.red, 3);
        EXPECT_NEAR(p[2], c.blue, 3);
    }
}
