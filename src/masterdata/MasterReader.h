#pragma once
// The master-document reader: fills records declared with TM_FIELDS (net/Json.h) from master
// documents with simdjson's on-demand parser, which is several times faster than building a DOM, and, for
// the documents and lists of plain values that are most of the master data, in one pass over their text
// once simdjson has checked their UTF-8 (see "documents and lists read from their text" below).
//
// Rules (the same as the typed reader of the request layer): keys are the field names, case-sensitive;
// an absent key or a null leaves the field at its zero value; keys without a field are skipped;
// enumerations are integers; a value of the wrong kind is an error naming the field
// ("Items[3].Cost: expected an integer"). A document is one JSON value with nothing but blanks after it,
// and the values of keys without a field are JSON too (no comments). No exception escapes.
#include "net/Json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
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

// A number as a double (defined with the text reading, whose number form it shares).
inline simdjson::error_code GetDouble(value& v, double& out);

// A number for a floating-point field: false when it is beyond what the field can hold (1e300 in a float).
template <class T>
bool ToFloating(double d, T& out) {
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max()))) return false;
    out = static_cast<T>(d);
    return true;
}

template <class T>
bool ReadInteger(value v, T& out, const Path& path, Context& ctx) {
    int64_t i = 0;
    if (v.get_int64().get(i) == simdjson::SUCCESS) {
        out = static_cast<T>(i);
        return true;
    }
    // 5.0 is still an integer in JSON's eyes (when a 64-bit integer holds it)
    double d = 0;
    if (GetDouble(v, d) == simdjson::SUCCESS) {
        if (d >= -0x1p63 && d < 0x1p63 && d == static_cast<double>(static_cast<int64_t>(d))) {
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

// The value of a key without a field, walked through and checked as JSON: the parser would skip it
// token by token without looking at what the tokens are (a comment, a stray word), and a document is
// whole JSON or refused.
inline bool CheckSkipped(value v, const Path& path, Context& ctx, int depth = 0) {
    // deeper than any master document goes, and bounded so that a hostile one cannot exhaust the stack
    constexpr int kMaxDepth = 256;
    simdjson::ondemand::json_type type;
    if (depth > kMaxDepth) return ctx.Fail(path, "nested too deeply");
    if (v.type().get(type) != simdjson::SUCCESS) return ctx.Fail(path, "not JSON");
    switch (type) {
    case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array arr;
        if (v.get_array().get(arr) != simdjson::SUCCESS) return ctx.Fail(path, "not JSON");
        size_t i = 0;
        for (auto element : arr) {
            Path here{&path, {}, i++};
            value ev;
            if (element.get(ev) != simdjson::SUCCESS) return ctx.Fail(here, "not JSON");
            if (!CheckSkipped(ev, here, ctx, depth + 1)) return false;
        }
        return true;
    }
    case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object obj;
        if (v.get_object().get(obj) != simdjson::SUCCESS) return ctx.Fail(path, "not JSON");
        for (auto result : obj) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (std::move(result).get(field) != simdjson::SUCCESS ||
                field.unescaped_key().get(key) != simdjson::SUCCESS)
                return ctx.Fail(path, "unreadable key");
            Path here{&path, key, 0};
            if (!CheckSkipped(field.value(), here, ctx, depth + 1)) return false;
        }
        return true;
    }
    case simdjson::ondemand::json_type::number: {
        simdjson::ondemand::number n;
        return v.get_number().get(n) == simdjson::SUCCESS || ctx.Fail(path, "not JSON");
    }
    case simdjson::ondemand::json_type::string: {
        std::string_view s;
        return v.get_string().get(s) == simdjson::SUCCESS || ctx.Fail(path, "not JSON");
    }
    case simdjson::ondemand::json_type::boolean: {
        bool b = false;
        return v.get_bool().get(b) == simdjson::SUCCESS || ctx.Fail(path, "not JSON");
    }
    case simdjson::ondemand::json_type::null:
        return IsNull(v) || ctx.Fail(path, "not JSON");
    }
    return ctx.Fail(path, "not JSON");
}

