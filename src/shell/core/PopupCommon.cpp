/*
 * Runs the common message popups: a shared base finds the parts, lays out the texts and closes,
 * and the variants add their own parts and callbacks. Show stores the callbacks, fills in the
 * texts, arranges the buttons and only then opens the popup. A click goes through a weak handle to
 * OK or NG, which copies the callback and passes it to Close; that runs it, hides the popup and
 * removes it once hidden. Awake has to come before Show, since it looks up the parts and measures
 * the panel.
 */
#include "shell/core/PopupCommon.h"

#include "platform/App.h"

namespace Tallowmere {

using namespace Platform;

namespace {
template <class P>
void BindButton(Button* button, P* popup, void (P::*handler)()) {
    if (!button) return;
    // The click handler holds only a weak handle, so a click that arrives after the popup is gone
    // does nothing, and the button does not keep the popup alive.
    std::weak_ptr<Behaviour> weak = popup->weak_from_this();
    button->onClick.Add([weak, handler] {
        if (auto self = weak.lock()) (static_cast<P*>(self.get())->*handler)();
    });
}
} // namespace

// ---- PopupCommonBase ----

void PopupCommonBase::Awake() {
    BasePopup::Awake();
    Text_Title = Require<Text>("Text_Title");
    TextDescription = Require<Text>("TextDescription");
    Panel = Require("Panel");
    Text_OK = Require<Text>("Text_OK");
    Text_NG = Require<Text>("Text_NG");
    OKButton = Require<Button>("OKButton");
    NGButton = Require<Button>("NGButton");
    if (TextDescription && Panel) {
        // Fitted first, so that the difference below is taken against the same kind of height that
        // FitDescription uses later.
        TextDescription->SetHeight(TextDescription->PreferredHeight());
        // What the panel needs besides the description. With a panel of 400 and a description of
        // 100, _height is 300; a later description of 180 makes FitDescription set the panel to
        // 480.
        _height = Panel->Size().y - TextDescription->Size().y;
    }
    BindButton<PopupCommonBase>(OKButton, this, &PopupCommonBase::OK);
    BindButton<PopupCommonBase>(NGButton, this, &PopupCommonBase::NG);
}

void PopupCommonBase::Layout(const LocalText& title, const LocalText& description, const LocalText& okText,
                             const LocalText& ngText) {
    if (Text_Title) Text_Title->SetLabel(title);
    if (TextDescription) TextDescription->SetLabel(description);
    // Runs after the new label is set, because the preferred height depends on the text.
    FitDescription();
    if (Text_OK) Text_OK->SetLabel(okText);
    if (Text_NG) Text_NG->SetLabel(ngText);
}

void PopupCommonBase::FitDescription() {
    if (!TextDescription) return;
    float height = TextDescription->PreferredHeight();
    TextDescription->SetHeight(height);
    if (Panel) Panel->SetHeight(_height + height);
}

void PopupCommonBase::OnLanguageChanged() {
    // The description says the same in another language, in more or fewer lines.
    FitDescription();
}

void PopupCommonBase::UseOneButton() {
    if (NGButton) NGButton->SetActive(false);
    if (!OKButton || !OKButton->Parent()) return;
    Vec3 p = OKButton->LocalPosition();
    // Only x changes: in a parent whose local rect runs from 0 to 400, OK moves to x = 200 and
    // keeps its y and z.
    OKButton->SetLocalPosition(Vec3{OKButton->Parent()->LocalRect().Center().x, p.y, p.z});
}

bool PopupCommonBase::Close(const std::function<void()>& handler) {
    // A press while the popup is not shown runs neither the handler nor the hide, and the caller
    // learns of it from the false.
    if (!_isShow) return false;
    if (handler) handler();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // Removal waits for the hide to end; the weak handle covers a popup destroyed in the meantime.
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
    return true;
}

// ---- PopupCommon ----

PopupCommon* PopupCommon::Create(Node* parent) {
    return CreateFromTemplate<PopupCommon>("PopupCommon", parent);
}

void PopupCommon::Show(const LocalText& Title, const LocalText& Description, const LocalText& OKText,
                       std::function<void()> CallbackOK) {
    callback_ok = std::move(CallbackOK);
    // Cleared so that no callback from an earlier Show stays behind the hidden button.
    callback_ng = nullptr;
    Layout(Title, Description, OKText, "");
    UseOneButton();
    BasePopup::Show(nullptr);
}

void PopupCommon::Show(const LocalText& Title, const LocalText& Description, const LocalText& OKText,
                       const LocalText& NGText, std::function<void()> CallbackOK,
                       std::function<void()> CallbackNG) {
    callback_ok = std::move(CallbackOK);
    callback_ng = std::move(CallbackNG);
    Layout(Title, Description, OKText, NGText);
    if (NGButton) NGButton->SetActive(true);
    BasePopup::Show(nullptr);
}

void PopupCommon::OK() {
    // A copy, so that a handler which calls Show again and replaces callback_ok does not destroy
    // the function that is running.
    auto handler = callback_ok;
    Close(handler);
}

void PopupCommon::NG() {
    auto handler = callback_ng;
    Close(handler);
}

// ---- PopupCommonCheckBox ----

PopupCommonCheckBox* PopupCommonCheckBox::Create(Node* parent) {
    return CreateFromTemplate<PopupCommonCheckBox>("PopupCommonCheckBox", parent);
}

void PopupCommonCheckBox::Awake() {
    PopupCommonBase::Awake();
    CheckBox = Require<Toggle>("CheckBox");
}

void PopupCommonCheckBox::SetCheckBox(const LocalText& text) {
    if (!CheckBox) return;
    // Each Show starts unticked, without telling the toggle's listeners.
    CheckBox->SetIsOnWithoutNotify(false);
    if (auto* label = dynamic_cast<Text*>(CheckBox->FindDeep("Label"))) label->SetLabel(text);
}

bool PopupCommonCheckBox::Checked() const {
    return CheckBox && CheckBox->IsOn();
}

void PopupCommonCheckBox::Show(const LocalText& Title, const LocalText& Description, const LocalText& OKText,
                               const LocalText& CheckBoxText, std::function<void(bool)> CallbackOK) {
    callback_ok = std::move(CallbackOK);
    callback_ng = nullptr;
    Layout(Title, Description, OKText, "");
    SetCheckBox(CheckBoxText);
    UseOneButton();
    BasePopup::Show(nullptr);
}

void PopupCommonCheckBox::Show(const LocalText& Title, const LocalText& Description, const LocalText& OKText,
                               const LocalText& NGText, const LocalText& CheckBoxText,
                               std::function<void(bool)> CallbackOK, std::function<void(bool)> CallbackNG) {
    callback_ok = std::move(CallbackOK);
    callback_ng = std::move(CallbackNG);
    Layout(Title, Description, OKText, NGText);
    SetCheckBox(CheckBoxText);
    if (NGButton && OKButton) {
        NGButton->SetActive(true);
        Vec3 ng = NGButton->AnchoredPosition(), ok = OKButton->AnchoredPosition();
        // Puts OK opposite NG about the anchor, which undoes the centring of UseOneButton: NG at x
        // = -120 gives OK at x = 120, with its own y.
        OKButton->SetAnchoredPosition(Vec3{-ng.x, ok.y, ok.z});
    }
    BasePopup::Show(nullptr);
}

void PopupCommonCheckBox::OK() {
    auto handler = callback_ok;
    // Read before closing, so the answer is the state at the moment of the press.
    bool checked = Checked();
    // Close always gets a non-empty function here, so the caller's callback is tested for
    // emptiness inside it.
    Close([handler, checked] {
        if (handler) handler(checked);
    });
}

void PopupCommonCheckBox::NG() {
    auto handler = callback_ng;
    bool checked = Checked();
    Close([handler, checked] {
        if (handler) handler(checked);
    });
}

// ---- PopupCommonConfirm ----

PopupCommonConfirm* PopupCommonConfirm::Create(Node* parent) {
    return CreateFromTemplate<PopupCommonConfirm>("PopupCommonConfirm", parent);
}

void PopupCommonConfirm::Awake() {
    PopupCommonBase::Awake();
    Text_Caution = Require<Text>("Text_Caution");
    Value1Title = Require<Text>("Value1Title");
    Value1Value = Require<Text>("Value1Value");
    Value2Title = Require<Text>("Value2Title");
    Value2Value = Require<Text>("Value2Value");
}

void PopupCommonConfirm::Show(const LocalText& Title, const LocalText& Description, const LocalText& Caution,
                              const LocalText& Value1TitleText, const LocalText& Value1ValueText,
                              const LocalText& Value2TitleText, const LocalText& Value2ValueText,
                              const LocalText& OKText, const LocalText& NGText,
                              std::function<void()> CallbackOK, std::function<void()> CallbackNG) {
    callback_ok = std::move(CallbackOK);
    callback_ng = std::move(CallbackNG);
    Layout(Title, Description, OKText, NGText);
    // These texts may come after Layout because the panel's height follows the description alone.
    if (Text_Caution) Text_Caution->SetLabel(Caution);
    if (Value1Title) Value1Title->SetLabel(Value1TitleText);
    if (Value1Value) Value1Value->SetLabel(Value1ValueText);
    if (Value2Title) Value2Title->SetLabel(Value2TitleText);
    if (Value2Value) Value2Value->SetLabel(Value2ValueText);
    if (NGButton) NGButton->SetActive(true);
    BasePopup::Show(nullptr);
}

void PopupCommonConfirm::OK() {
    auto handler = callback_ok;
    Close(handler);
}

void PopupCommonConfirm::NG() {
    auto handler = callback_ng;
    Close(handler);
}

// ---- PopupCommonImage ----

PopupCommonImage* PopupCommonImage::Create(Node* parent) {
    return CreateFromTemplate<PopupCommonImage>("PopupCommonImage", parent);
}

void PopupCommonImage::Awake() {
    PopupCommonBase::Awake();
    ImageThumb = Require<Image>("ImageThumb");
}

void PopupCommonImage::Show(const LocalText& Title, const LocalText& Description, const Sprite& sprite,
                            const LocalText& OKText, std::function<void()> CallbackOK) {
    Open(Title, Description, sprite, OKText, "", std::move(CallbackOK), nullptr, true);
}

void PopupCommonImage::Show(const LocalText& Title, const LocalText& Description, const Sprite& sprite,
                            const LocalText& OKText, const LocalText& NGText,
                            std::function<void()> CallbackOK, std::function<void()> CallbackNG) {
    Open(Title, Description, sprite, OKText, NGText, std::move(CallbackOK), std::move(CallbackNG), false);
}

void PopupCommonImage::Open(const LocalText& title, const LocalText& description, const Sprite& sprite,
                            const LocalText& okText, const LocalText& ngText,
                            std::function<void()> callbackOK, std::function<void()> callbackNG,
                            bool oneButton) {
    callback_ok = std::move(callbackOK);
    callback_ng = std::move(callbackNG);
    if (ImageThumb) ImageThumb->SetSprite(sprite);
    Layout(title, description, okText, ngText);
    if (oneButton) {
        UseOneButton();
    } else if (NGButton) {
        NGButton->SetActive(true);
    }
    if (_isShow) return; // already shown: the texts change, the keys stay as they are
    // While _decided is true Update ignores the keys, so a key pressed during the show clip does
    // not confirm a popup that is still opening.
    _decided = true;
    BasePopup::Show(nullptr);
    // Without a show clip the show has ended already.
    if (!_animator || !HasAnimation(ShowAnimationName)) _decided = false;
}

void PopupCommonImage::OnFinishAnimation(const std::string& name) {
    BasePopup::OnFinishAnimation(name);
    // Only the end of the show clip opens the keys; any other clip leaves _decided as it is.
    if (name == ShowAnimationName) _decided = false;
}

void PopupCommonImage::Update() {
    if (!_isShow || _decided) return;
    auto& input = App::Current().Input();
    // Both keys mean OK, also on the two-button form; no key leads to NG.
    if (input.GetKeyDown(Key::X) || input.GetKeyDown(Key::Z)) OK();
}

void PopupCommonImage::OK() {
    if (!_isShow) return;
    // Shuts the keys again, so that a further key press during the hide does not reach OK through
    // Update.
    _decided = true;
    auto handler = callback_ok;
    Close(handler);
}

void PopupCommonImage::NG() {
    auto handler = callback_ng;
    Close(handler);
}

} // namespace Tallowmere
