/*
 * Converts colours between hex text and floats, two digits per channel.
 */
#include "platform/Geometry.h"

#include <algorithm>
#include <fmt/format.h>

namespace Tallowmere::Platform {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

bool Color::Parse(std::string_view text, Color& out) {
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    float v[4] = {0, 0, 0, 1};
    // Each pass reads two digits into one channel: "#FF8000" gives 1, 0.502, 0 and leaves alpha at
    // 1.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        v[i / 2] = static_cast<float>(hi * 16 + lo) / 255.f;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

std::string Color::ToHex() const {
    // Rounds to the nearest byte after clamping: 0.5 becomes 128, written 80, and parsed colours
    // give back their own digits.
    auto byte = [](float f) { return static_cast<int>(std::clamp(f, 0.f, 1.f) * 255.f + 0.5f); };
    return fmt::format("#{:02X}{:02X}{:02X}{:02X}", byte(r), byte(g), byte(b), byte(a));
}

} // namespace Tallowmere::Platform
