/*
 * Maps C++ records to JSON and back at compile time, without a hand-written converter for each
 * type. TM_FIELDS gives a record a static TmFields function returning a tuple of names and member
 * pointers; detail::Read and detail::Write choose a branch by type and recurse through records,
 * lists, maps and optionals. Reading carries a path such as "items[2].name" down the recursion, so
 * the first failure can name its place, and hands that message back through a string. Decode
 * chains Parse, FromJson and ReadInto; Encode runs Write and then dumps the result.
 */
#pragma once
// Typed JSON records on nlohmann::json.
//
//   struct st_Item {
//       int item_id = 0;
//       std::string name;
//       std::vector<int> tags;
//       TM_FIELDS(st_Item, item_id, name, tags)
//   };
//   auto item = Json::Decode<st_Item>(text);          // Result<st_Item>
//   std::string body = Json::Encode(item);            // {"item_id":0,"name":"","tags":[]}
//
// Reading: keys are the field names; an absent key (or null) leaves the field as it is (its zero value);
// keys without a field are ignored; enumerations travel as integers. A value of the wrong kind is a
// decoding error naming the field, unless Options::numericText lets a text such as "12" stand for a number.
// Writing: compact, every field in declaration order.
// Generic reading: Json::Parse gives nlohmann::json (integers as 64-bit, decimals as double).
// No function here throws: failures come back as Result values with a readable message.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tallowmere::Platform {

// A value or a readable error message.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result Fail(std::string message) { return Result(std::move(message), 0); }
    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }
    // The accessors do not check: reading the value of a failed Result dereferences an empty
    // optional, so test Ok() first.
    const T& Value() const& { return *value_; }
    T& Value() & { return *value_; }
    T&& Value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const T& operator*() const { return *value_; }
    const std::string& Error() const { return error_; }

private:
    // The unused int keeps this constructor apart from Result(T). For Result<std::string> both
    // would otherwise take a single string, and an error could not be told from a value.
    Result(std::string message, int) : error_(std::move(message)) {}
    std::optional<T> value_;
    std::string error_;
};

namespace Json {

template <class C, class M>
struct Field {
    std::string_view name;
    M C::*member;
};

template <class C, class M>
constexpr Field<C, M> MakeField(std::string_view name, M C::*member) {
    return {name, member};
}

// ---- field lists ----
template <class T, class = void>
struct HasFields : std::false_type {};
template <class T>
struct HasFields<T, std::void_t<decltype(T::TmFields())>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class V, class C, class A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};
template <class V, class H, class E, class A>
struct IsStringMap<std::unordered_map<std::string, V, H, E, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

struct Options {
    bool numericText = false; // "12" is accepted for a number field
};

