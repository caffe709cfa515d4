#pragma once
// The square selection of the image cropper, apart from any view: where the square lies in the source
// picture, how far it is zoomed in, and how the picture is placed under the cropper's square view.
//
// The selection is always a square wholly inside the picture. At zoom 1 its side is the picture's shorter
// side (the picture zoomed to cover the view, so the crop has no empty margin); zoom z shows 1/z of that.
// Source coordinates are picture pixels, x to the right and y downward (row 0 is the top row); view
// coordinates are the view's logical pixels with y upward, as everywhere on the screen.
#include "platform/Geometry.h"
#include "platform/Picture.h"

#include <memory>

namespace Tallowmere::Platform {

class CropGeometry {
public:
    static constexpr float cDefaultMaxZoom = 8;

    CropGeometry() = default;
    // A picture of width × height pixels shown in a square view of viewSide logical pixels, zoomed to
    // fit (zoom 1) and centred. Empty (Valid() false) for a picture or a view without area.
    CropGeometry(int width, int height, float viewSide, float maxZoom = cDefaultMaxZoom);

    bool Valid() const { return width_ > 0 && height_ > 0 && viewSide_ > 0; }
    float Zoom() const { return zoom_; }
    // The largest zoom: maxZoom, or less for a picture so small that the selection would be under a pixel.
    float MaxZoom() const { return maxZoom_; }
    // The selection in source pixels: x, y its upper-left corner, w == h its side.
    Rect Selection() const;
    // View pixels per source pixel.
    float Scale() const;

    // The zoom, held to [1, MaxZoom()]; the selection keeps its centre as far as the picture allows.
    void SetZoom(float zoom);
    // The picture follows a pointer moved by delta view pixels (y upward); the selection stays inside.
    void Drag(Vec2 delta);

    // Where the picture lies under the view: its size in view pixels and the offset of its centre from
    // the view's centre (y upward).
    Vec2 PictureSize() const;
    Vec2 PictureOffset() const;

private:
    void Clamp();
    int width_ = 0, height_ = 0;
    float viewSide_ = 0;
    float maxZoom_ = 1;
    float zoom_ = 1;
    float centerX_ = 0, centerY_ = 0; // the selection's centre in source pixels
};

// The part of source inside selection (source pixels, as CropGeometry gives it) resampled to a square
// picture of side × side: averaged where it shrinks, interpolated where it grows. Pixels of the
// selection outside the source are transparent. nullptr for an empty source or selection, or side < 1.
std::shared_ptr<Picture> CropSquare(const Picture& source, const Rect& selection, int side);
// The same for any rectangle and output size.
std::shared_ptr<Picture> Resample(const Picture& source, const Rect& area, int width, int height);
// The picture itself when neither side exceeds maxSide, else a copy shrunk (keeping its proportions) so
// that the longer side is maxSide.
std::shared_ptr<Picture> ShrinkToFit(std::shared_ptr<Picture> picture, int maxSide);

} // namespace Tallowmere::Platform
