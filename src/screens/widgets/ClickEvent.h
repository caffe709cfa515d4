#pragma once
// The press detector of touch screens: tells a short press from a long one on the node it sits on.
//
// A press starts with the pointer going down on the node (m_onPress). Held for PressTime seconds, it is a
// long press (m_longPress, once); released earlier, a short press (m_shortPress), found by a check each
// frame that the finger is gone. A finger that moves more than 0.1 screen units cancels the press: neither
// fires. The mouse is no finger: a mouse press ends on the frame after it began and is a short press.
#include "platform/Behaviour.h"
#include "platform/Geometry.h"
#include "platform/Widgets.h"

namespace Tallowmere {

class ClickEvent : public Platform::Behaviour {
public:
    Platform::Event<> m_shortPress, m_longPress, m_mouseEnter, m_mouseExit, m_onPress;
    float PressTime = 0.2f; // seconds a press must last to be a long one

    bool isPressDown = false;
    bool isLongPressStarted = false;
    Platform::Vec2 StartClickPos;
    int touchFingerId = 0;

    // The distance that cancels a press.
    static constexpr float cMoveLimit = 0.1f;

    void Configure(const nlohmann::json& props) override;
    void Update() override;
    bool HandlesPointer() const override { return true; }
    void OnPointerDown(const Platform::PointerEvent& e) override;
    void OnPointerUp(const Platform::PointerEvent&) override {}
    void OnPointerEnter(const Platform::PointerEvent&) override { m_mouseEnter.Invoke(); }
    void OnPointerExit(const Platform::PointerEvent&) override { m_mouseExit.Invoke(); }

private:
    Platform::Task<> LongPressTimer();
    Platform::TaskScope timer_;
    uint64_t pressFrame_ = 0;
};

} // namespace Tallowmere
