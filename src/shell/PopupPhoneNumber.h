#pragma once
// The phone number for SMS verification: the country from a list of every country with its calling
// code (the text asset "CountryCodes", Japan chosen at first), and the number as the player types it.
// Blanks and control characters are taken out as it is typed; OK drops one leading "0" and hands
// "+" + the country's code + the digits to callback_ok once the server has sent the code.
#include "net/Json.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

// The list in the text asset "CountryCodes": {"countries": [...]}.
struct CountryCodeJson {
    struct Country {
        std::string country_name;
        std::string phone_code; // digits without "+"
        std::string code_short; // ISO 3166 alpha-2
        std::string code_long;  // ISO 3166 alpha-3
        TM_FIELDS(Country, country_name, phone_code, code_short, code_long)
    };
    std::vector<Country> countries;
    TM_FIELDS(CountryCodeJson, countries)

    // The list of the asset, or an error naming the file.
    static Platform::Result<CountryCodeJson> Load();
};

class PopupPhoneNumber : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupPhoneNumber";
    static constexpr const char* cAsset = "text/CountryCodes.json";

    Platform::Button* OKButton = nullptr;
    Platform::InputField* Input = nullptr;
    std::string InputText;
    Platform::Dropdown* Dropdown_CountryCode = nullptr;
    Platform::Text* Warning = nullptr;
    std::vector<CountryCodeJson::Country> codes;
    std::function<void(const std::string&)> callback_ok;

    static PopupPhoneNumber* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(std::function<void(const std::string&)> CallbackOK);
    void ValueChanged(const std::string& newValue);
    void OK();
    void NG();

    // "+" + code + number without its first "0" (one only).
    static std::string FullNumber(const std::string& phoneCode, const std::string& number);
    // The country chosen now, or nullptr when the list is empty.
    const CountryCodeJson::Country* SelectedCountry() const;

private:
    bool _sending = false;
};

} // namespace Tallowmere
