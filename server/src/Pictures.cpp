/*
 * Draws icons and the banner on a floating-point canvas and turns them into PNG bytes in memory
 * with the stb libraries. Shapes are painted from back to front, and each one reaches the pixels
 * through Blend, so the order of the drawing calls decides what is visible. Nothing random goes
 * in: the same arguments give the same picture. Uploaded icons skip the drawing; they are decoded
 * to plain RGBA and pass through the same PNG encoder.
 */
#include "Pictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace Tallowmere::Server {

namespace {

// Channels run from 0 to 1, and the colour is not multiplied by alpha; Blend and Png both rely on
// that.
struct Rgba {
    float r, g, b, a;
};

// Pixels are stored row by row from the top left and start fully transparent, so whatever no shape
// covers, such as the corners around a disc, stays clear.
class Canvas {
public:
    Canvas(int w, int h)
        : w_(w), h_(h), px_(static_cast<size_t>(w) * static_cast<size_t>(h), Rgba{0, 0, 0, 0}) {}

    // Blends `c` with coverage `k` (0 to 1) over the pixel.
    void Blend(int x, int y, Rgba c, float k) {
        // Clipping here lets shapes reach past the edge without checks of their own.
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || k <= 0) return;
        Rgba& d = px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
        // Coverage scales the colour's alpha. White with alpha 0.5 at full coverage over opaque
        // black gives a = 0.5, outA = 1 and channels of 0.5.
        float a = c.a * std::min(k, 1.0f);
        float outA = a + d.a * (1 - a);
        // Both layers are fully transparent here, and going on would divide by zero.
        if (outA <= 0) return;
        // The three channels need the pixel's old alpha, so d.a must be written last.
        d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
        d.a = outA;
    }

    // A filled ellipse, edges smoothed by 4 × 4 samples per pixel.
    void Ellipse(float cx, float cy, float rx, float ry, Rgba c) {
        // The extra pixel on each side is needed because the cast cuts towards zero instead of
        // rounding down: -0.5 becomes 0, and the margin makes it -1.
        int x0 = static_cast<int>(cx - rx) - 1, x1 = static_cast<int>(cx + rx) + 1;
        int y0 = static_cast<int>(cy - ry) - 1, y1 = static_cast<int>(cy + ry) + 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel, measured
                        // from the centre of the ellipse. Both radii must be non-zero, as the test
                        // below divides by their squares.
                        float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4 - cx;
                        float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4 - cy;
                        if ((px * px) / (rx * rx) + (py * py) / (ry * ry) <= 1) ++inside;
                    }
                // Eight of the 16 samples inside give a coverage of 0.5.
                Blend(x, y, c, static_cast<float>(inside) / 16);
            }
    }

    // Coverage is the exact area of the pixel that the rectangle overlaps, width times height.
    // With x0 = 2.25 and x1 = 4, column 2 gets 0.75, column 3 gets 1 and column 4 is not touched.
    void Rect(float x0, float y0, float x1, float y1, Rgba c) {
        for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
            for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
                float kx = std::min(static_cast<float>(x + 1), x1) - std::max(static_cast<float>(x), x0);
                float ky = std::min(static_cast<float>(y + 1), y1) - std::max(static_cast<float>(y), y0);
                Blend(x, y, c, std::max(0.0f, kx) * std::max(0.0f, ky));
            }
    }

    // ASCII text of the built-in segment font, `scale` pixels per font unit, centred on (cx, cy).
    void Text(const std::string& text, float cx, float cy, float scale, Rgba c) {
        // stb_easy_font takes a writable, null-terminated buffer, hence the copy.
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        float tw = static_cast<float>(stb_easy_font_width(buf.data()));
        float th = 7; // the font's cap height
        // Each quad takes 64 bytes, and the library adds no more quads once the buffer is full, so
        // this size decides how much text can be drawn.
        std::vector<char> vertices(text.size() * 300 + 64);
        int quads = stb_easy_font_print(0, 0, buf.data(), nullptr, vertices.data(),
                                        static_cast<int>(vertices.size()));
        // Turns the centre into the top left corner: at scale 9 the text is 63 pixels high, so oy
        // lies 31.5 above cy.
        float ox = cx - tw * scale / 2, oy = cy - th * scale / 2;
        for (int q = 0; q < quads; ++q) {
            float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
            for (int v = 0; v < 4; ++v) {
                float xy[2];
                // A vertex is 16 bytes: x, y and z as floats, then four colour bytes. Only x and y
                // are used, and memcpy reads them without aliasing or alignment trouble.
                std::memcpy(xy, vertices.data() + (q * 4 + v) * 16, sizeof xy);
                minX = std::min(minX, xy[0]);
                maxX = std::max(maxX, xy[0]);
                minY = std::min(minY, xy[1]);
                maxY = std::max(maxY, xy[1]);
            }
            // The font's quads are upright rectangles, so their bounding box is the quad itself
            // and Rect can fill it.
            Rect(ox + minX * scale, oy + minY * scale, ox + maxX * scale, oy + maxY * scale, c);
        }
    }

    std::string Png() const {
        std::vector<unsigned char> bytes(px_.size() * 4);
        for (size_t i = 0; i < px_.size(); ++i) {
            const Rgba& p = px_[i];
            // Adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. The clamp
            // keeps the cast within 0 to 255.
            bytes[i * 4 + 0] = static_cast<unsigned char>(std::clamp(p.r, 0.0f, 1.0f) * 255 + 0.5f);
            bytes[i * 4 + 1] = static_cast<unsigned char>(std::clamp(p.g, 0.0f, 1.0f) * 255 + 0.5f);
            bytes[i * 4 + 2] = static_cast<unsigned char>(std::clamp(p.b, 0.0f, 1.0f) * 255 + 0.5f);
            bytes[i * 4 + 3] = static_cast<unsigned char>(std::clamp(p.a, 0.0f, 1.0f) * 255 + 0.5f);
        }
        return EncodeRgba(bytes.data(), w_, h_);
    }

    // Static, so that uploads can be encoded without a canvas. The library hands its output to the
    // callback, which appends it to `out`; if encoding fails, the callback is not run and the
    // result is empty.
    static std::string EncodeRgba(const unsigned char* rgba, int w, int h) {
        std::string out;
        stbi_write_png_to_func(
            [](void* ctx, void* data, int size) {
                static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                                       static_cast<size_t>(size));
            },
            &out, w, h, 4, rgba, w * 4);
        return out;
    }

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// Takes 0xRRGGBB: 0xE0A526 gives red 224/255, green 165/255 and blue 38/255.
Rgba Hex(uint32_t rgb, float a = 1) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255, static_cast<float>((rgb >> 8) & 0xFF) / 255,
            static_cast<float>(rgb & 0xFF) / 255, a};
}

} // namespace