// A key as written, up to its closing quote (for a key without escapes).
inline std::string_view RawKey(simdjson::ondemand::raw_json_string key) {
    const char* end = key.raw();
    while (*end != '"')
        ++end;
    return std::string_view(key.raw(), static_cast<size_t>(end - key.raw()));
}

template <class T>
bool ReadFields(simdjson::ondemand::object obj, T& out, const Path& path, Context& ctx) {
    using Table = FieldTable<T>;
    size_t expected = 0;
    for (auto result : obj) {
        simdjson::ondemand::field field;
        if (std::move(result).get(field) != simdjson::SUCCESS) return ctx.Fail(path, "unreadable key");
        size_t index = FindField<T>(field.key(), expected);
        if (index == Table::count) {
            std::string_view key;
            if (!HasEscapes(field.key()))
                key = RawKey(field.key());
            else if (field.unescaped_key().get(key) != simdjson::SUCCESS)
                return ctx.Fail(path, "unreadable key");
            else
                index = FindField<T>(key);
            if (index == Table::count) {
                // no field of that name
                if (!CheckSkipped(field.value(), Path{&path, key, 0}, ctx)) return false;
                continue;
            }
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

template <class L>
bool ReadElements(simdjson::ondemand::array arr, L& out, const Path& path, Context& ctx) {
    using T = typename L::value_type;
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

// ---- documents and lists read from their text ----
// Most of the master data by count is small values: tens of thousands of short lists of true and false,
// numbers and short texts, for which the parser's work per value (finding it among the structural marks,
// then converting it) outweighs the value. So a document whose records hold only such values (numbers,
// true and false, texts, lists and records of them) is read here from its text in one pass, once its
// UTF-8 is checked; and in a document that goes through the parser, a list that holds lists of true and
// false is skipped by the parser as a whole and read the same way. Whatever the text reading does not take
// (a key with escapes, an integer written as 5.0, a value of the wrong kind, a raw control character in a
// text, anything that is not JSON) hands the document or list to the general reader, which reads it by
// the same rules and names the problem; so whatever this reading takes, it reads as the general one would.

template <class F>
struct FieldValue;
template <class C, class M>
struct FieldValue<Platform::Json::Field<C, M>> {
    using type = M;
};

template <class T, class = void>
struct IsTextReadable : std::false_type {};
template <class T>
struct IsTextReadable<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> : std::true_type {};
template <>
struct IsTextReadable<std::string> : std::true_type {};
template <class T>
struct IsTextReadable<T, std::enable_if_t<Platform::Json::IsVector<T>::value>>
    : IsTextReadable<typename T::value_type> {};

template <class R>
constexpr bool FieldsAreTextReadable() {
    using Tuple = std::remove_const_t<decltype(FieldTable<R>::fields)>;
    return []<size_t... I>(std::index_sequence<I...>) {
        return (IsTextReadable<typename FieldValue<std::tuple_element_t<I, Tuple>>::type>::value && ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}
template <class R>
struct IsTextReadable<R, std::enable_if_t<Platform::Json::HasFields<R>::value>>
    : std::bool_constant<FieldsAreTextReadable<R>()> {};

// Whether a list of true and false is somewhere inside: where the text reading pays. Records of numbers
// (the level tables) read faster through the parser, which finds each value without scanning the text.
template <class T, class = void>
struct HoldsFlags : std::false_type {};
template <class T>
struct HoldsFlags<T, std::enable_if_t<Platform::Json::IsVector<T>::value>>
    : std::bool_constant<std::is_same_v<typename T::value_type, bool> ||
                         HoldsFlags<typename T::value_type>::value> {};
template <class R>
constexpr bool SomeFieldHoldsFlags() {
    using Tuple = std::remove_const_t<decltype(FieldTable<R>::fields)>;
    return []<size_t... I>(std::index_sequence<I...>) {
        return (HoldsFlags<typename FieldValue<std::tuple_element_t<I, Tuple>>::type>::value || ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}
template <class R>
struct HoldsFlags<R, std::enable_if_t<Platform::Json::HasFields<R>::value>>
    : std::bool_constant<SomeFieldHoldsFlags<R>()> {};

struct ListText {
    const char* c;
    const char* end;

    explicit ListText(std::string_view raw) : c(raw.data()), end(raw.data() + raw.size()) {}
    // Up to the next quote, backslash or control character. Texts are most of the bytes of the catalogue
    // documents, so they are scanned eight bytes at a time: a byte is flagged when it is below 0x20 or
    // equal to '"' or '\\' (the lowest flag is exact: a borrow only runs upward from a true match).
    void PlainRun() {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
        while (end - c >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
            __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                                        _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
            if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop))) {
                c += std::countr_zero(mask);
                return;
            }
            c += 16;
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
            while (end - c >= 8) {
                uint64_t w;
                std::memcpy(&w, c, 8);
                uint64_t q = w ^ (kOnes * '"'), b = w ^ (kOnes * '\\');
                uint64_t flags = ((w - kOnes * 0x20) & ~w) | ((q - kOnes) & ~q) | ((b - kOnes) & ~b);
                flags &= kHigh;
                if (flags) {
                    c += std::countr_zero(flags) / 8;
                    return;
                }
                c += 8;
            }
        }
        while (c < end && *c != '"' && *c != '\\' && static_cast<unsigned char>(*c) >= 0x20)
            ++c;
    }
    bool Hex4(uint32_t& code) {
        if (end - c < 4) return false;
        code = 0;
        for (int k = 0; k < 4; ++k, ++c) {
            char h = *c;
            uint32_t d = h >= '0' && h <= '9'   ? uint32_t(h - '0')
                         : h >= 'a' && h <= 'f' ? uint32_t(h - 'a' + 10)
                         : h >= 'A' && h <= 'F' ? uint32_t(h - 'A' + 10)
                                                : 16u;
            if (d == 16) return false;
            code = code * 16 + d;
        }
        return true;
    }
    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // one comparison for the characters that are not blanks, which are most
    [[gnu::always_inline]] static bool Blank(char ch) {
        return ch <= ' ' && (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t');
    }
    [[gnu::always_inline]] void Blanks() {
        if (c < end && Blank(*c)) {
            // mostly one space, after a colon or a comma
            if (++c < end && Blank(*c)) BlankRun();
        }
    }
    // The documents are written with indentation, a quarter of their bytes: runs of blanks are skipped
    // sixteen bytes at a time where the processor allows.
    void BlankRun() {
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(' '), newline = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r'),
                      tab = _mm_set1_epi8('\t');
        while (end - c >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
            __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, newline)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, ret), _mm_cmpeq_epi8(v, tab)));
            if (unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu) {
                c += std::countr_zero(other);
                return;
            }
            c += 16;
        }
#endif
        while (c < end && Blank(*c))
            ++c;
    }
    bool Is(char ch) const {
        return c < end && *c == ch;
    }
    bool Take(char ch) {
        if (!Is(ch)) return false;
        ++c;
        return true;
    }
    template <size_t N>
    bool Literal(const char (&word)[N]) {
        constexpr size_t n = N - 1;
        if (static_cast<size_t>(end - c) < n || std::memcmp(c, word, n) != 0) return false;
        c += n;
        return true;
    }
    bool Null() {
        return Is('n') && Literal("null");
    }
    bool Digits() {
        const char* from = c;
        while (c < end && *c >= '0' && *c <= '9')
            ++c;
        return c > from;
    }
    // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool Number(std::string_view& text, bool& integer) {
        const char* from = c;
        Take('-');
        if (Take('0')) {
            if (c < end && *c >= '0' && *c <= '9') return false;
        } else if (!Digits()) {
            return false;
        }
        integer = true;
        if (Take('.')) {
            integer = false;
            if (!Digits()) return false;
        }
        if (Is('e') || Is('E')) {
            ++c;
            integer = false;
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        text = std::string_view(from, static_cast<size_t>(c - from));
        return true;
    }
    // "name" at the cursor, taken when it is there.
    [[gnu::always_inline]] bool QuotedIs(std::string_view name) {
        size_t n = name.size();
        if (static_cast<size_t>(end - c) < n + 2 || c[0] != '"' || c[n + 1] != '"') return false;
        const char* a = c + 1;
        const char* b = name.data();
        for (; n >= 8; n -= 8, a += 8, b += 8) {
            uint64_t x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x != y) return false;
        }
        for (; n > 0; --n)
            if (*a++ != *b++) return false;
        c += name.size() + 2;
        return true;
    }
    // A text, its escapes resolved. Refused (for the general reader to judge) when it holds a raw control
    // character or an escape JSON does not have, such as a lone surrogate.
    bool String(std::string& out) {
        if (!Take('"')) return false;
        const char* run = c;
        PlainRun();
        if (Is('"')) {
            // a field is mostly read once, into an empty text: building it is cheaper than replacing
            if (out.empty())
                out = std::string(run, static_cast<size_t>(c - run));
            else
                out.assign(run, static_cast<size_t>(c - run));
            ++c;
            return true;
        }
        out.assign(run, static_cast<size_t>(c - run));
        while (c < end) {
            if (*c == '"') {
                ++c;
                return true;
            }
            if (*c != '\\') return false; // a raw control character
            if (++c == end) return false;
            switch (*c++) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t code = 0;
                if (!Hex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) return false;
                if (code >= 0xD800 && code <= 0xDBFF) { // the first half of a pair
                    uint32_t low = 0;
                    if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
            run = c;
            PlainRun();
            out.append(run, static_cast<size_t>(c - run));
        }
        return false;
    }
    // Any value, checked as strictly as it is read, for a key without a field.
    bool SkipValue(int depth = 0) {
        if (depth > 32) return false;
        std::string ignored;
        std::string_view number;
        bool integer = false;
        if (Is('"')) return String(ignored);
        if (Is('t')) return Literal("true");
        if (Is('f')) return Literal("false");
        if (Is('n')) return Literal("null");
        char close = Take('[') ? ']' : Take('{') ? '}' : 0;
        // a number beyond what a 64-bit integer or a double holds makes the document unreadable, and a
        // long integer may be one: the general reader judges those
        if (!close) {
            if (!Number(number, integer)) return false;
            if (integer) return number.size() <= 18;
            double d = 0;
            return std::from_chars(number.data(), number.data() + number.size(), d).ec == std::errc();
        }
        Blanks();
        if (Take(close)) return true;
        while (true) {
            Blanks();
            if (close == '}') {
                if (!String(ignored)) return false;
                Blanks();
                if (!Take(':')) return false;
                Blanks();
            }
            if (!SkipValue(depth + 1)) return false;
            Blanks();
            if (Take(',')) continue;
            return Take(close);
        }
    }
    // A key without escapes or raw control characters (a key with them goes to the general reader, which
    // unescapes it or names the problem).
    bool Key(std::string_view& key) {
        if (!Take('"')) return false;
        const char* from = c;
        while (c < end && *c != '"' && *c != '\\' && static_cast<unsigned char>(*c) >= 0x20)
            ++c;
        if (!Is('"')) return false;
        key = std::string_view(from, static_cast<size_t>(c - from));
        ++c;
        return true;
    }
};

template <class T>
bool ReadText(ListText& t, T& out);

// An integer of up to 18 digits (checked by the caller to be one), which cannot overflow.
inline bool ShortInteger(std::string_view n, int64_t& out) {
    bool negative = !n.empty() && n[0] == '-';
    size_t from = negative ? 1 : 0;
    if (n.size() - from > 18) return false;
    int64_t v = 0;
    for (size_t k = from; k < n.size(); ++k)
        v = v * 10 + (n[k] - '0');
    out = negative ? -v : v;
    return true;
}

// A number such as 0.035 or -12.5, read exactly: its digits as an integer below 2^53 divided by a power
// of ten up to 10^22, both exact in a double, so the one rounding of the division is the correct
// rounding of the number. Anything longer or with an exponent is left to the full conversion.
inline bool ShortDecimal(std::string_view n, double& out) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* c = n.data();
    const char* end = c + n.size();
    bool negative = c < end && *c == '-';
    if (negative) ++c;
    uint64_t digits = 0;
    int count = 0, fraction = -1;
    for (; c < end; ++c) {
        if (*c == '.') {
            fraction = 0;
            continue;
        }
        if (*c < '0' || *c > '9' || ++count > 15) return false; // an exponent, or too many digits
        digits = digits * 10 + static_cast<uint64_t>(*c - '0');
        if (fraction >= 0) ++fraction;
    }
    double d = static_cast<double>(digits);
    if (fraction > 0) d /= kPowers[fraction];
    out = negative ? -d : d;
    return true;
}

// simdjson 3.0 misreads a long number whose integer part is 0 (its digit count overflows:
// 0.95000000000000000000 reads as 0.0277) and refuses some it could read (0e400000000000000000000), so a
// number of more than 19 characters is checked and converted here as the text reading does it.
inline simdjson::error_code GetDouble(value& v, double& out) {
    std::string_view raw = v.raw_json_token();
    while (!raw.empty() && ListText::Blank(raw.back()))
        raw.remove_suffix(1);
    if (raw.size() <= 19) return v.get_double().get(out);
    ListText t(raw);
    std::string_view n;
    bool integer = false;
    if (!t.Number(n, integer) || t.c != t.end) return v.get_double().get(out); // simdjson names the kind
    return std::from_chars(n.data(), n.data() + n.size(), out).ec == std::errc() ? simdjson::SUCCESS
                                                                                 : simdjson::NUMBER_ERROR;
}

template <class R>
struct TextFieldReaders {
    using Reader = bool (*)(ListText&, R&);
    template <size_t I>
    static bool ReadOne(ListText& t, R& out) {
        return ReadText(t, out.*(std::get<I>(FieldTable<R>::fields).member));
    }
    template <size_t... I>
    static constexpr std::array<Reader, sizeof...(I)> Make(std::index_sequence<I...>) {
        return {&ReadOne<I>...};
    }
    static constexpr auto readers = Make(std::make_index_sequence<FieldTable<R>::count>{});
};

// Field names are a few letters: compared in place, byte by byte.
inline bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

template <class R>
size_t FindTextField(std::string_view key, size_t expected) {
    using Table = FieldTable<R>;
    for (size_t n = 0; n < Table::count; ++n) {
        size_t i = expected + n < Table::count ? expected + n : expected + n - Table::count;
        if (SameText(Table::names[i], key)) return i;
    }
    return Table::count;
}

// A value of one of the plain kinds; a null leaves it as it is, as in the general reader.
template <class T>
[[gnu::always_inline]] inline bool ReadPlainText(ListText& t, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (t.Is('t')) {
            if (!t.Literal("true")) return false;
            out = true;
            return true;
        }
        if (t.Is('f')) {
            if (!t.Literal("false")) return false;
            out = false;
            return true;
        }
        return t.Null();
    } else {
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            // most numbers are short integers: read in the one pass that finds their end
            const char* from = t.c;
            bool negative = t.Take('-');
            int64_t v = 0;
            int digits = 0;
            while (t.c < t.end && *t.c >= '0' && *t.c <= '9' && digits < 18) {
                v = v * 10 + (*t.c++ - '0');
                ++digits;
            }
            bool more =
                t.c < t.end && ((*t.c >= '0' && *t.c <= '9') || *t.c == '.' || *t.c == 'e' || *t.c == 'E');
            if (digits > 0 && !more && (digits == 1 || from[negative ? 1 : 0] != '0')) {
                out = static_cast<T>(negative ? -v : v);
                return true;
            }
            t.c = from; // a longer one, or one to refuse, is read below
        }
        if (t.Null()) return true;
        std::string_view n;
        bool integer = false;
        if (!t.Number(n, integer)) return false;
        if constexpr (std::is_floating_point_v<T>) {
            double d = 0;
            if (!ShortDecimal(n, d) && std::from_chars(n.data(), n.data() + n.size(), d).ec != std::errc())
                return false;
            return ToFloating(d, out);
        } else {
            if (!integer) return false;
            int64_t i = 0;
            if (!ShortInteger(n, i) && std::from_chars(n.data(), n.data() + n.size(), i).ec != std::errc())
                return false;
            out = static_cast<T>(i);
        }
        return true;
    }
}

