/*
 * Runs a one-line text prompt from opening to removal. Awake finds the widgets and binds them;
 * Show then sets the texts, the limit and the callbacks and passes the starting text through
 * ValueChanged. ValueChanged cleans and judges the text at each edit, keeping the last accepted
 * text in InputText and the verdict in the OK button's state, which CanConfirm reads back. OK and
 * NG both end in Close. The cleaning and refusal helpers are static, and the phone number popup
 * uses them too.
 */
#include "shell/PopupInput.h"

#include "shell/SceneUtils.h"
#include "shell/core/BaseButton.h"
#include "shell/core/CommonUtils.h"

namespace Tallowmere {

using namespace Platform;

namespace {
constexpr std::string_view kIdeographicBlank = "\u3000";
}

PopupInput* PopupInput::Create(Node* parent) {
    return CreateFromTemplate<PopupInput>(cTemplate, parent);
}

// The ideographic blank takes several bytes, so it is matched whole before the single-byte test.
// In UTF-8 the bytes of other multi-byte characters never equal the ASCII codes tested, so they
// are copied unchanged. "A B" gives "AB".
std::string PopupInput::StripBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.substr(i, kIdeographicBlank.size()) == kIdeographicBlank) {
            i += kIdeographicBlank.size();
            continue;
        }
        char c = text[i++];
        if (c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == ' ') continue;
        out.push_back(c);
    }
    return out;
}

void PopupInput::Awake() {
    BasePopup::Awake();
    Panel = Require("Panel");
    OKButton = Require<Button>("OKButton");
    NGButton = Optional<Button>("NGButton");
    Text_Title = Require<Text>("Text_Title");
    TextDescription = Require<Text>("TextDescription");
    Input = Require<InputField>("Input");
    Warning = Require<Text>("Warning");
    if (TextDescription && Panel) {
        // The description is fitted before measuring, so _height is the panel's height without it.
        // With a panel of 400 and a description of 100, _height is 300, and FitDescription later
        // gives a description of 160 a panel of 460.
        TextDescription->SetHeight(TextDescription->PreferredHeight());
        _height = Panel->Size().y - TextDescription->Size().y;
    }
    std::weak_ptr<Behaviour> weak = weak_from_this();
    auto bind = [weak](Button* button, void (PopupInput::*handler)()) {
        if (!button) return;
        button->onClick.Add([weak, handler] {
            if (auto self = weak.lock()) (static_cast<PopupInput*>(self.get())->*handler)();
        });
    };
    bind(OKButton, &PopupInput::OK);
    bind(NGButton, &PopupInput::NG);
    if (Input)
        Input->onValueChanged.Add([weak](const std::string& value) {
            if (auto self = weak.lock()) static_cast<PopupInput*>(self.get())->ValueChanged(value);
        });
}

void PopupInput::Show(const LocalText& Title, const LocalText& Description, const std::string& InitialText,
                      const LocalText& Placeholder, int maxStringLength,
                      std::function<void(const std::string&)> CallbackOK, std::function<void()> CallbackNG) {
    if (Text_Title) Text_Title->SetLabel(Title);
    if (TextDescription) TextDescription->SetLabel(Description);
    FitDescription();
    callback_ok = std::move(CallbackOK);
    callback_ng = std::move(CallbackNG);
    maxDoubleByteStringLength = maxStringLength;
    if (Input) {
        Input->SetTextWithoutNotify(InitialText);
        Input->SetPlaceholder(Placeholder);
    }
    // The field was filled without an event, so the starting text is checked here, after the limit
    // is set. An empty InitialText opens with the warning shown and OK disabled.
    ValueChanged(InitialText);
    _closing = false;
    BasePopup::Show(nullptr);
    if (Input) Input->Focus();
}

void PopupInput::FitDescription() {
    if (!TextDescription) return;
    float height = TextDescription->PreferredHeight();
    TextDescription->SetHeight(height);
    if (Panel) Panel->SetHeight(_height + height);
}

void PopupInput::OnLanguageChanged() {
    FitDescription();
}

// With a limit of 10, seven double-width and six half-width characters make 20 and pass; one more
// letter makes 21 and is refused.
std::string PopupInput::RefusalWord(std::string_view text, int maxDoubleByteStringLength) {
    int width = CommonUtils::GetByteLen(text);
    if (width == 0) return "player_text_zero";
    if (maxDoubleByteStringLength > 0 && width > maxDoubleByteStringLength * 2) return "player_text_max";
    return {};
}

void PopupInput::ShowRefusal(Text* warning, Button* confirm, const std::string& word) {
    if (warning) {
        if (!word.empty()) warning->SetLabel(LocalText::Word(word));
        warning->SetActive(!word.empty());
    }
    if (!confirm) return;
    if (auto* b = confirm->GetBehaviour<BaseButton>())
        b->SetInteractable(word.empty());
    else
        confirm->SetInteractable(word.empty());
}

void PopupInput::ValueChanged(const std::string& newValue) {
    std::string text = StripBlanks(newValue);
    // Writing back without an event keeps this handler from calling itself.
    if (Input && Input->GetText() != text) Input->SetTextWithoutNotify(text);
    std::string refusal = RefusalWord(text, maxDoubleByteStringLength);
    ShowRefusal(Warning, OKButton, refusal);
    if (refusal.empty()) InputText = text;
}

bool PopupInput::CanConfirm() const {
    return OKButton && OKButton->InteractableSelf();
}

// _closing is set before the handler runs, so a second press, or a handler that calls OK or NG
// again, cannot report twice. The handler runs before the popup starts to hide.
void PopupInput::Close(const std::function<void()>& handler) {
    if (_closing || !_isShow) return;
    _closing = true;
    if (handler) handler();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

void PopupInput::OK() {
    if (!CanConfirm()) return;
    auto handler = callback_ok;
    std::string text = InputText;
    Close([handler, text] {
        if (handler) handler(text);
    });
}

void PopupInput::NG() {
    Close(callback_ng);
}

} // namespace Tallowmere
