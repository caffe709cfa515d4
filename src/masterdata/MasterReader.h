#pragma once
// The master-document reader: fills records declared with TM_FIELDS (platform/Json.h) from master
// documents with simdjson's on-demand parser, which is several times faster than building a DOM.
//
// Rules (the same as the typed reader of the request layer): keys are the field names, case-sensitive;
// an absent key or a null leaves the field at its zero value; keys without a field are skipped;
// enumerations are integers; a value of the wrong kind is an error naming the field
// ("Items[3].Cost: expected an integer"). No exception escapes.
#include "platform/Json.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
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

// A null where a value was expected leaves the field at its zero value. Asked only after the expected
// kind was refused, so a good document never pays for it.
inline bool IsNull(value& v) {
    bool isNull = false;
    return v.is_null().get(isNull) == simdjson::SUCCESS && isNull;
}

template <class T>
bool ReadInteger(value v, T& out, const Path& path, Context& ctx) {
    int64_t i = 0;
    if (v.get_int64().get(i) == simdjson::SUCCESS) {
        out = static_cast<T>(i);
        return true;
    }
    // 5.0 is still an integer in JSON's eyes
    double d = 0;
    if (v.get_double().get(d) == simdjson::SUCCESS) {
        if (d == static_cast<double>(static_cast<int64_t>(d))) {
            out = static_cast<T>(static_cast<int64_t>(d));
            return true;
        }
        return ctx.Fail(path, "expected an integer");
    }
    return IsNull(v) || ctx.Fail(path, "expected an integer");
}

// The field list of a record, built once per type: the names in declaration order.
template <class T>
struct FieldTable {
    static constexpr auto fields = T::TmFields();
    static constexpr size_t count = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    static constexpr std::array<std::string_view, count> names = [] {
        std::array<std::string_view, count> n{};
        size_t i = 0;
        std::apply([&](const auto&... f) { ((n[i++] = f.name), ...); }, fields);
        return n;
    }();
};

// The index of the first field named by a raw key, or count. Documents list keys in declaration order,
// so the search starts after the field read last and mostly stops at its first try.
template <class T>
size_t FindField(simdjson::ondemand::raw_json_string key, size_t expected) {
    using Table = FieldTable<T>;
    for (size_t n = 0; n < Table::count; ++n) {
        size_t i = expected + n < Table::count ? expected + n : expected + n - Table::count;
        // names are short (well within the parser's padding), which this comparison relies on
        if (key.unsafe_is_equal(Table::names[i])) return i;
    }
    return Table::count;
}

// The same for a key written with escapes, compared once it is unescaped.
template <class T>
size_t FindField(std::string_view key) {
    using Table = FieldTable<T>;
    for (size_t i = 0; i < Table::count; ++i)
        if (Table::names[i] == key) return i;
    return Table::count;
}

inline bool HasEscapes(simdjson::ondemand::raw_json_string key) {
    for (const char* c = key.raw(); *c != '"'; ++c)
        if (*c == '\\') return true;
    return false;
}

// One reader per field of a record, indexed like its field list (a jump table instead of a chain of
// comparisons: records have up to fifty fields).
template <class T, size_t I>
bool ReadField(value v, T& out, const Path& path, Context& ctx) {
    const auto& f = std::get<I>(FieldTable<T>::fields);
    Path here{&path, f.name, 0};
    return Read(v, out.*(f.member), here, ctx);
}

template <class T>
struct FieldReaders {
    using Reader = bool (*)(value, T&, const Path&, Context&);
    template <size_t... I>
    static constexpr std::array<Reader, sizeof...(I)> Make(std::index_sequence<I...>) {
        return {&ReadField<T, I>...};
    }
    static constexpr auto readers = Make(std::make_index_sequence<FieldTable<T>::count>{});
};

template <class T>
bool ReadFields(simdjson::ondemand::object obj, T& out, const Path& path, Context& ctx) {
    using Table = FieldTable<T>;
    size_t expected = 0;
    for (auto result : obj) {
        simdjson::ondemand::field field;
        if (std::move(result).get(field) != simdjson::SUCCESS) return ctx.Fail(path, "unreadable key");
        size_t index = FindField<T>(field.key(), expected);
        if (index == Table::count) {
            if (!HasEscapes(field.key())) continue; // no field of that name: the parser skips the value
            std::string_view key;
            if (field.unescaped_key().get(key) != simdjson::SUCCESS) return ctx.Fail(path, "unreadable key");
            index = FindField<T>(key);
            if (index == Table::count) continue;
        }
        expected = index + 1;
        if (!FieldReaders<T>::readers[index](field.value(), out, path, ctx)) return false;
    }
    return true;
}

