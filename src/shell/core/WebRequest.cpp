/*
 * Sends requests to the API server and hands their outcomes to handlers as ResponseData. Request
 * and AuthedRequest both go through Send, then ReturnCallback tells success from error and calls
 * the handler. A 401 to an authed request leaves that path: Refresh stores a new token and
 * AuthedRequest runs again, or SignOut ends the session. The token is read from the credential
 * store for each authed send, so a replay picks up a renewed one. Between requests the only state
 * kept here is signingOut.
 */
#include "shell/core/WebRequest.h"

#include "platform/App.h"
#include "platform/Labels.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {
bool signingOut = false;

// The parameters are taken by value so that they live in the coroutine's frame: the body pointer
// given to Http::Send points into data and stays valid through the wait.
Task<HttpResponse> Send(std::string method, std::string uri, std::optional<std::string> data, bool authed) {
    std::string url = GameManager::baseURI() + uri;
    if (method == "GET" && data) CommonUtils::LogWarning("GETリクエストにパラメータは使えない");
    // The server answers (its messages, rank names) in the language the player reads now.
    HttpHeaders headers{{"Content-Type", "application/json"}, {"Accept-Language", Labels::Language()}};
    if (authed)
        headers.emplace_back("Authorization",
                             "Bearer " + App::Current().Credentials().Get(GameManager::tokenName));
    CommonUtils::LogFormat("API {} {}", method, uri);
    HttpCall call = Http::Send(method, url, data ? &*data : nullptr, headers);
    headers.clear();
    HttpResponse answer = co_await call;
    CommonUtils::LogFormat("API {} {} -> {}", method, uri, answer.status);
    co_return answer;
}

// The renewal or the replay was refused: nobody is signed in any more.
void SignOut() {
    signingOut = false;
    App::Current().Credentials().Delete(GameManager::tokenName);
    GameManager::Ensure().CreateExitPopup();
}

} // namespace

Task<> WebRequest::Request(std::string method, std::string uri, std::optional<std::string> data,
                           Callback callback) {
    // The strings can be moved because nothing is replayed here; AuthedRequest passes copies,
    // since it may need them again.
    HttpResponse answer = co_await Send(std::move(method), std::move(uri), std::move(data), false);
    ReturnCallback(answer, callback);
}

void WebRequest::SetSigningOut(bool on) {
    signingOut = on;
}

Task<> WebRequest::AuthedRequest(std::string method, std::string uri, std::optional<std::string> data,
                                 Callback callback, int retry) {
    // Noted before the wait, so that a 401 can be judged by comparing the token of that time with
    // the one stored when the answer arrives.
    const std::string sentWith = App::Current().Credentials().Get(GameManager::tokenName);
    HttpResponse answer = co_await Send(method, uri, data, true);
    // The renewal's own 401 falls through to ReturnCallback and so reaches Refresh's handler as an
    // error; renewing here again would never end.
    if (answer.status == 401 && uri != RefreshToken) {
        // The refusal of a token that is no longer the player's (they signed out, or another request
        // renewed it while this one was under way) says nothing about the current session.
        auto outdated = [method, uri, data, callback, retry, sentWith] {
            // The logout itself is exempt, so its 401 can still lead to a renewal and a replay.
            if (signingOut && uri != Logout) {
                CommonUtils::LogFormat("API {} {}: refused while the player signs out; dropped", method, uri);
                return true;
            }
            std::string current = App::Current().Credentials().Get(GameManager::tokenName);
            // The same token still stored means the refusal concerns the current session. If the
            // request went out with A and B is stored now, it is sent again with B; retry stays
            // unchanged, so that attempt keeps its own right to a renewal.
            if (sentWith.empty() || current == sentWith) return false;
            if (current.empty())
                CommonUtils::LogFormat("API {} {}: refused after the player signed out; dropped", method,
                                       uri);
            else
                GameManager::RunGlobalTask(AuthedRequest(method, uri, data, callback, retry));
            return true;
        };
        if (outdated()) co_return;
        if (retry < 1) {
            GameManager::RunGlobalTask(Refresh(
                [method, uri, data, callback, retry] {
                    GameManager::RunGlobalTask(AuthedRequest(method, uri, data, callback, retry + 1));
                },
                [outdated](const ResponseData&) {
                    // Asked again because the token may have changed during the renewal. When two
                    // requests are refused with A and one renewal stores B, the failure of the
                    // other must not delete B; its request is replayed instead.
                    if (!outdated()) SignOut();
                }));
        } else {
            SignOut();
        }
        co_return;
    }
    ReturnCallback(answer, callback);
}

