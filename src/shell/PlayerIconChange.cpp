/*
 * Takes a picture from an address through reading, cropping and upload to the player's record.
 * FileSelected reads a file at once or downloads a web picture, Crop opens the cropper on it, and
 * Upload sends the confirmed icon. Each stage starts from the result of the one before, partly in
 * callbacks, so the stage under way is kept in one shared Progress that InProgress reads. A stage
 * that fails shows a message and leaves the way free for the next attempt.
 */
#include "shell/PlayerIconChange.h"

#include "api/ProfileRequest.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/Base64.h"
#include "platform/FileDrop.h"
#include "platform/Http.h"
#include "platform/ImageCropper.h"
#include "platform/Templates.h"
#include "shell/core/BasePopup.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

namespace Tallowmere {

using namespace Platform;

namespace {

using Shown = std::function<void(const Sprite&)>;

// What keeps a second change from starting: the address being read, the cropper, the upload. It belongs
// to the App whose screen root it names; another App (tests start one after the other) starts afresh.
struct Progress {
    // The cropper and the root are held weakly: closing the cropper ends that stage by itself,
    // with no flag to clear.
    NodeRef root;
    bool reading = false;
    NodeRef cropper;
    bool uploading = false;
};
// Compares the remembered root with the current App's and starts an empty Progress when they
// differ, so a flag left set under an earlier App cannot block this one.
Progress& Current() {
    static Progress p;
    Node* root = App::HasCurrent() ? &App::Current().Root() : nullptr;
    if (p.root.lock().get() != root) p = Progress{root ? root->weak_from_this() : NodeRef{}};
    return p;
}

void Message(const LocalText& text, const LocalText& ok) {
    if (auto* popup = PopupCommon::Create())
        popup->Show(LocalText::Word("player_icon_change"), text, ok, nullptr);
}

} // namespace

bool PlayerIconChange::InProgress() {
    Progress& p = Current();
    return p.reading || p.uploading || !p.cropper.expired();
}

void PlayerIconChange::ShowDropHint() {
    if (auto* popup = PopupCommon::Create())
        popup->Show(LocalText::Word("scene_player"), LocalText::Word("player_icon_drop"),
                    LocalText::Word("common_ok"), nullptr);
}

void PlayerIconChange::Failed() {
    Message(LocalText::Word("player_icon_failed"), LocalText::Word("common_ok"));
}

void PlayerIconChange::FileSelected(const std::string& url, Shown shown) {
    if (InProgress()) {
        Log::Infof("icon: {} arrived while another change is under way; ignored", url);
        return;
    }
    // A file is read before this call returns, so it needs no reading flag. An unreadable one goes
    // on to Crop as null, and Crop shows the failure.
    if (auto path = PathOfFileUrl(url)) {
        std::string why;
        auto picture = Picture::Load(*path, &why);
        if (!picture) Log::Infof("icon: {} is not a picture we can read ({})", path->string(), why);
        return Crop(std::move(picture), std::move(shown));
    }
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        Log::Infof("icon: {} is neither a file nor a web address", url);
        return Failed();
    }
    // Set before the request starts; set afterwards, it would stay on if the answer came at once.
    Current().reading = true;
    Http::GetPicture(url).OnComplete([url, shown](const PictureResponse& r) {
        // Cleared before Crop, so that a failed download or a refused picture leaves no change
        // under way.
        Current().reading = false;
        if (!r.picture) Log::Infof("icon: {} could not be downloaded ({})", url, r.errorText);
        Crop(r.picture, shown);
    });
}

void PlayerIconChange::Crop(std::shared_ptr<Picture> picture, Shown shown) {
    if (!picture) return Failed();
    Node* node = Templates::Create(ImageCropper::cTemplate, BasePopup::DefaultParent());
    auto* cropper = node ? node->GetBehaviour<ImageCropper>() : nullptr;
    if (!cropper) {
        Log::Errorf("icon: the template '{}' has no ImageCropper", ImageCropper::cTemplate);
        if (node) node->Destroy();
        return Failed();
    }
    BasePopup::RaiseAboveOpenPopups(*node);
    // A refused picture takes the new node with it. The cropper is recorded only after this test,
    // so a failure here never counts as a change in progress.
    if (!cropper->SetPicture(std::move(picture))) {
        node->Destroy();
        return Failed();
    }
    Current().cropper = node->weak_from_this();
    // A null icon means there is no crop to send, and it ends in the same message as an unreadable
    // picture.
    cropper->onFinished = [shown](std::shared_ptr<Picture> icon) {
        if (!icon) return Failed();
        Upload(std::move(icon), shown);
    };
}

void PlayerIconChange::Upload(std::shared_ptr<Picture> icon, Shown shown) {
    // A missing icon and a failed encoding both come out as an empty string, so one test covers
    // them. It stands before the uploading flag is set, since this return has no answer to clear
    // it.
    std::string jpeg = icon ? icon->EncodeJpeg(cJpegQuality) : std::string();
    if (jpeg.empty()) {
        Log::Info("icon: the crop could not be encoded");
        return Failed();
    }
    Current().uploading = true;
    LoadingHandle loading = LoadingHandle::Open(cLoadingAlpha);
    // Both answers call this first. If the refusal left it out, InProgress would stay true and
    // later addresses would be ignored.
    auto settled = [] { Current().uploading = false; };
    ProfileRequest::PutUserIcon(Base64Encode(jpeg),
                                loading.Then([shown, settled](const std::string& uri, Sprite picture) {
                                    settled();
                                    // The record is updated before shown runs, so a screen that
                                    // reads MyUserData there finds the new icon. It is updated
                                    // even when no shown was given.
                                    UserData& me = GameManager::Ensure().MyUserData;
                                    me.IconUri = uri;
                                    me.Icon = picture;
                                    if (shown) shown(picture);
                                }),
                                loading.Then([settled](const ResponseData& error) {
                                    settled();
                                    Message(LocalText::Word("common_errormsg") + "\n" + error.Response,
                                            LocalText::Bilingual("OK", "OK"));
                                }));
}

} // namespace Tallowmere
