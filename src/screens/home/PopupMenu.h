#pragma once
// The home menu: other screens, the outside links (players' chat, terms, privacy policy, company) and
// logout. Buttons listed as secret in the layout are hidden when it opens.
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

#include <string>
#include <vector>

namespace Tallowmere {

class PopupMenu : public BasePopup {
public:
    static constexpr const char* cTemplate = "PopupMenu";

    std::vector<Platform::Button*> SecretButtons;

    static PopupMenu* Create(Platform::Node* parent = nullptr);
    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Close();
    void ChangeScene(const std::string& name);
    // Signs out on the server, then forgets the token and returns to the start screen.
    void Logout();
    void GoDiscord();
    void GoTerms();
    void GoPolicy();
    void GoCompany();

private:
    std::vector<std::string> _secretNames;
    bool _closing = false;
};

} // namespace Tallowmere
