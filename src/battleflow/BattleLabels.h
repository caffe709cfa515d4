#pragma once
// Fixed texts of the battle screens that are not in the word table, in both languages: the player's
// language (GameManager.MyUserData.Lang) picks one.
#include <string>
#include <string_view>

namespace Tallowmere {

std::string BattleLabel(std::string_view ja, std::string_view en);

} // namespace Tallowmere
