#pragma once
// The content of a battle event: an ordered array of values of four kinds kept apart on the wire:
// 32-bit signed integers, doubles, floats and strings. A value never changes kind in transit (a float
// 2.0 arrives as a float, not as an integer), so receivers can check kinds strictly.
//
//   ContentArray content{3, 1, 2.5, 0.5f, "abc"};   // int, int, double, float, string
//   if (content[2].IsDouble()) use(content[2].AsDouble());
//
// Only int32_t, double, float and text convert implicitly; bool, 64-bit and unsigned integers do not
// compile, so a value's kind is always the one the caller meant.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Tallowmere::Platform {

class ContentValue {
public:
    enum class Kind : uint8_t { Int = 0, Double = 1, Float = 2, String = 3 };

    ContentValue() : value_(int32_t{0}) {}
    ContentValue(int32_t v) : value_(v) {}
    ContentValue(double v) : value_(v) {}
    ContentValue(float v) : value_(v) {}
    ContentValue(std::string v) : value_(std::move(v)) {}
    ContentValue(std::string_view v) : value_(std::string(v)) {}
    ContentValue(const char* v) : value_(std::string(v ? v : "")) {}
    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    ContentValue(T) = delete; // bool, char, 64-bit and unsigned integers: say which kind is meant

    Kind GetKind() const { return static_cast<Kind>(value_.index()); }
    bool IsInt() const { return GetKind() == Kind::Int; }
    bool IsDouble() const { return GetKind() == Kind::Double; }
    bool IsFloat() const { return GetKind() == Kind::Float; }
    bool IsString() const { return GetKind() == Kind::String; }

    // The value when it has that kind; zero or the empty text otherwise.
    int32_t AsInt() const;
    double AsDouble() const;
    float AsFloat() const;
    const std::string& AsString() const;

    // Same kind and same value (a NaN equals nothing, as in IEEE arithmetic).
    bool operator==(const ContentValue& other) const { return value_ == other.value_; }
    bool operator!=(const ContentValue& other) const { return !(*this == other); }

    // Diagnostic text: 5, 2.5, 0.5f, "abc".
    std::string ToString() const;

private:
    std::variant<int32_t, double, float, std::string> value_;
};

using ContentArray = std::vector<ContentValue>;

std::string_view ToString(ContentValue::Kind kind);
// Diagnostic text of a whole array: [5, 2.5, 0.5f, "abc"].
std::string ToString(const ContentArray& content);

} // namespace Tallowmere::Platform
