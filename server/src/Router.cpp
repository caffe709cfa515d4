/*
 * Finds the route of a request, applies the checks common to the routes and turns the outcome into
 * a response. Handle picks the first route added that fits method and path, and Serve then checks
 * maintenance, size, sign-in and JSON body, in that order, before it runs the handler. Handlers
 * read their fields through Call, whose accessors refuse bad input with Fail; that throws an
 * ApiError, which Serve catches and answers in the caller's language. Handle reads the routes
 * without a lock, so they must be added before requests are served in parallel.
 */
#include "Router.h"

#include <charconv>
#include <regex>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

// Does not return, so code after a failed check can rely on what was checked.
void Fail(int status, Msg msg) {
    throw ApiError(status, std::move(msg));
}

std::string DumpJson(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Reply JsonReply(const Json& j, int status) {
    Reply r;
    r.status = status;
    r.body = DumpJson(j);
    return r;
}

std::string RequestLang(const HttpRequest& req) {
    std::string al = req.get_header_value("Accept-Language");
    // Looks at the start of the header alone: "en-US,ja" gives English, while "ja,en", "fr" or no
    // header gives Japanese.
    return al.rfind("en", 0) == 0 ? "en" : "ja";
}

// `n` counts the groups of the route's pattern from 1. The whole group must be a number that fits
// 64 bits, so an id of twenty nines is answered 404 like an unknown page.
int64_t Call::PathId(size_t n) const {
    if (n >= http.matches.size()) Fail(404, {"見つかりません。", "Not found."});
    const std::string& s = http.matches[n];
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) Fail(404, {"見つかりません。", "Not found."});
    return v;
}

namespace {

[[noreturn]] void BadField(const char* key, const char* jaWhat, const char* enWhat) {
    Fail(400, {std::string("「") + key + "」" + jaWhat, std::string("\"") + key + "\" " + enWhat});
}

// The reference points into the body and is good for as long as the body lives. A null value
// counts as missing, which agrees with Has.
const nlohmann::json& Field(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) BadField(key, "がありません。", "is missing.");
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) BadField(key, "がありません。", "is missing.");
    return *it;
}

} // namespace

bool Call::Has(const char* key) const {
    // The contains test must come first: on a const object, [] with an absent key is undefined.
    return body.is_object() && body.contains(key) && !body[key].is_null();
}

std::string Call::Text(const char* key, size_t maxBytes) const {
    const auto& v = Field(body, key);
    if (!v.is_string()) BadField(key, "は文字列で指定してください。", "must be a text.");
    const auto& s = v.get_ref<const std::string&>();
    // Bytes, not characters: a kana takes three in UTF-8, so a limit of 256 admits 85 of them.
    if (s.size() > maxBytes) BadField(key, "が長すぎます。", "is too long.");
    return s;
}

int64_t Call::Int(const char* key) const {
    const auto& v = Field(body, key);
    // A value written 5.0 is a float to the JSON library and is refused, as is a whole number too
    // long for 64 bits.
    if (!v.is_number_integer()) BadField(key, "は整数で指定してください。", "must be an integer.");
    // Without this, 9223372036854775808 would turn negative in the conversion below.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        BadField(key, "が大きすぎます。", "is too large.");
    return v.get<int64_t>();
}

double Call::Number(const char* key) const {
    const auto& v = Field(body, key);
    if (!v.is_number()) BadField(key, "は数値で指定してください。", "must be a number.");
    return v.get<double>();
}

// Takes true and false as well as 1 and 0; another number, or a text such as "1", is refused.
bool Call::Flag(const char* key) const {
    const auto& v = Field(body, key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        if (i == 0 || i == 1) return i == 1;
    }
    BadField(key, "は 0 か 1 で指定してください。", "must be 0 or 1.");
}

// Returns a reference into the body, not a copy, so it must not be kept beyond the call. The
// elements are left for the handler to check.
const nlohmann::json& Call::Array(const char* key) const {
    const auto& v = Field(body, key);
    if (!v.is_array()) BadField(key, "はリストで指定してください。", "must be a list.");
    return v;
}

const nlohmann::json& Call::Object(const char* key) const {
    const auto& v = Field(body, key);
    if (!v.is_object()) BadField(key, "はオブジェクトで指定してください。", "must be an object.");
    return v;
}

Router::Router(Authenticator auth, std::function<std::string()> maintenance)
    : auth_(std::move(auth)), maintenance_(std::move(maintenance)) {}

void Router::Add(const std::string& method, const std::string& pattern, RouteOptions options,
                 Handler handler) {
    Route route;
    route.method = method;
    route.pattern = pattern;
    // A pattern without regex characters is compared as plain text. A dot counts as one, so a path
    // with a file ending needs it escaped, as in \.png.
    route.literal = pattern.find_first_of("\\()[]{}*+?|^$.") == std::string::npos;
    // Compiled once here; a malformed pattern throws at registration, not at the first request.
    if (!route.literal) route.regex = std::regex(pattern, std::regex::ECMAScript | std::regex::optimize);
    route.options = options;
    route.handler = std::move(handler);
    routes_.push_back(std::move(route));
}

