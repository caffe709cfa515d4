/*
 * Implements the behaviour of the controls and the particle emitter. Pointer handlers lead to
 * setters or Click, which store a checked value, push it into child nodes looked up by name, and
 * then raise events. The WithoutNotify setters do the storing and refreshing; their notifying
 * partners compare the stored value before and after, so a request that ends at the same value
 * raises no change event. Child parts may be absent: the refresh code skips the ones it does not
 * find. ScrollView and ParticleEmitter also advance with time, through FrameStep and Step.
 */
#include "platform/Widgets.h"

#include "platform/App.h"
#include "platform/CompiledTemplate.h"
#include "platform/EventSystem.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>

namespace Tallowmere::Platform {

// ---- Image ----

Image::Image(std::string name) : Node(std::move(name)) {
    SetRaycastTarget(true);
}

// Out-of-range amounts are limited, not rejected: 1.3 is stored as 1.
void Image::SetFillAmount(float f) {
    fill_ = std::clamp(f, 0.f, 1.f);
}

// ---- Button ----

Button::Button(std::string name) : Image(std::move(name)) {}

void Button::SetInteractable(bool b) {
    interactable_ = b;
    // Drops a press in progress, so a button enabled again later shows its normal tint and not the
    // pressed one.
    if (!b) pressed_ = false;
    UpdateTint();
}

// Disabled wins over pressed. Nothing here watches the state, so call this after changing pressed_
// or interactable_.
void Button::UpdateTint() {
    if (!Interactable()) {
        SetTint(disabledTint);
    } else if (pressed_) {
        SetTint(pressedTint);
    } else {
        SetTint(normalTint);
    }
}

void Button::OnPointerDown(const PointerEvent&) {
    if (!Interactable()) return;
    pressed_ = true;
    UpdateTint();
    // Runs last, so handlers already see the button pressed and tinted.
    onPressDown.Invoke();
}

// Does not ask for Interactable, so a button disabled in the middle of a press is still released.
void Button::OnPointerUp(const PointerEvent&) {
    pressed_ = false;
    UpdateTint();
}

void Button::OnPointerClick(const PointerEvent&) {
    Click();
}

// Pointer clicks and automation both come through here, so both are dropped on a disabled button
// or one hidden by an ancestor.
void Button::Click() {
    if (!Interactable() || !ActiveInHierarchy()) return;
    onClick.Invoke();
}

// ---- Toggle ----

Toggle::Toggle(std::string name) : Button(std::move(name)) {}

void Toggle::ShowCheckmark() {
    if (Node* check = FindDeep("Checkmark")) check->SetActive(isOn_);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    ShowCheckmark();
}

void Toggle::SetIsOn(bool on) {
    if (isOn_ == on) {
        // An unchanged value still refreshes the checkmark, which brings a child added or switched
        // since then back in line, but raises no event.
        ShowCheckmark();
        return;
    }
    SetIsOnWithoutNotify(on);
    onValueChanged.Invoke(on);
}

void Toggle::Click() {
    if (!Interactable() || !ActiveInHierarchy()) return;
    // The value flips and onValueChanged runs before onClick, so onClick handlers read the new
    // state.
    SetIsOn(!isOn_);
    onClick.Invoke();
}

void Toggle::OnPointerClick(const PointerEvent&) {
    Click();
}

// ---- Slider ----

Slider::Slider(std::string name) : Image(std::move(name)) {}

// Also works for a reversed range: min 10, max 0 and value 2.5 give -7.5 / -10 = 0.75. Equal
// limits give 0 instead of a division by zero.
float Slider::NormalizedValue() const {
    if (maxValue == minValue) return 0;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::SetValueWithoutNotify(float v) {
    // std::clamp needs its lower bound first, so the limits are sorted to allow minValue above
    // maxValue.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    value_ = v;
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    float old = value_;
    SetValueWithoutNotify(v);
    // Compares values after clamping and rounding: with wholeNumbers, moving from 3 to 3.3 stores
    // 3 again and stays silent.
    if (old != value_) onValueChanged.Invoke(value_);
}

// minValue and maxValue are plain fields, so changing them moves nothing until the next value is
// set.
void Slider::UpdateVisuals() {
    float t = NormalizedValue();
    if (auto* fill = dynamic_cast<Image*>(FindDeep("Fill"))) {
        if (fill->GetFillMethod() != FillMethod::None) {
            fill->SetFillAmount(t);
        } else {
            // Without a fill method the image is stretched: its anchors span 0 to t of the
            // parent's width and the extra width is 0, so at t = 0.25 in a 200-wide parent it is
            // 50 wide.
            fill->SetAnchors({0, 0}, {t, 1});
            fill->SetSizeDelta({0, fill->SizeDelta().y});
        }
    }
    if (Node* handle = FindDeep("Handle")) {
        Vec3 p = handle->AnchoredPosition();
        handle->SetAnchors({t, 0.5f}, {t, 0.5f});
        // The anchor carries the value, so the x offset must be 0; y and z keep what the layout
        // gave them.
        handle->SetAnchoredPosition(Vec3{0, p.y, p.z});
    }
}

void Slider::SetFromPointer(const PointerEvent& e) {
    if (!Interactable()) return;
    Vec2 local = WorldToLocal(e.position);
    Rect r = LocalRect();
    // Measured from the rectangle's left edge, so the pivot does not matter: with r.x = -100,
    // width 200 and local.x = -50, t is 0.25. A zero width counts as 0.
    float t = r.w > 0 ? (local.x - r.x) / r.w : 0;
    SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.f, 1.f));
}

