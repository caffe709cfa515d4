#pragma once
// The base of animated elements (fighters, field objects, effects, popups): it takes the node's animator,
// records the names of its clips and adds to every clip a notification at time 0 calling
// OnStartAnimation(name) and one at the clip's end calling OnFinishAnimation(name).
#include "platform/Animator.h"
#include "platform/Behaviour.h"

#include <string>
#include <vector>

namespace Tallowmere {

class BaseAnimator : public Platform::Behaviour {
public:
    // The creation step; derived classes extend it and call it first.
    void Awake() override;

    bool HasAnimation(const std::string& name) const;
    // Plays the clip from its start when there is an animator.
    virtual void PlayAnimation(const std::string& name);
    virtual void OnStartAnimation(const std::string& /*name*/) {}
    virtual void OnFinishAnimation(const std::string& /*name*/) {}

    Platform::Animator* GetAnimator() const { return _animator; }
    const std::vector<std::string>& AnimationList() const { return _animationList; }

protected:
    Platform::Animator* _animator = nullptr;
    std::vector<std::string> _animationList;

private:
    bool _setUp = false;
};

} // namespace Tallowmere
