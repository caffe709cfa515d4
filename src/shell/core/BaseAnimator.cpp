/*
 * Links a behaviour to its node's animator: Awake caches the animator and its clip names, which
 * the other methods read, and registers callbacks that lead back into the virtual start and finish
 * handlers.
 */
#include "shell/core/BaseAnimator.h"

#include "platform/Node.h"

#include <algorithm>

namespace Tallowmere {

void BaseAnimator::Awake() {
    // A second pass would list each name twice and register the callbacks again, so handlers would
    // run twice per clip.
    if (_setUp) return;
    _setUp = true;
    _animator = GetNode().GetBehaviour<Platform::Animator>();
    if (!_animator) return;
    // The callbacks hold only a weak reference, so they do not keep this behaviour alive and do
    // nothing once it is gone.
    auto weak = std::weak_ptr<Platform::Behaviour>(weak_from_this());
    for (const auto& name : _animator->ClipNames()) {
        _animationList.push_back(name);
        const Platform::AnimClip* clip = _animator->GetClip(name);
        _animator->AddEvent(name, 0, [weak](const std::string& n) {
            if (auto b = weak.lock()) static_cast<BaseAnimator*>(b.get())->OnStartAnimation(n);
        });
        _animator->AddEvent(name, clip->length, [weak](const std::string& n) {
            if (auto b = weak.lock()) static_cast<BaseAnimator*>(b.get())->OnFinishAnimation(n);
        });
    }
}

bool BaseAnimator::HasAnimation(const std::string& name) const {
    return std::find(_animationList.begin(), _animationList.end(), name) != _animationList.end();
}

void BaseAnimator::PlayAnimation(const std::string& name) {
    if (_animator) _animator->Play(name);
}

} // namespace Tallowmere