std::string WebRequest::ErrorMessage(const HttpResponse& request) {
    auto parsed = Json::Parse(request.body);
    if (!parsed || !parsed->is_object()) return request.errorText;
    const nlohmann::json& body = *parsed;
    // A "message" key decides alone: when its value is not text, "messages" is not looked at.
    if (auto it = body.find("message"); it != body.end())
        return it->is_string() ? it->get<std::string>() : request.errorText;
    if (auto it = body.find("messages"); it != body.end()) {
        if (!it->is_array()) return request.errorText;
        std::string joined;
        bool first = true;
        // ["a", "b"] gives two lines; a single entry that is not text discards the whole list, and
        // an empty list gives an empty message.
        for (auto& m : *it) {
            if (!m.is_string()) return request.errorText;
            if (!first) joined += "\n";
            joined += m.get<std::string>();
            first = false;
        }
        return joined;
    }
    return request.errorText;
}

void WebRequest::ReturnCallback(const HttpResponse& request, const Callback& callback) {
    ResponseData data;
    data.ResponseCode = request.status;
    if (request.error) {
        CommonUtils::LogError(request.errorText);
        data.Error = true;
        data.Response = ErrorMessage(request);
    } else {
        data.Response = request.body;
    }
    if (callback) callback(data);
    // Maintenance is announced with 403; the handler has seen the answer first.
    if (data.ResponseCode == 403) GameManager::Ensure().CreateMaintenancePopup(data.Response);
}

// The task ends as soon as the renewal is started, so its completion says nothing about the
// outcome; only the two handlers do.
Task<> WebRequest::Refresh(std::function<void()> SuccessCallback, Callback ErrorCallback) {
    auto onAnswer = [SuccessCallback, ErrorCallback](const ResponseData& r) {
        auto fail = [&](const ResponseData& why) {
            if (ErrorCallback) ErrorCallback(why);
        };
        if (r.Error) return fail(r);
        auto parsed = Json::Parse(r.Response);
        // Points into parsed, which therefore has to live until the token has been stored.
        const nlohmann::json* token = nullptr;
        if (parsed && parsed->is_object())
            if (auto it = parsed->find("access_token"); it != parsed->end() && it->is_string()) token = &*it;
        if (!token || token->get_ref<const std::string&>().empty()) {
            CommonUtils::LogError("トークンの更新の応答に access_token がありません");
            return fail({true, TokenMissingMessage(), r.ResponseCode});
        }
        const std::string& value = token->get_ref<const std::string&>();
        auto& store = App::Current().Credentials();
        // A failed Set counts as a failure only if the store does not return the new value either.
        // Otherwise the session goes on with it, with a warning.
        if (!store.Set(GameManager::tokenName, value)) {
            if (store.Get(GameManager::tokenName) != value) {
                CommonUtils::LogError("新しいアクセストークンを保存できません");
                return fail({true, TokenMissingMessage(), r.ResponseCode});
            }
            CommonUtils::LogWarning("新しいアクセストークンは次の起動まで残りません");
        }
        // Called only after the token is stored, because the replay it starts reads the store.
        if (SuccessCallback) SuccessCallback();
    };
    // The renewal outlives whatever started it.
    GameManager::RunGlobalTask(AuthedRequest("POST", RefreshToken, std::nullopt, onAnswer));
    co_return;
}

std::string WebRequest::TokenMissingMessage() {
    return LocalText::Bilingual("アクセストークンを更新できませんでした。",
                                "Your sign-in could not be renewed.")
        .Resolve();
}

std::string WebRequest::SecureAddress(std::string uri) {
    const std::string from = "http://", to = "https://";
    for (size_t pos = uri.find(from); pos != std::string::npos; pos = uri.find(from, pos + to.size()))
        uri.replace(pos, from.size(), to);
    return uri;
}

Task<> WebRequest::GetUserIcon(std::string Uri, std::function<void(Sprite)> callback) {
    std::string url = SecureAddress(std::move(Uri));
    Sprite icon;
    // An empty address skips the download, and the callback still runs with an empty sprite.
    if (!url.empty()) {
        PictureResponse answer = co_await Http::GetPicture(url);
        if (!answer.error && answer.picture) {
            icon.picture = answer.picture;
        } else {
            CommonUtils::LogFormat("icon not loaded: {}", answer.errorText);
        }
    }
    if (callback) callback(std::move(icon));
}

} // namespace Tallowmere
