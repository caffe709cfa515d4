// The player icon from a picture file, against the real sandbox server: a file dropped onto the window
// (the entry point the window's drop event calls) opens the cropper on the profile screen or the
// first-time setup; the square the player moved and zoomed is uploaded as an 82 × 82 JPEG, the screen
// shows the new icon and the server serves it. A file that is no picture, and a cancelled crop, end in
// the "player_icon_failed" notice and change nothing.
#include "HomeSceneFixture.h"
#include "platform/ImageCropper.h"
#include "platform/Scenes.h"
#include "screens/home/PlayerScene.h"
#include "shell/PlayerIconChange.h"
#include "shell/PopupFirstLogin.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

#include <fstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

class PlayerIconTest : public HomeSceneTest {
protected:
    void SetUp() override {
        HomeSceneTest::SetUp();
        App().Network().SetCaFile(server.Api().CertificateFile()); // the icons come over TLS
    }
    PlayerScene* OpenProfile() {
        return OpenScreen<PlayerScene>([](PlayerScene& scene) {
            return !scene.MailRegisterText->GetText().empty() && !scene.Loading->IsShow();
        });
    }
    // A 300 × 200 picture: its left third red, the middle green, the right third blue.
    std::filesystem::path StripesPng() {
        std::vector<uint8_t> rgba(300 * 200 * 4);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                uint8_t* p = &rgba[(static_cast<size_t>(y) * 300 + x) * 4];
                p[0] = x < 100 ? 230 : 0;
                p[1] = x >= 100 && x < 200 ? 200 : 0;
                p[2] = x >= 200 ? 220 : 0;
                p[3] = 255;
            }
        auto file = files / "my stripes.png";
        EXPECT_TRUE(Picture::Create(300, 200, std::move(rgba))->SavePng(file));
        return file;
    }
    ImageCropper* WaitForCropper() {
        ImageCropper* cropper = nullptr;
        RunUntil([&] {
            cropper = App().Root().GetBehaviourInChildren<ImageCropper>();
            return cropper && !cropper->GetNode().IsDestroyed();
        });
        return cropper;
    }
    // The description of the newest open common popup.
    std::string NoticeText() {
        std::vector<PopupCommon*> popups;
        App().Root().GetBehavioursInChildren<PopupCommon>(popups);
        for (auto it = popups.rbegin(); it != popups.rend(); ++it)
            if (!(*it)->GetNode().IsDestroyed() && (*it)->IsShow())
                if (auto* t = (*it)->GetNode().FindDeep<Text>("TextDescription")) return t->GetText();
        return "<no notice>";
    }
    bool WaitForNotice(const std::string& text) {
        return RunUntil([&] { return NoticeText() == text; });
    }
    // The background opacity of the loading popup showing now; -1 for none.
    float ShownLoadingAlpha() {
        std::vector<PopupLoading*> popups;
        App().Root().GetBehavioursInChildren<PopupLoading>(popups);
        for (PopupLoading* p : popups)
            if (p->IsShow() && p->Bg) return p->Bg->Tint().a;
        return -1;
    }
    static std::string Word(const char* key) { return DataManager::Ensure().GetWordData(key); }
    TempDir files;
};

} // namespace

TEST_F(PlayerIconTest, ADroppedPictureIsCroppedUploadedShownAndServedAt82Pixels) {
    SignUpPastSetup("icon@example.com");
    PlayerScene* scene = OpenProfile();
    ASSERT_NE(scene, nullptr);
    std::string oldUri = GM().MyUserData.IconUri;

    App().DropFile(StripesPng());
    ImageCropper* cropper = WaitForCropper();
    ASSERT_NE(cropper, nullptr);
    EXPECT_FLOAT_EQ(cropper->Geometry().Selection().w, 200) << "fitted to the picture's height";
    // Zoom in twice, then drag the picture to the left with the pointer: the selection moves right into
    // the blue third.
    cropper->ZoomSlider->SetValue(2);
    Vec2 from = cropper->Viewport->WorldRect().Center();
    App().Input().TouchDown(0, from, true);
    Frames(1);
    App().Input().TouchMove(0, from + Vec2{-60, 0}, true);
    Frames(1);
    App().Input().TouchMove(0, from + Vec2{-400, 0}, true);
    Frames(1);
    App().Input().TouchUp(0, from + Vec2{-400, 0}, true);
    Frames(2);
    Rect selection = cropper->Geometry().Selection();
    EXPECT_FLOAT_EQ(selection.w, 100);
    EXPECT_FLOAT_EQ(selection.x, 200) << "dragged as far as the right edge";
    // The picture lies under the square as the selection says: its right edge on the square's, its top
    // and bottom beyond the square's by half a side each.
    Rect view = cropper->Viewport->WorldRect(), shownPicture = cropper->PictureImage->WorldRect();
    EXPECT_NEAR(shownPicture.XMax(), view.XMax(), 0.5);
    EXPECT_NEAR(shownPicture.YMax(), view.YMax() + view.h / 2, 0.5);
    EXPECT_NEAR(shownPicture.y, view.y - view.h / 2, 0.5);
    EXPECT_TRUE(PlayerIconChange::InProgress()) << "the cropper is open";

    cropper->ConfirmButton->Click();
    Frames(1);
    EXPECT_FLOAT_EQ(ShownLoadingAlpha(), 0.8f) << "the upload shows a loading popup";
    ASSERT_TRUE(
        RunUntil([&] { return GM().MyUserData.IconUri != oldUri && !PlayerIconChange::InProgress(); }));
    EXPECT_EQ(App().Root().GetBehaviourInChildren<ImageCropper>(), nullptr) << "the cropper is gone";

    // The screen shows what the server now serves: 82 × 82, blue.
    const Sprite& shown = scene->IconImage->GetSprite();
    ASSERT_NE(shown.picture, nullptr);
    EXPECT_EQ(shown.picture, GM().MyUserData.Icon.picture);
    EXPECT_EQ(shown.picture->width, 82);
    EXPECT_EQ(shown.picture->height, 82);
    std::string uri = GM().MyUserData.IconUri;
    Answer served = server.Get(uri.substr(uri.find("/icons/")));
    ASSERT_EQ(served.status, 200);
    auto picture = Picture::Decode(served.body);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 82);
    EXPECT_EQ(picture->height, 82);
    const uint8_t* middle = &picture->rgba[(41 * 82 + 41) * 4];
    EXPECT_LT(middle[0], 40);
    EXPECT_LT(middle[1], 40);
    EXPECT_GT(middle[2], 180) << "the blue third was chosen";
    EXPECT_EQ(Me()["icon_uri"], uri);
}

