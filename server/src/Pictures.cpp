/*
 * Draws the server's own pictures and turns uploaded ones into PNG. The drawing functions paint
 * shapes on a canvas from back to front, so the order of the calls decides what covers what, and
 * return the encoded bytes. They use no random values or stored state. Uploads are checked by size
 * and header before they are decoded, then encoded again from the bare pixels, so the uploaded
 * file's own bytes are not kept.
 */
#include "Pictures.h"

#include "art/Canvas.h"
#include "art/PlayerIconArt.h"

#include <stb/stb_image.h>

namespace Tallowmere::Server {

using Art::Canvas;
using Art::Hex;
using Art::Rgba;

std::string DefaultIconPng(int64_t userId, const std::string& displayName) {
    return Art::DrawDefaultPlayerIcon(userId, displayName).Png();
}

std::string ItemIconPng(int64_t itemId) {
    Canvas c(128, 128);
    c.Ellipse(64, 64, 62, 62, Hex(0x2B2238));
    c.Ellipse(64, 64, 58, 58, Hex(0x3C3150));
    // Items 1 and 2 differ in the colour of the liquid and the "MAX" label; any other id gets the
    // pouch, so an unknown item still has a picture.
    if (itemId == 1 || itemId == 2) {
        Rgba liquid = itemId == 1 ? Hex(0xE04848) : Hex(0xF2B630);
        c.Rect(54, 22, 74, 30, Hex(0x9C6B3C));                  // cork
        c.Rect(56, 30, 72, 50, Rgba{0.85f, 0.92f, 1.0f, 0.6f}); // neck
        c.Ellipse(64, 78, 32, 32, Rgba{0.85f, 0.92f, 1.0f, 0.6f});
        c.Ellipse(64, 84, 27, 24, liquid);
        c.Ellipse(52, 70, 8, 12, Rgba{1, 1, 1, 0.45f});
        if (itemId == 2) c.Text("MAX", 64, 86, 3, Hex(0xFFFFFF));
    } else {
        c.Ellipse(64, 80, 36, 30, Hex(0x8E5BC4)); // pouch
        c.Rect(52, 38, 76, 52, Hex(0x8E5BC4));
        c.Rect(48, 50, 80, 56, Hex(0xE0A526));    // string
        c.Ellipse(64, 82, 12, 12, Hex(0x6FE3F0)); // gem
        c.Ellipse(60, 78, 4, 4, Rgba{1, 1, 1, 0.7f});
    }
    return c.Png();
}

std::string BannerPng() {
    const int w = 1024, h = 256;
    Canvas c(w, h);
    // A night sky fading into the glow of a candle.
    for (int y = 0; y < h; ++y) {
        // Runs from 0 at the top to just under 1 at the bottom. Row 128 has t = 0.5 and the colour
        // (0.275, 0.12, 0.17).
        float t = static_cast<float>(y) / h;
        Rgba row{0.10f + 0.35f * t, 0.06f + 0.12f * t, 0.22f - 0.10f * t, 1};
        c.Rect(0, static_cast<float>(y), w, static_cast<float>(y + 1), row);
    }
    // The multipliers scatter the stars but give the same places on each run: star 3 lands at x =
    // 1191 % 1024 = 167, y = 393 % 120 = 33.
    for (int i = 0; i < 40; ++i) {
        float x = static_cast<float>((i * 397) % w), y = static_cast<float>((i * 131) % 120);
        c.Ellipse(x, y, 1.5f, 1.5f, Rgba{1, 1, 0.9f, 0.7f});
    }
    const float candles[] = {56, 124, 900, 968};
    for (float x : candles) {
        c.Rect(x - 14, 150, x + 14, 256, Hex(0xF3E6C8));
        c.Ellipse(x, 128, 30, 40, Rgba{1, 0.75f, 0.3f, 0.25f});
        c.Ellipse(x, 128, 9, 20, Hex(0xFFB640));
        c.Ellipse(x, 134, 4, 10, Hex(0xFFF3C0));
    }
    // The shadow goes first, 4 pixels right and down, so the title covers most of it.
    c.Text("TALLOWMERE", w / 2.0f + 4, 104, 11, Rgba{0, 0, 0, 0.4f});
    c.Text("TALLOWMERE", w / 2.0f, 100, 11, Hex(0xFFE9B0));
    c.Text("RANKED SEASON NOW ON", w / 2.0f, 190, 4, Hex(0xFFFFFF));
    return c.Png();
}

bool NormalizeIconUpload(const std::string& bytes, std::string& png, std::string& error) {
    int w = 0, h = 0, n = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int size = static_cast<int>(bytes.size());
    // The length test comes first, so the int size is used only for at most 4 MiB, which fits. The
    // info call reads the dimensions without decoding the pixels.
    if (bytes.size() > 4 * 1024 * 1024 || !stbi_info_from_memory(data, size, &w, &h, &n)) {
        error = "not a picture";
        return false;
    }
    // Checked before decoding, which limits the pixel buffer to 1024 × 1024 × 4 bytes, or 4 MiB,
    // however well the file was compressed.
    if (w < 1 || h < 1 || w > 1024 || h > 1024) {
        error = "the picture must be at most 1024 pixels a side";
        return false;
    }
    // The last argument asks for four channels whatever the file has, as EncodeRgba expects; n
    // still reports the file's own count.
    unsigned char* rgba = stbi_load_from_memory(data, size, &w, &h, &n, 4);
    if (!rgba) {
        error = "not a picture";
        return false;
    }
    png = Canvas::EncodeRgba(rgba, w, h);
    stbi_image_free(rgba);
    return !png.empty();
}

} // namespace Tallowmere::Server
