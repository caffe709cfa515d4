#pragma once
// The UI controls of the scene graph: Image, Button, Toggle, Slider, Dropdown, InputField, ScrollView,
// and the particle emitter of battle visuals. Controls are drawn as images (their own picture and
// colour) with their parts as named children.
#include "platform/LocalText.h"
#include "platform/Node.h"
#include "platform/Picture.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere::Platform {

struct PointerEvent;
class Text;

// A list of handlers; Invoke calls a copy, so a handler may add or clear handlers.
template <class... A>
class Event {
public:
    using Handler = std::function<void(A...)>;
    void Add(Handler h) { handlers_.push_back(std::move(h)); }
    void Clear() { handlers_.clear(); }
    bool Empty() const { return handlers_.empty(); }
    size_t Count() const { return handlers_.size(); }
    void Invoke(A... args) const {
        auto copy = handlers_;
        for (auto& h : copy)
            if (h) h(args...);
    }

private:
    std::vector<Handler> handlers_;
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

class Image : public Node {
public:
    explicit Image(std::string name = "Image");
    NodeKind Kind() const override { return NodeKind::Image; }

    const Sprite& GetSprite() const { return sprite_; }
    void SetSprite(Sprite s) { sprite_ = std::move(s); }
    void SetPicture(const std::string& key) { sprite_ = Sprite{key, nullptr}; }
    float FillAmount() const { return fill_; }
    void SetFillAmount(float f);
    FillMethod GetFillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod m) { fillMethod_ = m; }
    // Fill from the right (horizontal) or top (vertical) instead.
    bool FillReversed() const { return fillReversed_; }
    void SetFillReversed(bool r) { fillReversed_ = r; }
    bool PreserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool p) { preserveAspect_ = p; }
    // Nine-slice borders in picture pixels (left, right, top, bottom); all 0 draws the picture stretched.
    struct Slice {
        float left = 0, right = 0, top = 0, bottom = 0;
    };
    const Slice& GetSlice() const { return slice_; }
    void SetSlice(Slice s) { slice_ = s; }
    // The tint that the owning control applies on top of the colour (pressed, disabled).
    Color Tint() const { return tint_; }
    void SetTint(Color c) { tint_ = c; }

private:
    Sprite sprite_;
    float fill_ = 1;
    FillMethod fillMethod_ = FillMethod::None;
    bool fillReversed_ = false;
    bool preserveAspect_ = false;
    Slice slice_;
    Color tint_ = Color::White();
};

// A pressable control. onClick runs when a press is released over the button that took it.
class Button : public Image {
public:
    explicit Button(std::string name = "Button");
    NodeKind Kind() const override { return NodeKind::Button; }

    Event<> onClick;
    Event<> onPressDown; // pointer pressed on the button

    bool Interactable() const override { return interactable_ && EffectiveInteractable(); }
    bool InteractableSelf() const { return interactable_; }
    virtual void SetInteractable(bool b);
    bool Pressed() const { return pressed_; }
    // Presses the button as a completed click would (automation).
    virtual void Click();

    Color normalTint = Color::White();
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};
    // false: arrow keys never move the selection onto this button (it can still be pressed and selected).
    bool navigation = true;

    bool HandlesPointerDown() const override { return true; }
    bool HandlesClick() const override { return true; }
    bool Selectable() const override { return true; }
    bool Navigable() const override { return navigation; }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnPointerClick(const PointerEvent& e) override;

protected:
    void UpdateTint();
    bool interactable_ = true;
    bool pressed_ = false;
};

// An on/off control. The child named "Checkmark" is shown while it is on.
class Toggle : public Button {
public:
    explicit Toggle(std::string name = "Toggle");
    NodeKind Kind() const override { return NodeKind::Toggle; }
    bool IsOn() const { return isOn_; }
    void SetIsOn(bool on); // fires onValueChanged when it changes
    void SetIsOnWithoutNotify(bool on);
    Event<bool> onValueChanged;
    void Click() override;
    void OnPointerClick(const PointerEvent& e) override;

private:
    void ShowCheckmark();
    bool isOn_ = false;
};

// A value between min and max set by dragging. Children: "Fill" (an Image filled to the value, or
// stretched) and "Handle" (moved along the width).
class Slider : public Image {
public:
    explicit Slider(std::string name = "Slider");
    NodeKind Kind() const override { return NodeKind::Slider; }
    float Value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    Event<float> onValueChanged;
    float NormalizedValue() const;

