#pragma once
// tallowmere-sim --replay: a recorded online battle played back headless on the real field, as the
// battle log viewer plays it; the final state and its digests are printed and held against the
// recording's.
#include <filesystem>
#include <iosfwd>

namespace Tallowmere::Sim {

struct ReplayOptions {
    std::filesystem::path master;
    std::filesystem::path log; // a stored battle log, or its "replay" member alone
};

// The replay's final state differs from the recording's.
inline constexpr int kExitDiffers = 4;

int RunReplay(const ReplayOptions& options, std::ostream& out, std::ostream& err);

} // namespace Tallowmere::Sim
