/*
 * Reloads the master data behind a progress display and decides where the player goes next. Show
 * starts the load, whose callbacks lead to Progressed for each count and to Failed for errors. The
 * last count marks the data as loaded, hides the popup and opens either the store notice or a
 * notice that fades out to the root screen. _failed is shared by both handlers, so after an error
 * later counts and errors are ignored.
 */
#include "shell/PopupUpdate.h"

#include "masterdata/DataManager.h"
#include "shell/RootScene.h"
#include "shell/SceneUtils.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

PopupUpdate* PopupUpdate::Create(Node* parent) {
    return CreateFromTemplate<PopupUpdate>(cTemplate, parent);
}

void PopupUpdate::ShowStoreNotice() {
    auto* popup = PopupCommon::Create();
    if (!popup) return;
    popup->Show(LocalText::Word("version_check_title"), LocalText::Word("version_check_desc_sp"),
                LocalText::Word("version_check_confirm"), [] {
                    // The link is looked up when the button is pressed, not when the notice opens.
                    if (auto* dm = DataManager::Instance())
                        CommonUtils::OpenLink(dm->CommonParams.Store_Android);
                });
}

void PopupUpdate::Awake() {
    BasePopup::Awake();
    Bg = Optional<Image>("Bg");
    Text_State = Require<Text>("Text_State");
    Progress = Require<Image>("Progress");
    if (Progress) Progress->SetFillAmount(0);
}

void PopupUpdate::Show(float alpha) {
    if (Bg) Bg->SetTint(Color::White().WithAlpha(alpha));
    // Cleared before the load starts, since Progressed drops every count while it is set.
    _failed = false;
    BasePopup::Show(nullptr);
    // The load may outlast the popup; a callback that arrives after its removal then does nothing.
    std::weak_ptr<Behaviour> alive = weak_from_this();
    DataManager::Ensure().GetMasterData(
        [alive](int count) {
            if (auto self = alive.lock()) static_cast<PopupUpdate*>(self.get())->Progressed(count);
        },
        [alive](const std::string& error) {
            if (auto self = alive.lock()) static_cast<PopupUpdate*>(self.get())->Failed(error);
        });
}

// Takes no callback, unlike the base version it calls, and removes the popup once hiding is
// finished.
void PopupUpdate::Hide() {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    BasePopup::Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

void PopupUpdate::Progressed(int count) {
    if (_failed) return;
    if (Text_State)
        Text_State->SetLabel(LocalText::Word("common_loading") +
                             fmt::format("({}/{})", count, DataManager::totalMasterCount));
    // The cast avoids integer division, which would keep the bar at 0 until the end. With a total
    // of 13, a count of 4 shows "(4/13)" and fills about 0.31 of the bar.
    if (Progress) Progress->SetFillAmount(static_cast<float>(count) / DataManager::totalMasterCount);
    if (count < DataManager::totalMasterCount) return;
    GameManager::Ensure().MasterDataLoaded = true;
    // The work is done: the popup goes, and its notice (opened above it) takes over.
    Hide();
    // From here on only static calls are made, so nothing depends on the popup that is being
    // hidden. A newer client takes precedence: its notice opens and the way back to the root
    // screen is not offered.
    if (CommonUtils::NewVersionAvailable()) {
        ShowStoreNotice();
        return;
    }
    if (auto* popup = PopupCommon::Create())
        popup->Show(LocalText::Word("common_masterdata_done"), LocalText::Word("common_masterdata_home"),
                    LocalText::Word("common_ok"), [] { FadeManager::FadeOut(RootScene::cName); });
}

void PopupUpdate::Failed(const std::string& error) {
    // One notice per load, whatever else fails after the first document.
    if (_failed) return;
    _failed = true;
    if (auto* popup = PopupCommon::Create())
        popup->Show(LocalText::Word("common_masterdata"), LocalText::Word("common_errormsg") + "\n" + error,
                    "OK", nullptr);
    Hide();
}

} // namespace Tallowmere
