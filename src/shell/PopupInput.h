#pragma once
// The one-line input popup: a title, a description, a text field with a placeholder, a warning line and
// OK / cancel. Blanks and control characters are taken out of the text as it is typed; the text must be
// at least one character and at most twice the limit in display width (a limit counts double-width
// characters: 10 allows 20 half-width letters), or OK is disabled with a warning.
//
//   PopupInput::Create()->Show("名前", "新しい名前を入力してください。", "", "名前", 10,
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
    void Show(const std::string& Title, const std::string& Description, const std::string& InitialText,
              const std::string& Placeholder, int maxStringLength,
              std::function<void(const std::string&)> CallbackOK, std::function<void()> CallbackNG = {});
    // Bound to the text field.
    void ValueChanged(const std::string& newValue);
    void OK();
    void NG();
    bool CanConfirm() const;

    // The text with every line feed, carriage return, tab, backspace, blank and ideographic blank taken out.
    static std::string StripBlanks(std::string_view text);

private:
    void SetConfirmable(bool on);
    void Close(const std::function<void()>& handler);
    float _height = 0;
    bool _closing = false;
};

} // namespace Tallowmere
