#pragma once
// The one-line input popup: a title, a description, a text field with a placeholder, a warning line and
// OK / cancel. Blanks and control characters are taken out of the text as it is typed; the text must be
// at least one character and at most twice the limit in display width (a limit counts double-width
// characters: 10 allows 20 half-width letters), or OK is disabled with a warning.
//
//   PopupInput::Create()->Show(LocalText::Word("player_rename_popup"), LocalText::Word("player_rename_desc"),
//                              "", LocalText::Word("player_rename_default"), 10,
//                              [](const std::string& name) { Rename(name); });
//
// OK() hands the text to CallbackOK, NG() only closes; both then hide and remove the popup. CallbackNG,
// when given, tells the opener that the player cancelled.
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>

namespace Tallowmere {

class PopupInput : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupInput";

    Platform::Node* Panel = nullptr;
    Platform::Button* OKButton = nullptr;
    Platform::Button* NGButton = nullptr;
    Platform::Text* Text_Title = nullptr;
    Platform::Text* TextDescription = nullptr;
    Platform::InputField* Input = nullptr;
    Platform::Text* Warning = nullptr;

    std::string InputText;
    int maxDoubleByteStringLength = 10;
    std::function<void(const std::string&)> callback_ok;
    std::function<void()> callback_ng;

    static PopupInput* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(const Platform::LocalText& Title, const Platform::LocalText& Description,
              const std::string& InitialText, const Platform::LocalText& Placeholder, int maxStringLength,
              std::function<void(const std::string&)> CallbackOK, std::function<void()> CallbackNG = {});
    // Bound to the text field.
    void ValueChanged(const std::string& newValue);
    void OK();
    void NG();
    bool CanConfirm() const;
    void OnLanguageChanged() override;

    // The text with every line feed, carriage return, tab, backspace, blank and ideographic blank taken out.
    static std::string StripBlanks(std::string_view text);
    // The word that refuses a cleaned text: "player_text_zero" when it is empty, "player_text_max" past
    // twice maxDoubleByteStringLength in display width (a limit of 0 or less has no maximum); empty when
    // the text will do.
    static std::string RefusalWord(std::string_view text, int maxDoubleByteStringLength);
    // Shows the refusal word in warning (hidden when there is none) and sets whether confirm takes presses.
    static void ShowRefusal(Platform::Text* warning, Platform::Button* confirm, const std::string& word);

private:
    void Close(const std::function<void()>& handler);
    void FitDescription();
    float _height = 0;
    bool _closing = false;
};

} // namespace Tallowmere