namespace detail {

// An empty path means the top of the document, so "name" there stays "name", while under
// "items[2]" it becomes "items[2].name".
inline std::string Join(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : path + "." + std::string(name);
}

const char* KindName(const nlohmann::json& j);
bool NumberFromText(const std::string& s, double& out);

template <class T>
bool Read(const nlohmann::json& j, T& out, const Options& o, const std::string& path, std::string& error);

template <class T>
bool ReadNumber(const nlohmann::json& j, T& out, const Options& o, const std::string& path,
                std::string& error) {
    if (j.is_number()) {
        if constexpr (std::is_integral_v<T>) {
            if (j.is_number_float()) {
                double d = j.get<double>();
                // A decimal is accepted for an integer field only when it has no fraction: 3.0 is
                // stored as 3, but 3.5 truncates to 3, differs from the original and is refused.
                if (d != static_cast<double>(static_cast<int64_t>(d))) {
                    error = path + ": expected an integer, got " + j.dump();
                    return false;
                }
                out = static_cast<T>(static_cast<int64_t>(d));
            } else if (j.is_number_unsigned()) {
                out = static_cast<T>(j.get<uint64_t>());
            } else {
                out = static_cast<T>(j.get<int64_t>());
            }
        } else {
            out = static_cast<T>(j.get<double>());
        }
        return true;
    }
    if (j.is_string() && o.numericText) {
        double d = 0;
        // A text that is not entirely a number falls through to the "expected a number" error
        // below, which then reports "a text".
        if (NumberFromText(j.get_ref<const std::string&>(), d)) {
            if constexpr (std::is_integral_v<T>) {
                if (d != static_cast<double>(static_cast<int64_t>(d))) {
                    error = path + ": expected an integer, got " + j.dump();
                    return false;
                }
            }
            out = static_cast<T>(d);
            return true;
        }
    }
    error = path + ": expected a number, got " + KindName(j);
    return false;
}

template <class T>
bool ReadRecord(const nlohmann::json& j, T& out, const Options& o, const std::string& path,
                std::string& error) {
    if (!j.is_object()) {
        error = (path.empty() ? std::string("document") : path) + ": expected an object, got " + KindName(j);
        return false;
    }
    bool ok = true;
    std::apply(
        [&](auto&&... f) {
            (([&] {
                 // The fold visits each field in turn, and this check turns the rest into no-ops
                 // after a failure, so the error keeps the first message. Fields read before the
                 // failure have already been stored in out.
                 if (!ok) return;
                 auto it = j.find(std::string(f.name));
                 // A null is skipped here, before the field's own type is looked at, so it cannot
                 // clear an optional that already holds a value.
                 if (it == j.end() || it->is_null()) return;
                 ok = Read(*it, out.*(f.member), o, Join(path, f.name), error);
             }()),
             ...);
        },
        T::TmFields());
    return ok;
}

template <class T>
bool Read(const nlohmann::json& j, T& out, const Options& o, const std::string& path, std::string& error) {
    // bool has to be tested before is_arithmetic, which is also true for it; ReadNumber would
    // refuse a JSON true. Numbers such as 0 and 1 are not accepted as booleans.
    if constexpr (std::is_same_v<T, bool>) {
        if (j.is_boolean()) {
            out = j.get<bool>();
            return true;
        }
        error = path + ": expected true or false, got " + KindName(j);
        return false;
    } else if constexpr (std::is_enum_v<T>) {
        // The number goes through the underlying type and is not compared with the named
        // enumerators, so an enumeration can come out holding a value that has no name.
        std::underlying_type_t<T> v{};
        if (!ReadNumber(j, v, o, path, error)) return false;
        out = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return ReadNumber(j, out, o, path, error);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (j.is_string()) {
            out = j.get<std::string>();
            return true;
        }
        error = path + ": expected a text, got " + KindName(j);
        return false;
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        out = j;
        return true;
    } else if constexpr (IsOptional<T>::value) {
        typename T::value_type v{};
        if (!Read(j, v, o, path, error)) return false;
        out = std::move(v);
        return true;
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) {
            error = path + ": expected a list, got " + KindName(j);
            return false;
        }
        // The list is built aside and moved in at the end: a failing element leaves out untouched,
        // and a successful read replaces the old elements instead of adding to them.
        T list;
        list.reserve(j.size());
        size_t i = 0;
        for (auto& e : j) {
            typename T::value_type v{};
            // A null element keeps its place as a default value, so positions do not shift:
            // [1,null,3] read as integers gives 1, 0, 3.
            if (!e.is_null() && !Read(e, v, o, path + "[" + std::to_string(i) + "]", error)) return false;
            list.push_back(std::move(v));
            ++i;
        }
        out = std::move(list);
        return true;
    } else if constexpr (IsStringMap<T>::value) {
        if (!j.is_object()) {
            error = path + ": expected an object, got " + KindName(j);
            return false;
        }
        // As with lists, the new map replaces the old one only after each entry has been read.
        T map;
        for (auto& [k, e] : j.items()) {
            typename T::mapped_type v{};
            if (!e.is_null() && !Read(e, v, o, Join(path, k), error)) return false;
            map.emplace(k, std::move(v));
        }
        out = std::move(map);
        return true;
    } else if constexpr (HasFields<T>::value) {
        return ReadRecord(j, out, o, path, error);
    } else {
        static_assert(sizeof(T) == 0, "no JSON reading for this type");
    }
}