std::string DefaultIconPng(int64_t userId, const std::string& displayName) {
    static const uint32_t palette[] = {0xD9534F, 0x3B7DD8, 0x3FA34D, 0xE0A526,
                                       0x8E5BC4, 0x2AA8A8, 0xE06C9F, 0x6D7B8D};
    // The multiplier leaves 1 when divided by eight, the number of colours, so the choice follows
    // the id modulo 8: ids 1 and 9 share a colour. Adding or moving a colour changes the icons of
    // existing players.
    uint64_t h = static_cast<uint64_t>(userId) * 2654435761u;
    Rgba base = Hex(palette[h % (sizeof palette / sizeof palette[0])]);
    char initial = 0;
    // Looks for the first byte that is a letter or digit. The cast to unsigned char is required,
    // because std::isalnum is undefined for negative values, which UTF-8 bytes can be where char
    // is signed.
    for (char ch : displayName)
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            initial = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            break;
        }
    // A name without such a character falls back to the last digit of the id: 57 gives '7'.
    if (!initial) initial = static_cast<char>('0' + static_cast<int>(std::llabs(userId) % 10));
    Canvas c(128, 128);
    // The darker disc forms the rim. The main disc sits 2 pixels higher, which leaves 4 pixels of
    // rim at the top and 8 at the bottom.
    c.Ellipse(64, 64, 62, 62, Rgba{base.r * 0.6f, base.g * 0.6f, base.b * 0.6f, 1});
    c.Ellipse(64, 62, 56, 56, base);
    c.Ellipse(52, 44, 30, 20, Rgba{1, 1, 1, 0.15f});
    // The shadow must come before the letter, which then covers most of it.
    c.Text(std::string(1, initial), 66, 68, 9, Rgba{0, 0, 0, 0.25f});
    c.Text(std::string(1, initial), 64, 64, 9, Rgba{1, 1, 1, 1});
    return c.Png();
}