    bool HandlesPointerDown() const override { return true; }
    bool HandlesDrag() const override { return true; }
    bool Selectable() const override { return true; }
    bool Interactable() const override { return interactable && EffectiveInteractable(); }
    void OnPointerDown(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;

private:
    void SetFromPointer(const PointerEvent& e);
    void UpdateVisuals();
    float value_ = 0;
};

// A choice among texts. The child "Label" shows the chosen option; a click opens a list of the options
// under the dropdown ("Dropdown List" with buttons "Item 0", "Item 1", ...).
class Dropdown : public Button {
public:
    explicit Dropdown(std::string name = "Dropdown");
    NodeKind Kind() const override { return NodeKind::Dropdown; }
    std::vector<std::string> options;
    // The open list shows at most this many rows and scrolls (the wheel by scrollSensitivity, as a scroll
    // view); 0 shows every option.
    int maxVisibleItems = 8;
    float scrollSensitivity = 1;
    int Value() const { return value_; }
    void SetValue(int v);
    void SetValueWithoutNotify(int v);
    void RefreshShownValue();
    Event<int> onValueChanged;
    bool IsExpanded() const;
    void Show();
    void Hide();
    void Click() override;
    void OnPointerClick(const PointerEvent& e) override;

private:
    int value_ = 0;
    NodeRef list_;
};

enum class ContentType { Standard, Password, Email, IntegerNumber, DecimalNumber, Alphanumeric };

// A one-line text field. Children: "Text" (the value, masked for passwords) and "Placeholder" (shown
// while the value is empty). It takes typed text while it is the selected control.
class InputField : public Image {
public:
    explicit InputField(std::string name = "InputField");
    NodeKind Kind() const override { return NodeKind::InputField; }

    const std::string& GetText() const { return text_; }
    void SetText(std::string text); // fires onValueChanged when it changes
    void SetTextWithoutNotify(std::string text);
    int characterLimit = 0; // in characters; 0 for none
    ContentType contentType = ContentType::Standard;
    bool interactable = true;
    bool multiLine = false;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Event<const std::string&> onSubmit;

    bool IsFocused() const;
    void Focus();
    void Blur();
    // Text typed by the player (already filtered by the content type).
    void Type(const std::string& utf8);
    void Backspace();
    void Submit();
    std::string DisplayText() const;
    void SetPlaceholder(const LocalText& text);

    bool HandlesPointerDown() const override { return true; }
    bool HandlesClick() const override { return true; }
    bool Selectable() const override { return true; }
    bool Interactable() const override { return interactable && EffectiveInteractable(); }
    void OnPointerClick(const PointerEvent& e) override;

    void RefreshVisuals();

private:
    std::string Filter(const std::string& utf8) const;
    std::string text_;
};

// A scrolling area. Children: "Viewport" (clips) holding "Content" (the scrolled rectangle). Content is
// anchored to the viewport's top-left; its position (offset) moves within [0, content - viewport].
class ScrollView : public Image {
public:
    explicit ScrollView(std::string name = "ScrollView");
    NodeKind Kind() const override { return NodeKind::ScrollView; }

    bool horizontal = false, vertical = true;
    float scrollSensitivity = 1; // wheel: units per notch = 40 x sensitivity
    float decelerationRate = 0.135f;
    bool inertia = true;

    Node* Viewport() const;
    Node* Content() const;
    // 0 = left/bottom, 1 = right/top, as the usual scroll views do.
    float HorizontalNormalizedPosition() const;
    float VerticalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float v);
    void SetVerticalNormalizedPosition(float v);
    Vec2 Velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {}; }
    Event<Vec2> onValueChanged;

    bool HandlesDrag() const override { return true; }
    bool HandlesScroll() const override { return true; }
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;
    void OnScroll(const PointerEvent& e) override;
    // Inertia (real time).
    void Step(float dt);
    void FrameStep(float, float unscaledDt) override { Step(unscaledDt); }

private:
    void MoveContent(Vec2 delta);
    void Clamp();
    Vec2 MaxOffset() const;
    bool dragging_ = false;
    Vec2 velocity_{};
    Vec2 lastDragDelta_{};
};

// Particles for battle visuals: emitted from the node's position, they fly, fade and shrink.
class ParticleEmitter : public Node {
public:
    explicit ParticleEmitter(std::string name = "Particles");
    NodeKind Kind() const override { return NodeKind::Particles; }

    struct Particle {
        Vec2 position, velocity;
        float age = 0, lifetime = 1;
        float size = 1;
    };
    float duration = 1; // seconds of emission
    bool looping = false;
    float rate = 20; // particles per second while emitting
    int burst = 0;   // particles emitted at once when playing starts
    float lifetime = 0.6f;
    float speedMin = 1, speedMax = 3;
    float angleMin = 0, angleMax = 360; // degrees
    float startSize = 0.3f, endSize = 0;
    Color startColor = Color::White(), endColor = Color::Clear();
    Vec2 gravity{};
    // A constant velocity every particle moves with besides its own (a beam's flight along x).
    Vec2 velocityOverLifetime{};
    std::string picture; // picture key of one particle; empty: a soft dot
    bool playOnAwake = true;
    uint32_t seed = 1;

    void Play();
    void Stop(); // stops emitting; live particles finish
    void Clear();
    // A paused emitter neither emits nor moves its particles until it is resumed; Play also resumes.
    void SetPaused(bool paused) { paused_ = paused; }
    bool IsPaused() const { return paused_; }
    bool IsPlaying() const { return playing_; }
    // Emitting or with live particles.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    const std::vector<Particle>& Particles() const { return particles_; }
    void Step(float dt);
    void FrameStep(float scaledDt, float) override { Step(scaledDt); }

private:
    float Rand01();
    void Emit(int count);
    std::vector<Particle> particles_;
    bool playing_ = false;
    bool started_ = false;
    bool paused_ = false;
    float time_ = 0, emitCarry_ = 0;
    uint32_t state_ = 1;
};

} // namespace Tallowmere::Platform
