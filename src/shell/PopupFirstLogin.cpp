/*
 * Runs the first-time setup popup: an optional language step, then the player's name. Awake binds
 * the controls, Start applies the player's present language and icon, and Show fills in the name
 * and keeps the callbacks. Choosing a language changes the labels at once, while LanguageSelected
 * sends it and moves on to the name step. Typed text passes through ValueChanged, which decides
 * what OK may send. Both requests share _sending, so only one runs at a time, and their answers
 * are wrapped in WhileAlive because the popup may be gone by then.
 */
#include "shell/PopupFirstLogin.h"

#include "api/ProfileRequest.h"
#include "shell/PopupInput.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/WhileAlive.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {
void Message(const LocalText& title, const LocalText& text) {
    if (auto* popup = PopupCommon::Create()) popup->Show(title, text, LocalText::Word("common_ok"), nullptr);
}
} // namespace

PopupFirstLogin* PopupFirstLogin::Create(Node* parent) {
    return CreateFromTemplate<PopupFirstLogin>(cTemplate, parent);
}

void PopupFirstLogin::Configure(const nlohmann::json& props) {
    BasePopup::Configure(props);
    // Without the setting the current value stays. Awake reads it to choose the opening animation,
    // so it has to be configured before then.
    _showLanguageSetting = props.value("showLanguageSetting", _showLanguageSetting);
}

void PopupFirstLogin::Awake() {
    // "Show" opens with the language step, which later leads on through "ShowName"; "ShowNameOnly"
    // goes straight to the name.
    ShowAnimationName = _showLanguageSetting ? "Show" : "ShowNameOnly";
    BasePopup::Awake();
    Lang_JA = Require<Button>("Lang_JA");
    Lang_EN = Require<Button>("Lang_EN");
    Lang_Description = Require<Text>("Lang_Description");
    Name_Description = Require<Text>("Name_Description");
    IconButtonText = Require<Text>("IconButtonText");
    OKButton = Require<Button>("OKButton");
    Input = Require<InputField>("Input");
    Warning = Require<Text>("Warning");
    IconImage = Require<Image>("IconImage");
    // Skips a button the template lacks, and ties each click to the popup's lifetime so that a
    // late one does not reach a destroyed object.
    auto bind = [this](Button* button, auto action) {
        if (button) button->onClick.Add(WhileAlive(this, action));
    };
    bind(Lang_JA, [](PopupFirstLogin& p) { p.SelectLang("ja"); });
    bind(Lang_EN, [](PopupFirstLogin& p) { p.SelectLang("en"); });
    bind(Optional<Button>("LangOKButton"), [](PopupFirstLogin& p) { p.LanguageSelected(); });
    bind(OKButton, [](PopupFirstLogin& p) { p.OK(); });
    bind(Optional<Button>("IconButton"), [](PopupFirstLogin& p) { p.OnButtonPointerDown(); });
    if (Input) {
        Input->onValueChanged.Add(
            WhileAlive(this, [](PopupFirstLogin& p, const std::string& v) { p.ValueChanged(v); }));
        // Submitting from the field reaches OK without touching the button, which is why OK tests
        // CanConfirm itself.
        Input->onSubmit.Add(WhileAlive(this, [](PopupFirstLogin& p, const std::string&) { p.OK(); }));
    }
}

void PopupFirstLogin::Start() {
    BasePopup::Start();
    const UserData& me = GameManager::Ensure().MyUserData;
    SelectLang(me.Lang);
    if (IconImage && me.Icon.picture) IconImage->SetSprite(me.Icon);
}

void PopupFirstLogin::Show(std::function<void()> Success, std::function<void()> Failed) {
    callback_success = std::move(Success);
    callback_failed = std::move(Failed);
    const std::string& name = GameManager::Ensure().MyUserData.UserName;
    if (Input) {
        Input->SetTextWithoutNotify(name);
        Input->SetPlaceholder("");
    }
    // The text was set without notifying, so the check is run by hand. It brings the warning, the
    // button and InputText in line with the stored name before the popup appears.
    ValueChanged(name);
    BasePopup::Show(nullptr);
}

