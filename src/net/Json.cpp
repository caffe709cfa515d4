/*
 * Holds the non-template half of the JSON reader: wording for error messages, the conversion
 * behind Options::numericText, and a parse step that turns nlohmann's exceptions into failed
 * Results.
 */
#include "net/Json.h"

#include <charconv>
#include <cstdlib>

namespace Tallowmere::Platform::Json {

namespace detail {

const char* KindName(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::object:
        return "an object";
    case nlohmann::json::value_t::array:
        return "a list";
    case nlohmann::json::value_t::string:
        return "a text";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "an integer";
    case nlohmann::json::value_t::number_float:
        return "a decimal";
    default:
        return "an unexpected value";
    }
}

// The text must be consumed to its end: "12" and "-1.5" pass, while "12a" and " 12" fail.
// from_chars ignores the locale but refuses a leading plus, so that is stepped over first.
bool NumberFromText(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (*begin == '+') ++begin;
    auto r = std::from_chars(begin, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

} // namespace detail

Result<nlohmann::json> Parse(std::string_view text) {
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        return Result<nlohmann::json>::Fail(std::string("not JSON: ") + e.what());
    }
}

} // namespace Tallowmere::Platform::Json