void Slider::OnPointerDown(const PointerEvent& e) {
    SetFromPointer(e);
}
void Slider::OnDrag(const PointerEvent& e) {
    SetFromPointer(e);
}

// ---- Dropdown ----

Dropdown::Dropdown(std::string name) : Button(std::move(name)) {}

void Dropdown::RefreshShownValue() {
    if (auto* label = dynamic_cast<Text*>(FindDeep("Label"))) {
        // An index outside the options shows an empty label. SetText also drops a language label
        // on that node.
        label->SetText(value_ >= 0 && static_cast<size_t>(value_) < options.size() ? options[value_] : "");
    }
}

void Dropdown::SetValueWithoutNotify(int v) {
    // Empty options are handled apart because the upper bound would be -1, below the lower bound
    // of 0.
    value_ = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    RefreshShownValue();
}

void Dropdown::SetValue(int v) {
    int old = value_;
    SetValueWithoutNotify(v);
    if (old != value_) onValueChanged.Invoke(value_);
}

bool Dropdown::IsExpanded() const {
    auto l = list_.lock();
    // A destroyed list may still be held elsewhere, so a successful lock alone does not mean it is
    // open.
    return l && !l->IsDestroyed();
}

// Builds the rows from the options as they are now; later changes to options appear when the list
// is next opened.
void Dropdown::Show() {
    if (IsExpanded() || options.empty()) return;
    Vec2 size = Size();
    float itemH = std::max(size.y, 40.f);
    size_t shown = options.size();
    if (maxVisibleItems > 0) shown = std::min(shown, static_cast<size_t>(maxVisibleItems));
    // A long list scrolls inside a box of maxVisibleItems rows; a short one is the box itself.
    std::shared_ptr<Image> list;
    Node* rows = nullptr;
    ScrollView* scroll = nullptr;
    if (shown < options.size()) {
        auto view = std::make_shared<ScrollView>("Dropdown List");
        view->horizontal = false;
        view->scrollSensitivity = scrollSensitivity;
        // Viewport and Content are found by name, so the parts must exist before the lookups
        // below; rows is used without a null check.
        TemplateDetail::EnsureParts(*view);
        view->Viewport()->SetClipsChildren(true);
        rows = view->Content();
        rows->SetSizeDelta({0, itemH * static_cast<float>(options.size())}); // the viewport's width
        scroll = view.get();
        list = view;
    } else {
        list = std::make_shared<Image>("Dropdown List");
        rows = list.get();
    }
    // The list's top centre is pinned to the dropdown's bottom centre, so it hangs below.
    list->SetAnchors({0.5f, 0}, {0.5f, 0});
    list->SetPivot({0.5f, 1});
    list->SetSize({size.x, itemH * static_cast<float>(shown)});
    list->SetSortingOrder(EffectiveSortingOrder() + 50);
    list->SetColor({0.12f, 0.13f, 0.18f, 0.97f});
    list->SetRaycastTarget(true);
    for (size_t i = 0; i < options.size(); ++i) {
        auto item = std::make_shared<Button>("Item " + std::to_string(i));
        item->SetAnchors({0, 1}, {1, 1});
        item->SetPivot({0.5f, 1});
        item->SetSizeDelta({0, itemH});
        // Rows are stacked down from the top edge: with 40-unit rows, row 2 sits at -80.
        item->SetAnchoredPosition(Vec2{0, -itemH * static_cast<float>(i)});
        item->SetColor(static_cast<int>(i) == value_ ? Color{0.3f, 0.36f, 0.55f, 1}
                                                     : Color{0.18f, 0.2f, 0.27f, 1});
        auto label = std::make_shared<Text>("Item Label", options[i]);
        label->SetAnchors({0, 0}, {1, 1});
        label->SetFontSize(std::max(18.f, itemH * 0.45f));
        item->AddChild(label);
        int index = static_cast<int>(i);
        // The handler holds a Ref and checks it, so a click does nothing once the dropdown is
        // gone.
        Ref<Dropdown> self(this);
        item->onClick.Add([self, index] {
            if (auto* d = self.Get()) {
                d->SetValue(index);
                // Hide destroys the list holding the clicked button. Event::Invoke runs a copy of
                // the handlers, so this one outlives that.
                d->Hide();
            }
        });
        rows->AddChild(item);
    }
    AddChild(list);
    list_ = list;
    if (scroll) {
        // The chosen row in view, in the middle where the list allows.
        float maxOffset = itemH * static_cast<float>(options.size() - shown);
        // With 20 options, 8 shown, 40-unit rows and value 10, the offset is 40 x (10 - 4 + 0.5) =
        // 260. Row 10 then has its centre at 420, the middle of the visible 260 to 580. The
        // position set below is 1 - 260 / 480, about 0.46.
        float offset = std::clamp(itemH * (static_cast<float>(value_) - static_cast<float>(shown) / 2 + 0.5f),
                                  0.f, maxOffset);
        scroll->SetVerticalNormalizedPosition(maxOffset > 0 ? 1 - offset / maxOffset : 1);
    }
}

