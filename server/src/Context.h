#pragma once
// What every family of the server shares: settings, clock, storage, master data, the server key, the
// rate limiter and the numbers of the game rules.
#include "Clock.h"
#include "Config.h"
#include "Crypto.h"
#include "MasterData.h"
#include "RateLimiter.h"
#include "Storage.h"

#include <string>

namespace Tallowmere::Server {

struct GameRules {
    int maxBattlePoints = 5;
    int64_t battlePointSeconds = 20 * 60; // one point back every 20 minutes
    int starterGachaPoints = 300;
    double starterFreeArk = 1000;
    int64_t arkLifetime = 180 * 24 * 3600;
    int dailyExperienceLimit = 1500;
    int dailyGachaLimit = 100;
    int winExperience = 100, lossExperience = 40;
    int winGachaPoints = 10, lossGachaPoints = 3;
    int64_t seasonLength = 28 * 24 * 3600;
    int maxDecks = 20;
    int64_t matchingTimeout = 5 * 60; // a matching not refreshed for this long is over
    int64_t resetCodeLifetime = 30 * 60;
    int64_t phoneCodeLifetime = 10 * 60;
    size_t maxDeckNameLength = 20; // code points
    size_t maxDisplayNameWidth = 20;
};

struct ServerContext {
    ServerContext(ServerConfig c, ServerClock& clk, Storage& st, const MasterData& m)
        : config(std::move(c)), clock(clk), storage(st), master(m), limiter(clk) {}
    ServerConfig config;
    ServerClock& clock;
    Storage& storage;
    const MasterData& master;
    ServerKey key;
    RateLimiter limiter;
    GameRules rules;
    // Where the icon pictures are served: "https://host:tls-port" (or the HTTP address without TLS).
    std::string pictureBase;
};

} // namespace Tallowmere::Server
