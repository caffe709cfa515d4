#pragma once
// Percent rolls of the battle (status effects, action cancels, recovery rolls) on the engine's global
// random generator: false at 0 or less, true at 100 or more (neither draws), else true when a uniform
// value in [0, 100) is below the percentage.
namespace Tallowmere::BattleRandom {

bool RandomPercent(float percent);

} // namespace Tallowmere::BattleRandom
