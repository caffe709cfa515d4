/*
 * Asks for a phone number and has the server send a code to it before reporting the number. Awake
 * loads the country list and fills the dropdown in the same order as codes, so the chosen row
 * number is also the index of the country. ValueChanged keeps InputText either acceptable or
 * empty. OK joins the two parts through FullNumber and sends the request; on success the callback
 * runs and the popup is removed, while a refusal leaves it open for another try.
 */
#include "shell/PopupPhoneNumber.h"

#include "api/ProfileRequest.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Storage.h"
#include "shell/PopupInput.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/WhileAlive.h"

namespace Tallowmere {

using namespace Platform;

namespace {
constexpr const char* kPreselected = "Japan";
// Rows of the open country list; the list scrolls beyond them.
constexpr int kVisibleCountries = 5;
} // namespace

// Each step that can fail returns its own error: no running App, no such asset, an unreadable file
// or text that does not decode. Awake logs the error and goes on with an empty list, for which
// SelectedCountry returns nullptr and OK sends nothing.
Result<CountryCodeJson> CountryCodeJson::Load() {
    if (!App::HasCurrent()) return Result<CountryCodeJson>::Fail("no running App to find the asset with");
    auto file = App::Current().FindAsset(PopupPhoneNumber::cAsset);
    if (!file) return Result<CountryCodeJson>::Fail(std::string(PopupPhoneNumber::cAsset) + " is missing");
    auto text = ReadFile(*file);
    if (!text) return Result<CountryCodeJson>::Fail(file->string() + " cannot be read");
    auto list = Json::Decode<CountryCodeJson>(*text);
    if (!list) return Result<CountryCodeJson>::Fail(file->string() + ": " + list.Error());
    return list;
}

PopupPhoneNumber* PopupPhoneNumber::Create(Node* parent) {
    return CreateFromTemplate<PopupPhoneNumber>(cTemplate, parent);
}

void PopupPhoneNumber::Awake() {
    BasePopup::Awake();
    OKButton = Require<Button>("OKButton");
    Input = Require<InputField>("Input");
    Dropdown_CountryCode = Require<Dropdown>("Dropdown_CountryCode");
    Warning = Require<Text>("Warning");
    if (Warning) Warning->SetText("");
    if (auto list = CountryCodeJson::Load()) {
        codes = std::move(list->countries);
    } else {
        CommonUtils::LogError(list.Error());
    }
    if (Dropdown_CountryCode) {
        Dropdown_CountryCode->options.clear();
        // Row 0 stays chosen when the list has no entry with the preselected name.
        int japan = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            // One option is added for each code, in order; skipping or sorting entries here alone
            // would make SelectedCountry return the wrong country. An entry "Japan" with code "81"
            // reads "Japan(+81)".
            Dropdown_CountryCode->options.push_back(codes[i].country_name + "(+" + codes[i].phone_code + ")");
            if (codes[i].country_name == kPreselected) japan = static_cast<int>(i);
        }
        Dropdown_CountryCode->SetValueWithoutNotify(japan);
        Dropdown_CountryCode->maxVisibleItems = kVisibleCountries;
        // This client reports its platform as "other".
        if (auto* dm = DataManager::Instance(); dm && dm->CommonParams.ScrollSpdOther > 0)
            Dropdown_CountryCode->scrollSensitivity = dm->CommonParams.ScrollSpdOther;
    }
    if (OKButton) OKButton->onClick.Add(WhileAlive(this, [](PopupPhoneNumber& p) { p.OK(); }));
    if (auto* ng = Optional<Button>("NGButton"))
        ng->onClick.Add(WhileAlive(this, [](PopupPhoneNumber& p) { p.NG(); }));
    if (Input) {
        Input->onValueChanged.Add(
            WhileAlive(this, [](PopupPhoneNumber& p, const std::string& v) { p.ValueChanged(v); }));
        // Submitting from the field reaches OK without the button, so OK makes its own checks and
        // does not rely on the button being disabled.
        Input->onSubmit.Add(WhileAlive(this, [](PopupPhoneNumber& p, const std::string&) { p.OK(); }));
    }
    // This disables OK for the empty field but also shows the warning, which is why the warning is
    // hidden straight after.
    ValueChanged("");
    if (Warning) Warning->SetActive(false); // nothing typed yet is no mistake
}

void PopupPhoneNumber::Show(std::function<void(const std::string&)> CallbackOK) {
    callback_ok = std::move(CallbackOK);
    _sending = false;
    BasePopup::Show(nullptr);
    if (Input) Input->Focus();
}

// The limit of 0 means that only an empty text is refused; digits are not checked. Clearing
// InputText on refusal is what lets OK test it for emptiness.
void PopupPhoneNumber::ValueChanged(const std::string& newValue) {
    std::string text = PopupInput::StripBlanks(newValue);
    if (Input && Input->GetText() != text) Input->SetTextWithoutNotify(text);
    std::string refusal = PopupInput::RefusalWord(text, 0);
    PopupInput::ShowRefusal(Warning, OKButton, refusal);
    InputText = refusal.empty() ? text : std::string();
}

const CountryCodeJson::Country* PopupPhoneNumber::SelectedCountry() const {
    if (codes.empty() || !Dropdown_CountryCode) return nullptr;
    // A negative value is raised to 0 before the cast, which would otherwise turn it into a huge
    // index.
    size_t i = static_cast<size_t>(std::max(0, Dropdown_CountryCode->Value()));
    return i < codes.size() ? &codes[i] : nullptr;
}

// Code "81" with "0123" gives "+81123"; with "00123" only the first zero goes, giving "+810123".
std::string PopupPhoneNumber::FullNumber(const std::string& phoneCode, const std::string& number) {
    std::string digits = !number.empty() && number.front() == '0' ? number.substr(1) : number;
    return "+" + phoneCode + digits;
}

void PopupPhoneNumber::OK() {
    if (InputText.empty()) {
        PopupInput::ShowRefusal(Warning, OKButton, "player_text_zero");
        return;
    }
    const CountryCodeJson::Country* country = SelectedCountry();
    // _sending blocks a second request while one is under way. It is cleared on refusal and by
    // Show, but not on success, since the popup is then on its way out.
    if (!country || _sending || !_isShow) return;
    _sending = true;
    // The number is fixed here and captured by value, so edits made while the request runs do not
    // change what callback_ok receives.
    std::string number = FullNumber(country->phone_code, InputText);
    LoadingHandle loading = LoadingHandle::Open();
    auto sent = WhileAlive(this, [number](PopupPhoneNumber& p) {
        auto done = p.callback_ok;
        if (done) done(number);
        p.Hide(WhileAlive(&p, [](PopupPhoneNumber& q) { q.Remove(); }));
    });
    auto refused = WhileAlive(this, [](PopupPhoneNumber& p, const ResponseData& error) {
        p._sending = false;
        if (auto* popup = PopupCommon::Create())
            popup->Show(LocalText::Word("common_err"), error.Response, LocalText::Word("common_ok"), nullptr);
    });
    ProfileRequest::RequestSMSCode(number, loading.Then(sent), loading.Then(refused));
}

void PopupPhoneNumber::NG() {
    if (!_isShow) return;
    Hide(WhileAlive(this, [](PopupPhoneNumber& p) { p.Remove(); }));
}

} // namespace Tallowmere
