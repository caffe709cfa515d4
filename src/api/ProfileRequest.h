#pragma once
// The player's account on the API server: sign-in by mail and password, account creation, linking a mail
// login, password reset and change, mail change, phone verification, the player record (/users/me) with
// its icon, the language setting, logout and the profile page.
//
// Every operation runs as a global task (its handlers still run after a screen change) and reports
// through its success handler, or hands the error ResponseData unchanged to its error handler. A success
// body that cannot be decoded reaches the error handler too (Error set, a readable Response), so no
// caller waits for a handler that never comes.
//
// The sign-in token is not stored here: the caller of LoginWithMail keeps access_token.
#include "net/Json.h"
#include "platform/Picture.h"
#include "shell/core/ResponseData.h"
#include "shell/core/TimeUtil.h"
#include "shell/core/UserData.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere {

enum class ARKType : int32_t { FREE_ARK = 1, PAID_ARK = 2 };

// One lot of ARK with its expiry.
struct ARKDetail {
    TimePoint purchased_at = TimeUtil::MinValue();
    TimePoint expired_at = TimeUtil::MinValue();
    float quantity = 0;
    ARKType ark_type = ARKType::FREE_ARK;
};

// The ARK lots of a profile: the paid lots first, then the free ones, as the answer lists them.
class ARKDetailContainer {
public:
    void Add(ARKDetail detail) { details_.push_back(std::move(detail)); }
    // One lot as the answer writes it ({"purchased_at", "expired_at", "quantity", "ark_type"}); an error
    // naming the key when it is not one (nothing is added then).
    std::optional<std::string> Add(const nlohmann::json& lot);
    // The earliest expiry of all lots as "yyyy/MM/dd HH:mm:ss"; empty without lots.
    std::string GetNearestExpiredDate() const;
    // Sorts the lots by purchase time, oldest first (whole seconds; equal times keep their order), and
    // returns them.
    const std::vector<ARKDetail>& GetAll();
    const std::vector<ARKDetail>& Details() const { return details_; }

private:
    std::vector<ARKDetail> details_;
};

class ProfileRequest {
public:
    // ---- request bodies (keys in this order) ----
    struct SendUserSelfParams {
        std::string display_name;
        TM_FIELDS(SendUserSelfParams, display_name)
    };
    struct SendUserIconParams {
        std::string icon; // the picture as Base64
        TM_FIELDS(SendUserIconParams, icon)
    };
    struct SendLanguageSettingParams {
        std::string lang; // "ja" or "en"
        TM_FIELDS(SendLanguageSettingParams, lang)
    };
    struct RegisterParams {
        std::string email;
        std::string password;
        TM_FIELDS(RegisterParams, email, password)
    };
    struct RequestForgotParams {
        std::string email;
        TM_FIELDS(RequestForgotParams, email)
    };
    struct CheckPasswordResetParams {
        std::string token;
        std::string password;
        TM_FIELDS(CheckPasswordResetParams, token, password)
    };
    struct CheckPasswordChangeParams {
        std::string current_password;
        std::string new_password;
        TM_FIELDS(CheckPasswordChangeParams, current_password, new_password)
    };
    struct SMSParams {
        std::string phone_number;
        bool request = false;
        std::string code;
        TM_FIELDS(SMSParams, phone_number, request, code)
    };

