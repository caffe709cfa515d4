#pragma once
// What the economy screens share: the configured screen buttons ("sceneButtons", see
// widgets/SceneButtons.h), the fade taken away when the screen was opened by a load that replaced
// everything, the player's ARK balance as the server last reported it, and the error popups.
#include "screens/widgets/SceneButtons.h"
#include "shell/SceneUtils.h"
#include "shell/core/UserData.h"

#include <functional>
#include <string>

namespace Tallowmere {

namespace Platform {
class Text;
}

class EconomyScreen : public SceneUtils {
public:
    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Start() override;
    // Moves to the named screen through the common switch.
    void ChangeScene(const std::string& name) { ChangeHomeScene(name); }

    // The balance shown everywhere: free + paid ARK.
    static double ArkOf(const UserData& user) { return double(user.FreeArk) + double(user.PaidArk); }
    // Installs the player record of an answer and shows its balance in text ("#,0.#").
    static void ShowBalance(const UserData& user, Platform::Text* text);
    // The screen base's error popup under the word titleWord (its OK goes home).
    void ShowError(const std::string& titleWord, const std::string& message) {
        ShowErrorPopup(Word(titleWord), message);
    }
    // The shops' two-button error: "common_error" and the message; "common_retry" runs retry,
    // "common_cancel" goes home.
    void ShowRetryError(const std::string& titleWord, const std::string& message,
                        std::function<void()> retry);

private:
    SceneButtonMap sceneButtons_;
};

} // namespace Tallowmere