TEST_F(PlayerIconTest, ACorruptFileOrACancelledCropShowsTheFailureAndChangesNothing) {
    SignUpPastSetup("corrupt@example.com");
    PlayerScene* scene = OpenProfile();
    ASSERT_NE(scene, nullptr);
    std::string oldUri = GM().MyUserData.IconUri;

    // The icon button tells a desktop player how to choose a picture.
    scene->OnButtonPointerDown();
    EXPECT_TRUE(WaitForNotice(Word("player_icon_drop")));

    auto corrupt = files / "broken.png";
    std::ofstream(corrupt, std::ios::binary) << "\x89PNG\r\n\x1a\n-- not really a picture --";
    App().DropFile(corrupt);
    EXPECT_TRUE(WaitForNotice(Word("player_icon_failed")));
    EXPECT_EQ(App().Root().GetBehaviourInChildren<ImageCropper>(), nullptr);

    App().DropFile(files / "no such file.png");
    EXPECT_TRUE(WaitForNotice(Word("player_icon_failed")));

    App().DropFile(StripesPng());
    ImageCropper* cropper = WaitForCropper();
    ASSERT_NE(cropper, nullptr);
    cropper->CancelButton->Click();
    EXPECT_TRUE(WaitForNotice(Word("player_icon_failed")));
    Frames(2);
    EXPECT_FALSE(PlayerIconChange::InProgress());
    EXPECT_EQ(GM().MyUserData.IconUri, oldUri);
    EXPECT_EQ(Me()["icon_uri"].get<std::string>().find("?v="), std::string::npos) << "no icon uploaded";
}

TEST_F(PlayerIconTest, AnUploadTheServerCannotStoreShowsItsMessage) {
    SignUpPastSetup("refused@example.com");
    PlayerScene* scene = OpenProfile();
    ASSERT_NE(scene, nullptr);
    std::string oldUri = GM().MyUserData.IconUri;
    // A file where the server keeps its icons' folder: it cannot store one.
    std::ofstream(server.DataDir() / "icons") << "in the way";
    App().DropFile(StripesPng());
    ImageCropper* cropper = WaitForCropper();
    ASSERT_NE(cropper, nullptr);
    ExpectError("500 Internal Server Error");
    cropper->ConfirmButton->Click();
    EXPECT_TRUE(WaitForNotice(Word("common_errormsg") + "\n" + "アイコンを保存できませんでした。"));
    EXPECT_FALSE(PlayerIconChange::InProgress());
    EXPECT_EQ(GM().MyUserData.IconUri, oldUri);
}

TEST_F(PlayerIconTest, TheFirstTimeSetupTakesADroppedPictureToo) {
    SignUpPastSetup("first@example.com");
    auto* popup = PopupFirstLogin::Create(&App().Root());
    ASSERT_NE(popup, nullptr);
    popup->Show([] {}, [] {});
    Frames(2);
    std::string oldUri = GM().MyUserData.IconUri;
    App().DropFile(StripesPng());
    ImageCropper* cropper = WaitForCropper();
    ASSERT_NE(cropper, nullptr);
    cropper->ConfirmButton->Click();
    ASSERT_TRUE(
        RunUntil([&] { return GM().MyUserData.IconUri != oldUri && !PlayerIconChange::InProgress(); }));
    ASSERT_NE(popup->IconImage->GetSprite().picture, nullptr);
    EXPECT_EQ(popup->IconImage->GetSprite().picture->width, 82);
}
