/*
 * Gives the economy screens their common start-up, balance display and retry popup. Configure
 * reads the scene buttons from the properties and Awake binds them, so Configure has to come first
 * for the buttons to work. The player record installed by ShowBalance is shared through
 * GameManager, where other screens read it.
 */
#include "screens/economy/EconomyScreen.h"

#include "platform/LocalText.h"
#include "platform/Text.h"
#include "screens/widgets/Formats.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

void EconomyScreen::Configure(const nlohmann::json& props) {
    SceneUtils::Configure(props);
    sceneButtons_ = ReadSceneButtons(props);
}

void EconomyScreen::Awake() {
    SceneUtils::Awake();
    BindSceneButtons(*this, sceneButtons_, [](Platform::Behaviour& self, const std::string& scene) {
        static_cast<EconomyScreen&>(self).ChangeScene(scene);
    });
}

void EconomyScreen::Start() {
    // Opened by a load that replaced everything (a first screen after sign-in), the screen takes the
    // fade away itself.
    if (FadeManager::OverlayEnabled() && !FadeManager::IsFadeOut()) FadeManager::FadeIn();
}

void EconomyScreen::ShowBalance(const UserData& user, Platform::Text* text) {
    // Replaces the whole record, even when text is null and nothing is shown.
    GameManager::Ensure().MyUserData = user;
    if (text) text->SetText(Formats::Ark(ArkOf(user)));
}

void EconomyScreen::ShowRetryError(const std::string& titleWord, const std::string& message,
                                   std::function<void()> retry) {
    // Only the cancel handler is guarded by this weak pointer; retry is passed on as given, so a
    // caller whose screen may close has to guard its own captures.
    std::weak_ptr<Behaviour> weak = weak_from_this();
    auto* popup = PopupCommon::Create();
    if (!popup) return;
    using Platform::LocalText;
    popup->Show(LocalText::Word(titleWord), LocalText::Word("common_error") + "\n" + message,
                LocalText::Word("common_retry"), LocalText::Word("common_cancel"), std::move(retry), [weak] {
                    if (auto self = weak.lock())
                        static_cast<EconomyScreen*>(self.get())->ChangeScene(cHomeScene);
                });
}

} // namespace Tallowmere
