#pragma once
// The one place where the client talks HTTP to the game's API server: JSON requests with or without
// the player's bearer token, every answer turned into one ResponseData, the server's error envelope
// decoded into a readable message, one renewal of an expired token with one replay, the sign-out popup
// when the token cannot be renewed, and the maintenance popup on 403. It also downloads icons.
//
// Every operation returns a task for the caller to run (GameManager::RunGlobalTask for request
// families, so that handlers still run after a screen change). Handlers run on the main thread.
//
// Nothing here logs a request body, an Authorization header or a token.
#include "net/Task.h"
#include "platform/Http.h"
#include "platform/Picture.h"
#include "shell/core/ResponseData.h"

#include <functional>
#include <optional>
#include <string>

namespace Tallowmere {

class WebRequest {
public:
    using Callback = ResponseCallback;

    static constexpr const char* UserSelf = "/users/me";
    static constexpr const char* UserIcon = "/users/icon";
    static constexpr const char* Decks = "/decks";
    static constexpr const char* UserSetting = "/users/me/settings";
    static constexpr const char* Characters = "/characters";
    static constexpr const char* Cards = "/cards";
    static constexpr const char* RefreshToken = "/login/refresh";
    static constexpr const char* RankList = "/battles/ranks";
    static constexpr const char* BattleFree = "/battles/matching/free";
    static constexpr const char* BattleRank = "/battles/matching/ranked";
    static constexpr const char* BattleMatching = "/battles/matching";
    static constexpr const char* Logout = "/logout";

    // A request without credentials (sign-in, registration, password reset). data: the JSON body, or
    // nullopt for none.
    static Platform::Task<> Request(std::string method, std::string uri, std::optional<std::string> data,
                                    Callback callback);
    // A request with the stored bearer token. A 401 (to any path but the renewal's own) renews the token
    // once and replays the request with retry + 1 (a refused token the player no longer holds is not
    // renewed: after a sign-out the answer is dropped, after a renewal the request goes again); when the
    // renewal fails or the replay is refused again, the token is cleared and the exit popup shown, and
    // callback is never called. Callers pass retry 0.
    static Platform::Task<> AuthedRequest(std::string method, std::string uri,
                                          std::optional<std::string> data, Callback callback, int retry = 0);
    // While the player signs out, the server may refuse the other requests still under way before the
    // logout's answer is in: such refusals are dropped (no renewal, no exit popup). On from before the
    // logout is sent until its answer has been handled.
    static void SetSigningOut(bool on);
    // Builds the ResponseData of a finished transfer, calls callback with it, then hands a 403's message
    // to the maintenance popup.
    static void ReturnCallback(const Platform::HttpResponse& request, const Callback& callback);
    // The message of an error answer: the envelope's "message" text, else its "messages" texts joined by
    // line feeds, else the HTTP client's error text.
    static std::string ErrorMessage(const Platform::HttpResponse& request);
    // Renews the access token with the current one; the answer's "access_token" text is stored. An answer
    // without one is an error answer.
    static Platform::Task<> Refresh(std::function<void()> SuccessCallback, Callback ErrorCallback);
    // Downloads a picture, every "http://" of the address made "https://"; callback receives the picture,
    // or an empty sprite when the download failed.
    static Platform::Task<> GetUserIcon(std::string Uri, std::function<void(Platform::Sprite)> callback);
    static std::string SecureAddress(std::string uri);

    // The message of a renewal whose answer holds no usable token (in the player's language).
    static std::string TokenMissingMessage();
};

} // namespace Tallowmere
