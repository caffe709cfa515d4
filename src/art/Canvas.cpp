/*
 * A small software canvas that draws antialiased shapes and text into float pixels and exports
 * them as 8-bit RGBA or PNG. Ellipse and Rect work out how much of each pixel they cover and hand
 * that to Blend, the one place where pixels change and where clipping happens. Text is drawn as a
 * set of rectangles. Colours keep straight, not premultiplied, alpha throughout, which is also
 * what the PNG export writes.
 */
#include "art/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stb/stb_image_write.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace Tallowmere::Art {

// Takes 0xRRGGBB and ignores higher bits; 0xFF8000 gives red 1, green 128/255 (about 0.5) and blue
// 0. Opacity comes only from a.
Rgba Hex(uint32_t rgb, float a) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255, static_cast<float>((rgb >> 8) & 0xFF) / 255,
            static_cast<float>(rgb & 0xFF) / 255, a};
}

Canvas::Canvas(int w, int h)
    : w_(w), h_(h), px_(static_cast<size_t>(w) * static_cast<size_t>(h), Rgba{0, 0, 0, 0}) {}

// Source-over blending, with k as the covered share of the pixel. Pixels outside the canvas are
// skipped, so callers need not clip. Red at alpha 0.5 over opaque blue gives outA 1 and a colour
// of half red, half blue.
void Canvas::Blend(int x, int y, Rgba c, float k) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || k <= 0) return;
    Rgba& d = px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
    float a = c.a * std::min(k, 1.0f);
    float outA = a + d.a * (1 - a);
    // Both layers are fully transparent here, and the divisions below would be by zero.
    if (outA <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
}

void Canvas::Ellipse(float cx, float cy, float rx, float ry, Rgba c) {
    // One pixel wider on each side, because the cast cuts towards zero and could otherwise lose a
    // partly covered edge.
    int x0 = static_cast<int>(cx - rx) - 1, x1 = static_cast<int>(cx + rx) + 1;
    int y0 = static_cast<int>(cy - ry) - 1, y1 = static_cast<int>(cy + ry) + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Coverage is estimated from a 4 by 4 grid of sample points, at offsets 0.125, 0.375,
            // 0.625 and 0.875 in each direction. An edge pixel with 8 points inside is blended at
            // 8/16, or half strength.
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4 - cx;
                    float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4 - cy;
                    if ((px * px) / (rx * rx) + (py * py) / (ry * ry) <= 1) ++inside;
                }
            Blend(x, y, c, static_cast<float>(inside) / 16);
        }
}

void Canvas::Rect(float x0, float y0, float x1, float y1, Rgba c) {
    for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
        for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
            // Coverage is the exact overlap of pixel and rectangle, width times height. With x0 =
            // 1.25 and x1 = 3, pixel 1 gets 0.75 and pixel 2 gets 1. The maximum with 0 below
            // keeps two negative overlaps from multiplying into a positive one.
            float kx = std::min(static_cast<float>(x + 1), x1) - std::max(static_cast<float>(x), x0);
            float ky = std::min(static_cast<float>(y + 1), y1) - std::max(static_cast<float>(y), y0);
            Blend(x, y, c, std::max(0.0f, kx) * std::max(0.0f, ky));
        }
}

void Canvas::Text(const std::string& text, float cx, float cy, float scale, Rgba c) {
    // The font functions take a writable, null-terminated char pointer, hence the copy.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    float tw = static_cast<float>(stb_easy_font_width(buf.data()));
    float th = 7; // the font's cap height
    // A quad takes 64 bytes, four vertices of 16, so this allows over four quads per character.
    // The size is passed on as the limit for writing.
    std::vector<char> vertices(text.size() * 300 + 64);
    int quads =
        stb_easy_font_print(0, 0, buf.data(), nullptr, vertices.data(), static_cast<int>(vertices.size()));
    // Top left corner that centres the text on cx, cy: a width of 20 at scale 2 around cx = 100
    // starts at 80.
    float ox = cx - tw * scale / 2, oy = cy - th * scale / 2;
    for (int q = 0; q < quads; ++q) {
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (int v = 0; v < 4; ++v) {
            float xy[2];
            // Position is the first two floats of each 16-byte vertex. Copying them out avoids
            // reading floats through a char buffer's pointer.
            std::memcpy(xy, vertices.data() + (q * 4 + v) * 16, sizeof xy);
            minX = std::min(minX, xy[0]);
            maxX = std::max(maxX, xy[0]);
            minY = std::min(minY, xy[1]);
            maxY = std::max(maxY, xy[1]);
        }
        Rect(ox + minX * scale, oy + minY * scale, ox + maxX * scale, oy + maxY * scale, c);
    }
}

// Rows follow each other without padding, four bytes per pixel. Values are clamped and then
// rounded by adding 0.5, so 0.5 becomes 127.5 + 0.5 = 128.
std::vector<uint8_t> Canvas::Rgba8() const {
    std::vector<uint8_t> bytes(px_.size() * 4);
    for (size_t i = 0; i < px_.size(); ++i) {
        const Rgba& p = px_[i];
        bytes[i * 4 + 0] = static_cast<uint8_t>(std::clamp(p.r, 0.0f, 1.0f) * 255 + 0.5f);
        bytes[i * 4 + 1] = static_cast<uint8_t>(std::clamp(p.g, 0.0f, 1.0f) * 255 + 0.5f);
        bytes[i * 4 + 2] = static_cast<uint8_t>(std::clamp(p.b, 0.0f, 1.0f) * 255 + 0.5f);
        bytes[i * 4 + 3] = static_cast<uint8_t>(std::clamp(p.a, 0.0f, 1.0f) * 255 + 0.5f);
    }
    return bytes;
}

std::string Canvas::Png() const {
    std::vector<uint8_t> bytes = Rgba8();
    return EncodeRgba(bytes.data(), w_, h_);
}

// Expects w * h * 4 bytes with no gap between rows, as the stride of w * 4 says. The writer hands
// its output to the callback, which appends it to out; if encoding fails, the result is an empty
// string.
std::string Canvas::EncodeRgba(const unsigned char* rgba, int w, int h) {
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
        },
        &out, w, h, 4, rgba, w * 4);
    return out;
}

} // namespace Tallowmere::Art
