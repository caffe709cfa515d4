#include "screens/widgets/ClickEvent.h"

#include "platform/App.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {
// The touches of real fingers this frame (the mouse, reported as finger 0, is left out).
const Touch* FindFinger(const InputState& input, int finger) {
    for (const Touch& t : input.Touches())
        if (!t.mouse && t.fingerId == finger) return &t;
    return nullptr;
}
const Touch* FirstFinger(const InputState& input) {
    for (const Touch& t : input.Touches())
        if (!t.mouse) return &t;
    return nullptr;
}
} // namespace

void ClickEvent::Configure(const nlohmann::json& props) {
    Behaviour::Configure(props);
    if (auto it = props.find("pressTime"); it != props.end() && it->is_number()) PressTime = it->get<float>();
}

void ClickEvent::OnPointerDown(const PointerEvent&) {
    m_onPress.Invoke();
    const InputState& input = App::Current().Input();
    if (const Touch* t = FirstFinger(input)) {
        touchFingerId = t->fingerId;
        StartClickPos = t->position;
    }
    isPressDown = true;
    pressFrame_ = App::Current().Time().frameCount;
    timer_.CancelAll();
    timer_.Run(LongPressTimer());
}

Task<> ClickEvent::LongPressTimer() {
    isLongPressStarted = true;
    co_await WaitSeconds(PressTime);
    if (isLongPressStarted) {
        m_longPress.Invoke();
        isPressDown = false;
    }
    isLongPressStarted = false;
}

void ClickEvent::Update() {
    if (!isPressDown) return;
    // The press is looked at from the frame after it began.
    if (App::Current().Time().frameCount == pressFrame_) return;
    const Touch* t = FindFinger(App::Current().Input(), touchFingerId);
    if (!t) {
        // Still pressed down when the finger went away: a short press.
        m_shortPress.Invoke();
        isPressDown = false;
        isLongPressStarted = false;
        return;
    }
    if ((t->position - StartClickPos).Length() > cMoveLimit) {
        timer_.CancelAll();
        isPressDown = false;
        isLongPressStarted = false;
    }
}

} // namespace Tallowmere
