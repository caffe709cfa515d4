// Files dropped onto the window and the image cropper drawn in it (under Xvfb): SDL's drop event becomes
// a file address for the screens that listen; the cropper shows the picture inside its square only,
// the middle of the picture at first.
#include "SdlTestSupport.h"
#include "platform/FileDrop.h"
#include "platform/ImageCropper.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "shell/core/PopupBehaviours.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::WindowTest;

namespace {

class SdlFileDropTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        Open();
        RegisterPopupBehaviours();
        Templates::Add("GreyScreen", nlohmann::json::parse(R"({"kind": "Image", "color": "#404040"})"));
        screen = Scenes::Load("GreyScreen", LoadMode::Single);
        Frames(1);
    }
    std::array<int, 3> PixelAt(const Picture& shot, Vec2 logical) {
        Vec2 w = Backend().LogicalToWindow(logical);
        const uint8_t* p = &shot.rgba[(static_cast<size_t>(w.y) * static_cast<size_t>(shot.width) +
                                       static_cast<size_t>(w.x)) *
                                      4];
        return {p[0], p[1], p[2]};
    }
    Node* screen = nullptr;
};

} // namespace

TEST_F(SdlFileDropTest, ADroppedFileReachesTheListenersAsAFileAddress) {
    FileDropListener listener;
    std::vector<std::string> urls;
    listener.Listen([&](const std::string& url) { urls.push_back(url); });
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup("/tmp/holiday pictures/candle.png");
    e.drop.windowID = SDL_GetWindowID(Backend().Window());
    SDL_PushEvent(&e);
    Frames(2);
    EXPECT_EQ(urls, (std::vector<std::string>{"file:///tmp/holiday%20pictures/candle.png"}));
}

TEST_F(SdlFileDropTest, TheCropperShowsThePictureInsideItsSquareOnly) {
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
    EXPECT_EQ(PixelAt(*shot, view.Center()), (std::array<int, 3>{0, 255, 0})) << "the middle third";
    EXPECT_EQ(PixelAt(*shot, {view.x + 10, view.Center().y}), (std::array<int, 3>{255, 0, 0}))
        << "the red third reaches into the square";
    EXPECT_NE(PixelAt(*shot, {view.x - 12, view.Center().y}), (std::array<int, 3>{255, 0, 0}))
        << "the picture is cut at the square";
}