void Dropdown::Hide() {
    if (auto l = list_.lock()) l->Destroy();
    // Forgetting the list at once makes IsExpanded false straight away. Calling Hide on a closed
    // dropdown does nothing.
    list_.reset();
}

void Dropdown::Click() {
    if (!Interactable() || !ActiveInHierarchy()) return;
    if (IsExpanded()) {
        Hide();
    } else {
        Show();
    }
    onClick.Invoke();
}

void Dropdown::OnPointerClick(const PointerEvent&) {
    Click();
}

// ---- InputField ----

InputField::InputField(std::string name) : Image(std::move(name)) {}

// Focus is not stored in the field; it is the event system's selection, so selecting another
// control ends it.
bool InputField::IsFocused() const {
    return App::HasCurrent() && App::Current().Events().Selected() == this;
}

void InputField::Focus() {
    if (App::HasCurrent()) App::Current().Events().SetSelected(this);
}

void InputField::Blur() {
    // Clears the selection only if this field holds it, so another control's focus is left alone.
    if (IsFocused()) App::Current().Events().SetSelected(nullptr);
}

std::string InputField::Filter(const std::string& utf8) const {
    std::u32string in = DecodeUtf8(utf8);
    std::u32string out;
    for (char32_t c : in) {
        if (!multiLine && (c == U'\n' || c == U'\r')) continue;
        // In this switch, continue drops the character and break keeps it. IntegerNumber turns
        // "12a-3" into "12-3"; characters are checked one by one, not the number as a whole.
        switch (contentType) {
        case ContentType::IntegerNumber:
            if (!(c >= U'0' && c <= U'9') && c != U'-') continue;
            break;
        case ContentType::DecimalNumber:
            if (!(c >= U'0' && c <= U'9') && c != U'-' && c != U'.') continue;
            break;
        case ContentType::Alphanumeric:
            if (!((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))) continue;
            break;
        case ContentType::Email:
            if (c <= U' ' || c == 0x3000) continue;
            break;
        default:
            break;
        }
        out.push_back(c);
    }
    return EncodeUtf8(out);
}

