#pragma once
// The input snapshot of one frame: keys held / pressed / released, touches with their phase, typed text
// and the wheel. Backends (and tests, and automation) queue raw events; the frame loop turns the queue
// into the snapshot at the start of each frame. The mouse acts as finger 0.
//
// Screen positions are logical pixels with the origin at the lower-left corner, y upward.
#include "platform/Geometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere::Platform {

enum class Key : uint8_t {
    Left,
    Right,
    Up,
    Down,
    Z,
    X,
    Tab,
    Enter,
    KeypadEnter,
    LeftShift,
    RightShift,
    Escape,
    Backspace,
    Delete,
    Space,
    Home,
    End,
    F1,
    F12,
    Count
};
std::string_view KeyName(Key k);
bool ParseKey(std::string_view name, Key& out);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    Vec2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
    bool mouse = false;
};

struct InputEvent {
    enum class Type { KeyDown, KeyUp, PointerDown, PointerMove, PointerUp, PointerCancel, Text, Scroll };
    Type type;
    Key key = Key::Count;
    int finger = 0;
    Vec2 position;
    std::string text;
    Vec2 scroll;
    bool mouse = false;
};

class InputState {
public:
    // ---- feeding ----
    void Queue(InputEvent e) { queue_.push_back(std::move(e)); }
    void KeyDown(Key k) { Queue({InputEvent::Type::KeyDown, k}); }
    void KeyUp(Key k) { Queue({InputEvent::Type::KeyUp, k}); }
    // Pressed in the next frame and released in the frame after.
    void PressKey(Key k) { KeyDown(k), KeyUp(k); }
    void TouchDown(int finger, Vec2 p, bool mouse = false);
    void TouchMove(int finger, Vec2 p, bool mouse = false);
    void TouchUp(int finger, Vec2 p, bool mouse = false);
    void TypeText(std::string utf8);
    void Scroll(Vec2 delta, Vec2 at);

    // Builds this frame's snapshot from the queued events. Releases that arrive in the same frame as
    // their press wait for the next frame, so every press is seen for at least one frame.
    void BeginFrame();

    // ---- reading ----
    bool GetKey(Key k) const { return held_[Index(k)]; }
    bool GetKeyDown(Key k) const { return down_[Index(k)]; }
    bool GetKeyUp(Key k) const { return up_[Index(k)]; }
    bool AnyShift() const { return GetKey(Key::LeftShift) || GetKey(Key::RightShift); }
    const std::vector<Touch>& Touches() const { return touches_; }
    int TouchCount() const { return static_cast<int>(touches_.size()); }
    const Touch* FindTouch(int finger) const;
    const std::string& TextEntered() const { return text_; }
    Vec2 ScrollDelta() const { return scroll_; }
    Vec2 ScrollPosition() const { return scrollAt_; }
    Vec2 PointerPosition() const { return pointer_; }
    bool Idle() const { return queue_.empty(); }

    void Reset();

private:
    static size_t Index(Key k) { return static_cast<size_t>(k); }
    std::vector<InputEvent> queue_;
    std::array<bool, static_cast<size_t>(Key::Count)> held_{}, down_{}, up_{};
    std::vector<Touch> touches_;
    std::string text_;
    Vec2 scroll_, scrollAt_, pointer_;
};

} // namespace Tallowmere::Platform