template <class T>
bool ReadText(ListText& t, T& out) {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return ReadPlainText(t, out);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return t.Null() || t.String(out);
    } else if constexpr (Platform::Json::IsVector<T>::value) {
        using U = typename T::value_type;
        if (!t.Take('[')) return t.Null();
        out.clear();
        t.Blanks();
        if (t.Take(']')) return true;
        while (true) {
            t.Blanks();
            if constexpr (std::is_arithmetic_v<U> || std::is_enum_v<U>) {
                U item{};
                if (!ReadPlainText(t, item)) return false;
                out.push_back(item);
            } else {
                if (out.capacity() == 0) out.reserve(2);
                if (!ReadText(t, out.emplace_back())) return false;
            }
            t.Blanks();
            if (t.Take(',')) continue;
            return t.Take(']');
        }
    } else {
        if (!t.Take('{')) return t.Null();
        t.Blanks();
        if (t.Take('}')) return true;
        using Table = FieldTable<T>;
        size_t expected = 0;
        while (true) {
            t.Blanks();
            // documents list keys in declaration order: the next field's name is tried in place first
            size_t index =
                expected < Table::count && t.QuotedIs(Table::names[expected]) ? expected : Table::count;
            if (index == Table::count) {
                std::string_view key;
                if (!t.Key(key)) return false;
                index = FindTextField<T>(key, expected);
            }
            t.Blanks();
            if (!t.Take(':')) return false;
            t.Blanks();
            if (index == Table::count) {
                if (!t.SkipValue()) return false; // a key without a field
            } else {
                if (!TextFieldReaders<T>::readers[index](t, out)) return false;
                expected = index + 1;
            }
            t.Blanks();
            if (t.Take(',')) continue;
            return t.Take('}');
        }
    }
}