void InputField::SetTextWithoutNotify(std::string text) {
    // The limit counts code points, not bytes: a limit of 3 keeps three Japanese characters, which
    // take 9 bytes. Content type is not applied here, only in Type.
    if (characterLimit > 0) {
        auto chars = DecodeUtf8(text);
        if (chars.size() > static_cast<size_t>(characterLimit)) {
            chars.resize(static_cast<size_t>(characterLimit));
            text = EncodeUtf8(chars);
        }
    }
    text_ = std::move(text);
    RefreshVisuals();
}

void InputField::SetText(std::string text) {
    std::string old = text_;
    SetTextWithoutNotify(std::move(text));
    if (old != text_) onValueChanged.Invoke(text_);
}

void InputField::Type(const std::string& utf8) {
    if (!Interactable()) return;
    std::string add = Filter(utf8);
    if (add.empty()) return;
    // Text is appended at the end. If the field is already at its limit, SetText cuts it back to
    // the same value and no event fires.
    SetText(text_ + add);
}

void InputField::Backspace() {
    if (!Interactable() || text_.empty()) return;
    // Decoding first removes a whole character; cutting the last byte would leave broken UTF-8.
    auto chars = DecodeUtf8(text_);
    chars.pop_back();
    SetText(EncodeUtf8(chars));
}

void InputField::Submit() {
    onSubmit.Invoke(text_);
    // Comes after the handlers, which still see the field focused. If one of them moved the
    // selection elsewhere, Blur leaves it there.
    Blur();
}

std::string InputField::DisplayText() const {
    if (contentType != ContentType::Password) return text_;
    return std::string(DecodeUtf8(text_).size(), '*');
}

void InputField::SetPlaceholder(const LocalText& text) {
    if (auto* p = dynamic_cast<Text*>(FindDeep("Placeholder"))) p->SetLabel(text);
}

// contentType is a plain field, so call this after changing it to mask or unmask the text already
// shown.
void InputField::RefreshVisuals() {
    if (auto* t = dynamic_cast<Text*>(FindDeep("Text"))) t->SetText(DisplayText());
    if (Node* p = FindDeep("Placeholder")) p->SetActive(text_.empty());
}

void InputField::OnPointerClick(const PointerEvent&) {
    if (Interactable()) Focus();
}

// ---- ScrollView ----

ScrollView::ScrollView(std::string name) : Image(std::move(name)) {
    StepEveryFrame();
}

// Falls back to the view itself, so callers always get a node. Content can still be null, and the
// scrolling methods then do nothing.
Node* ScrollView::Viewport() const {
    Node* v = Find("Viewport");
    return v ? v : const_cast<ScrollView*>(this);
}

Node* ScrollView::Content() const {
    Node* vp = Viewport();
    return vp ? vp->Find("Content") : nullptr;
}

// Content of 800 in a viewport of 320 can move 480; content that fits gives 0.
Vec2 ScrollView::MaxOffset() const {
    Node* c = Content();
    if (!c) return {};
    Vec2 cs = c->Size(), vs = Viewport()->Size();
    return {std::max(0.f, cs.x - vs.x), std::max(0.f, cs.y - vs.y)};
}

// The content's offset: x grows as the content moves left, y as it moves up (scrolling down).
static Vec2 OffsetOf(Node* content, Node* viewport) {
    // Compares edges, not positions, so the content's pivot does not matter. With the viewport's
    // top at 160 and the content's top at 280, the y offset is 120.
    Rect vr = viewport->LocalRect();
    Vec3 lp = content->LocalPosition();
    Rect cr = content->LocalRect();
    float left = lp.x + cr.x, top = lp.y + cr.YMax();
    return {vr.x - left, top - vr.YMax()};
}

