/*
 * Looks up one key of an answer object, checks the kind of its value and either stores it in the
 * output or names the key in the error. All readers go through Find, so null and absent mean the
 * same everywhere. The optional readers succeed without touching the output when the key is
 * absent, and Date builds on OptDate by making absence an error.
 */
#include "api/ApiRead.h"

namespace Tallowmere {

namespace ApiRead {

namespace {
// The pointer leads into obj and is valid only as long as that value stays in place.
const nlohmann::json* Find(const nlohmann::json& obj, std::string_view key) {
    auto it = obj.find(std::string(key));
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}
} // namespace

bool Int(const nlohmann::json& obj, std::string_view key, int32_t& out, std::string& error,
         bool numericText) {
    const nlohmann::json* v = Find(obj, key);
    if (!v) {
        error = std::string(key) + ": missing";
        return false;
    }
    Platform::Json::Options options;
    options.numericText = numericText;
    if (auto e = Platform::Json::ReadInto(*v, out, options)) {
        error = std::string(key) + *e;
        return false;
    }
    return true;
}

bool Number(const nlohmann::json& obj, std::string_view key, double& out, std::string& error) {
    const nlohmann::json* v = Find(obj, key);
    if (!v || !v->is_number()) {
        error = std::string(key) + (v ? ": expected a number" : ": missing");
        return false;
    }
    out = v->get<double>();
    return true;
}

bool OptText(const nlohmann::json& obj, std::string_view key, std::string& out, std::string& error) {
    const nlohmann::json* v = Find(obj, key);
    if (!v) return true;
    if (!v->is_string()) {
        error = std::string(key) + ": expected a text";
        return false;
    }
    out = v->get<std::string>();
    return true;
}

bool OptInt(const nlohmann::json& obj, std::string_view key, int32_t& out, std::string& error) {
    // Absence is settled here, so Int can only fail on a value that is there but does not fit.
    if (!Find(obj, key)) return true;
    return Int(obj, key, out, error);
}

bool Date(const nlohmann::json& obj, std::string_view key, TimePoint& out, std::string& error) {
    bool present = false;
    if (!OptDate(obj, key, out, present, error)) return false;
    // OptDate counts absence as success and sets no error, so the reason is added here.
    if (!present) error = std::string(key) + ": missing";
    return present;
}

bool OptDate(const nlohmann::json& obj, std::string_view key, TimePoint& out, bool& present,
             std::string& error) {
    present = false;
    std::string text;
    if (!OptText(obj, key, text, error)) return false;
    // OptText also succeeds for an absent key. This second look tells absence from an empty text,
    // which goes on to the date parser.
    if (!Find(obj, key)) return true;
    auto parsed = TimeUtil::Parse(text);
    if (!parsed) {
        error = std::string(key) + ": not a date: " + text;
        return false;
    }
    out = *parsed;
    present = true;
    return true;
}

} // namespace ApiRead

} // namespace Tallowmere
