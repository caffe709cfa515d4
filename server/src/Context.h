#pragma once
// What every family of the server shares: settings, clock, storage, master data, the server key, the
// attempt limits, the sandbox mailbox, the bound on password hashes and the numbers of the game rules.
#include "Clock.h"
#include "Config.h"
#include "Crypto.h"
#include "Mailbox.h"
#include "MasterData.h"
#include "RateLimiter.h"
#include "Serials.h"
#include "Standings.h"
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
    int64_t reportGraceSeconds = 30;  // how long a ranked report waits for the opponent's
    int64_t resetCodeLifetime = 30 * 60;
    int64_t phoneCodeLifetime = 10 * 60;
    size_t maxDeckNameLength = 20; // code points
    size_t maxDisplayNameWidth = 20;

    // Economy.
    double bronzeArk = 0.5;                         // free ARK for one converted bronze copy
    int sendFee[6] = {0, 0, 30, 50, 100, 200};      // ARK to send a copy, by rarity (bronze cannot be sent)
    int gachaWeights[6] = {0, 550, 330, 90, 25, 5}; // draw weight of each rarity
    int64_t paymentLifetime = 3600;                 // an ARK payment not captured by then is void
    int maxOpenPayments = 10;                       // more open payments than this are refused
    int64_t auctionRoundSeconds = 4 * 3600;         // a new round of auctions starts this often
    int64_t auctionBiddingSeconds = 6 * 3600;       // bidding time of an auction
    int64_t auctionCalculatingSeconds = 10 * 60;    // between the close of bidding and the results
    int64_t auctionPriceSeconds = 10 * 60;          // the price falls one step this often
    int64_t auctionsAhead = 8 * 3600;               // rounds are planned this far ahead
    int64_t endedAuctionsShown = 2 * 24 * 3600;     // ended auctions stay in the list this long
};

struct ServerContext {
    ServerContext(ServerConfig c, ServerClock& clk, Storage& st, const MasterData& m)
        : config(std::move(c)), clock(clk), storage(st), master(m), limiter(clk, st),
          mailbox(config.dataDir / "mailbox"), hashes(config.passwordHashes), serials(st) {}
    ServerConfig config;
    ServerClock& clock;
    Storage& storage;
    const MasterData& master;
    ServerKey key;
    RateLimiter limiter;
    Mailbox mailbox;
    PasswordHashGate hashes;
    Standings standings;
    SerialNumbers serials;
    GameRules rules;
    // Where the icon pictures are served: "https://host:tls-port" (or the HTTP address without TLS).
    std::string pictureBase;
};

} // namespace Tallowmere::Server