// A parser for each list being read again by the general reader while the document's own parser is
// still iterating; lists inside such a list may need one more.
class ListParsers {
public:
    ListParsers() {
        if (depth_ == parsers_.size()) parsers_.push_back(std::make_unique<simdjson::ondemand::parser>());
        parser_ = parsers_[depth_++].get();
    }
    ~ListParsers() { --depth_; }
    ListParsers(const ListParsers&) = delete;
    ListParsers& operator=(const ListParsers&) = delete;
    simdjson::ondemand::parser& Get() { return *parser_; }

private:
    static inline thread_local std::vector<std::unique_ptr<simdjson::ondemand::parser>> parsers_;
    static inline thread_local size_t depth_ = 0;
    simdjson::ondemand::parser* parser_ = nullptr;
};

// The general reading of a list from its text, for what the text reading does not take.
template <class L>
bool ReadListText(std::string_view raw, L& out, const Path& path, Context& ctx) {
    ListParsers parser;
    simdjson::padded_string padded(raw);
    simdjson::ondemand::document doc;
    simdjson::ondemand::array arr;
    if (parser.Get().iterate(padded).get(doc) != simdjson::SUCCESS ||
        doc.get_array().get(arr) != simdjson::SUCCESS)
        return ctx.Fail(path, "unreadable list");
    return ReadElements(arr, out, path, ctx);
}

