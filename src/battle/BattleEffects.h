#pragma once
// The visual effects the field and the fighters ask for. The default does nothing visible, so a battle
// runs headless and in tests; the battle screen installs the real effects on the field.
#include "platform/Geometry.h"

namespace Tallowmere::Platform {
class Node;
}

namespace Tallowmere {

class IBattleEffects {
public:
    virtual ~IBattleEffects() = default;
    // The common hit effect of a fighter taking damage, at `position` in the space of `parent`.
    virtual void CreateCommonHitEffect(Platform::Node& /*parent*/, Platform::Vec3 /*position*/) {}
    // The field's pause reaches the live effects.
    virtual void SetPause(bool /*pause*/) {}
};

} // namespace Tallowmere
