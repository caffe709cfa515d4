/*
 * Runs the home menu: its buttons close it, move to another home screen, open outside links or
 * sign the player out. Configure must run before Awake, since Awake looks up and hides the buttons
 * whose names Configure collected. Closing and changing screens both end in Remove, reached
 * through a weak pointer because the callback may come after the popup is gone. Logout works apart
 * from the popup: its callbacks hold the loading indicator, not the menu.
 */
#include "screens/home/PopupMenu.h"

#include "api/ProfileRequest.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "screens/home/BindClick.h"
#include "screens/home/HomeScene.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/FadeManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/WebRequest.h"

namespace Tallowmere {

using namespace Platform;

PopupMenu* PopupMenu::Create(Node* parent) {
    return CreateFromTemplate<PopupMenu>(cTemplate, parent);
}

// Collects names from the "SecretButtons" array of the layout props. A missing key or a value that
// is not an array adds nothing, and entries that are not strings are skipped, so ["A", 3] yields
// just "A".
void PopupMenu::Configure(const nlohmann::json& props) {
    BasePopup::Configure(props);
    if (auto it = props.find("SecretButtons"); it != props.end() && it->is_array())
        for (auto& n : *it)
            if (n.is_string()) _secretNames.push_back(n.get<std::string>());
}

void PopupMenu::Awake() {
    BasePopup::Awake();
    for (const std::string& name : _secretNames)
        if (auto* b = Require<Button>(name)) {
            SecretButtons.push_back(b);
            b->SetActive(false);
        }
    BindClick(Optional<Button>("Button_Close"), this, [](PopupMenu& p) { p.Close(); });
    BindClick(Optional<Button>("Button_Logout"), this, [](PopupMenu& p) { p.Logout(); });
    BindClick(Optional<Button>("Button_Discord"), this, [](PopupMenu& p) { p.GoDiscord(); });
    BindClick(Optional<Button>("Button_Terms"), this, [](PopupMenu& p) { p.GoTerms(); });
    BindClick(Optional<Button>("Button_Policy"), this, [](PopupMenu& p) { p.GoPolicy(); });
    BindClick(Optional<Button>("Button_Company"), this, [](PopupMenu& p) { p.GoCompany(); });
    BindClick(Optional<Button>("Button_Profile"), this, [](PopupMenu& p) { p.ChangeScene("PlayerScene"); });
    BindClick(Optional<Button>("Button_Help"), this, [](PopupMenu& p) { p.ChangeScene("HelpScene"); });
    BindClick(Optional<Button>("Button_RankUp"), this, [](PopupMenu&) {
        if (HomeScene* home = HomeScene::Current()) home->RankUp();
    });
}

void PopupMenu::Close() {
    // The first call sets _closing, so a second press during the hide cannot start another hide
    // and removal.
    if (_closing) return;
    _closing = true;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

// Does nothing without a current HomeScene; the menu then stays open. Otherwise the menu is
// removed from the callback handed to ChangeHomeScene, without a Hide of its own.
void PopupMenu::ChangeScene(const std::string& name) {
    HomeScene* home = HomeScene::Current();
    if (!home) return;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    home->ChangeHomeScene(name, [weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

void PopupMenu::Logout() {
    // The token goes with the logout request, so that the server ends it, and is forgotten only once
    // the server has.
    PopupLoading* loading = PopupLoading::Create();
    if (loading) loading->Show(1.0f);
    // Without a loading popup this pointer is empty, so lock() fails and hide does nothing.
    std::weak_ptr<Behaviour> weak = loading ? loading->weak_from_this() : std::weak_ptr<Behaviour>{};
    auto hide = [weak] {
        if (auto l = weak.lock()) static_cast<PopupLoading*>(l.get())->Hide();
    };
    // Set before the request goes out and cleared on both outcomes, since a failed logout keeps
    // the token and the current screen and the game goes on.
    WebRequest::SetSigningOut(true);
    ProfileRequest::Logout(
        [hide] {
            hide();
            App::Current().Credentials().Set(GameManager::tokenName, "");
            WebRequest::SetSigningOut(false);
            FadeManager::FadeOut(GameManager::cInitialScene);
        },
        [hide](const ResponseData& error) {
            WebRequest::SetSigningOut(false);
            hide();
            if (auto* popup = PopupCommon::Create())
                popup->Show(LocalText::Label("common.sign_out"),
                            LocalText::Label("common.error_occurred") + "\n" + error.Response, "OK", {});
        });
}

void PopupMenu::GoDiscord() {
    CommonUtils::OpenLink(DataManager::Ensure().CommonParams.DiscordUrl);
}
void PopupMenu::GoTerms() {
    CommonUtils::OpenLink(DataManager::Ensure().CommonParams.TermsUrl);
}
void PopupMenu::GoPolicy() {
    CommonUtils::OpenLink(DataManager::Ensure().CommonParams.PolicyUrl);
}
void PopupMenu::GoCompany() {
    CommonUtils::OpenLink(DataManager::Ensure().CommonParams.CompanyUrl);
}

} // namespace Tallowmere
