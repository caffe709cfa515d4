/*
 * Reads values out of a ContentValue and turns values, kinds and whole arrays into diagnostic
 * text. The typed getters never convert: an Int 3 read with AsDouble gives 0.0, not 3.0, so a zero
 * alone does not prove the kind matched.
 */
#include "net/ContentArray.h"

#include <fmt/format.h>

namespace Tallowmere::Platform {

int32_t ContentValue::AsInt() const {
    auto* v = std::get_if<int32_t>(&value_);
    return v ? *v : 0;
}

double ContentValue::AsDouble() const {
    auto* v = std::get_if<double>(&value_);
    return v ? *v : 0.0;
}

float ContentValue::AsFloat() const {
    auto* v = std::get_if<float>(&value_);
    return v ? *v : 0.0f;
}

const std::string& ContentValue::AsString() const {
    // Static because a reference is returned: the fallback has to outlive the call.
    static const std::string empty;
    auto* v = std::get_if<std::string>(&value_);
    return v ? *v : empty;
}

std::string ContentValue::ToString() const {
    switch (GetKind()) {
    case Kind::Int:
        return fmt::format("{}", AsInt());
    case Kind::Double:
        return fmt::format("{}", AsDouble());
    case Kind::Float:
        return fmt::format("{}f", AsFloat());
    case Kind::String:
        // The text goes between the quotes unescaped, so a quote inside it prints as it is.
        return fmt::format("\"{}\"", AsString());
    }
    return {};
}

std::string_view ToString(ContentValue::Kind kind) {
    switch (kind) {
    case ContentValue::Kind::Int:
        return "int";
    case ContentValue::Kind::Double:
        return "double";
    case ContentValue::Kind::Float:
        return "float";
    case ContentValue::Kind::String:
        return "string";
    }
    return "?";
}

std::string ToString(const ContentArray& content) {
    std::string out = "[";
    for (size_t i = 0; i < content.size(); ++i) {
        if (i) out += ", ";
        out += content[i].ToString();
    }
    out += "]";
    return out;
}

} // namespace Tallowmere::Platform
