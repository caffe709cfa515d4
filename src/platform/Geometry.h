/*
 * Does the arithmetic on points, colours, rectangles and transforms as plain values without shared
 * state. Affine2 ties them together: a transform is composed from translation, rotation and scale,
 * chained with others by multiplication, and then maps points, directions or whole rectangles, or
 * is inverted to map them back.
 */
#pragma once
// Small value types of the scene graph: points, sizes, colours, rectangles and 2D affine transforms.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tallowmere::Platform {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    // Equality is exact, with no tolerance: values that differ by a rounding step are unequal.
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 XY() const { return {x, y}; }
    // t is not limited to 0..1; a t of 2 runs as far again past b.
    static Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
};

struct Color {
    // The default, opaque white, leaves a colour unchanged under operator*.
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // "#RRGGBB" or "#RRGGBBAA"; false for anything else.
    static bool Parse(std::string_view text, Color& out);
    std::string ToHex() const; // "#RRGGBBAA"
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0; // x, y: the lower-left corner (y grows upward)
    constexpr float XMax() const { return x + w; }
    constexpr float YMax() const { return y + h; }
    constexpr Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    // All four edges count as inside, so a point on a border shared by two rectangles lies in
    // both.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    constexpr bool operator==(const Rect&) const = default;
    // {0, 0, 4, 4} with {2, 1, 6, 2} gives {2, 1, 2, 2}. Rectangles that do not meet give a width
    // or height of 0, never a negative one.
    Rect Intersect(const Rect& o) const {
        float x0 = std::fmax(x, o.x), y0 = std::fmax(y, o.y);
        float x1 = std::fmin(XMax(), o.XMax()), y1 = std::fmin(YMax(), o.YMax());
        return {x0, y0, std::fmax(0.f, x1 - x0), std::fmax(0.f, y1 - y0)};
    }
};

// 2D affine transform: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    // Scales first, then rotates counter-clockwise (y upward), then translates. With scale (2, 1),
    // 90 degrees and translation (10, 0), the point (1, 0) goes to (2, 0), (0, 2) and finally (10,
    // 2).
    static Affine2 Compose(Vec2 translate, float rotationDegrees, Vec2 scale) {
        float rad = rotationDegrees * 3.14159265358979f / 180.f;
        float cs = std::cos(rad), sn = std::sin(rad);
        return {cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, translate.x, translate.y};
    }
    // The product applied to p equals Apply(o.Apply(p)), so the outer transform stands on the
    // left.
    Affine2 operator*(const Affine2& o) const { // this after o
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Leaves the translation out, as suits differences between points.
    Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    Affine2 Inverse() const {
        float det = a * d - b * c;
        // A transform that flattens the plane, such as one with a zero scale, has no inverse; the
        // result then sends every point to the origin instead of dividing by zero.
        if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 0, 0};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // The length of the transformed x axis, so the sign of a mirroring scale is lost.
    float ScaleX() const { return std::sqrt(a * a + b * b); }
    float ScaleY() const { return std::sqrt(c * c + d * d); }
    // The axis-aligned box around the transformed corners of r.
    Rect Bounds(const Rect& r) const {
        Vec2 corners[4] = {Apply({r.x, r.y}), Apply({r.XMax(), r.y}), Apply({r.x, r.YMax()}),
                           Apply({r.XMax(), r.YMax()})};
        // Starting from a corner rather than from zero keeps the origin out of the box. After a
        // rotation any corner may be the extreme one: a unit square turned by 45 degrees has a box
        // about 1.414 wide.
        float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
        for (auto& p : corners) {
            x0 = std::fmin(x0, p.x), x1 = std::fmax(x1, p.x);
            y0 = std::fmin(y0, p.y), y1 = std::fmax(y1, p.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

} // namespace Tallowmere::Platform
