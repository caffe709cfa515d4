/*
 * Turns raw input events into a snapshot that stays fixed for the whole frame. The feeding methods
 * only append to the queue; BeginFrame clears what lasts one frame, then applies the queued events
 * in order. A release that would hide its own press is put back in the queue with everything after
 * it. Readers therefore see changes only after the next BeginFrame, which must run once per frame.
 */
#include "platform/Input.h"

#include <algorithm>

namespace Tallowmere::Platform {

namespace {
constexpr std::string_view kKeyNames[] = {"Left",       "Right",  "Up",        "Down",        "Z",
                                          "X",          "Tab",    "Enter",     "KeypadEnter", "LeftShift",
                                          "RightShift", "Escape", "Backspace", "Delete",      "Space",
                                          "Home",       "End",    "F1",        "F12"};
// The table is indexed by the enum value. This checks only the count, so a new key's name must go
// at the same position as in Key.
static_assert(std::size(kKeyNames) == static_cast<size_t>(Key::Count));
} // namespace

// Values outside the table, Key::Count among them, give "?".
std::string_view KeyName(Key k) {
    auto i = static_cast<size_t>(k);
    return i < std::size(kKeyNames) ? kKeyNames[i] : "?";
}

// Matching is exact, including case. Besides the table's names it takes "Return" and "Shift" as
// aliases, and out is left alone on failure.
bool ParseKey(std::string_view name, Key& out) {
    for (size_t i = 0; i < std::size(kKeyNames); ++i) {
        if (kKeyNames[i] == name) {
            out = static_cast<Key>(i);
            return true;
        }
    }
    if (name == "Return") {
        out = Key::Enter;
        return true;
    }
    if (name == "Shift") {
        out = Key::LeftShift;
        return true;
    }
    return false;
}

// Key::Count fills the unused key field; pointer events never index the key arrays with it.
void InputState::TouchDown(int finger, Vec2 p, bool mouse) {
    Queue({InputEvent::Type::PointerDown, Key::Count, finger, p, {}, {}, mouse});
}
void InputState::TouchMove(int finger, Vec2 p, bool mouse) {
    Queue({InputEvent::Type::PointerMove, Key::Count, finger, p, {}, {}, mouse});
}
void InputState::TouchUp(int finger, Vec2 p, bool mouse) {
    Queue({InputEvent::Type::PointerUp, Key::Count, finger, p, {}, {}, mouse});
}
void InputState::TypeText(std::string utf8) {
    InputEvent e{InputEvent::Type::Text};
    e.text = std::move(utf8);
    Queue(std::move(e));
}
void InputState::Scroll(Vec2 delta, Vec2 at) {
    InputEvent e{InputEvent::Type::Scroll};
    e.scroll = delta;
    e.position = at;
    Queue(std::move(e));
}

// The pointer is good only until the next BeginFrame or Reset, which change the list.
const Touch* InputState::FindTouch(int finger) const {
    for (auto& t : touches_)
        if (t.fingerId == finger) return &t;
    return nullptr;
}

// Keys and touches vanish without a release being reported, and queued events are lost. The last
// pointer and scroll positions are kept.
void InputState::Reset() {
    queue_.clear();
    held_ = {}, down_ = {}, up_ = {};
    touches_.clear();
    text_.clear();
    scroll_ = {};
}

void InputState::BeginFrame() {
    down_ = {}, up_ = {};
    text_.clear();
    scroll_ = {};
    // Touches that ended last frame go away; the others start the frame as stationary.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [](const Touch& t) {
                                      return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                  }),
                   touches_.end());
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }

    std::vector<InputEvent> later;
    std::vector<int> beganThisFrame;
    // Takes the whole queue, so that events postponed below can become the new one.
    auto queue = std::move(queue_);
    queue_.clear();
    for (auto& e : queue) {
        if (!later.empty()) { // keep the order of everything after a postponed event
            later.push_back(std::move(e));
            continue;
        }
        switch (e.type) {
        case InputEvent::Type::KeyDown:
            // Repeated KeyDown events for a held key do not count as new presses.
            if (!held_[Index(e.key)]) down_[Index(e.key)] = true;
            held_[Index(e.key)] = true;
            break;
        case InputEvent::Type::KeyUp:
            // The key was pressed in this same frame, so its release waits. Z down, Z up, X down
            // gives Z pressed in this frame, then Z released and X pressed in the next.
            if (down_[Index(e.key)]) {
                later.push_back(std::move(e));
                break;
            }
            // A release without a known press is not reported.
            if (held_[Index(e.key)]) up_[Index(e.key)] = true;
            held_[Index(e.key)] = false;
            break;
        case InputEvent::Type::PointerDown: {
            auto it = std::find_if(touches_.begin(), touches_.end(),
                                   [&](const Touch& t) { return t.fingerId == e.finger; });
            // Keeps at most one touch per finger when a second press comes in.
            if (it != touches_.end()) touches_.erase(it);
            touches_.push_back({e.finger, e.position, {}, TouchPhase::Began, e.mouse});
            beganThisFrame.push_back(e.finger);
            pointer_ = e.position;
            break;
        }
        case InputEvent::Type::PointerMove: {
            // The pointer also follows moves of a finger that is not down, such as a hovering
            // mouse.
            pointer_ = e.position;
            for (auto& t : touches_) {
                if (t.fingerId != e.finger) continue;
                // Several moves in a frame add up: from x = 0 to 3 and then 5 gives a delta of 5.
                t.deltaPosition = t.deltaPosition + (e.position - t.position);
                t.position = e.position;
                // A touch that begins and moves in one frame still reads as Began, with the
                // movement in its delta.
                if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
            }
            break;
        }
        case InputEvent::Type::PointerUp:
        case InputEvent::Type::PointerCancel: {
            // Same rule as for keys: the touch must show as Began for one frame before it can end.
            if (std::find(beganThisFrame.begin(), beganThisFrame.end(), e.finger) != beganThisFrame.end()) {
                later.push_back(std::move(e));
                break;
            }
            pointer_ = e.position;
            for (auto& t : touches_) {
                if (t.fingerId != e.finger) continue;
                t.deltaPosition = t.deltaPosition + (e.position - t.position);
                t.position = e.position;
                // The ended touch stays in the list for this frame so that readers can see it; the
                // next BeginFrame removes it.
                t.phase = e.type == InputEvent::Type::PointerUp ? TouchPhase::Ended : TouchPhase::Canceled;
            }
            break;
        }
        case InputEvent::Type::Text:
            text_ += e.text;
            break;
        case InputEvent::Type::Scroll:
            // Wheel steps add up over the frame, while the position is that of the last one.
            scroll_ = scroll_ + e.scroll;
            scrollAt_ = e.position;
            break;
        }
    }
    // Postponed events come first next frame, ahead of those queued from now on.
    queue_ = std::move(later);
}

} // namespace Tallowmere::Platform
