#pragma once
// The base of every content screen: each change of screen goes through ChangeHomeScene, which checks the
// master-data version first (a changed version reloads everything in the update popup instead), and each
// screen owns one loading popup, made with the screen and kept for reuse until the screen goes away.
//
// Screens that derive from it and extend Awake call SceneUtils::Awake() first.
#include "platform/Behaviour.h"

#include <functional>
#include <string>

namespace Tallowmere {

class PopupLoading;

class SceneUtils : public Platform::Behaviour {
public:
    static constexpr const char* cARKShopScene = "ARKShopScene";
    static constexpr const char* cHomeScene = "HomeScene";

    // The screen's own loading popup (not removed on hide).
    PopupLoading* Loading = nullptr;

    void Awake() override;

    // The only way a screen moves to another content screen. "ARKShopScene" shows the web-only notice
    // and stays; otherwise, once the version check reports no change, the root screen changes to
    // SceneName (nothing happens without a root screen).
    void ChangeHomeScene(const std::string& SceneName, std::function<void()> callback = {});
    // The version check: onSuccess when the version is unchanged; a changed one opens the update popup
    // (which restarts the root screen) and an error shows the "common_err" popup. Either way but the
    // first, onSuccess is dropped.
    void CheckMasterUpdate(std::function<void()> onSuccess);
    // The root screen's last content screen, or the empty text without a root screen.
    std::string GetLastSceneName() const;
    void ShowLoading();
    void HideLoading();
    // title / "common_errormsg" + a line feed + ErrorMsg / "OK"; the button changes to "HomeScene".
    void ShowErrorPopup(const std::string& title, const std::string& ErrorMsg);

    // The player-language text of a word key (before the word table has arrived: the built-in texts).
    static std::string Word(const std::string& key);
};

} // namespace Tallowmere