// Takes effect in the client straight away, so the player can compare languages before confirming.
// A language other than "ja" or "en" marks neither button.
void PopupFirstLogin::SelectLang(const std::string& lang) {
    _selectedLang = lang;
    GameManager::Ensure().SetLanguage(lang);
    Mark(Lang_JA, lang == "ja");
    Mark(Lang_EN, lang == "en");
    if (Lang_Description) Lang_Description->SetLabel(LocalText::Word("player_select_lang"));
    if (Name_Description) Name_Description->SetLabel(LocalText::Word("first_desc"));
    if (IconButtonText) IconButtonText->SetLabel(LocalText::Word("player_icon"));
}

void PopupFirstLogin::Mark(Button* button, bool chosen) {
    if (!button) return;
    Color c = chosen ? cChosen : Color::White();
    button->SetColor(c);
    // The cast gives null for a missing label or one that is not a Text; then only the button
    // itself is coloured.
    if (auto* label = dynamic_cast<Text*>(button->FindDeep("Label"))) label->SetColor(c);
}

void PopupFirstLogin::LanguageSelected() {
    if (AnimationIsPlaying || _sending) return;
    _sending = true;
    // The language buttons still work while the request runs, so the value sent is kept apart. If
    // "ja" was sent and "en" tapped meanwhile, the answer sets the client to "ja", as the server
    // was told.
    std::string lang = _selectedLang;
    ProfileRequest::SendLanguageSetting(lang,
                                        WhileAlive(this,
                                                   [lang](PopupFirstLogin& p) {
                                                       p._sending = false;
                                                       GameManager::Ensure().SetLanguage(lang);
                                                       p.PlayAnimation("ShowName");
                                                   }),
                                        WhileAlive(this, [](PopupFirstLogin& p, const std::string& message) {
                                            p._sending = false;
                                            Message(LocalText::Word("common_err"), message);
                                        }));
}

void PopupFirstLogin::ValueChanged(const std::string& newValue) {
    std::string text = PopupInput::StripBlanks(newValue);
    // Written back only when stripping changed something, and without notifying, so this method is
    // not called again by its own correction.
    if (Input && Input->GetText() != text) Input->SetTextWithoutNotify(text);
    std::string refusal = PopupInput::RefusalWord(text, maxDoubleByteStringLength);
    PopupInput::ShowRefusal(Warning, OKButton, refusal);
    // InputText holds the last accepted text. After "Ann" and then a refused entry it is still
    // "Ann", so OK must not go by InputText alone and asks CanConfirm.
    if (refusal.empty()) InputText = text;
}

// The button's own state serves as the record of whether the name was accepted. Without a button
// nothing can be confirmed.
bool PopupFirstLogin::CanConfirm() const {
    return OKButton && OKButton->InteractableSelf();
}

void PopupFirstLogin::OK() {
    if (AnimationIsPlaying || _sending || !_isShow || !CanConfirm()) return;
    _sending = true;
    LoadingHandle loading = LoadingHandle::Open();
    // Copied, so that the name recorded on success is the one sent, even if the field changes
    // while the request runs.
    std::string name = InputText;
    // The loading popup goes whatever happened to this one meanwhile.
    auto named = WhileAlive(this, [name](PopupFirstLogin& p) {
        GameManager::Ensure().MyUserData.UserName = name;
        // _sending stays true on this path, so a second OK while the popup hides sends nothing.
        // The success callback runs once hiding has finished, just before the popup removes
        // itself.
        auto done = p.callback_success;
        p.Hide(WhileAlive(&p, [done](PopupFirstLogin& q) {
            if (done) done();
            q.Remove();
        }));
    });
    auto refused = WhileAlive(this, [](PopupFirstLogin& p, const ResponseData& error) {
        // Released on refusal so the player can correct the name and confirm again; the popup
        // stays open.
        p._sending = false;
        Message(LocalText::Word("common_err"), error.Response);
    });
    ProfileRequest::PutUserSelf(name, loading.Then(named), loading.Then(refused));
}

void PopupFirstLogin::OnButtonPointerDown() {
    Message(LocalText::Word("scene_player"), LocalText::Word("warning_webonly"));
}

} // namespace Tallowmere
