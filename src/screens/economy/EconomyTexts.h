#pragma once
// The few fixed texts of the economy screens that are written in the code rather than in the word table,
// in the player's language.
#include "shell/core/GameManager.h"

#include <string>

namespace Tallowmere::EconomyTexts {

inline std::string Pick(const char* ja, const char* en) {
    return GameManager::Ensure().MyUserData.Lang == "en" ? en : ja;
}

} // namespace Tallowmere::EconomyTexts
