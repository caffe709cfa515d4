/*
 * Gives screens their way to change content, their loading popup and their error notices.
 * ChangeHomeScene passes through CheckMasterUpdate, and only an unchanged version lets the root
 * screen switch. The callbacks hold weak references, so an answer that arrives after the screen is
 * gone is dropped.
 */
#include "shell/SceneUtils.h"

#include "masterdata/DataManager.h"
#include "platform/Labels.h"
#include "shell/PopupUpdate.h"
#include "shell/RootScene.h"
#include "shell/core/BuiltInTexts.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

namespace Tallowmere {

using namespace Platform;

// A key missing from the built-in texts comes back as it is, so before the word table arrives an
// unknown key shows its own name.
std::string SceneUtils::Word(const std::string& key) {
    if (auto* dm = DataManager::Instance(); dm && dm->HasWordData()) return dm->GetWordData(key);
    return BuiltInTexts::Find(key, Labels::Language()).value_or(key);
}

void SceneUtils::Awake() {
    Loading = PopupLoading::Create(&GetNode());
    if (Loading) Loading->HideToDestroy = false;
}

void SceneUtils::ChangeHomeScene(const std::string& SceneName, std::function<void()> callback) {
    // Tested before the version check, so this choice sends no request and never runs callback.
    if (SceneName == cARKShopScene) {
        if (auto* popup = PopupCommon::Create())
            popup->Show(Word("scene_shop_ark"), Word("warning_webonly"), "OK", nullptr);
        return;
    }
    CheckMasterUpdate([SceneName, callback] {
        // The root screen is looked up when the check has finished, not when the change was asked
        // for.
        if (auto* root = RootScene::Find()) root->ChangeScene(SceneName, callback);
    });
}

void SceneUtils::CheckMasterUpdate(std::function<void()> onSuccess) {
    CommonUtils::Log("マスター更新チェック");
    std::weak_ptr<Behaviour> alive = weak_from_this();
    DataManager::Ensure().GetMasterVersion(
        [alive](const std::string& error) {
            // Testing for expiry is enough, as nothing below uses the screen's members. A screen
            // replaced during the check shows no popup and does not run onSuccess.
            if (alive.expired()) return;
            if (auto* popup = PopupCommon::Create())
                popup->Show(Word("common_err"), Word("common_errormsg") + "\n" + error, "OK", nullptr);
        },
        [alive, onSuccess](bool changed) {
            if (alive.expired()) return;
            if (changed) {
                // The requested change is dropped: the reload restarts the root screen.
                if (auto* update = PopupUpdate::Create()) update->Show(1.f);
                return;
            }
            if (onSuccess) onSuccess();
        });
}

std::string SceneUtils::GetLastSceneName() const {
    if (auto* root = RootScene::Find()) return root->GetLastSceneName();
    return {};
}

void SceneUtils::ShowLoading() {
    if (Loading) Loading->Show(1.f);
}

void SceneUtils::HideLoading() {
    if (Loading) Loading->Hide();
}

void SceneUtils::ShowErrorPopup(const std::string& title, const std::string& ErrorMsg) {
    std::weak_ptr<Behaviour> alive = weak_from_this();
    if (auto* popup = PopupCommon::Create())
        popup->Show(title, Word("common_errormsg") + "\n" + ErrorMsg, "OK", [alive] {
            // The button goes through ChangeHomeScene, so the version is checked again and a
            // failed check opens another notice instead of the home screen.
            if (auto self = alive.lock()) static_cast<SceneUtils*>(self.get())->ChangeHomeScene(cHomeScene);
        });
}

} // namespace Tallowmere
