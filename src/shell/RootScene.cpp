/*
 * Start installs the GameManager hooks, starts the music and opens the first content screen
 * through ChangeScene, the same path later changes take. ChangeScene does its work inside the fade
 * callback, so the swap happens behind the black.
 */
#include "shell/RootScene.h"

#include "platform/Scenes.h"
#include "shell/ShellBehaviours.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/SoundManager.h"

namespace Tallowmere {

using namespace Platform;

RootScene* RootScene::Find() {
    Node* node = Scenes::Get(cName);
    return node ? node->GetBehaviour<RootScene>() : nullptr;
}

void RootScene::Start() {
    InstallShellHooks();
    auto& sound = SoundManager::Ensure();
    if (sound.MasterBGMVolume > 0) {
        if (auto* bgm = sound.PlayBgm(sound.BGM_OUTGAME)) {
            // The track starts silent so that FadeIn raises it from nothing.
            bgm->volume = 0;
            bgm->fadeSpeed = 0.2f;
            bgm->FadeIn();
        }
    }
    auto& gm = GameManager::Ensure();
    // The requested first screen is copied and then cleared, so it applies to one start only and
    // the next one falls back to "HomeScene".
    std::string first = gm.NextRootInitialSceneName.empty() ? "HomeScene" : gm.NextRootInitialSceneName;
    gm.NextRootInitialSceneName.clear();
    ChangeScene(first);
}

void RootScene::ChangeScene(const std::string& SceneName, std::function<void()> callback) {
    if (!Scenes::Exists(SceneName)) {
        CommonUtils::LogWarningFormat("画面がありません: {}", SceneName);
        // The root screen itself stays in view rather than behind a black fade.
        FadeManager::FadeIn();
        return;
    }
    std::weak_ptr<Behaviour> alive = weak_from_this();
    FadeManager::FadeOut([alive, SceneName, callback] {
        auto self = alive.lock();
        if (!self) return;
        auto* root = static_cast<RootScene*>(self.get());
        // The callback runs while the old screen is still loaded and CurrentSceneName still names
        // it.
        if (callback) callback();
        // The name is empty on the first change, when there is nothing to unload. Changing to the
        // current screen reloads it, and LastSceneName then equals CurrentSceneName.
        if (!root->CurrentSceneName.empty()) Scenes::Unload(root->CurrentSceneName);
        root->LastSceneName = root->CurrentSceneName;
        root->CurrentSceneName = SceneName;
        Scenes::Load(SceneName, LoadMode::Additive);
        FadeManager::FadeIn();
    });
}

} // namespace Tallowmere
