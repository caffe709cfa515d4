#pragma once
// The HTTP side of every family: routes with their access rule, body limit and JSON body, the error
// envelope {"message": ...}, maintenance answers and the caller's identity from the bearer token.
//
// A handler answers with a Reply or stops with Fail(status, message); Fail inside a storage transaction
// rolls the transaction back, so a refused request never changes data.
#include "HttpServer.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace Tallowmere::Server {

using Json = nlohmann::ordered_json;

// A message to the player in both languages; the caller's language picks one.
struct Msg {
    std::string ja, en;
    const std::string& In(const std::string& lang) const { return lang == "en" ? en : ja; }
};

class ApiError : public std::exception {
public:
    ApiError(int status, Msg msg) : status_(status), msg_(std::move(msg)) {}
    int Status() const { return status_; }
    const Msg& Message() const { return msg_; }
    const char* what() const noexcept override { return msg_.en.c_str(); }

private:
    int status_;
    Msg msg_;
};

[[noreturn]] void Fail(int status, Msg msg);

struct Caller {
    int64_t userId = 0; // 0: nobody signed in
    std::string lang = "ja";
    std::string tokenHash;
};

using Reply = HttpResponse;
Reply JsonReply(const Json& j, int status = 200);
// Compact JSON; text that is not UTF-8 is replaced rather than thrown on.
std::string DumpJson(const Json& j);

class Call {
public:
    Call(const HttpRequest& request, nlohmann::json json, Caller who)
        : http(request), body(std::move(json)), caller(std::move(who)) {}
    const HttpRequest& http;
    const nlohmann::json body; // the request's JSON object (null when the route reads none)
    const Caller caller;

    const std::string& Lang() const { return caller.lang; }
    int64_t UserId() const { return caller.userId; }
    // The n-th number of the path pattern; 404 when it is not a number that fits.
    int64_t PathId(size_t n) const;

    // Fields of the body; a missing field or a wrong type answers 400 naming the field.
    bool Has(const char* key) const;
    std::string Text(const char* key, size_t maxBytes = 256) const;
    int64_t Int(const char* key) const;
    double Number(const char* key) const;
    // 0 or 1 (true and false are taken too).
    bool Flag(const char* key) const;
    const nlohmann::json& Array(const char* key) const;
    const nlohmann::json& Object(const char* key) const;
};

using Handler = std::function<Reply(Call&)>;

enum class Access {
    Anyone, // no token needed
    Player, // a valid bearer token, else 401
};

struct RouteOptions {
    Access access = Access::Player;
    bool jsonBody = false;      // the body must be a JSON object
    size_t maxBody = 16 * 1024; // larger bodies answer 400
    bool api = true;            // false: pictures, pages and documents, served during maintenance too
};

class Router {
public:
    using Authenticator = std::function<std::optional<Caller>(const std::string& token)>;
    Router(Authenticator auth, std::function<std::string()> maintenance);

    // `pattern` is the whole path, a regular expression when it holds one (groups are Call::PathId).
    void Add(const std::string& method, const std::string& pattern, RouteOptions options, Handler handler);
    // Answers one request: the route, its access rule and body checks, the handler, the envelope. Safe to
    // call from many threads at once; the listeners call it, and so can a test with a made-up request.
    // Fills `req.matches`.
    HttpResponse Handle(HttpRequest& req) const;
    // Runs before every API request is served (the server's due upkeep).
    void BeforeApi(std::function<void()> hook) { beforeApi_ = std::move(hook); }

    // Largest nesting of arrays and objects the JSON reader accepts (deeper bodies answer 400).
    static constexpr int kMaxJsonDepth = 64;

private:
    struct Route {
        std::string method, pattern;
        bool literal = true;
        std::regex regex;
        RouteOptions options;
        Handler handler;
    };
    HttpResponse Serve(const Route& route, const HttpRequest& req) const;

    std::vector<Route> routes_;
    Authenticator auth_;
    std::function<std::string()> maintenance_;
    std::function<void()> beforeApi_;
};

// The JSON object of a body that a route takes but does not need: null when the body is empty, 400 when it
// is not a JSON object (or nested too deeply).
nlohmann::json OptionalJsonBody(const Call& call);
// 400 unless the optional body's integer `key` is absent or equals `expected` (an id also in the path).
void CheckBodyMatchesPath(const Call& call, const char* key, int64_t expected);

// The token of an "Authorization: Bearer <token>" header; empty when there is none.
std::string BearerToken(const HttpRequest& req);

// The language asked for by Accept-Language ("en..." gives "en", else "ja").
std::string RequestLang(const HttpRequest& req);

} // namespace Tallowmere::Server
