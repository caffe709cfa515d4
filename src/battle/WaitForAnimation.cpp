/*
 * Compares the state that an animator layer plays now with the one remembered at set-up, holding
 * the animator weakly so that a pending wait does not keep it alive.
 */
#include "battle/WaitForAnimation.h"

namespace Tallowmere {

WaitForAnimation::WaitForAnimation(Platform::Animator& animator, int32_t layer) {
    Init(animator, layer, StateHash(animator.CurrentState(layer)));
}

void WaitForAnimation::Init(Platform::Animator& animator, int32_t layer, int32_t hash) {
    m_animator = animator.weak_from_this();
    m_layerNo = layer;
    m_lastStateHash = hash;
}

int32_t WaitForAnimation::StateHash(const Platform::Animator::StateInfo& state) {
    return static_cast<int32_t>(static_cast<uint32_t>(state.nameHash));
}

Platform::Animator* WaitForAnimation::Animator() const {
    auto animator = m_animator.lock();
    return animator ? static_cast<Platform::Animator*>(animator.get()) : nullptr;
}

bool WaitForAnimation::keepWaiting() const {
    Platform::Animator* animator = Animator();
    if (!animator) return false;
    Platform::Animator::StateInfo state = animator->CurrentState(m_layerNo);
    // Both tests are needed: a layer that has moved on and stands at time 0.2 in its new state
    // ends the wait, although 0.2 is below 1.
    return state.valid && StateHash(state) == m_lastStateHash && state.normalizedTime < 1.f;
}

} // namespace Tallowmere
