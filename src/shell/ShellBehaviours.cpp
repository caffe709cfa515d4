/*
 * Ties the shell's behaviour classes to the names they are created by, and gives the GameManager
 * its way to show messages and change screens. The two hooks are lambdas that capture nothing:
 * they hold no popup or scene, and fetch or create what they need when they are called. Each
 * message therefore gets a popup of its own.
 */
#include "shell/ShellBehaviours.h"

#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "shell/AccountPopups.h"
#include "shell/InitialScene.h"
#include "shell/PopupFirstLogin.h"
#include "shell/PopupInput.h"
#include "shell/PopupPhoneNumber.h"
#include "shell/PopupSelectLang.h"
#include "shell/PopupUpdate.h"
#include "shell/RootScene.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/PopupCommon.h"

namespace Tallowmere {

using Platform::RegisterBehaviour;

namespace {
// Above loading popups (50), below the fade (100): a sign-out during a request must not hide under the
// request's loading popup.
constexpr int kManagerPopupOrder = 60;
} // namespace

void RegisterShellBehaviours() {
    RegisterPopupBehaviours();
    RegisterMasterDataBehaviours();
    RegisterBehaviour<InitialScene>(InitialScene::cName);
    RegisterBehaviour<RootScene>(RootScene::cName);
    RegisterBehaviour<PopupInput>(PopupInput::cTemplate);
    RegisterBehaviour<PopupUpdate>(PopupUpdate::cTemplate);
    RegisterBehaviour<PopupRegisterMail>(PopupRegisterMail::cTemplate);
    RegisterBehaviour<PopupResetPassword>(PopupResetPassword::cTemplate);
    RegisterBehaviour<PopupChangePassword>(PopupChangePassword::cTemplate);
    RegisterBehaviour<PopupFirstLogin>(PopupFirstLogin::cTemplate);
    RegisterBehaviour<PopupPhoneNumber>(PopupPhoneNumber::cTemplate);
    RegisterBehaviour<PopupSelectLang>(PopupSelectLang::cTemplate);
}

void InstallShellHooks() {
    auto& gm = GameManager::Ensure();
    gm.SetPopupPresenter([](const MessagePopup& message) {
        auto* popup = PopupCommon::Create();
        // When no popup can be made, the message is not shown and its CallbackOK does not run.
        if (!popup) return;
        // Set after Create, so that it replaces any order the popup was given while it was being
        // created.
        popup->GetNode().SetSortingOrder(kManagerPopupOrder);
        popup->Show(message.Title, message.Description, message.OKText, message.CallbackOK);
    });
    gm.SetScreenFader([](const std::string& sceneName) { FadeManager::FadeOut(sceneName); });
}

} // namespace Tallowmere
