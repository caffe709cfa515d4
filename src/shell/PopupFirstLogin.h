#pragma once
// The first-time setup the home screen opens once after an account's first sign-in: a language page
// (Japanese or English; every text switches the moment one is pressed, before the server has heard of
// it), then the name page (the display name, checked as it is typed, and the icon button). The show clip
// is "Show" (language page first) or "ShowNameOnly" when the layout turns the language page off; "ShowName"
// moves from the first page to the second.
//
// OK sends the name; once the server has it the popup hides and then reports to callback_success.
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>

namespace Tallowmere {

class PopupFirstLogin : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupFirstLogin";
    static constexpr Platform::Color cChosen{1, 96.f / 255, 0, 1};

    Platform::Button* Lang_JA = nullptr;
    Platform::Button* Lang_EN = nullptr;
    Platform::Text* Lang_Description = nullptr;
    Platform::Text* Name_Description = nullptr;
    Platform::Text* IconButtonText = nullptr;
    Platform::Button* OKButton = nullptr;
    Platform::InputField* Input = nullptr;
    std::string InputText;
    Platform::Text* Warning = nullptr;
    Platform::Image* IconImage = nullptr;

    std::string _selectedLang = "ja";
    bool _showLanguageSetting = true; // "showLanguageSetting" on the layout
    int maxDoubleByteStringLength = 10;
    std::function<void()> callback_success, callback_failed;

    static PopupFirstLogin* Create(Platform::Node* parent = nullptr);
    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Start() override;

    void Show(std::function<void()> Success, std::function<void()> Failed);
    // Shows every text in lang at once and marks its button.
    void SelectLang(const std::string& lang);
    // Tells the server the chosen language, then turns to the name page.
    void LanguageSelected();
    void ValueChanged(const std::string& newValue);
    void OK();
    // The icon button: a picture is chosen only in the web version.
    void OnButtonPointerDown();
    bool CanConfirm() const;

private:
    void Mark(Platform::Button* button, bool chosen);
    bool _sending = false;
};

} // namespace Tallowmere
