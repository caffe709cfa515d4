/*
 * Keeps a square selection over a picture as a centre and a zoom, derives from them where the
 * picture lies under a view, and resamples parts of pictures. SetZoom and Drag both end in Clamp,
 * so the methods that read the selection need no bounds checks of their own. The pixel work is
 * separate from that state: CropSquare and ShrinkToFit choose an area and an output size for
 * Resample, which averages what Sample reads.
 */
#include "platform/CropGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Tallowmere::Platform {

CropGeometry::CropGeometry(int width, int height, float viewSide, float maxZoom)
    : width_(std::max(0, width)), height_(std::max(0, height)), viewSide_(std::max(0.f, viewSide)) {
    if (!Valid()) return;
    // Below one source pixel a side the selection would show nothing of the picture.
    float shorter = static_cast<float>(std::min(width_, height_));
    // A 5 × 9 picture with maxZoom 8 gets 5, where the selection is exactly one pixel wide; a
    // maxZoom below 1 becomes 1.
    maxZoom_ = std::clamp(std::min(maxZoom, shorter), 1.f, std::max(1.f, shorter));
    centerX_ = width_ * 0.5f;
    centerY_ = height_ * 0.5f;
}

Rect CropGeometry::Selection() const {
    if (!Valid()) return {};
    // A 400 × 300 picture at zoom 2, centred, gives a side of 150 and the rectangle {125, 75, 150,
    // 150}.
    float side = static_cast<float>(std::min(width_, height_)) / zoom_;
    return {centerX_ - side * 0.5f, centerY_ - side * 0.5f, side, side};
}

float CropGeometry::Scale() const {
    if (!Valid()) return 0;
    return viewSide_ * zoom_ / static_cast<float>(std::min(width_, height_));
}

void CropGeometry::SetZoom(float zoom) {
    if (!Valid()) return;
    // std::clamp would let NaN through and spoil every later result, so a zoom that is not finite
    // becomes 1.
    zoom_ = std::isfinite(zoom) ? std::clamp(zoom, 1.f, maxZoom_) : 1.f;
    // Zooming out widens the square, which near an edge forces its centre inward.
    Clamp();
}

