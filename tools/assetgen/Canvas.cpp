/*
 * Wraps a cairo image surface and its drawing context, and supplies the colour arithmetic used
 * with them. Shape methods add to the context's current path; a fill or stroke then paints that
 * path and clears it unless keep is set, so callers start a shape with NewPath. Paint methods
 * ignore the path and cover the clip area. Colours go in with straight alpha, while the surface
 * holds premultiplied pixels: Rgba converts them back, SavePng leaves that to cairo. Source, line
 * width, cap, dash and font stay in the context between calls.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <numbers>

namespace Tallowmere::AssetGen {

namespace {
// Returns -1 for a character that isn't a hex digit, which Color::Hex tests for.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AddStops(cairo_pattern_t* p, std::initializer_list<Stop> stops) {
    for (auto& s : stops)
        cairo_pattern_add_color_stop_rgba(p, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
}
} // namespace

// Call this after the last Canvas is gone, because cairo allows the reset only when no cairo
// objects are in use. Cairo goes first, since its font caches hold fontconfig objects that must be
// released before FcFini.
void ReleaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

// Takes six or eight digits, with or without the leading #. Another length or one bad digit gives
// a default Color, not a partly read one. "#3d7fe0" becomes 61, 127 and 224 over 255, with alpha
// left at 1.
Color Color::Hex(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return {};
    double v[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return {};
        v[i] = (hi * 16 + lo) / 255.0;
    }
    return {v[0], v[1], v[2], v[3]};
}

Color Color::Hsv(double h, double s, double v, double a) {
    // The second fmod brings negative angles into range: -30 becomes 330, then 5.5. The result is
    // at least 0 and below 6, so the default case below is sector 5.
    h = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 60.0;
    double c = v * s, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    return {r + m, g + m, b + m, a};
}

// Clamping t means the result never goes past x or y. Alpha is blended like the colours, without
// weighting them by it.
Color Color::Mix(const Color& x, const Color& y, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Sizes below 1 become 1. Members are initialised in the order the class declares them, so the
// sizes must be declared before surface_, and surface_ before cr_. A new image surface starts
// fully transparent.
Canvas::Canvas(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)),
      cr_(cairo_create(surface_)) {
    // The join set here holds for later strokes, as Stroke and StrokeRound change just width and
    // cap.
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_BEST);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// On failure the cairo message goes to error, which may be null; on success error is left
// untouched.
bool Canvas::SavePng(const std::filesystem::path& file, std::string* error) const {
    cairo_surface_flush(surface_);
    cairo_status_t st = cairo_surface_write_to_png(surface_, file.string().c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        if (error) *error = cairo_status_to_string(st);
        return false;
    }
    return true;
}

std::vector<unsigned char> Canvas::Rgba() const {
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    // Rows may be padded, so step by the stride and not by width * 4.
    int stride = cairo_image_surface_get_stride(surface_);
    std::vector<unsigned char> out(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint32_t px;
            // Cairo stores a pixel as a 32-bit number in native byte order. Copying it into one
            // lets the shifts find the channels on any machine, without casting the byte pointer.
            std::copy_n(data + y * stride + x * 4, 4, reinterpret_cast<unsigned char*>(&px));
            unsigned a = px >> 24, r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
            // Undoes the premultiplication: half-transparent white is stored as 128 with alpha
            // 128, and 128 * 255 / 128 gives 255. Alpha 0 is skipped to avoid dividing by zero,
            // and 255 needs no change.
            if (a > 0 && a < 255) r = r * 255 / a, g = g * 255 / a, b = b * 255 / a;
            size_t o = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
            out[o] = static_cast<unsigned char>(r), out[o + 1] = static_cast<unsigned char>(g);
            out[o + 2] = static_cast<unsigned char>(b), out[o + 3] = static_cast<unsigned char>(a);
        }
    }
    return out;
}

void Canvas::RoundedRect(double x, double y, double w, double h, double radius) {
    // Caps the radius at half the shorter side so that corners can't overlap. Width and height
    // must not be negative, or the clamp's bounds would be reversed.
    radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
    const double pi = std::numbers::pi;
    // Without a new sub-path cairo_arc would draw a line from the current point. Between the arcs
    // below, that same behaviour supplies the straight sides.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - radius, y + radius, radius, -pi / 2, 0);
    cairo_arc(cr_, x + w - radius, y + h - radius, radius, 0, pi / 2);
    cairo_arc(cr_, x + radius, y + h - radius, radius, pi / 2, pi);
    cairo_arc(cr_, x + radius, y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr_);
}

void Canvas::Circle(double cx, double cy, double radius) {
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, std::max(0.0, radius), 0, 2 * std::numbers::pi);
    cairo_close_path(cr_);
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry) {
    // Scaling by zero would put the cairo context into an error state that stops later drawing.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr_);
    // The path outlives the restore but the scaling doesn't, so a later stroke has an even width.
    cairo_restore(cr_);
}

void Canvas::Star(double cx, double cy, double outer, double inner, int points, double rotation) {
    points = std::max(2, points);
    cairo_new_sub_path(cr_);
    for (int i = 0; i < points * 2; ++i) {
        // Corners alternate between outer and inner radius, starting at the top when rotation is
        // 0. Eight points make 16 corners, 22.5 degrees apart.
        double a = rotation - std::numbers::pi / 2 + i * std::numbers::pi / points;
        double r = i % 2 ? inner : outer;
        if (i == 0)
            cairo_move_to(cr_, cx + r * std::cos(a), cy + r * std::sin(a));
        else
            cairo_line_to(cr_, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr_);
}

void Canvas::Polygon(const std::vector<Point>& points) {
    if (points.empty()) return;
    cairo_new_sub_path(cr_);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
}

// Starts with its own move, so several lines can share a path without being joined.
void Canvas::Line(double x0, double y0, double x1, double y1) {
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
}

// Leaves the arc open. Angles grow clockwise on screen, and cairo raises a1 by full turns while it
// is below a0.
void Canvas::Arc(double cx, double cy, double radius, double a0, double a1) {
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, radius, a0, a1);
}

void Canvas::SetSource(const Color& c) {
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
}

void Canvas::Fill(const Color& c, bool keep) {
    SetSource(c);
    keep ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
}

void Canvas::FillLinear(double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops,
                        bool keep) {
    // The end points are canvas coordinates under the current transform, not relative to the shape
    // being filled.
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    AddStops(p, stops);
    cairo_set_source(cr_, p);
    keep ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
    // The context holds its own reference to the pattern, so ours can be dropped here.
    cairo_pattern_destroy(p);
}

void Canvas::FillRadial(double cx, double cy, double r0, double r1, std::initializer_list<Stop> stops,
                        bool keep) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
    AddStops(p, stops);
    cairo_set_source(cr_, p);
    keep ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
    cairo_pattern_destroy(p);
}

void Canvas::Stroke(const Color& c, double width, bool keep) {
    SetSource(c);
    cairo_set_line_width(cr_, width);
    // Set on each call, because an earlier StrokeRound leaves round caps in the context.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    keep ? cairo_stroke_preserve(cr_) : cairo_stroke(cr_);
}

void Canvas::StrokeRound(const Color& c, double width, bool keep) {
    SetSource(c);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    keep ? cairo_stroke_preserve(cr_) : cairo_stroke(cr_);
}

void Canvas::Paint(const Color& c) {
    SetSource(c);
    cairo_paint(cr_);
}

void Canvas::PaintRadial(double cx, double cy, double r0, double r1, std::initializer_list<Stop> stops) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
    AddStops(p, stops);
    cairo_set_source(cr_, p);
    cairo_paint(cr_);
    cairo_pattern_destroy(p);
}

void Canvas::PaintLinear(double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    AddStops(p, stops);
    cairo_set_source(cr_, p);
    cairo_paint(cr_);
    cairo_pattern_destroy(p);
}

void Canvas::Glow(double cx, double cy, double radius, const Color& c) {
    // Drops a path the caller may have begun, so finish that one first. The colour fades to alpha
    // 0 at the radius, which hides the circle's edge.
    NewPath();
    Circle(cx, cy, radius);
    FillRadial(cx, cy, 0, radius, {{0, c}, {0.4, c.WithAlpha(c.a * 0.45)}, {1, c.WithAlpha(0)}});
}

void Canvas::Text(std::string_view text, double cx, double cy, double size, const Color& c, bool bold,
                  double outline, const Color& outlineColor) {
    // Cairo needs a terminated string, which a string_view doesn't promise.
    std::string s(text);
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr_, s.c_str(), &ext);
    // Centres the visible ink, not the advance box. With width 20 and x_bearing 2, cx = 50 gives x
    // = 38, and the ink runs from 40 to 60.
    double x = cx - ext.width / 2 - ext.x_bearing, y = cy - ext.height / 2 - ext.y_bearing;
    NewPath();
    cairo_move_to(cr_, x, y);
    cairo_text_path(cr_, s.c_str());
    // The outline goes down first and the fill covers its inner half, so about half of the given
    // width shows.
    if (outline > 0) {
        SetSource(outlineColor);
        cairo_set_line_width(cr_, outline);
        cairo_stroke_preserve(cr_);
    }
    Fill(c);
}

double Canvas::TextWidth(std::string_view text, double size, bool bold) {
    std::string s(text);
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr_, s.c_str(), &ext);
    // This is the advance, including the space around the letters, so it can differ from the ink
    // width Text centres by.
    return ext.x_advance;
}

void Canvas::DrawCanvas(const Canvas& picture, double x, double y, double w, double h, bool flipX,
                        double alpha) {
    if (picture.width_ <= 0 || picture.height_ <= 0 || w <= 0 || h <= 0) return;
    cairo_surface_flush(picture.surface_);
    cairo_save(cr_);
    // To mirror, the origin moves to the right edge and x scales negatively. With x = 10, w = 40
    // and a picture 20 wide, column 0 lands at 50 and column 20 at 10.
    cairo_translate(cr_, flipX ? x + w : x, y);
    cairo_scale(cr_, (flipX ? -w : w) / picture.width_, h / picture.height_);
    cairo_set_source_surface(cr_, picture.surface_, 0, 0);
    // The filter belongs to the current source pattern, so it must be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
}

} // namespace Tallowmere::AssetGen