static void SetOffset(Node* content, Node* viewport, Vec2 offset) {
    Vec2 current = OffsetOf(content, viewport);
    Vec3 lp = content->LocalPosition();
    // Moves by the difference from the current offset; the signs differ because x grows leftwards
    // and y upwards.
    content->SetLocalPosition(Vec3{lp.x - (offset.x - current.x), lp.y + (offset.y - current.y), lp.z});
}

float ScrollView::HorizontalNormalizedPosition() const {
    Node* c = Content();
    Vec2 m = MaxOffset();
    if (!c || m.x <= 0) return 0;
    return std::clamp(OffsetOf(c, Viewport()).x / m.x, 0.f, 1.f);
}

float ScrollView::VerticalNormalizedPosition() const {
    Node* c = Content();
    Vec2 m = MaxOffset();
    if (!c || m.y <= 0) return 1;
    // Flipped because offset 0 is the top: 120 of 480 gives 0.75. Content that fits reports 1, the
    // top.
    return std::clamp(1 - OffsetOf(c, Viewport()).y / m.y, 0.f, 1.f);
}

void ScrollView::SetHorizontalNormalizedPosition(float v) {
    Node* c = Content();
    if (!c) return;
    Vec2 off = OffsetOf(c, Viewport());
    off.x = std::clamp(v, 0.f, 1.f) * MaxOffset().x;
    SetOffset(c, Viewport(), off);
    onValueChanged.Invoke({HorizontalNormalizedPosition(), VerticalNormalizedPosition()});
}

// Keeps the horizontal offset and raises the event even if nothing moved. Inertia goes on from the
// new place unless StopMovement is called.
void ScrollView::SetVerticalNormalizedPosition(float v) {
    Node* c = Content();
    if (!c) return;
    Vec2 off = OffsetOf(c, Viewport());
    off.y = (1 - std::clamp(v, 0.f, 1.f)) * MaxOffset().y;
    SetOffset(c, Viewport(), off);
    onValueChanged.Invoke({HorizontalNormalizedPosition(), VerticalNormalizedPosition()});
}

// Brings the content back into range after a size change, without an event.
void ScrollView::Clamp() {
    Node* c = Content();
    if (!c) return;
    Vec2 off = OffsetOf(c, Viewport()), m = MaxOffset();
    Vec2 clamped{std::clamp(off.x, 0.f, m.x), std::clamp(off.y, 0.f, m.y)};
    if (!horizontal) clamped.x = std::clamp(off.x, 0.f, m.x);
    if (!(clamped == off)) SetOffset(c, Viewport(), clamped);
}

void ScrollView::MoveContent(Vec2 screenDelta) {
    Node* c = Content();
    if (!c) return;
    // Convert the screen movement into the viewport's units.
    Affine2 inv = Viewport()->WorldMatrix().Inverse();
    // A movement takes the scale but not the translation: in a viewport drawn at twice its size,
    // 10 on screen is 5 units.
    Vec2 d = inv.ApplyVector(screenDelta);
    Vec2 off = OffsetOf(c, Viewport());
    if (horizontal) off.x -= d.x;
    if (vertical) off.y += d.y;
    Vec2 m = MaxOffset();
    off = {std::clamp(off.x, 0.f, m.x), std::clamp(off.y, 0.f, m.y)};
    SetOffset(c, Viewport(), off);
    onValueChanged.Invoke({HorizontalNormalizedPosition(), VerticalNormalizedPosition()});
}

void ScrollView::OnBeginDrag(const PointerEvent&) {
    dragging_ = true;
    velocity_ = {};
}

void ScrollView::OnDrag(const PointerEvent& e) {
    MoveContent(e.delta);
    lastDragDelta_ = e.delta;
    float dt = App::HasCurrent() ? static_cast<float>(App::Current().Time().unscaledDeltaTime) : 1.f / 60;
    // Velocity is in screen units per second: 5 in 0.02 s gives 250. A zero dt keeps the last
    // velocity instead of dividing by it.
    if (dt > 0) velocity_ = e.delta * (1.f / dt);
}

