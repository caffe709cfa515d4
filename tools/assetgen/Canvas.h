#pragma once
// A small drawing surface over cairo: colours, paths of the shapes the pictures are made of, gradient
// fills, outlines and labels. Every recipe draws through it, so the look stays consistent.
#include <cairo.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tallowmere::AssetGen {

struct Color {
    double r = 0, g = 0, b = 0, a = 1;

    // "#RRGGBB" or "#RRGGBBAA"; black for anything else.
    static Color Hex(std::string_view hex);
    // Hue in degrees, saturation and value in 0…1.
    static Color Hsv(double h, double s, double v, double a = 1);
    static Color Mix(const Color& x, const Color& y, double t);
    Color Lighter(double t) const { return Mix(*this, {1, 1, 1, a}, t); }
    Color Darker(double t) const { return Mix(*this, {0, 0, 0, a}, t); }
    Color WithAlpha(double alpha) const { return {r, g, b, alpha}; }
};

// Frees the font caches that cairo and fontconfig keep for the whole process (call once at the end, when
// no canvas is left), so leak checkers see a clean exit.
void ReleaseFontCaches();

struct Stop {
    double offset;
    Color color;
};

struct Point {
    double x, y;
};

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    cairo_t* Cr() const { return cr_; }

    // Writes the picture as PNG; false with a reason when it cannot.
    bool SavePng(const std::filesystem::path& file, std::string* error) const;
    // The pixels as straight (not premultiplied) RGBA, top row first.
    std::vector<unsigned char> Rgba() const;

    void Save() { cairo_save(cr_); }
    void Restore() { cairo_restore(cr_); }
    void Translate(double x, double y) { cairo_translate(cr_, x, y); }
    void Rotate(double radians) { cairo_rotate(cr_, radians); }
    void Scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
    void NewPath() { cairo_new_path(cr_); }
    void Clip() { cairo_clip(cr_); }

    // Paths (each starts a new sub-path; nothing is drawn until a fill or stroke).
    void RoundedRect(double x, double y, double w, double h, double radius);
    void Circle(double cx, double cy, double radius);
    void Ellipse(double cx, double cy, double rx, double ry);
    void Star(double cx, double cy, double outer, double inner, int points, double rotation = 0);
    void Polygon(const std::vector<Point>& points);
    void Line(double x0, double y0, double x1, double y1);
    void Arc(double cx, double cy, double radius, double a0, double a1);

    // Fills and strokes; the *Keep forms keep the path for a following outline.
    void Fill(const Color& c, bool keep = false);
    void FillLinear(double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops,
                    bool keep = false);
    void FillRadial(double cx, double cy, double r0, double r1, std::initializer_list<Stop> stops,
                    bool keep = false);
    void Stroke(const Color& c, double width, bool keep = false);
    void StrokeRound(const Color& c, double width, bool keep = false);
    // Paints the whole surface (inside the current clip).
    void Paint(const Color& c);
    void PaintRadial(double cx, double cy, double r0, double r1, std::initializer_list<Stop> stops);
    void PaintLinear(double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops);

    // Another canvas's picture painted into the rectangle (x, y, w, h), mirrored left to right when flipX,
    // at the given opacity: how a picture is built from the game's own pieces.
    void DrawCanvas(const Canvas& picture, double x, double y, double w, double h, bool flipX = false,
                    double alpha = 1);

    // A soft glow: concentric translucent discs fading out.
    void Glow(double cx, double cy, double radius, const Color& c);
    // A label centred on (cx, cy) in the sans face, with an optional dark outline.
    void Text(std::string_view text, double cx, double cy, double size, const Color& c, bool bold = true,
              double outline = 0, const Color& outlineColor = {0, 0, 0, 1});
    double TextWidth(std::string_view text, double size, bool bold = true);

private:
    void SetSource(const Color& c);
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

} // namespace Tallowmere::AssetGen
