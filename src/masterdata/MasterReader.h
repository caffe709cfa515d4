#pragma once
// The master-document reader: fills records declared with TM_FIELDS (platform/Json.h) from master
// documents with simdjson's on-demand parser, which is several times faster than building a DOM.
//
// Rules (the same as the typed reader of the request layer): keys are the field names, case-sensitive;
// an absent key or a null leaves the field at its zero value; keys without a field are skipped;
// enumerations are integers; a value of the wrong kind is an error naming the field
// ("Items[3].Cost: expected an integer"). No exception escapes.
#include "platform/Json.h"

#include <array>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Tallowmere::MasterReader {

namespace detail {

using simdjson::ondemand::value;

// Where a value sits in the document; turned into text ("Items[3].Cost") only for an error.
struct Path {
    const Path* parent = nullptr;
    std::string_view name; // a field name, or empty for a list element
    size_t index = 0;
    std::string Text() const {
        std::string prefix = parent ? parent->Text() : std::string();
        if (!parent) return std::string(name);
        if (name.empty()) return prefix + "[" + std::to_string(index) + "]";
        return prefix.empty() ? std::string(name) : prefix + "." + std::string(name);
    }
};

struct Context {
    std::string error;
    bool Fail(const Path& path, const char* what) {
        if (error.empty()) {
            std::string where = path.Text();
            error = (where.empty() ? std::string("document") : where) + ": " + what;
        }
        return false;
    }
};

template <class T>
bool Read(value v, T& out, const Path& path, Context& ctx);

template <class T>
bool ReadInteger(value v, T& out, const Path& path, Context& ctx) {
    int64_t i = 0;
    if (v.get_int64().get(i) == simdjson::SUCCESS) {
        out = static_cast<T>(i);
        return true;
    }
    // 5.0 is still an integer in JSON's eyes
    double d = 0;
    if (v.get_double().get(d) == simdjson::SUCCESS && d == static_cast<double>(static_cast<int64_t>(d))) {
        out = static_cast<T>(static_cast<int64_t>(d));
        return true;
    }
    return ctx.Fail(path, "expected an integer");
}

template <class T>
bool ReadFields(simdjson::ondemand::object obj, T& out, const Path& path, Context& ctx) {
    for (auto field : obj) {
        std::string_view key;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS) return ctx.Fail(path, "unreadable key");
        bool ok = true;
        // The first field of that name reads the value; other keys are skipped by the parser.
        std::apply(
            [&](auto&&... f) {
                (void)((f.name == key ? (
                                            ok =
                                                [&] {
                                                    Path here{&path, f.name, 0};
                                                    value fv;
                                                    if (field.value().get(fv) != simdjson::SUCCESS)
                                                        return ctx.Fail(here, "unreadable value");
                                                    return Read(fv, out.*(f.member), here, ctx);
                                                }(),
                                            true)
                                      : false) ||
                       ...);
            },
            T::TmFields());
        if (!ok) return false;
    }
    return true;
}

template <class T>
bool ReadRecord(value v, T& out, const Path& path, Context& ctx) {
    simdjson::ondemand::object obj;
    if (v.get_object().get(obj) != simdjson::SUCCESS) return ctx.Fail(path, "expected an object");
    return ReadFields(obj, out, path, ctx);
}

template <class T>
bool ReadElements(simdjson::ondemand::array arr, std::vector<T>& out, const Path& path, Context& ctx) {
    std::vector<T> list;
    size_t i = 0;
    for (auto element : arr) {
        Path here{&path, {}, i};
        value ev;
        if (element.get(ev) != simdjson::SUCCESS) return ctx.Fail(here, "unreadable list element");
        T item{};
        if (!Read(ev, item, here, ctx)) return false;
        list.push_back(std::move(item));
        ++i;
    }
    out = std::move(list);
    return true;
}

template <class T>
bool Read(value v, T& out, const Path& path, Context& ctx) {
    bool isNull = false;
    if (v.is_null().get(isNull) == simdjson::SUCCESS && isNull) return true;
    if constexpr (std::is_same_v<T, bool>) {
        if (v.get_bool().get(out) == simdjson::SUCCESS) return true;
        return ctx.Fail(path, "expected true or false");
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> i{};
        if (!ReadInteger(v, i, path, ctx)) return false;
        out = static_cast<T>(i);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        return ReadInteger(v, out, path, ctx);
    } else if constexpr (std::is_floating_point_v<T>) {
        double d = 0;
        if (v.get_double().get(d) == simdjson::SUCCESS) {
            out = static_cast<T>(d);
            return true;
        }
        return ctx.Fail(path, "expected a number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        std::string_view s;
        if (v.get_string().get(s) == simdjson::SUCCESS) {
            out.assign(s.data(), s.size());
            return true;
        }
        return ctx.Fail(path, "expected a text");
    } else if constexpr (Platform::Json::IsVector<T>::value) {
        simdjson::ondemand::array arr;
        if (v.get_array().get(arr) != simdjson::SUCCESS) return ctx.Fail(path, "expected a list");
        return ReadElements(arr, out, path, ctx);
    } else if constexpr (Platform::Json::HasFields<T>::value) {
        return ReadRecord(v, out, path, ctx);
    } else {
        static_assert(sizeof(T) == 0, "no master-document reading for this type");
    }
}

inline simdjson::ondemand::parser& Parser() {
    thread_local simdjson::ondemand::parser parser;
    return parser;
}

// The root of a document is read through the document itself: simdjson's value operations are for
// values inside it.
template <class T, class Fill>
Platform::Result<T> ReadDocument(std::string_view text, Fill fill) {
    simdjson::padded_string padded(text);
    simdjson::ondemand::document doc;
    if (auto err = Parser().iterate(padded).get(doc); err != simdjson::SUCCESS)
        return Platform::Result<T>::Fail(std::string("not JSON: ") + simdjson::error_message(err));
    T out{};
    Context ctx;
    if (!fill(doc, out, ctx)) return Platform::Result<T>::Fail(ctx.error);
    return out;
}

// Why the root is not of the expected kind: not JSON at all, or JSON of another shape. Only run on the
// error path, so the full parse costs nothing in a good load.
inline const char* RootProblem(std::string_view text, const char* expected) {
    simdjson::dom::parser dom;
    simdjson::dom::element ignored;
    return dom.parse(text.data(), text.size()).get(ignored) == simdjson::SUCCESS ? expected : "not JSON";
}

} // namespace detail

// A document that is one JSON object.
template <class T>
Platform::Result<T> ReadObject(std::string_view text) {
    return detail::ReadDocument<T>(text, [text](simdjson::ondemand::document& doc, T& out, detail::Context& ctx) {
        detail::Path root{};
        simdjson::ondemand::object obj;
        if (doc.get_object().get(obj) != simdjson::SUCCESS)
            return ctx.Fail(root, detail::RootProblem(text, "expected an object"));
        return detail::ReadFields(obj, out, root, ctx);
    });
}

// A document that is a JSON array of records (error paths read "Items[3].Cost").
template <class T>
Platform::Result<std::vector<T>> ReadList(std::string_view text) {
    return detail::ReadDocument<std::vector<T>>(
        text, [text](simdjson::ondemand::document& doc, std::vector<T>& out, detail::Context& ctx) {
            detail::Path root{nullptr, "Items", 0};
            simdjson::ondemand::array arr;
            if (doc.get_array().get(arr) != simdjson::SUCCESS)
                return ctx.Fail(root, detail::RootProblem(text, "expected a list"));
            return detail::ReadElements(arr, out, root, ctx);
        });
}

} // namespace Tallowmere::MasterReader
