/*
 * Rolls a percentage by scaling the draw by 100: 25 succeeds when Value() is below 0.25.
 */
#include "battle/BattleRandom.h"

#include "platform/Random.h"

namespace Tallowmere::BattleRandom {

bool RandomPercent(float percent) {
    if (percent <= 0) return false;
    if (percent >= 100) return true;
    return Platform::BaseRandom::Global().Value() * 100.f < percent;
}

} // namespace Tallowmere::BattleRandom
