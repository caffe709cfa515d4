#pragma once
// The message popups: a title, a description whose box grows with its text (the panel grows with it),
// and one or two buttons, OKButton (bound to OK()) and NGButton (bound to NG()). Each is made from the
// template of its class name (assets/ui/popups/) and removes itself after its hide clip:
//
//   PopupCommon::Create()->Show("確認", "保存しますか？", "はい", "いいえ", [] { Save(); }, {});
//
// OK() and NG() run their handler, then hide and remove the popup. They act once: a second press while
// the popup hides does nothing. Texts given as labels or words (LocalText) follow a change of language.
#include "platform/Picture.h"
#include "platform/Text.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>

namespace Tallowmere {

// What the message popups share: their parts and the layout on Show.
class PopupCommonBase : public BasePopup {
public:
    Platform::Text* Text_Title = nullptr;
    Platform::Text* TextDescription = nullptr;
    Platform::Node* Panel = nullptr;
    Platform::Text* Text_OK = nullptr;
    Platform::Text* Text_NG = nullptr;
    Platform::Button* OKButton = nullptr;
    Platform::Button* NGButton = nullptr;

    void Awake() override;
    void OnLanguageChanged() override;
    virtual void OK() = 0;
    virtual void NG() = 0;
    // The panel's height less the description's, measured at creation.
    float FixedHeight() const { return _height; }

protected:
    // Title and description, the description's box fitted to its text and the panel around it, labels.
    void Layout(const Platform::LocalText& title, const Platform::LocalText& description,
                const Platform::LocalText& okText, const Platform::LocalText& ngText);
    // The description's box fitted to its text, the panel around it.
    void FitDescription();
    // One button: the cancel button hidden, the confirm button at the horizontal centre.
    void UseOneButton();
    // Runs the handler once, then hides and removes the popup; false when it was already closing.
    bool Close(const std::function<void()>& handler);

    float _height = 0;
};

class PopupCommon : public PopupCommonBase {
public:
    using BasePopup::Show;
    std::function<void()> callback_ok, callback_ng;

    static PopupCommon* Create(Platform::Node* parent = nullptr);
    void Show(const Platform::LocalText& Title, const Platform::LocalText& Description,
              const Platform::LocalText& OKText, std::function<void()> CallbackOK);
    void Show(const Platform::LocalText& Title, const Platform::LocalText& Description,
              const Platform::LocalText& OKText, const Platform::LocalText& NGText,
              std::function<void()> CallbackOK, std::function<void()> CallbackNG);
    void OK() override;
    void NG() override;
};

class PopupCommonCheckBox : public PopupCommonBase {
public:
    using BasePopup::Show;
    Platform::Toggle* CheckBox = nullptr;
    // Receive the toggle's state.
    std::function<void(bool)> callback_ok, callback_ng;

    static PopupCommonCheckBox* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(const Platform::LocalText& Title, const Platform::LocalText& Description,
              const Platform::LocalText& OKText, const Platform::LocalText& CheckBoxText,
              std::function<void(bool)> CallbackOK);
    void Show(const Platform::LocalText& Title, const Platform::LocalText& Description,
              const Platform::LocalText& OKText, const Platform::LocalText& NGText,
              const Platform::LocalText& CheckBoxText, std::function<void(bool)> CallbackOK,
              std::function<void(bool)> CallbackNG);
    void OK() override;
    void NG() override;

private:
    void SetCheckBox(const Platform::LocalText& text);
    bool Checked() const;
};

class PopupCommonConfirm : public PopupCommonBase {
public:
    using BasePopup::Show;
    Platform::Text* Text_Caution = nullptr;
    Platform::Text* Value1Title = nullptr;
    Platform::Text* Value1Value = nullptr;
    Platform::Text* Value2Title = nullptr;
    Platform::Text* Value2Value = nullptr;
    std::function<void()> callback_ok, callback_ng;

    static PopupCommonConfirm* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(const Platform::LocalText& Title, const Platform::LocalText& Description,
              const Platform::LocalText& Caution, const Platform::LocalText& Value1TitleText,
              const Platform::LocalText& Value1ValueText, const Platform::LocalText& Value2TitleText,
              const Platform::LocalText& Value2ValueText, const Platform::LocalText& OKText,
              const Platform::LocalText& NGText, std::function<void()> CallbackOK,
              std::function<void()> CallbackNG);
    void OK() override;
    void NG() override;
};

// With a picture. While shown, X or Z acts as OK() once the show clip has ended.
class PopupCommonImage : public PopupCommonBase {
public:
    using BasePopup::Show;
    Platform::Image* ImageThumb = nullptr;
    std::function<void()> callback_ok, callback_ng;

    static PopupCommonImage* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Update() override;
    void Show(const Platform::LocalText& Title, const Platform::LocalText& Description,
              const Platform::Sprite& sprite, const Platform::LocalText& OKText,
              std::function<void()> CallbackOK);
    void Show(const Platform::LocalText& Title, const Platform::LocalText& Description,
              const Platform::Sprite& sprite, const Platform::LocalText& OKText,
              const Platform::LocalText& NGText, std::function<void()> CallbackOK,
              std::function<void()> CallbackNG);
    void OnFinishAnimation(const std::string& name) override;
    void OK() override;
    void NG() override;
    bool Decided() const { return _decided; }

private:
    void Open(const Platform::LocalText& title, const Platform::LocalText& description,
              const Platform::Sprite& sprite, const Platform::LocalText& okText,
              const Platform::LocalText& ngText, std::function<void()> callbackOK,
              std::function<void()> callbackNG, bool oneButton);
    bool _decided = false;
};

} // namespace Tallowmere