void ScrollView::OnEndDrag(const PointerEvent&) {
    dragging_ = false;
    // With inertia the last drag velocity stays, and Step glides on with it.
    if (!inertia) velocity_ = {};
}

void ScrollView::OnScroll(const PointerEvent& e) {
    velocity_ = {};
    // A wheel notch moves the content by 40 units times the sensitivity (down = content moves up).
    Vec2 d = e.scrollDelta * (40.f * scrollSensitivity);
    // A view that scrolls only sideways takes its x movement from the wheel's y.
    MoveContent({horizontal && !vertical ? -d.y : -d.x, -d.y});
}

void ScrollView::Step(float dt) {
    if (dragging_ || dt <= 0) return;
    // The decay below never reaches zero by itself, so a glide slower than 1 unit per second is
    // ended here.
    if (std::fabs(velocity_.x) < 1 && std::fabs(velocity_.y) < 1) {
        velocity_ = {};
        Clamp();
        return;
    }
    MoveContent(velocity_ * dt);
    // Raising the rate to dt makes the slowdown independent of the frame rate: 0.135 leaves 13.5%
    // of the speed after one second, and about 37% after half a second.
    velocity_ = velocity_ * std::pow(decelerationRate, dt);
}

// ---- ParticleEmitter ----

ParticleEmitter::ParticleEmitter(std::string name) : Node(std::move(name)) {
    StepEveryFrame();
}

// The state must not be 0, since shifts and xors would keep it there. The low 24 bits fit a float
// exactly, and the result can be both 0 and 1.
float ParticleEmitter::Rand01() {
    // xorshift32: cheap and deterministic for a given seed
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

void ParticleEmitter::Play() {
    playing_ = true;
    started_ = true;
    paused_ = false;
    time_ = 0;
    emitCarry_ = 0;
    // Reseeding makes each Play repeat the same sequence. Particles still alive are kept; call
    // Clear first for an empty start.
    state_ = seed ? seed : 1;
    if (burst > 0) Emit(burst);
}

void ParticleEmitter::Stop() {
    // started_ stays set, so playOnAwake does not start the emitter again.
    playing_ = false;
}

void ParticleEmitter::Clear() {
    particles_.clear();
}

void ParticleEmitter::Emit(int count) {
    for (int i = 0; i < count; ++i) {
        // Angle is drawn before speed; swapping them would change the pattern a seed gives. 0
        // degrees points along x, 90 along y.
        float angle = (angleMin + (angleMax - angleMin) * Rand01()) * 3.14159265f / 180.f;
        float speed = speedMin + (speedMax - speedMin) * Rand01();
        particles_.push_back(
            {{0, 0}, {std::cos(angle) * speed, std::sin(angle) * speed}, 0, lifetime, startSize});
    }
}

void ParticleEmitter::Step(float dt) {
    if (paused_) return;
    if (!started_ && playOnAwake) Play();
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity = p.velocity + gravity * dt;
        // Gravity builds up in the particle's own velocity, while velocityOverLifetime is added
        // for this move only and never accumulates.
        p.position = p.position + (p.velocity + velocityOverLifetime) * dt;
        float t = p.lifetime > 0 ? std::min(1.f, p.age / p.lifetime) : 1;
        p.size = startSize + (endSize - startSize) * t;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    // Placed after the movement and removal above, so live particles finish once emission has
    // stopped.
    if (!playing_) return;
    time_ += dt;
    emitCarry_ += rate * dt;
    int n = static_cast<int>(emitCarry_);
    // Carries the fraction over: at 20 per second and 0.016 s steps, 0.32 is added each time, so
    // the fourth step reaches 1.28, emits one and keeps 0.28.
    emitCarry_ -= static_cast<float>(n);
    Emit(n);
    if (time_ >= duration) {
        if (looping) {
            // A loop restarts the clock without calling Play, so the burst is not repeated and the
            // random sequence runs on.
            time_ = 0;
        } else {
            playing_ = false;
        }
    }
}

} // namespace Tallowmere::Platform
