/*
 * Plays the sound whose name the given SoundManager member holds.
 */
#include "battle/BattleSound.h"

namespace Tallowmere::BattleSound {

void Play(Slot slot) {
    if (auto* sound = SoundManager::Instance()) sound->PlaySe(sound->*slot);
}

} // namespace Tallowmere::BattleSound