    // ---- answers ----
    struct UserDataResponsePlayPoints {
        int32_t battle_points = 0;
        int32_t max_battle_points = 0;
        std::optional<std::string> battle_points_recharge_from;
        TM_FIELDS(UserDataResponsePlayPoints, battle_points, max_battle_points, battle_points_recharge_from)
    };
    struct UserDataResponseMatchmakingPoints {
        int32_t rank_id = 0;
        int32_t rank_points = 0;
        int32_t ranking = 0;
        TM_FIELDS(UserDataResponseMatchmakingPoints, rank_id, rank_points, ranking)
    };
    struct UserDataResponseDrawPoints {
        uint32_t gacha_points = 0;
        float paid_ark = 0;
        float free_ark = 0;
        TM_FIELDS(UserDataResponseDrawPoints, gacha_points, paid_ark, free_ark)
    };
    struct UserDataLimits {
        bool experience = false;
        bool free_gacha = false;
        TM_FIELDS(UserDataLimits, experience, free_gacha)
    };
    // The player record of "/users/me" and "/users/icon"; the four nested objects must be present.
    struct UserDataResponse {
        bool first_login = false;
        std::string display_name;
        std::string user_id;
        std::string icon_uri;
        int32_t default_deck = 0;
        std::string lang;
        std::optional<UserDataResponsePlayPoints> play_points;
        std::optional<UserDataResponseMatchmakingPoints> matchmaking_points;
        std::optional<UserDataResponseDrawPoints> draw_points;
        std::optional<UserDataLimits> limits;
        TM_FIELDS(UserDataResponse, first_login, display_name, user_id, icon_uri, default_deck, lang,
                  play_points, matchmaking_points, draw_points, limits)
    };
    struct LoginResponse {
        std::string access_token;
        int64_t expires = 0;
        std::string token_type;
        TM_FIELDS(LoginResponse, access_token, expires, token_type)
    };
    // One login method linked to the account.
    struct RegistrationResponse {
        std::string user_id;
        std::string social_name;
        std::string username;
    };
    struct SingleStats {
        int32_t character_id = -1; // -1 for the overall total
        int32_t total = 0;
        int32_t win = 0;
        int32_t loss = 0;
    };
    struct Stats {
        SingleStats total;
        std::vector<SingleStats> character_stats;
    };
    struct SingleSeasonHistory {
        TimePoint begin_date = TimeUtil::MinValue();
        TimePoint end_date = TimeUtil::MinValue();
        int32_t ranking = 0;
        int32_t rank_points = 0;
    };
    // The profile page of "/users/me/profile".
    struct ProfileResponse {
        int32_t user_id = 0;
        std::string icon_uri;
        std::string phone_number;
        Stats stats_total;
        Stats stats_this_month;
        std::vector<RegistrationResponse> login_data;
        std::vector<SingleSeasonHistory> season_history;
        ARKDetailContainer expiration_history;
    };

    using ErrorCallback = ResponseCallback;
    using DoneCallback = std::function<void()>;
    using CodeCallback = std::function<void(const std::string& statusCode)>;

    // ---- operations ----
    // GET "/users/me": the new record once its icon download has ended (the record is not installed).
    static void GetUserSelf(std::function<void(UserData)> SuccessCallback, ErrorCallback onError);
    static void PutUserSelf(const std::string& newDisplayName, DoneCallback SuccessCallback,
                            ErrorCallback onError);
    // PUT "/users/icon": the new icon address and the downloaded picture.
    static void PutUserIcon(const std::string& base64img,
                            std::function<void(const std::string&, Platform::Sprite)> SuccessCallback,
                            ErrorCallback onError);
    // PUT "/users/me/settings"; the error handler receives only the message.
    static void SendLanguageSetting(const std::string& lang, DoneCallback SuccessCallback,
                                    std::function<void(const std::string&)> onError);
    static void Logout(DoneCallback SuccessCallback, ErrorCallback onError);
    // POST "/register/game" without credentials: the status code as decimal text.
    static void RegisterWithMail(const std::string& Mail, const std::string& Pass,
                                 CodeCallback SuccessCallback, ErrorCallback onError);
    static void ConnectWithMail(const std::string& Mail, const std::string& Pass,
                                CodeCallback SuccessCallback, ErrorCallback onError);
    // POST "/login" without credentials.
    static void LoginWithMail(const std::string& Mail, const std::string& Pass,
                              std::function<void(LoginResponse)> SuccessCallback, ErrorCallback onError);
    static void GetRegistrationList(std::function<void(std::vector<RegistrationResponse>)> SuccessCallback,
                                    ErrorCallback onError);
    static void RequestPasswordReset(const std::string& mail, DoneCallback SuccessCallback,
                                     ErrorCallback onError);
    static void CheckPasswordReset(const std::string& token, const std::string& password,
                                   DoneCallback SuccessCallback, ErrorCallback onError);
    static void ChangeMail(const std::string& newMail, CodeCallback SuccessCallback, ErrorCallback onError);
    static void PasswordChange(const std::string& current_password, const std::string& new_password,
                               DoneCallback SuccessCallback, ErrorCallback onError);
    static void RequestSMSCode(const std::string& phone_number, DoneCallback SuccessCallback,
                               ErrorCallback onError);
    static void SendSMSCode(const std::string& phone_number, const std::string& code,
                            DoneCallback SuccessCallback, ErrorCallback onError);
    static void GetProfile(std::function<void(ProfileResponse)> SuccessCallback, ErrorCallback onError);

    // ---- decoding ----
    // A player record. The language stays the one the running client holds (GameManager's record); only
    // when that is empty, or there is no manager, the answer's "lang" is taken.
    static Platform::Result<UserData> GetUserDataFromRawString(std::string_view rawString);
    static Platform::Result<ProfileResponse> DecodeProfile(std::string_view body);
    static Platform::Result<std::vector<RegistrationResponse>> DecodeRegistrationList(std::string_view body);
};

} // namespace Tallowmere
