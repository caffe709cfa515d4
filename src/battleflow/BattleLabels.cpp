/*
 * Gives the English text when the player's language is exactly "en", otherwise the Japanese one.
 */
#include "battleflow/BattleLabels.h"

#include "shell/core/GameManager.h"

namespace Tallowmere {

std::string BattleLabel(std::string_view ja, std::string_view en) {
    return std::string(GameManager::Ensure().MyUserData.Lang == "en" ? en : ja);
}

} // namespace Tallowmere