namespace {

HttpResponse Envelope(int status, const std::string& message) {
    return JsonReply(Json{{"message", message}}, status);
}

// Deepest nesting of arrays and objects in a JSON text (strings skipped), stopping early past `limit`.
int JsonDepth(const std::string& text, int limit) {
    // Works on the raw text, before a parse builds the tree. {"a":[1,"[["]} gives 2, as the
    // brackets inside the string do not count. Stray closing brackets can push the count too low,
    // but the parser then refuses the text anyway.
    int depth = 0, deepest = 0;
    bool inString = false, escape = false;
    for (char c : text) {
        if (inString) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // One past the limit is enough for the callers, which compare with the limit.
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

} // namespace

// For routes that do not demand a body: an empty one gives a JSON null, while one that is present
// must pass the same depth and object checks as in Serve.
nlohmann::json OptionalJsonBody(const Call& call) {
    const std::string& text = call.http.body;
    if (text.empty()) return nullptr;
    if (JsonDepth(text, Router::kMaxJsonDepth) > Router::kMaxJsonDepth)
        Fail(400, {"リクエストの形式が正しくありません。", "The request is nested too deeply."});
    auto body = nlohmann::json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        Fail(400, {"リクエストの形式が正しくありません。", "The request is not a JSON object."});
    return body;
}

void CheckBodyMatchesPath(const Call& call, const char* key, int64_t expected) {
    auto body = OptionalJsonBody(call);
    // No body, or a body without the key, passes. A null under the key does not, since it is no
    // integer.
    if (!body.is_object() || !body.contains(key)) return;
    const auto& v = body[key];
    if (!v.is_number_integer() || v.get<int64_t>() != expected)
        Fail(400, {std::string("「") + key + "」がパスと一致しません。",
                   std::string("\"") + key + "\" does not match the path."});
}

std::string BearerToken(const HttpRequest& req) {
    std::string h = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    // Also makes reading h[0] to h[6] below valid.
    if (h.size() < prefix.size()) return {};
    // The scheme's letter case does not matter: "bearer abc " gives "abc", and another scheme
    // gives an empty token.
    for (size_t i = 0; i < 6; ++i)
        if (std::tolower(static_cast<unsigned char>(h[i])) != "bearer"[i]) return {};
    if (h[6] != ' ') return {};
    std::string token = h.substr(prefix.size());
    while (!token.empty() && token.back() == ' ')
        token.pop_back();
    return token;
}

HttpResponse Router::Serve(const Route& route, const HttpRequest& req) const {
    // Declared outside the try so that the handlers of exceptions below can use it, with the
    // account's language if that was found.
    std::string lang = RequestLang(req);
    try {
        if (route.options.api) {
            // Comes before sign-in and parsing, so during maintenance an api route answers 403
            // whatever the request holds. An empty text means the server is open.
            std::string maintenance = maintenance_();
            if (!maintenance.empty()) return Envelope(403, maintenance);
            if (beforeApi_) beforeApi_();
        }
        if (req.body.size() > route.options.maxBody)
            Fail(400, {"リクエストが大きすぎます。", "The request is too large."});
        Caller caller;
        caller.lang = lang;
        std::string token = BearerToken(req);
        if (route.options.access == Access::Player) {
            std::optional<Caller> who = token.empty() ? std::nullopt : auth_(token);
            if (!who) Fail(401, {"ログインしてください。", "Please sign in."});
            // This replaces the language set above, so it is settled again below: a request with
            // the header keeps the header's choice, and one without it takes the account's.
            caller = *who;
            // The language the client asks for wins over the account's (it is what the player reads now).
            if (req.has_header("Accept-Language"))
                caller.lang = lang;
            else
                lang = caller.lang;
        }
        nlohmann::json body;
        if (route.options.jsonBody) {
            if (JsonDepth(req.body, kMaxJsonDepth) > kMaxJsonDepth)
                Fail(400, {"リクエストの形式が正しくありません。", "The request is nested too deeply."});
            // With exceptions turned off, a syntax error gives a discarded value, which is
            // answered 400; a thrown one would end in the 500 below.
            body = nlohmann::json::parse(req.body, nullptr, false);
            if (body.is_discarded() || !body.is_object())
                Fail(400, {"リクエストの形式が正しくありません。", "The request is not a JSON object."});
        }
        Call call(req, std::move(body), caller);
        return route.handler(call);
    } catch (const ApiError& e) {
        // Said in the caller's language once known; otherwise as the request asked.
        return Envelope(e.Status(), e.Message().In(lang));
    } catch (const std::exception& e) {
        // The cause goes to the log; the client gets a general text.
        spdlog::error("{} {} failed: {}", req.method, req.path, e.what());
        return Envelope(500, lang == "en" ? "The server failed. Please try again."
                                          : "サーバーでエラーが発生しました。");
    }
}

HttpResponse Router::Handle(HttpRequest& req) const {
    HttpResponse res;
    bool found = false;
    for (const Route& route : routes_) {
        if (route.method != req.method) continue;
        if (route.literal) {
            if (route.pattern != req.path) continue;
            // Gives entry 0 the same meaning as in the regex case, the whole path. PathId(1) on a
            // literal route therefore answers 404.
            req.matches = {req.path};
        } else {
            std::smatch m;
            if (!std::regex_match(req.path, m, route.regex)) continue;
            req.matches.clear();
            // Copied as strings, because the match results merely point into the path. A group
            // that took no part becomes empty, which PathId refuses.
            for (const auto& group : m)
                req.matches.push_back(group.str());
        }
        res = Serve(route, req);
        found = true;
        break;
    }
    // A known path with another method ends here too, as 404.
    if (!found) res = Envelope(404, RequestLang(req) == "en" ? "Not found." : "見つかりません。");
    spdlog::debug("{} {} -> {}", req.method, req.path, res.status);
    return res;
}

} // namespace Tallowmere::Server