template <class T>
bool ReadRecord(value v, T& out, const Path& path, Context& ctx) {
    simdjson::ondemand::object obj;
    if (v.get_object().get(obj) != simdjson::SUCCESS)
        return IsNull(v) || ctx.Fail(path, "expected an object");
    return ReadFields(obj, out, path, ctx);
}

template <class T>
bool ReadElements(simdjson::ondemand::array arr, std::vector<T>& out, const Path& path, Context& ctx) {
    // A repeated key reads its list again from the start.
    out.clear();
    size_t i = 0;
    for (auto element : arr) {
        Path here{&path, {}, i};
        value ev;
        if (element.get(ev) != simdjson::SUCCESS) return ctx.Fail(here, "unreadable list element");
        // Most nested lists are short (the texts of an entry in two languages): room for two from the
        // start saves the first regrowth.
        if (out.capacity() == 0) out.reserve(2);
        if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            T item{};
            if (!Read(ev, item, here, ctx)) return false;
            out.push_back(item);
        } else {
            // read in place: no copy of the record
            if (!Read(ev, out.emplace_back(), here, ctx)) return false;
        }
        ++i;
    }
    return true;
}

// Lists of true and false are the rows of the pattern grids, most of the master data by count. The parser
// skips such a list as a whole and its text is read here, literal by literal.
struct ListText {
    const char* c;
    const char* end;

    explicit ListText(std::string_view raw) : c(raw.data()), end(raw.data() + raw.size()) {}
    void Blanks() {
        while (c < end && (*c == ' ' || *c == '\n' || *c == '\r' || *c == '\t'))
            ++c;
    }
    bool Is(char ch) const { return c < end && *c == ch; }
    bool Take(char ch) {
        if (!Is(ch)) return false;
        ++c;
        return true;
    }
    bool Literal(std::string_view word) {
        if (static_cast<size_t>(end - c) < word.size() ||
            std::char_traits<char>::compare(c, word.data(), word.size()) != 0)
            return false;
        c += word.size();
        return true;
    }
    // "[true, false, null, ...]" from the cursor; null keeps an element's zero value. On failure,
    // failedAt is the element that is no such literal, or after which the list does not go on.
    bool Flags(std::vector<bool>& out, size_t& failedAt) {
        out.clear();
        failedAt = 0;
        if (!Take('[')) return false;
        Blanks();
        if (Take(']')) return true;
        for (size_t i = 0;; ++i) {
            failedAt = i;
            Blanks();
            if (Is('t') && Literal("true"))
                out.push_back(true);
            else if ((Is('f') && Literal("false")) || (Is('n') && Literal("null")))
                out.push_back(false);
            else
                return false;
            Blanks();
            if (Take(',')) continue;
            return Take(']');
        }
    }
};

inline bool ReadFlags(simdjson::ondemand::array arr, std::vector<bool>& out, const Path& path, Context& ctx) {
    std::string_view raw;
    if (arr.raw_json().get(raw) != simdjson::SUCCESS) return ctx.Fail(path, "unreadable list");
    ListText text(raw);
    size_t failedAt = 0;
    if (!text.Flags(out, failedAt)) return ctx.Fail(Path{&path, {}, failedAt}, "expected true or false");
    return true;
}

// A record whose only field is a list of true and false: one row of a pattern grid ({"x": [...]}).
template <class R, class = void>
struct IsFlagRow : std::false_type {};
template <class R>
struct IsFlagRow<R, std::enable_if_t<Platform::Json::HasFields<R>::value>>
    : std::bool_constant<
          FieldTable<R>::count == 1 &&
          std::is_same_v<std::remove_reference_t<decltype(std::declval<R&>().*
                                                          (std::get<0>(FieldTable<R>::fields).member))>,
                         std::vector<bool>>> {};

// The general reading of a list from its text, for what the fast path of the grids does not take.
template <class R>
bool ReadListText(std::string_view raw, std::vector<R>& out, const Path& path, Context& ctx) {
    // the document's own parser is still iterating; this one only ever holds such a list
    thread_local simdjson::ondemand::parser parser;
    thread_local bool busy = false;
    if (busy) return ctx.Fail(path, "unreadable list");
    busy = true;
    struct Free {
        bool& b;
        ~Free() { b = false; }
    } freeAgain{busy};
    simdjson::padded_string padded(raw);
    simdjson::ondemand::document doc;
    simdjson::ondemand::array arr;
    if (parser.iterate(padded).get(doc) != simdjson::SUCCESS || doc.get_array().get(arr) != simdjson::SUCCESS)
        return ctx.Fail(path, "unreadable list");
    return ReadElements(arr, out, path, ctx);
}

