#pragma once
// How the training opponent plays. "passive" stands on its panel and is ready for every turn at once;
// "mover" moves between its panels; "fighter" moves, attacks, charges and uses cards. The player's last
// choice is kept in the preference "TrainingLevel" under its name; the tutorial always plays "passive".
#include <cstdint>
#include <optional>
#include <string_view>

namespace Tallowmere {

enum class OpponentLevel : int32_t { Passive = 0, Mover = 1, Fighter = 2 };

inline constexpr OpponentLevel kOpponentLevels[] = {OpponentLevel::Passive, OpponentLevel::Mover,
                                                    OpponentLevel::Fighter};
inline constexpr const char* cTrainingLevelPref = "TrainingLevel";

// "passive", "mover", "fighter".
const char* OpponentLevelName(OpponentLevel level);
std::optional<OpponentLevel> ParseOpponentLevel(std::string_view name);
// The kept choice: Passive when none was kept or the kept name is unknown.
OpponentLevel StoredTrainingLevel();
void StoreTrainingLevel(OpponentLevel level);

} // namespace Tallowmere
