/*
 * Maps the opponent levels to the names under which they are stored, and back. Parsing compares
 * the text with OpponentLevelName for each entry of kOpponentLevels, so a new level needs both a
 * case here and an entry there.
 */
#include "shell/core/OpponentLevel.h"

#include "platform/App.h"

#include <string>

namespace Tallowmere {

const char* OpponentLevelName(OpponentLevel level) {
    switch (level) {
    case OpponentLevel::Passive:
        return "passive";
    case OpponentLevel::Mover:
        return "mover";
    case OpponentLevel::Fighter:
        return "fighter";
    }
    // Catches a value without a case, such as 7 cast to the enum.
    return "passive";
}

std::optional<OpponentLevel> ParseOpponentLevel(std::string_view name) {
    for (OpponentLevel level : kOpponentLevels)
        if (name == OpponentLevelName(level)) return level;
    return std::nullopt;
}

OpponentLevel StoredTrainingLevel() {
    const std::string kept = Platform::App::Current().Preferences().GetString(cTrainingLevelPref);
    return ParseOpponentLevel(kept).value_or(OpponentLevel::Passive);
}

void StoreTrainingLevel(OpponentLevel level) {
    Platform::App::Current().Preferences().SetString(cTrainingLevelPref, OpponentLevelName(level));
}

} // namespace Tallowmere