// Builds an ordered_json because plain nlohmann::json sorts its object keys, which would lose the
// declaration order of the fields.
template <class T>
nlohmann::ordered_json Write(const T& v) {
    if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<std::underlying_type_t<T>>(v);
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        // The two JSON types differ in their object container, so the value crosses over as text.
        // Its keys arrive in the sorted order plain json keeps them in.
        return nlohmann::ordered_json::parse(v.dump());
    } else if constexpr (IsOptional<T>::value) {
        // An empty optional is written as null rather than left out; ReadRecord skips that null
        // when the record is read back.
        return v ? Write(*v) : nlohmann::ordered_json();
    } else if constexpr (IsVector<T>::value) {
        auto a = nlohmann::ordered_json::array();
        for (const auto& e : v)
            a.push_back(Write(e));
        return a;
    } else if constexpr (IsStringMap<T>::value) {
        auto o = nlohmann::ordered_json::object();
        for (auto& [k, e] : v)
            o[k] = Write(e);
        return o;
    } else if constexpr (HasFields<T>::value) {
        auto o = nlohmann::ordered_json::object();
        std::apply([&](auto&&... f) { ((o[std::string(f.name)] = Write(v.*(f.member))), ...); },
                   T::TmFields());
        return o;
    } else {
        static_assert(sizeof(T) == 0, "no JSON writing for this type");
    }
}

} // namespace detail

// Parses text into the generic form.
Result<nlohmann::json> Parse(std::string_view text);

// Fills an existing record (fields absent from the JSON keep their values).
template <class T>
std::optional<std::string> ReadInto(const nlohmann::json& j, T& out, const Options& o = {}) {
    std::string error;
    // On failure a record may be partly updated, since the fields ahead of the bad one have been
    // written. Callers that need all or nothing should use FromJson, which fills a fresh value and
    // drops it on error.
    if (!detail::Read(j, out, o, "", error)) return error.empty() ? "unreadable value" : error;
    return std::nullopt;
}

template <class T>
Result<T> FromJson(const nlohmann::json& j, const Options& o = {}) {
    T value{};
    if (auto err = ReadInto(j, value, o)) return Result<T>::Fail(*err);
    return value;
}

template <class T>
Result<T> Decode(std::string_view text, const Options& o = {}) {
    auto parsed = Parse(text);
    if (!parsed) return Result<T>::Fail(parsed.Error());
    return FromJson<T>(*parsed, o);
}

template <class T>
nlohmann::ordered_json ToJson(const T& v) {
    return detail::Write(v);
}

template <class T>
std::string Encode(const T& v) {
    // Indent -1 gives the compact form, and non-ASCII text stays as UTF-8. The replace handler
    // puts U+FFFD in place of invalid UTF-8, where the default handler would throw.
    return detail::Write(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace Json
} // namespace Tallowmere::Platform

// ---- TM_FIELDS(Type, field...) ----
#define TM_JSON_FIELD_(Type, f) ::Tallowmere::Platform::Json::MakeField(#f, &Type::f)
// Forces one more macro scan of its argument, which some preprocessors need before a forwarded
// __VA_ARGS__ splits into separate arguments.
#define TM_JSON_EXPAND_(x) x
#include "net/JsonFieldsMacro.inc"
// The member pointers are formed inside a function body, where the class counts as complete. The
// order of the arguments is the order in which fields are read and written.
#define TM_FIELDS(Type, ...)                                                                                 \
    static constexpr auto TmFields() {                                                                       \
        return std::make_tuple(TM_JSON_SELECT_(__VA_ARGS__)(Type, __VA_ARGS__));                             \
    }