template <class T>
bool ReadFromText(simdjson::ondemand::array arr, T& out, const Path& path, Context& ctx) {
    std::string_view raw;
    if (arr.raw_json().get(raw) != simdjson::SUCCESS) return ctx.Fail(path, "unreadable list");
    ListText text(raw);
    if (ReadText(text, out)) return true;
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
        if (GetDouble(v, d) == simdjson::SUCCESS)
            return ToFloating(d, out) || ctx.Fail(path, "a number beyond the range of the field");
        return IsNull(v) || ctx.Fail(path, "expected a number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        std::string_view s;
        if (v.get_string().get(s) == simdjson::SUCCESS) {
            // a field is mostly read once, into an empty text: building it is cheaper than replacing
            if (out.empty())
                out = std::string(s);
            else
                out.assign(s.data(), s.size());
            return true;
        }
        return IsNull(v) || ctx.Fail(path, "expected a text");
    } else if constexpr (Platform::Json::IsVector<T>::value) {
        simdjson::ondemand::array arr;
        if (v.get_array().get(arr) != simdjson::SUCCESS)
            return IsNull(v) || ctx.Fail(path, "expected a list");
        if constexpr (IsTextReadable<T>::value && HoldsFlags<T>::value)
            return ReadFromText(arr, out, path, ctx);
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
Platform::Result<T> ReadDocument(std::string_view text, const Path& root, Fill fill) {
    simdjson::ondemand::document doc;
    simdjson::padded_string_view padded = Padded(text);
    if (auto err = Parser().iterate(padded).get(doc); err != simdjson::SUCCESS)
        return Platform::Result<T>::Fail(std::string("not JSON: ") + simdjson::error_message(err));
    T out{};
    Context ctx;
    if (!fill(doc, out, root, ctx)) return Platform::Result<T>::Fail(ctx.error);
    // The parser stops at the end of the root value; anything but blanks after it (a second document
    // joined on, a stray bracket) means the text is not one JSON document.
    if (const char* rest = nullptr; doc.current_location().get(rest) == simdjson::SUCCESS) {
        std::string where = "not JSON: more text after the end of the document, at byte " +
                            std::to_string(rest - padded.data());
        ctx.Fail(root, where.c_str());
        return Platform::Result<T>::Fail(ctx.error);
    }
    return out;
}

// Why the root is not of the expected kind: not JSON at all, or JSON of another shape. Only run on the
// error path, so the full parse costs nothing in a good load.
inline const char* RootProblem(std::string_view text, const char* expected) {
    simdjson::dom::parser dom;
    simdjson::dom::element ignored;
    return dom.parse(text.data(), text.size()).get(ignored) == simdjson::SUCCESS ? expected : "not JSON";
}

// The whole document read from its text, when it opens with the kind expected; false leaves it to the
// general reader (out may then hold part of it).
template <class T>
bool ReadWholeText(std::string_view text, char open, T& out) {
    if constexpr (!IsTextReadable<T>::value) {
        return false;
    } else {
        if (!simdjson::validate_utf8(text.data(), text.size())) return false;
        ListText t(text);
        t.Blanks();
        if (!t.Is(open) || !ReadText(t, out)) return false;
        t.Blanks();
        return t.c == t.end;
    }
}

// The general reading of a list document, also when the text reading would take it.
template <class T>
Platform::Result<std::vector<T>> ReadListThroughParser(std::string_view text) {
    return ReadDocument<std::vector<T>>(
        text, Path{nullptr, "Items", 0},
        [text](simdjson::ondemand::document& doc, std::vector<T>& out, const Path& root, Context& ctx) {
            simdjson::ondemand::array arr;
            if (doc.get_array().get(arr) != simdjson::SUCCESS)
                return ctx.Fail(root, RootProblem(text, "expected a list"));
            return ReadElements(arr, out, root, ctx);
        });
}

} // namespace detail

// A document that is one JSON object.
template <class T>
Platform::Result<T> ReadObject(std::string_view text) {
    if (T out{}; detail::ReadWholeText(text, '{', out)) return out;
    return detail::ReadDocument<T>(
        text, detail::Path{},
        [text](simdjson::ondemand::document& doc, T& out, const detail::Path& root, detail::Context& ctx) {
            simdjson::ondemand::object obj;
            if (doc.get_object().get(obj) != simdjson::SUCCESS)
                return ctx.Fail(root, detail::RootProblem(text, "expected an object"));
            return detail::ReadFields(obj, out, root, ctx);
        });
}

// A document that is a JSON array of records (error paths read "Items[3].Cost").
template <class T>
Platform::Result<std::vector<T>> ReadList(std::string_view text) {
    if (std::vector<T> out; detail::ReadWholeText(text, '[', out)) return out;
    return detail::ReadListThroughParser<T>(text);
}

} // namespace Tallowmere::MasterReader
