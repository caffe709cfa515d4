/*
 * Sends the account operations to the API server and decodes their answers. An operation encodes
 * its parameter struct, wraps the caller's callbacks in one response handler and passes both to
 * Send, which starts a global task with or without credentials. Simple answers end in Plain or
 * StatusCode; structured ones go through a decoder that returns either a complete value or an
 * error text. Player records take one more step, an icon download, before the caller hears of
 * success. The operations share no state here, though decoding a player record consults the
 * running GameManager for the language.
 */
#include "api/ProfileRequest.h"

#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/WebRequest.h"

#include <algorithm>
#include <cmath>

namespace Tallowmere {

using namespace Platform;
using nlohmann::json;

namespace {

// The paths are constants because some serve several operations: kUserSelf is read with GET and
// renamed with PUT, and kPhone takes both SMS steps, told apart only by the body.
constexpr const char* kUserSelf = "/users/me";
constexpr const char* kUserIcon = "/users/icon";
constexpr const char* kUserSetting = "/users/me/settings";
constexpr const char* kLogout = "/logout";
constexpr const char* kRegister = "/register/game";
constexpr const char* kConnectMail = "/users/me/registration/mail";
constexpr const char* kLogin = "/login";
constexpr const char* kRegistration = "/users/me/registration";
constexpr const char* kForgotPassword = "/login/forgot/password";
constexpr const char* kForgotCheck = "/login/forgot/check";
constexpr const char* kChangeMail = "/users/me/email";
constexpr const char* kChangePassword = "/users/me/password";
constexpr const char* kPhone = "/users/me/profile/phone";
constexpr const char* kProfile = "/users/me/profile";

// ---- sending ----

void Send(bool authed, const char* method, const char* path, std::optional<std::string> body,
          ResponseCallback handler) {
    // Credentials are the only difference between the branches. Account creation, login and the
    // two password reset steps pass false, since they must work for a player who is not signed in.
    if (authed)
        GameManager::RunGlobalTask(
            WebRequest::AuthedRequest(method, path, std::move(body), std::move(handler)));
    else
        GameManager::RunGlobalTask(WebRequest::Request(method, path, std::move(body), std::move(handler)));
}

template <class Params>
std::optional<std::string> Body(const Params& params) {
    // The result is wrapped in an optional to fit Send's body parameter, where std::nullopt means
    // a request without a body.
    return Json::Encode(params);
}

// Success without a value.
ResponseCallback Plain(ProfileRequest::DoneCallback onSuccess, ResponseCallback onError) {
    // Both callbacks are captured by copy because the handler runs after the calling function has
    // returned. Either may be empty: it is tested before the call, and an error without a handler
    // is dropped.
    return [onSuccess, onError](const ResponseData& r) {
        if (r.Error) {
            if (onError) onError(r);
        } else if (onSuccess) {
            onSuccess();
        }
    };
}

// Success with the status code as decimal text.
ResponseCallback StatusCode(ProfileRequest::CodeCallback onSuccess, ResponseCallback onError) {
    return [onSuccess, onError](const ResponseData& r) {
        if (r.Error) {
            if (onError) onError(r);
        } else if (onSuccess) {
            // Only the code is passed on, not the body: an answer with code 201 arrives as "201".
            onSuccess(std::to_string(r.ResponseCode));
        }
    };
}

// ---- reading the generic form ----

template <class T>
using R = Result<T>;

// Returns nullptr for an absent key but a valid pointer for a key whose value is null, so callers
// that treat both alike must also test is_null. The pointer refers into the given document and
// must not outlive it.
const json* Member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Strict reader for required whole numbers: an absent key, null or a number written as text fails
// with a message naming the key, and out is then left unchanged.
bool ReadInt(const json& object, const char* key, int32_t& out, std::string& why) {
    const json* v = Member(object, key);
    if (!v || !v->is_number()) {
        why = std::string("\"") + key + (v ? "\" is not a number" : "\" is missing");
        return false;
    }
    // JSON may write a whole number with a fraction part, so 3.0 is accepted as 3, while 3.5 is
    // refused instead of being rounded.
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (d != std::floor(d)) {
            why = std::string("\"") + key + "\" is not an integer";
            return false;
        }
        out = static_cast<int32_t>(d);
        return true;
    }
    out = static_cast<int32_t>(v->get<int64_t>());
    return true;
}

// A value's text form: a text as it is, anything else as JSON.
std::string TextForm(const json* v) {
    // Absent and null both become the empty text, so this reader cannot fail. A number 42 becomes
    // "42", which lets an id arrive either as a number or as a text.
    if (!v || v->is_null()) return {};
    if (v->is_string()) return v->get<std::string>();
    return v->dump();
}

// An absent (or null) date is the minimum date; a text that is no date-time is an error.
bool ReadDate(const json& object, const char* key, TimePoint& out, std::string& why) {
    const json* v = Member(object, key);
    if (!v || v->is_null()) {
        out = TimeUtil::MinValue();
        return true;
    }
    if (!v->is_string()) {
        why = std::string("\"") + key + "\" is not a date-time text";
        return false;
    }
    auto t = TimeUtil::Parse(v->get_ref<const std::string&>());
    if (!t) {
        // The offending text is cut to 40 characters to keep the message short; substr accepts
        // shorter texts as they are.
        why = std::string("\"") + key + "\" is not a date-time: " + v->get<std::string>().substr(0, 40);
        return false;
    }
    out = *t;
    return true;
}

bool ReadStats(const json& v, ProfileRequest::SingleStats& out, std::string& why) {
    if (!v.is_object()) {
        why = "a statistics entry is not an object";
        return false;
    }
    // The id is reset first because it is optional: the overall total carries none and keeps -1. A
    // null id counts as absent here, whereas ReadInt would refuse it.
    out.character_id = -1;
    if (const json* id = Member(v, "character_id"); id && !id->is_null())
        if (!ReadInt(v, "character_id", out.character_id, why)) return false;
    return ReadInt(v, "total", out.total, why) && ReadInt(v, "win", out.win, why) &&
           ReadInt(v, "loss", out.loss, why);
}

// Reads one statistics block, with a required "total" and an optional list per character. Errors
// get the block's key as prefix, so a total without wins in "stats_total" reads:
// stats_total.total: "win" is missing.
bool ReadStatsBlock(const json& profile, const char* key, ProfileRequest::Stats& out, std::string& why) {
    const json* block = Member(profile, key);
    if (!block || !block->is_object()) {
        why = std::string("\"") + key + "\" is not an object";
        return false;
    }
    const json* total = Member(*block, "total");
    if (!total || !ReadStats(*total, out.total, why)) {
        // An empty why means that the key itself was absent, since ReadStats writes a message
        // whenever it fails. This relies on the caller passing why in empty.
        if (why.empty()) why = "\"total\" is missing";
        why = std::string(key) + ".total: " + why;
        return false;
    }
    // Emptied before reading, so that entries already in out do not mix with the new ones; an
    // absent or null list then leaves it empty.
    out.character_stats.clear();
    if (const json* list = Member(*block, "character_stats"); list && !list->is_null()) {
        if (!list->is_array()) {
            why = std::string(key) + ".character_stats is not a list";
            return false;
        }
        for (const json& e : *list) {
            ProfileRequest::SingleStats s;
            if (!ReadStats(e, s, why)) {
                why = std::string(key) + ".character_stats: " + why;
                return false;
            }
            out.character_stats.push_back(s);
        }
    }
    return true;
}

// Only the shape of the entry is checked. The three fields go through TextForm, so an absent one
// is an empty text and not an error.
bool ReadRegistration(const json& v, ProfileRequest::RegistrationResponse& out, std::string& why) {
    if (!v.is_object()) {
        why = "a login entry is not an object";
        return false;
    }
    out.user_id = TextForm(Member(v, "user_id"));
    out.social_name = TextForm(Member(v, "social_name"));
    out.username = TextForm(Member(v, "username"));
    return true;
}

// Floor rounds towards the earlier second, also for times before the epoch, where a plain cast
// would round towards zero: -0.5 s becomes -1, not 0.
int64_t WholeSeconds(TimePoint t) {
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

} // namespace

// ---- ARKDetailContainer ----

std::optional<std::string> ARKDetailContainer::Add(const json& lot) {
    if (!lot.is_object()) return std::string("an ARK lot is not an object");
    // The lot is built in a local and appended only after its last field has been read, so a
    // failure at any step leaves the container as it was.
    ARKDetail d;
    std::string why;
    if (!ReadDate(lot, "purchased_at", d.purchased_at, why) ||
        !ReadDate(lot, "expired_at", d.expired_at, why))
        return why;
    const json* q = Member(lot, "quantity");
    if (!q || !q->is_number()) return std::string("\"quantity\" is not a number");
    // The quantity is kept as a float, so fractions are accepted here, unlike in the fields read
    // with ReadInt.
    d.quantity = q->get<float>();
    int32_t type = 0;
    if (!ReadInt(lot, "ark_type", type, why)) return why;
    // The number is not compared with the named enumerators: an integer other than 1 or 2 is
    // stored as it came, so code that switches on the type should expect other values.
    d.ark_type = static_cast<ARKType>(type);
    Add(std::move(d));
    return std::nullopt;
}

std::string ARKDetailContainer::GetNearestExpiredDate() const {
    // Without this return, min_element would yield the end iterator, which must not be
    // dereferenced below.
    if (details_.empty()) return {};
    auto nearest =
        std::min_element(details_.begin(), details_.end(),
                         [](const ARKDetail& a, const ARKDetail& b) { return a.expired_at < b.expired_at; });
    return TimeUtil::Format(nearest->expired_at, "yyyy/MM/dd HH:mm:ss");
}

const std::vector<ARKDetail>& ARKDetailContainer::GetAll() {
    // Sorts the stored vector itself, so Details() also shows the new order afterwards. Lots
    // bought at 10.2 s and 10.9 s both count as 10 and stay in their previous order, which is why
    // the sort must be stable. The returned reference sees later additions too.
    std::stable_sort(details_.begin(), details_.end(), [](const ARKDetail& a, const ARKDetail& b) {
        return WholeSeconds(a.purchased_at) < WholeSeconds(b.purchased_at);
    });
    return details_;
}

// ---- decoding ----

Result<UserData> ProfileRequest::GetUserDataFromRawString(std::string_view rawString) {
    auto answer = Json::Decode<UserDataResponse>(rawString);
    if (!answer) return R<UserData>::Fail(answer.Error());
    const UserDataResponse& a = *answer;
    // The nested objects are optionals so that an absent one can be named in the error, for
    // example "limits" is missing. The loop must come before the copying below, which dereferences
    // all four without a further test.
    for (auto [present, key] :
         {std::pair{a.play_points.has_value(), "play_points"},
          std::pair{a.matchmaking_points.has_value(), "matchmaking_points"},
          std::pair{a.draw_points.has_value(), "draw_points"}, std::pair{a.limits.has_value(), "limits"}})
        if (!present) return R<UserData>::Fail(std::string("\"") + key + "\" is missing");

    UserData user;
    user.FirstLogin = a.first_login;
    user.UserName = a.display_name;
    user.UserId = a.user_id;
    user.IconUri = a.icon_uri;
    user.SelectedDeckId = a.default_deck;
    // A language chosen on the device (kept, or given for the run) wins over the account's.
    std::string held;
    // The manager may not exist yet, so it is tested first. Its language counts only when
    // LanguageChosen() holds, and an empty one still falls back to the account's.
    if (auto* gm = GameManager::Instance(); gm && gm->LanguageChosen()) held = gm->MyUserData.Lang;
    user.Lang = held.empty() ? a.lang : held;
    user.BattlePoint = a.play_points->battle_points;
    user.MaxBattlePoint = a.play_points->max_battle_points;
    // The recharge time is optional: when absent, the field keeps UserData's own default. A text
    // that does not parse fails the whole record.
    if (a.play_points->battle_points_recharge_from) {
        auto from = TimeUtil::Parse(*a.play_points->battle_points_recharge_from);
        if (!from)
            return R<UserData>::Fail("play_points.battle_points_recharge_from is not a date-time: " +
                                     a.play_points->battle_points_recharge_from->substr(0, 40));
        user.BattlePointRechargeFrom = *from;
    }
    user.CurrentRankId = a.matchmaking_points->rank_id;
    user.CurrentRankPoint = a.matchmaking_points->rank_points;
    user.Ranking = a.matchmaking_points->ranking;
    user.GachaPoints = a.draw_points->gacha_points;
    user.PaidArk = a.draw_points->paid_ark;
    user.FreeArk = a.draw_points->free_ark;
    user.ExpLimit = a.limits->experience;
    user.GachaLimit = a.limits->free_gacha;
    return user;
}

// Decodes the profile page completely or not at all: the first bad field ends it with an error and
// the partly filled profile is discarded. The order of the checks therefore decides which error is
// reported when several fields are wrong.
Result<ProfileRequest::ProfileResponse> ProfileRequest::DecodeProfile(std::string_view body) {
    using Fail = R<ProfileResponse>;
    auto parsed = Json::Parse(body);
    if (!parsed) return Fail::Fail(parsed.Error());
    const json& j = *parsed;
    if (!j.is_object()) return Fail::Fail("the profile is not an object");
    ProfileResponse p;
    std::string why;
    if (!ReadInt(j, "user_id", p.user_id, why)) return Fail::Fail(why);
    // The icon and phone number may be absent and are then empty, while the user id above must be
    // a whole number.
    p.icon_uri = TextForm(Member(j, "icon_uri"));
    p.phone_number = TextForm(Member(j, "phone_number"));
    if (!ReadStatsBlock(j, "stats_total", p.stats_total, why) ||
        !ReadStatsBlock(j, "stats_this_month", p.stats_this_month, why))
        return Fail::Fail(why);

    const json* logins = Member(j, "login_data");
    // The list itself is required, but it may be empty; the same holds for "season_history" below.
    if (!logins || !logins->is_array()) return Fail::Fail("\"login_data\" is not a list");
    for (const json& e : *logins) {
        RegistrationResponse r;
        if (!ReadRegistration(e, r, why)) return Fail::Fail("login_data: " + why);
        p.login_data.push_back(std::move(r));
    }

    const json* seasons = Member(j, "season_history");
    if (!seasons || !seasons->is_array()) return Fail::Fail("\"season_history\" is not a list");
    for (const json& e : *seasons) {
        if (!e.is_object()) return Fail::Fail("season_history: an entry is not an object");
        SingleSeasonHistory s;
        // The two dates may be absent and then hold the minimum date; ranking and rank points are
        // required.
        if (!ReadDate(e, "begin_date", s.begin_date, why) || !ReadDate(e, "end_date", s.end_date, why) ||
            !ReadInt(e, "ranking", s.ranking, why) || !ReadInt(e, "rank_points", s.rank_points, why))
            return Fail::Fail("season_history: " + why);
        p.season_history.push_back(s);
    }

    // Unlike the lists above, the whole expiration block may be absent or null, which leaves the
    // container without lots.
    if (const json* ark = Member(j, "expiration_history"); ark && !ark->is_null()) {
        if (!ark->is_object()) return Fail::Fail("\"expiration_history\" is not an object");
        // Paid lots first, then free ones; a list that is null is skipped.
        for (const char* key : {"paid_ark", "free_ark"}) {
            const json* list = Member(*ark, key);
            if (!list || list->is_null()) continue;
            if (!list->is_array())
                return Fail::Fail(std::string("expiration_history.") + key + " is not a list");
            for (const json& lot : *list)
                if (auto err = p.expiration_history.Add(lot))
                    return Fail::Fail(std::string("expiration_history.") + key + ": " + *err);
        }
    }
    return p;
}

// Expects a bare JSON array, with entries in the same form as the profile's "login_data". One bad
// entry fails the whole list.
Result<std::vector<ProfileRequest::RegistrationResponse>>
ProfileRequest::DecodeRegistrationList(std::string_view body) {
    using Fail = R<std::vector<RegistrationResponse>>;
    auto parsed = Json::Parse(body);
    if (!parsed) return Fail::Fail(parsed.Error());
    if (!parsed->is_array()) return Fail::Fail("the registration list is not a list");
    std::vector<RegistrationResponse> list;
    std::string why;
    for (const json& e : *parsed) {
        RegistrationResponse r;
        if (!ReadRegistration(e, r, why)) return Fail::Fail(why);
        list.push_back(std::move(r));
    }
    return list;
}

// ---- operations ----

namespace {

// Decodes a player record, downloads its icon, then calls onSuccess with the record and its picture.
ResponseCallback RecordWithIcon(std::function<void(UserData)> onSuccess, ResponseCallback onError) {
    return [onSuccess, onError](const ResponseData& r) {
        DecodeResponseWith(
            r, [](std::string_view body) { return ProfileRequest::GetUserDataFromRawString(body); },
            [onSuccess](UserData user) {
                // The address is copied out first because the next line moves the record away, and
                // user.IconUri can no longer be relied on after that.
                std::string uri = user.IconUri;
                // The record has to wait for the download after this function has returned. A
                // shared pointer keeps it alive and lets the callback be copied, as std::function
                // requires, without copying the record.
                auto shared = std::make_shared<UserData>(std::move(user));
                std::function<void(Sprite)> iconArrived = [shared, onSuccess](Sprite icon) {
                    shared->Icon = std::move(icon);
                    // The record is moved out to the caller, so this callback is good for a single
                    // call.
                    if (onSuccess) onSuccess(std::move(*shared));
                };
                GameManager::RunGlobalTask(WebRequest::GetUserIcon(uri, std::move(iconArrived)));
            },
            onError);
    };
}

} // namespace

void ProfileRequest::GetUserSelf(std::function<void(UserData)> SuccessCallback, ErrorCallback onError) {
    Send(true, "GET", kUserSelf, std::nullopt,
         RecordWithIcon(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::PutUserSelf(const std::string& newDisplayName, DoneCallback SuccessCallback,
                                 ErrorCallback onError) {
    // The parameter structs are filled by position, so the arguments must follow the order of the
    // struct's fields.
    Send(true, "PUT", kUserSelf, Body(SendUserSelfParams{newDisplayName}),
         Plain(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::PutUserIcon(const std::string& base64img,
                                 std::function<void(const std::string&, Sprite)> SuccessCallback,
                                 ErrorCallback onError) {
    // The server answers an icon upload with a full player record, so the same path as in
    // GetUserSelf applies, including the icon download. Only the address and the picture are
    // passed on; the rest of the record is dropped.
    std::function<void(UserData)> withRecord = [SuccessCallback](UserData user) {
        if (SuccessCallback) SuccessCallback(user.IconUri, user.Icon);
    };
    Send(true, "PUT", kUserIcon, Body(SendUserIconParams{base64img}),
         RecordWithIcon(std::move(withRecord), std::move(onError)));
}

void ProfileRequest::SendLanguageSetting(const std::string& lang, DoneCallback SuccessCallback,
                                         std::function<void(const std::string&)> onError) {
    // Adapts the text-only error callback to the handler type that Plain expects. The status code
    // is lost on the way, so the caller cannot tell errors apart by it.
    ResponseCallback messageOnly = [onError](const ResponseData& r) {
        if (onError) onError(r.Response);
    };
    Send(true, "PUT", kUserSetting, Body(SendLanguageSettingParams{lang}),
         Plain(std::move(SuccessCallback), std::move(messageOnly)));
}

void ProfileRequest::Logout(DoneCallback SuccessCallback, ErrorCallback onError) {
    Send(true, "DELETE", kLogout, std::nullopt, Plain(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::RegisterWithMail(const std::string& Mail, const std::string& Pass,
                                      CodeCallback SuccessCallback, ErrorCallback onError) {
    Send(false, "POST", kRegister, Body(RegisterParams{Mail, Pass}),
         StatusCode(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::ConnectWithMail(const std::string& Mail, const std::string& Pass,
                                     CodeCallback SuccessCallback, ErrorCallback onError) {
    // Sends the same body as RegisterWithMail, but with credentials and to another path, so the
    // mail login is attached to the signed-in account.
    Send(true, "POST", kConnectMail, Body(RegisterParams{Mail, Pass}),
         StatusCode(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::LoginWithMail(const std::string& Mail, const std::string& Pass,
                                   std::function<void(LoginResponse)> SuccessCallback,
                                   ErrorCallback onError) {
    ResponseCallback handler = [SuccessCallback, onError](const ResponseData& r) {
        // The decoded answer, with its access token, goes straight to the callback. Nothing is
        // stored here, so later authenticated calls depend on what the caller does with it.
        DecodeResponse<LoginResponse>(r, SuccessCallback, onError);
    };
    Send(false, "POST", kLogin, Body(RegisterParams{Mail, Pass}), std::move(handler));
}

void ProfileRequest::GetRegistrationList(
    std::function<void(std::vector<RegistrationResponse>)> SuccessCallback, ErrorCallback onError) {
    ResponseCallback handler = [SuccessCallback, onError](const ResponseData& r) {
        // Passing onError along covers both a failed request and a body that
        // DecodeRegistrationList refuses.
        DecodeResponseWith(r, DecodeRegistrationList, SuccessCallback, onError);
    };
    Send(true, "GET", kRegistration, std::nullopt, std::move(handler));
}

void ProfileRequest::RequestPasswordReset(const std::string& mail, DoneCallback SuccessCallback,
                                          ErrorCallback onError) {
    Send(false, "POST", kForgotPassword, Body(RequestForgotParams{mail}),
         Plain(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::CheckPasswordReset(const std::string& token, const std::string& password,
                                        DoneCallback SuccessCallback, ErrorCallback onError) {
    // The token stands in for a sign-in here, so the request goes out without credentials.
    Send(false, "POST", kForgotCheck, Body(CheckPasswordResetParams{token, password}),
         Plain(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::ChangeMail(const std::string& newMail, CodeCallback SuccessCallback,
                                ErrorCallback onError) {
    // Reuses the password reset body because the mail address is the only field in both.
    Send(true, "PUT", kChangeMail, Body(RequestForgotParams{newMail}),
         StatusCode(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::PasswordChange(const std::string& current_password, const std::string& new_password,
                                    DoneCallback SuccessCallback, ErrorCallback onError) {
    // Both fields are strings, so swapping them would still compile; the current password must
    // come first.
    Send(true, "PUT", kChangePassword, Body(CheckPasswordChangeParams{current_password, new_password}),
         Plain(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::RequestSMSCode(const std::string& phone_number, DoneCallback SuccessCallback,
                                    ErrorCallback onError) {
    // The flag true with an empty code asks for a code to be sent; SendSMSCode posts to the same
    // path with false and the code the player entered. Both must carry the phone number.
    Send(true, "POST", kPhone, Body(SMSParams{phone_number, true, ""}),
         Plain(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::SendSMSCode(const std::string& phone_number, const std::string& code,
                                 DoneCallback SuccessCallback, ErrorCallback onError) {
    Send(true, "POST", kPhone, Body(SMSParams{phone_number, false, code}),
         Plain(std::move(SuccessCallback), std::move(onError)));
}

void ProfileRequest::GetProfile(std::function<void(ProfileResponse)> SuccessCallback, ErrorCallback onError) {
    ResponseCallback handler = [SuccessCallback, onError](const ResponseData& r) {
        // DecodeProfile does the checking, so SuccessCallback receives a profile only when every
        // required part was present and well formed.
        DecodeResponseWith(r, DecodeProfile, SuccessCallback, onError);
    };
    Send(true, "GET", kProfile, std::nullopt, std::move(handler));
}

} // namespace Tallowmere