void CropGeometry::Drag(Vec2 delta) {
    if (!Valid() || !std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
    float s = Scale();
    // The picture moves with the pointer, so the selection moves the other way; view y is upward,
    // source y downward.
    centerX_ -= delta.x / s;
    centerY_ += delta.y / s;
    Clamp();
}

// Needs a valid geometry. As the zoom is at least 1, half never exceeds half the shorter side,
// which keeps the bounds of std::clamp in order. For 400 × 300 at zoom 2, half is 75 and the
// centre may lie in 75..325 by 75..225.
void CropGeometry::Clamp() {
    float half = static_cast<float>(std::min(width_, height_)) / zoom_ * 0.5f;
    centerX_ = std::clamp(centerX_, half, width_ - half);
    centerY_ = std::clamp(centerY_, half, height_ - half);
}

Vec2 CropGeometry::PictureSize() const {
    float s = Scale();
    return {width_ * s, height_ * s};
}

Vec2 CropGeometry::PictureOffset() const {
    float s = Scale();
    // With a width of 400, the centre at x 250 and a scale of 4, the picture shifts by -200, to
    // the left.
    return {(width_ * 0.5f - centerX_) * s, (centerY_ - height_ * 0.5f) * s};
}

namespace {

using Premultiplied = std::array<float, 4>;

// The source at a point (pixel centres at half-integers), interpolated between its four neighbours;
// transparent outside the picture.
Premultiplied Sample(const Picture& p, float x, float y) {
    if (x < 0 || y < 0 || x > p.width || y > p.height) return {0, 0, 0, 0};
    // Within half a pixel of the border the border pixel repeats. For x = 2.25, u is 1.75: a
    // quarter of pixel 1 and three quarters of pixel 2.
    float u = std::clamp(x - 0.5f, 0.f, static_cast<float>(p.width - 1));
    float v = std::clamp(y - 0.5f, 0.f, static_cast<float>(p.height - 1));
    int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
    int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
    float fx = u - x0, fy = v - y0;
    Premultiplied out{0, 0, 0, 0};
    auto add = [&](int px, int py, float w) {
        const uint8_t* c = &p.rgba[(static_cast<size_t>(py) * p.width + px) * 4];
        // Colours are weighted by alpha, so the hidden colour of a transparent pixel does not
        // bleed into its neighbours.
        float a = c[3] / 255.f;
        out[0] += w * a * c[0];
        out[1] += w * a * c[1];
        out[2] += w * a * c[2];
        out[3] += w * a;
    };
    add(x0, y0, (1 - fx) * (1 - fy));
    add(x1, y0, fx * (1 - fy));
    add(x0, y1, (1 - fx) * fy);
    add(x1, y1, fx * fy);
    return out;
}

uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

std::shared_ptr<Picture> Resample(const Picture& source, const Rect& area, int width, int height) {
    // The negated comparisons turn away NaN as well as zero and negative sizes. Sample indexes
    // rgba unchecked, so a buffer too short for its dimensions is refused here.
    if (source.width <= 0 || source.height <= 0 || width < 1 || height < 1 || !(area.w > 0) ||
        !(area.h > 0) || source.rgba.size() < static_cast<size_t>(source.width) * source.height * 4)
        return nullptr;
    const float stepX = area.w / width, stepY = area.h / height;
    // Enough samples per output pixel to average every source pixel it covers when shrinking.
    const int kx = std::clamp(static_cast<int>(std::ceil(stepX)), 1, 16);
    // The cap of 16 a side bounds the work at 256 samples for an output pixel.
    const int ky = std::clamp(static_cast<int>(std::ceil(stepY)), 1, 16);
    const float weight = 1.f / static_cast<float>(kx * ky);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            Premultiplied sum{0, 0, 0, 0};
            for (int n = 0; n < ky; ++n) {
                // Samples sit in the middle of equal cells: with a step of 3 and three samples,
                // row 0 reads y 0.5, 1.5 and 2.5 from the top of the area.
                float y = area.y + (j + (n + 0.5f) / ky) * stepY;
                for (int m = 0; m < kx; ++m) {
                    float x = area.x + (i + (m + 0.5f) / kx) * stepX;
                    Premultiplied s = Sample(source, x, y);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += s[c] * weight;
                }
            }
            uint8_t* out = &rgba[(static_cast<size_t>(j) * width + i) * 4];
            // Dividing by alpha undoes the weighting: opaque red averaged evenly with a
            // transparent pixel sums to 127.5 at alpha 0.5, and comes out as red 255 with alpha
            // 128.
            float a = sum[3];
            for (int c = 0; c < 3; ++c)
                out[c] = a > 0 ? Byte(sum[c] / a) : 0;
            out[3] = Byte(a * 255.f);
        }
    }
    return Picture::Create(width, height, std::move(rgba));
}

std::shared_ptr<Picture> CropSquare(const Picture& source, const Rect& selection, int side) {
    return Resample(source, selection, side, side);
}

std::shared_ptr<Picture> ShrinkToFit(std::shared_ptr<Picture> picture, int maxSide) {
    if (!picture || maxSide < 1 || std::max(picture->width, picture->height) <= maxSide) return picture;
    float k = static_cast<float>(maxSide) / static_cast<float>(std::max(picture->width, picture->height));
    // 4000 × 1000 with maxSide 1024 becomes 1024 × 256; the lower bound of 1 keeps a very thin
    // picture from rounding to nothing.
    int w = std::max(1, static_cast<int>(std::lround(picture->width * k)));
    int h = std::max(1, static_cast<int>(std::lround(picture->height * k)));
    return Resample(*picture, {0, 0, static_cast<float>(picture->width), static_cast<float>(picture->height)},
                    w, h);
}

} // namespace Tallowmere::Platform
