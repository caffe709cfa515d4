#pragma once
// tallowmere-bots itself: starts one worker process per bot (this program again, with --worker), reads
// their lines (BotReport.h), prints every battle once both of its sides have reported it, and ends when
// every worker has ended.
//
// Errors: a worker's error line or an error line of its client's log, anything it writes on its standard
// error, a line that is not one of its lines, a non-zero exit or a worker that had to be stopped, a
// battle whose two sides disagree, and a battle half whose other side never reported it. Each is written
// on standard error with the bot's name; any of them makes the exit status 1.
//
// Time: the workers start no battle after `seconds`; a battle running then is played to its end. A
// worker still running `grace` seconds after that is stopped (SIGTERM, then SIGKILL 10 s later).
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace Tallowmere::Bots {

struct CoordinatorOptions {
    int count = 2;
    std::string mode = "free";
    double seconds = 60;
    std::string api;
    std::string relay;
    std::string appId;
    double grace = 240;
    std::filesystem::path data; // the bots' data folders; empty: a temporary folder, removed at the end
    uint64_t seed = 1;
    int fps = 30;
};

// The exit status: 0 without an error, 1 with one.
int RunCoordinator(const CoordinatorOptions& options, std::ostream& out, std::ostream& err);

} // namespace Tallowmere::Bots