// The rows of a pattern grid, [{"x": [...]}, ...], from their text in one pass. Anything else in that
// place (other keys, nulls, a value of the wrong kind) is read by the general reader, which names it.
template <class R>
bool ReadFlagRows(simdjson::ondemand::array arr, std::vector<R>& out, const Path& path, Context& ctx) {
    std::string_view raw;
    if (arr.raw_json().get(raw) != simdjson::SUCCESS) return ctx.Fail(path, "unreadable list");
    constexpr auto& field = std::get<0>(FieldTable<R>::fields);
    ListText text(raw);
    out.clear();
    out.reserve(static_cast<size_t>(std::count(raw.begin(), raw.end(), '{')));
    auto canonical = [&] {
        if (!text.Take('[')) return false;
        text.Blanks();
        if (text.Take(']')) return true;
        while (true) {
            text.Blanks();
            if (!text.Take('{')) return false;
            text.Blanks();
            R& row = out.emplace_back();
            if (!text.Take('}')) {
                size_t failedAt = 0;
                if (!text.Take('"') || !text.Literal(field.name) || !text.Take('"')) return false;
                text.Blanks();
                if (!text.Take(':')) return false;
                text.Blanks();
                if (!text.Flags(row.*(field.member), failedAt)) return false;
                text.Blanks();
                if (!text.Take('}')) return false;
            }
            text.Blanks();
            if (text.Take(',')) continue;
            return text.Take(']');
        }
    };
    if (canonical()) return true;
    return ReadListText(raw, out, path, ctx);
}

template <class T>
bool Read(value v, T& out, const Path& path, Context& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
        if (v.get_bool().get(out) == simdjson::SUCCESS) return true;
        return IsNull(v) || ctx.Fail(path, "expected true or false");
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
        return IsNull(v) || ctx.Fail(path, "expected a number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        std::string_view s;
        if (v.get_string().get(s) == simdjson::SUCCESS) {
            out.assign(s.data(), s.size());
            return true;
        }
        return IsNull(v) || ctx.Fail(path, "expected a text");
    } else if constexpr (Platform::Json::IsVector<T>::value) {
        simdjson::ondemand::array arr;
        if (v.get_array().get(arr) != simdjson::SUCCESS)
            return IsNull(v) || ctx.Fail(path, "expected a list");
        if constexpr (std::is_same_v<T, std::vector<bool>>)
            return ReadFlags(arr, out, path, ctx);
        else if constexpr (IsFlagRow<typename T::value_type>::value)
            return ReadFlagRows(arr, out, path, ctx);
        else
            return ReadElements(arr, out, path, ctx);
    } else if constexpr (Platform::Json::HasFields<T>::value) {
        return ReadRecord(v, out, path, ctx);
    } else {
        static_assert(sizeof(T) == 0, "no master-document reading for this type");
    }
}

// The document text with the zero bytes the parser may read past its end, in a buffer kept for the
// thread like the parser's own (a fresh copy of a large document would be fresh pages every time).
inline simdjson::padded_string_view Padded(std::string_view text) {
    thread_local std::unique_ptr<char[]> buffer;
    thread_local size_t capacity = 0;
    size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
    if (needed > capacity) {
        capacity = std::max(needed, capacity + capacity / 2);
        buffer = std::make_unique<char[]>(capacity);
    }
    std::memcpy(buffer.get(), text.data(), text.size());
    std::memset(buffer.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
    return simdjson::padded_string_view(buffer.get(), text.size(), capacity);
}

inline simdjson::ondemand::parser& Parser() {
    thread_local simdjson::ondemand::parser parser;
    return parser;
}

// The root of a document is read through the document itself: simdjson's value operations are for
// values inside it.
template <class T, class Fill>
Platform::Result<T> ReadDocument(std::string_view text, Fill fill) {
    simdjson::ondemand::document doc;
    if (auto err = Parser().iterate(Padded(text)).get(doc); err != simdjson::SUCCESS)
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
    return detail::ReadDocument<T>(
        text, [text](simdjson::ondemand::document& doc, T& out, detail::Context& ctx) {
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
