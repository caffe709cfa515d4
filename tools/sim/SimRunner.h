#pragma once
// One run of tallowmere-sim: the master data of a folder, a script, one battle field headless; the
// raised events and the states go to `out` as JSON lines, the run's own complaints to `err`.
#include "battle/BattleTypes.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace Tallowmere::Sim {

struct SimOptions {
    std::filesystem::path master;
    std::filesystem::path script;
    GameModeType mode = GameModeType::Training;
    // Xorshift(seed): a negative seed is widened with its sign, as the game does with signed seeds.
    uint64_t seed = 0;
    double dt = 1.0 / 60;
    // The API server an online battle reports to, as the client's does; empty: none, nothing is sent.
    std::string api;
};

// The exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // the field could not be built (missing layouts)
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitBattleError = 3; // the battle ended by an error (its text on err)

// Runs the script. Bad input (unreadable master data, a malformed script, unknown keys, codes or
// records) writes one line to err and gives kExitBadInput before anything is written to out. A battle
// that ends by an error (its error popup) stops the run there: the state at that frame goes to out, the
// error to err, and the status is kExitBattleError.
int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err);

// The master documents a run reads from the folder.
extern const char* const kSimDocuments[7];

} // namespace Tallowmere::Sim
