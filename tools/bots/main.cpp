// tallowmere-bots: N bots sign up, enter matching through the relay and fight each other until the time
// is up; every battle is printed as one JSON line once both of its sides have reported it (README.md).
#include "BotCoordinator.h"
#include "BotWorker.h"
#include "shell/core/ClientSettings.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

using namespace Tallowmere;

namespace {
// Exit status for arguments that cannot be used. It differs from the 0 and 1 that RunWorker
// returns, so a bad command line can be told from a bot that met errors.
constexpr int kBadUsage = 2;

// host:port with a port of 1 to 65535.
bool IsHostPort(const std::string& text) {
    // The last colon splits host from port, so a host with colons of its own still works:
    // "[::1]:5055" gives port 5055. The host only has to be non-empty.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    int port = 0;
    for (char c : text.substr(colon + 1)) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
        // Checked after each digit, so a long run of digits is refused before the int can
        // overflow: "65536" fails at its last digit, when 6553 becomes 65536.
        if (port > 65535) return false;
    }
    return port > 0;
}
} // namespace

int main(int argc, char** argv) {
    CLI::App cli{
        "Bots that sign up, enter matching through the relay and fight each other until the time is up; "
        "each battle is printed as one JSON line.",
        "tallowmere-bots"};
    // The defaults go into the options before these are registered, because the help texts below
    // quote them and parsing overwrites only what the command line names.
    ClientSettings defaults;
    Bots::CoordinatorOptions o;
    o.api = defaults.baseURI;
    o.relay = defaults.relayAddress;
    o.appId = defaults.relayAppId;
    std::string data;
    cli.add_option("--count", o.count, "number of bots (1 to 200)")->check(CLI::Range(1, 200));
    cli.add_option("--mode", o.mode, "free or ranked")->check(CLI::IsMember({"free", "ranked"}));
    cli.add_option("--seconds", o.seconds, "how long they enter battles")->check(CLI::Range(1.0, 86400.0));
    cli.add_option("--api", o.api, "the API server (default " + o.api + ")");
    cli.add_option("--relay", o.relay, "the relay, HOST:PORT (default " + o.relay + ")");
    cli.add_option("--app-id", o.appId, "the relay's application id (default " + o.appId + ")");
    cli.add_option("--grace", o.grace,
                   "seconds a running battle may go on after the time is up (default 240)")
        ->check(CLI::Range(0.0, 3600.0));
    cli.add_option("--data", data,
                   "folder of the bots' data (default: a temporary folder, removed at the end)");
    cli.add_option("--seed", o.seed, "the first bot's seed (default 1)");
    cli.add_option("--fps", o.fps, "frames per second of each bot (default 30)")->check(CLI::Range(10, 120));
    // One bot: started by the coordinator, one process per bot.
    bool worker = false;
    Bots::WorkerOptions w;
    // An empty group name keeps an option out of the help text.
    cli.add_flag("--worker", worker)->group("");
    cli.add_option("--name", w.name)->group("");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help
        // would end as bad usage.
        std::cout << cli.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "tallowmere-bots: " << e.what() << "\n";
        return kBadUsage;
    }
    if (!IsHostPort(o.relay)) {
        std::cerr << "tallowmere-bots: --relay must be HOST:PORT, not '" << o.relay << "'\n";
        return kBadUsage;
    }
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (o.api.rfind("http://", 0) != 0 && o.api.rfind("https://", 0) != 0) {
        std::cerr << "tallowmere-bots: --api must be an http:// or https:// address, not '" << o.api << "'\n";
        return kBadUsage;
    }
    while (!o.api.empty() && o.api.back() == '/')
        o.api.pop_back();
    if (!data.empty()) o.data = data;
    if (worker) {
        // An empty data folder is allowed for the coordinator but not for a worker.
        if (w.name.empty() || o.data.empty()) {
            std::cerr << "tallowmere-bots: a worker needs --name and --data\n";
            return kBadUsage;
        }
        w.mode = o.mode;
        w.seconds = o.seconds;
        w.api = o.api;
        w.relay = o.relay;
        w.appId = o.appId;
        w.data = o.data;
        w.seed = o.seed;
        w.fps = o.fps;
        return Bots::RunWorker(w);
    }
    return Bots::RunCoordinator(o, std::cout, std::cerr);
}
