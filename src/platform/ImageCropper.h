#pragma once
// The image cropper: a picture under a square view, moved by dragging (or the arrow keys) and zoomed by
// the slider "ZoomSlider" (or the mouse wheel); the square is the crop, with no margin around it. Its own
// buttons "CancelButton" and "ConfirmButton" (Escape and Enter likewise) end it. The picture fills the
// view at first (zoom 1), centred; what lies outside the picture is transparent.
//
// Parts of the layout (template "ImageCropper"): "Viewport" (the square, clipping), "Picture" (an Image
// inside it), "ZoomSlider", "CancelButton", "ConfirmButton". Settings: "outputSize" (82), "maxZoom" (8).
//
// onFinished runs once: with the crop resized to outputSize × outputSize, or with nullptr when the player
// cancelled or there was nothing to crop. The cropper then removes itself and lets go of the picture.
#include "platform/Behaviour.h"
#include "platform/CropGeometry.h"
#include "platform/Widgets.h"

#include <functional>
#include <memory>

namespace Tallowmere::Platform {

class ImageCropper : public Behaviour {
public:
    static constexpr const char* cTemplate = "ImageCropper";
    // A larger picture is shrunk before it is shown: a window's textures have a size limit, and a crop
    // of a few dozen pixels needs nothing finer.
    static constexpr int cMaxPictureSide = 2048;
    int outputSize = 82;
    float maxZoom = CropGeometry::cDefaultMaxZoom;

    Node* Viewport = nullptr;
    Image* PictureImage = nullptr;
    Slider* ZoomSlider = nullptr;
    Button* CancelButton = nullptr;
    Button* ConfirmButton = nullptr;

    std::function<void(std::shared_ptr<Picture>)> onFinished;

    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Update() override;
    bool HandlesPointer() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;

    // Shows picture at zoom 1 (shrunk to cMaxPictureSide); false, and nothing shown, for an empty picture.
    bool SetPicture(std::shared_ptr<Picture> picture);
    void Drag(Vec2 delta);
    void SetZoom(float zoom);
    const CropGeometry& Geometry() const { return geometry_; }
    bool Finished() const { return finished_; }

    void Confirm();
    void Cancel();

private:
    float ViewSide() const;
    void Place();
    void Finish(std::shared_ptr<Picture> result);
    std::shared_ptr<Picture> picture_;
    CropGeometry geometry_;
    int dragFinger_ = -1;
    Vec2 dragLast_;
    bool finished_ = false;
};

} // namespace Tallowmere::Platform
