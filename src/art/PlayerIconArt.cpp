/*
 * Builds the fallback icon from id and name alone, so equal inputs give the same picture wherever
 * it is drawn.
 */
#include "art/PlayerIconArt.h"

#include <cctype>
#include <cstdlib>

namespace Tallowmere::Art {

Canvas DrawDefaultPlayerIcon(int64_t userId, std::string_view displayName) {
    static const uint32_t palette[] = {0xD9534F, 0x3B7DD8, 0x3FA34D, 0xE0A526,
                                       0x8E5BC4, 0x2AA8A8, 0xE06C9F, 0x6D7B8D};
    // The cast makes a negative id wrap instead of overflowing; id 10 gives 26544357610, remainder
    // 2 by 8, hence the third colour.
    uint64_t h = static_cast<uint64_t>(userId) * 2654435761u;
    Rgba base = Hex(palette[h % (sizeof palette / sizeof palette[0])]);
    char initial = 0;
    for (char ch : displayName)
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            initial = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            break;
        }
    // Reached for an empty name or one without a letter or digit; id -37 gives '7'.
    if (!initial) initial = static_cast<char>('0' + static_cast<int>(std::llabs(userId) % 10));
    static_assert(cPlayerIconSize == 128, "the drawing below is for 128 x 128");
    Canvas c(cPlayerIconSize, cPlayerIconSize);
    c.Ellipse(64, 64, 62, 62, Rgba{base.r * 0.6f, base.g * 0.6f, base.b * 0.6f, 1});
    c.Ellipse(64, 62, 56, 56, base);
    c.Ellipse(52, 44, 30, 20, Rgba{1, 1, 1, 0.15f});
    // The shadow goes first, so the white letter covers it.
    c.Text(std::string(1, initial), 66, 68, 9, Rgba{0, 0, 0, 0.25f});
    c.Text(std::string(1, initial), 64, 64, 9, Rgba{1, 1, 1, 1});
    return c;
}

} // namespace Tallowmere::Art
