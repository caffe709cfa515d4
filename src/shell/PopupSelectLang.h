#pragma once
// The language choice of the profile screen: one toggle row per language of the word "language_name"
// (each row in its own language), the player's language switched on. OK tells the server, then shows
// every text in the chosen language (GameManager::SetLanguage, kept for the next run) and reports to
// callback_ok; a refusal leaves the language as it was.
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class PopupSelectLang : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupSelectLang";
    static constexpr const char* cRowTemplate = "PopupSelectLangRow";

    Platform::Node* Content = nullptr;
    Platform::Toggle* Item = nullptr; // the row template's sample in the list, hidden
    std::string SelectedLang;
    std::function<void()> callback_ok;

    static PopupSelectLang* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Start() override;
    void Show(std::function<void()> event);
    void OK();
    // The rows built on the first frame, in the word's order, with the language of each.
    const std::vector<std::pair<std::string, Platform::Toggle*>>& Rows() const { return _rows; }

private:
    void Choose(const std::string& lang);
    std::vector<std::pair<std::string, Platform::Toggle*>> _rows;
    bool _sending = false;
};

} // namespace Tallowmere
