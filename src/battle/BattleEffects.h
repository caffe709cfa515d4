#pragma once
// The visual effects the field and the fighters ask for. This interface's own operations do nothing (a
// hook that shows nothing); the field shows the real effects (FieldEffects) unless another hook is set on
// it (tests record the calls).
#include "platform/Geometry.h"

#include <cstdint>
#include <vector>

namespace Tallowmere::Platform {
class Node;
}

namespace Tallowmere {

class FieldManager;
struct st_AttackObject;

class IBattleEffects {
public:
    virtual ~IBattleEffects() = default;
    // The common hit effect of a fighter taking damage, at `position` in the space of `parent`.
    virtual void CreateCommonHitEffect(Platform::Node& /*parent*/, Platform::Vec3 /*position*/) {}
    // The hit effect of a live attack on panel (x, y) of this client's view, with its sound; the field
    // has numbered it `effectId` (ids are never reused within a battle).
    virtual void CreateEffect(FieldManager& /*field*/, const st_AttackObject& /*attack*/, int32_t /*x*/,
                              int32_t /*y*/, int32_t /*effectId*/) {}
    // The travel effects of a new attack whose record names an Effect, from its start panel (given in the
    // attacker's view) to the cells of frame 2 of its hit timeline.
    virtual void CreateTravelEffects(FieldManager& /*field*/, const st_AttackObject& /*attack*/) {}
    // Destroys the live beams among these effect ids (beams of attacks that ended on a hit).
    virtual void DestroyBeams(const std::vector<int32_t>& /*effectIds*/) {}
    // The field's pause reaches the live effects.
    virtual void SetPause(bool /*pause*/) {}
};

} // namespace Tallowmere
