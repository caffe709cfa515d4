#pragma once
// Effect sounds of the battle through the process-wide SoundManager, by slot ("SE_CHARA_MOVE"); nothing
// plays while no SoundManager exists (tools, some tests).
#include "shell/core/SoundManager.h"

#include <string>

namespace Tallowmere::BattleSound {

using Slot = std::string SoundManager::*;
void Play(Slot slot);

} // namespace Tallowmere::BattleSound
