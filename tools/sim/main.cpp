// tallowmere-sim: runs one battle field headless from a master-data folder and a scenario script and
// prints what happened as JSON lines, or replays a recorded battle and prints its end (README.md).
#include "SimReplay.h"
#include "SimRunner.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <exception>
#include <iostream>
#include <string>

using namespace Tallowmere;

namespace {

// Accepts the whole range of both kinds: a minus sign goes through int64_t, anything else straight
// to uint64_t. "-1" gives 18446744073709551615. The end pointer must reach the end of the text, so
// "12x" is refused, as are an empty text and values out of range.
bool ParseSeed(const std::string& text, uint64_t& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (!text.empty() && text[0] == '-') {
        int64_t v = 0;
        auto [p, ec] = std::from_chars(begin, end, v);
        if (ec != std::errc() || p != end) return false;
        out = static_cast<uint64_t>(v); // widened with its sign
        return true;
    }
    auto [p, ec] = std::from_chars(begin, end, out);
    return ec == std::errc() && p == end;
}

// std::stod throws on text that is no number or is out of range, and stops quietly at trailing
// characters, so the used length is compared: "0.02s" is refused. It also reads "inf" and "nan",
// hence the check for a finite value. `out` may be overwritten even when the result is false.
bool ParseDt(const std::string& text, double& out) {
    try {
        size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size() && std::isfinite(out) && out > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Runs one battle field headless from a master-data folder and a scenario script, or "
                 "replays a recorded battle.",
                 "tallowmere-sim"};
    Sim::SimOptions options;
    std::string master, script, replay, mode = "training", seed = "0", dt;
    cli.add_option("--master", master, "folder of the master documents")->required();
    auto* scriptOption = cli.add_option("--script", script, "scenario script (JSON)");
    auto* replayOption = cli.add_option("--replay", replay, "a stored battle log to replay");
    // Makes the parser refuse both options together; the count check after parsing catches the
    // case where neither is given.
    scriptOption->excludes(replayOption);
    cli.add_option("--mode", mode, "training or pvp (default training)");
    cli.add_option("--seed", seed, "seed of the battle's shared generator (default 0)");
    cli.add_option("--dt", dt, "seconds per frame (default 1/60)");
    cli.add_option("--api", options.api, "API server an online battle reports to (default none)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to stand first or a request for
        // help would end as bad input.
        std::cout << cli.help();
        return Sim::kExitOk;
    } catch (const CLI::ParseError& e) {
        std::cerr << "tallowmere-sim: " << e.what() << '\n';
        return Sim::kExitBadInput;
    }

    if (scriptOption->count() + replayOption->count() != 1) {
        std::cerr << "tallowmere-sim: one of --script and --replay is needed\n";
        return Sim::kExitBadInput;
    }
    // A replay returns from here, before the mode, seed and frame time are looked at, so their
    // values have no effect on it.
    if (replayOption->count()) {
        try {
            return Sim::RunReplay({master, replay}, std::cout, std::cerr);
        } catch (const std::exception& e) {
            std::cerr << "tallowmere-sim: internal error: " << e.what() << '\n';
            return Sim::kExitFailure;
        }
    }
    options.master = master;
    options.script = script;
    if (mode == "training") {
        options.mode = GameModeType::Training;
    } else if (mode == "pvp") {
        options.mode = GameModeType::PvP;
    } else {
        std::cerr << "tallowmere-sim: --mode must be training or pvp, not \"" << mode << "\"\n";
        return Sim::kExitBadInput;
    }
    if (!ParseSeed(seed, options.seed)) {
        std::cerr << "tallowmere-sim: --seed must be an integer, not \"" << seed << "\"\n";
        return Sim::kExitBadInput;
    }
    // An empty text means the option was not given and leaves the 1/60 of SimOptions in place.
    if (!dt.empty() && !ParseDt(dt, options.dt)) {
        std::cerr << "tallowmere-sim: --dt must be a positive number of seconds, not \"" << dt << "\"\n";
        return Sim::kExitBadInput;
    }
    // Last stop for exceptions, so they end as a message and kExitFailure instead of terminating
    // the program.
    try {
        return Sim::RunSim(options, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "tallowmere-sim: internal error: " << e.what() << '\n';
        return Sim::kExitFailure;
    }
}
