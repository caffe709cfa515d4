#pragma once
// A small RGBA canvas for the pictures that programs draw at run time (not the asset generator's art):
// smoothed discs and rectangles, text in a built-in segment font, PNG encoding. Shared by the client and
// the sandbox server, so that a picture one of them draws looks the same in the other.
#include <cstdint>
#include <string>
#include <vector>

namespace Tallowmere::Art {

struct Rgba {
    float r, g, b, a; // 0 to 1, not premultiplied
};

// 0xRRGGBB as a colour.
Rgba Hex(uint32_t rgb, float a = 1);

class Canvas {
public:
    Canvas(int w, int h);

    int Width() const { return w_; }
    int Height() const { return h_; }
    // Blends `c` with coverage `k` (0 to 1) over the pixel.
    void Blend(int x, int y, Rgba c, float k);
    // A filled ellipse, edges smoothed by 4 × 4 samples per pixel.
    void Ellipse(float cx, float cy, float rx, float ry, Rgba c);
    void Rect(float x0, float y0, float x1, float y1, Rgba c);
    // ASCII text of the built-in segment font, `scale` pixels per font unit, centred on (cx, cy).
    void Text(const std::string& text, float cx, float cy, float scale, Rgba c);

    // The pixels as 8-bit RGBA, top row first.
    std::vector<uint8_t> Rgba8() const;
    std::string Png() const;
    static std::string EncodeRgba(const unsigned char* rgba, int w, int h);

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

} // namespace Tallowmere::Art
