/*
 * Runs an image cropping dialog: pointer, wheel, key and slider input become drags and zooms of a
 * CropGeometry, and the picture is placed again after each. A press starts a drag through an
 * event, while its movement is polled in Update. Confirm and Cancel both lead to Finish, which
 * destroys the node and hands the crop, or null, to onFinished.
 */
#include "platform/ImageCropper.h"

#include "net/Log.h"
#include "platform/App.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace Tallowmere::Platform {

namespace {
constexpr float kWheelZoomStep = 0.1f; // a wheel notch zooms in or out by a tenth
constexpr float kKeyMoveStep = 8;      // view pixels an arrow key moves the picture
} // namespace

void ImageCropper::Configure(const nlohmann::json& props) {
    Behaviour::Configure(props);
    outputSize = std::clamp(props.value("outputSize", outputSize), 1, 1024);
    // A maximum below 1 would turn the slider's range round.
    maxZoom = std::max(1.f, props.value("maxZoom", maxZoom));
}

void ImageCropper::Awake() {
    Viewport = Require("Viewport");
    PictureImage = Require<Image>("Picture");
    ZoomSlider = Require<Slider>("ZoomSlider");
    CancelButton = Require<Button>("CancelButton");
    ConfirmButton = Require<Button>("ConfirmButton");
    // The handlers hold a weak reference, so they do not keep the cropper alive and do nothing
    // once it is gone.
    std::weak_ptr<Behaviour> self = weak_from_this();
    auto withSelf = [self](auto action) {
        return [self, action](auto&&... args) {
            if (auto s = self.lock()) action(static_cast<ImageCropper&>(*s), args...);
        };
    };
    if (CancelButton) CancelButton->onClick.Add(withSelf([](ImageCropper& c) { c.Cancel(); }));
    if (ConfirmButton) ConfirmButton->onClick.Add(withSelf([](ImageCropper& c) { c.Confirm(); }));
    if (ZoomSlider) {
        ZoomSlider->minValue = 1;
        ZoomSlider->maxValue = maxZoom;
        ZoomSlider->SetValueWithoutNotify(1);
        ZoomSlider->onValueChanged.Add(withSelf([](ImageCropper& c, float v) { c.SetZoom(v); }));
    }
}

float ImageCropper::ViewSide() const {
    // A side of 0 makes the geometry invalid, and SetPicture then returns false.
    if (!Viewport) return 0;
    Vec2 size = Viewport->Size();
    return std::min(size.x, size.y);
}

bool ImageCropper::SetPicture(std::shared_ptr<Picture> picture) {
    if (!picture || picture->width <= 0 || picture->height <= 0) return false;
    picture = ShrinkToFit(std::move(picture), cMaxPictureSide);
    if (!picture) return false;
    // Built as a local, so that a failure leaves the former picture and geometry in place.
    CropGeometry geometry(picture->width, picture->height, ViewSide(), maxZoom);
    if (!geometry.Valid()) return false;
    picture_ = std::move(picture);
    geometry_ = geometry;
    if (ZoomSlider) {
        // For a very small picture this is less than the configured maxZoom.
        ZoomSlider->maxValue = geometry_.MaxZoom();
        ZoomSlider->SetValueWithoutNotify(1);
    }
    if (PictureImage) PictureImage->SetSprite(Sprite{{}, picture_});
    Place();
    return true;
}

void ImageCropper::Drag(Vec2 delta) {
    geometry_.Drag(delta);
    Place();
}

void ImageCropper::SetZoom(float zoom) {
    geometry_.SetZoom(zoom);
    // Wheel zooms and clamped values have to show on the slider; setting it without notification
    // keeps its handler from calling back into SetZoom.
    if (ZoomSlider && ZoomSlider->Value() != geometry_.Zoom())
        ZoomSlider->SetValueWithoutNotify(geometry_.Zoom());
    Place();
}

void ImageCropper::Place() {
    if (!PictureImage || !geometry_.Valid()) return;
    PictureImage->SetSize(geometry_.PictureSize());
    // Local positions are measured from the parent's pivot, which a layout may put anywhere on the view.
    Node* parent = PictureImage->Parent();
    // Viewport needs no test of its own here: the geometry is valid only after ViewSide found a
    // view with some size.
    Vec2 centre = parent ? parent->WorldToLocal(Viewport->WorldRect().Center()) : Vec2{};
    PictureImage->SetLocalPosition(centre + geometry_.PictureOffset());
}

void ImageCropper::OnPointerDown(const PointerEvent& e) {
    // Only a press inside the view starts a drag, and a later press there by another finger takes
    // the drag over.
    if (finished_ || !Viewport || !Viewport->WorldRect().Contains(e.position)) return;
    dragFinger_ = e.fingerId;
    dragLast_ = e.position;
}

void ImageCropper::OnPointerUp(const PointerEvent& e) {
    if (e.fingerId == dragFinger_) dragFinger_ = -1;
}

void ImageCropper::Update() {
    if (finished_ || !App::HasCurrent()) return;
    const InputState& input = App::Current().Input();
    if (dragFinger_ >= 0) {
        const Touch* t = input.FindTouch(dragFinger_);
        // A touch that vanished from the input ends the drag even without an up event.
        if (!t) {
            dragFinger_ = -1;
        } else if (!(t->position == dragLast_)) {
            Drag(t->position - dragLast_);
            // Advances even when the picture is stopped at its edge, so movement past the edge is
            // not stored up and turning back takes effect at once.
            dragLast_ = t->position;
        }
    }
    // The step is relative: one notch from zoom 2 leads to 2.2 or 1.8. SetZoom limits whatever a
    // large scroll gives.
    if (Viewport && input.ScrollDelta().y != 0 && Viewport->WorldRect().Contains(input.ScrollPosition()))
        SetZoom(geometry_.Zoom() * (1 + kWheelZoomStep * input.ScrollDelta().y));
    // Opposite keys cancel out. A held key moves the picture by the step in each update.
    Vec2 keys{(input.GetKey(Key::Left) ? -1.f : 0.f) + (input.GetKey(Key::Right) ? 1.f : 0.f),
              (input.GetKey(Key::Down) ? -1.f : 0.f) + (input.GetKey(Key::Up) ? 1.f : 0.f)};
    if (keys.x != 0 || keys.y != 0) Drag(keys * kKeyMoveStep);
    if (input.GetKeyDown(Key::Escape)) {
        Cancel();
    } else if (input.GetKeyDown(Key::Enter) || input.GetKeyDown(Key::KeypadEnter)) {
        Confirm();
    }
}

// Without a picture, or when the crop fails, the dialog still ends and the caller gets null.
void ImageCropper::Confirm() {
    if (finished_) return;
    std::shared_ptr<Picture> crop =
        picture_ ? CropSquare(*picture_, geometry_.Selection(), outputSize) : nullptr;
    if (!crop) Log::Info("image cropper: nothing to crop");
    Finish(std::move(crop));
}

void ImageCropper::Cancel() {
    if (!finished_) Finish(nullptr);
}

void ImageCropper::Finish(std::shared_ptr<Picture> result) {
    // Set before anything else, so that a Confirm or Cancel reached from the steps below returns
    // at once.
    finished_ = true;
    dragFinger_ = -1;
    picture_.reset();
    if (PictureImage) PictureImage->SetSprite({});
    // The callback is moved to a local and called last, because after Destroy it must not depend
    // on this object's members.
    auto done = std::move(onFinished);
    onFinished = nullptr;
    GetNode().Destroy();
    if (done) done(std::move(result));
}

} // namespace Tallowmere::Platform
