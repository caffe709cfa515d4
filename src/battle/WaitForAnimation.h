#pragma once
// A wait condition for a task: it goes on once an animation state has played to its end, or as soon as
// the layer has moved on to another state.
//
//   animator->Play("Open");
//   co_await WaitForAnimation(*animator, 0);
//
// Made with (animator, layer), it remembers the identity of the layer's current state; Init sets the
// animator, the layer and the identity directly. keepWaiting() is true while the layer's current state
// still has that identity and its normalized time is below 1. An animator that is gone, or a layer that
// plays nothing, ends the wait (nothing could end it later).
#include "net/Task.h"
#include "platform/Animator.h"

#include <coroutine>
#include <cstdint>
#include <memory>

namespace Tallowmere {

class WaitForAnimation {
public:
    WaitForAnimation() = default;
    WaitForAnimation(Platform::Animator& animator, int32_t layer);
    void Init(Platform::Animator& animator, int32_t layer, int32_t hash);

    bool keepWaiting() const;

    // The identity of a state as this wait remembers it.
    static int32_t StateHash(const Platform::Animator::StateInfo& state);

    // ---- awaitable ----
    bool await_ready() const { return !keepWaiting(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        WaitForAnimation copy = *this;
        Platform::Scheduler::Current().Park(h, h.promise(), Platform::Scheduler::Wait::Predicate, 0,
                                            [copy] { return !copy.keepWaiting(); });
    }
    void await_resume() const noexcept {}

private:
    Platform::Animator* Animator() const;

    std::weak_ptr<Platform::Behaviour> m_animator;
    int32_t m_layerNo = 0;
    int32_t m_lastStateHash = 0;
};

} // namespace Tallowmere
