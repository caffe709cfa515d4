#pragma once
// One bot: a headless client of its own (one process, its own data folder and credentials) that signs a
// new account up, loads the master data and the rank table, and then, until its time is up, enters
// matching, plays the battle screen with BotPilot and starts again. It tells the coordinator what it
// does as JSON lines on its standard output (BotReport.h); every error or warning line of the client's
// log goes there too.
//
// When the time is up it starts no new battle: a search without an opponent yet is cancelled, a running
// battle is played to its end (the coordinator's grace bounds it).
#include <cstdint>
#include <filesystem>
#include <string>

namespace Tallowmere::Bots {

struct WorkerOptions {
    std::string name;    // "bot-3"
    std::string mode;    // "free" or "ranked"
    double seconds = 60; // from its start until it enters no new battle
    std::string api;     // the API server and master-data store
    std::string relay;   // HOST:PORT
    std::string appId;   // the relay's application id
    std::filesystem::path data;
    uint64_t seed = 1;
    int fps = 30;
};

// Runs the bot to its end: 0 when it met no error, 1 otherwise.
int RunWorker(const WorkerOptions& options);

} // namespace Tallowmere::Bots
