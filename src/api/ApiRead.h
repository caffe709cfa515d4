#pragma once
// Reading the answers of the request families key by key: what their decoders share. Each reader returns
// false with the key and the reason in `error` ("price: missing", "[2].status: unknown value 7") when the
// value is not what the answer must hold.
#include "net/Json.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

// Reading one answer object key by key (what the decoders of the request families share).
namespace ApiRead {
// An integer that must be there; numericText also accepts a decimal text ("12").
bool Int(const nlohmann::json& obj, std::string_view key, int32_t& out, std::string& error,
         bool numericText = false);
// A number (integer or decimal) that must be there.
bool Number(const nlohmann::json& obj, std::string_view key, double& out, std::string& error);
// A text that may be absent (absent or null leaves out as it is); any other kind is an error.
bool OptText(const nlohmann::json& obj, std::string_view key, std::string& out, std::string& error);
// An integer that may be absent (absent or null leaves out as it is).
bool OptInt(const nlohmann::json& obj, std::string_view key, int32_t& out, std::string& error);
// A date-time text that may be absent: present tells whether it was there.
bool OptDate(const nlohmann::json& obj, std::string_view key, TimePoint& out, bool& present,
             std::string& error);
// A date-time text that must be there.
bool Date(const nlohmann::json& obj, std::string_view key, TimePoint& out, std::string& error);
// An integer that must be there and lie in [low, high] (an enumeration's values), as E.
template <class E>
bool Enum(const nlohmann::json& obj, std::string_view key, E& out, int32_t low, int32_t high,
          std::string& error) {
    int32_t v = 0;
    if (!Int(obj, key, v, error)) return false;
    if (v < low || v > high) {
        error = std::string(key) + ": unknown value " + std::to_string(v);
        return false;
    }
    out = static_cast<E>(v);
    return true;
}
// Runs each element of an array through read; "expected a list" when it is none.
template <class T, class F>
Platform::Result<std::vector<T>> List(const nlohmann::json& list, F&& read) {
    using R = Platform::Result<std::vector<T>>;
    if (!list.is_array()) return R::Fail("expected a list");
    std::vector<T> out;
    out.reserve(list.size());
    std::string error;
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& e = list[i];
        if (!e.is_object()) return R::Fail(fmt::format("[{}]: expected an object", i));
        T value{};
        if (!read(e, value, error)) return R::Fail(fmt::format("[{}].{}", i, error));
        out.push_back(std::move(value));
    }
    return out;
}
// The same for an answer body that is the array; nullEmpty: an empty or "null" body is the empty list.
template <class T, class F>
Platform::Result<std::vector<T>> List(std::string_view body, F&& read, bool nullEmpty = false) {
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) {
        if (nullEmpty && body.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::vector<T>{};
        return Platform::Result<std::vector<T>>::Fail(parsed.Error());
    }
    if (nullEmpty && parsed->is_null()) return std::vector<T>{};
    return List<T>(*parsed, std::forward<F>(read));
}
} // namespace ApiRead

} // namespace Tallowmere