// Ids 1 and 2 get a red and a yellow potion; any other id gets the pouch, so an unknown id still
// yields a picture.
std::string ItemIconPng(int64_t itemId) {
    Canvas c(128, 128);
    c.Ellipse(64, 64, 62, 62, Hex(0x2B2238));
    c.Ellipse(64, 64, 58, 58, Hex(0x3C3150));
    if (itemId == 1 || itemId == 2) {
        Rgba liquid = itemId == 1 ? Hex(0xE04848) : Hex(0xF2B630);
        c.Rect(54, 22, 74, 30, Hex(0x9C6B3C));                  // cork
        c.Rect(56, 30, 72, 50, Rgba{0.85f, 0.92f, 1.0f, 0.6f}); // neck
        c.Ellipse(64, 78, 32, 32, Rgba{0.85f, 0.92f, 1.0f, 0.6f});
        // Smaller than the glass drawn before it, so a rim of glass stays visible around the
        // liquid.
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
        float t = static_cast<float>(y) / h;
        Rgba row{0.10f + 0.35f * t, 0.06f + 0.12f * t, 0.22f - 0.10f * t, 1};
        // One full row of pixels at a time, with t running from 0 at the top to 255/256 at the
        // bottom.
        c.Rect(0, static_cast<float>(y), w, static_cast<float>(y + 1), row);
    }
    // The remainders scatter the stars in a fixed pattern and keep y below 120. For i = 3, x is
    // 1191 % 1024 = 167 and y is 393 % 120 = 33.
    for (int i = 0; i < 40; ++i) {
        float x = static_cast<float>((i * 397) % w), y = static_cast<float>((i * 131) % 120);
        c.Ellipse(x, y, 1.5f, 1.5f, Rgba{1, 1, 0.9f, 0.7f});
    }
    // Placed in mirrored pairs around the middle at 512: 56 with 968, and 124 with 900.
    const float candles[] = {56, 124, 900, 968};
    for (float x : candles) {
        c.Rect(x - 14, 150, x + 14, 256, Hex(0xF3E6C8));
        // Halo, flame and bright core are painted in this order, as each is smaller than the one
        // before.
        c.Ellipse(x, 128, 30, 40, Rgba{1, 0.75f, 0.3f, 0.25f});
        c.Ellipse(x, 128, 9, 20, Hex(0xFFB640));
        c.Ellipse(x, 134, 4, 10, Hex(0xFFF3C0));
    }
    c.Text("TALLOWMERE", w / 2.0f + 4, 104, 11, Rgba{0, 0, 0, 0.4f});
    c.Text("TALLOWMERE", w / 2.0f, 100, 11, Hex(0xFFE9B0));
    c.Text("RANKED SEASON NOW ON", w / 2.0f, 190, 4, Hex(0xFFFFFF));
    return c.Png();
}

// Storing the re-encoded pixels instead of the upload drops metadata and anything else in the
// file. `png` is left alone until decoding has succeeded.
bool NormalizeIconUpload(const std::string& bytes, std::string& png, std::string& error) {
    int w = 0, h = 0, n = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int size = static_cast<int>(bytes.size());
    // The length test comes first, so the narrowed `size` is used only up to 4 MiB. stbi_info
    // reads the dimensions without decoding the pixels.
    if (bytes.size() > 4 * 1024 * 1024 || !stbi_info_from_memory(data, size, &w, &h, &n)) {
        error = "not a picture";
        return false;
    }
    // Checked before decoding, so a small file that declares a huge picture is turned away before
    // memory is taken for it. The largest accepted one needs 1024 × 1024 × 4 bytes, or 4 MiB.
    if (w < 1 || h < 1 || w > 1024 || h > 1024) {
        error = "the picture must be at most 1024 pixels a side";
        return false;
    }
    // The 4 asks for RGBA whatever the source holds, which is the layout EncodeRgba expects.
    unsigned char* rgba = stbi_load_from_memory(data, size, &w, &h, &n, 4);
    // A readable header does not mean the pixel data can be decoded.
    if (!rgba) {
        error = "not a picture";
        return false;
    }
    png = Canvas::EncodeRgba(rgba, w, h);
    stbi_image_free(rgba);
    return !png.empty();
}

} // namespace Tallowmere::Server
