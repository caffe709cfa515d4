#pragma once
// The money-conservation race: many clients at once buy goods, ARK packs, draw from a gacha, bid and
// raise bids, send cards to each other and convert bronze copies, several clients for the same player at
// the same time, spread over one or more server ports. Every answer says what it changed; afterwards each
// player's ARK and gacha points must be what they were plus exactly those changes.
#include <cstdint>
#include <string>
#include <vector>

namespace Tallowmere::Load {

struct RacePlayer {
    std::string token, userId;
};

struct RaceOutcome {
    int64_t answered = 0, refused = 0, failed = 0; // 2xx, 4xx, no answer or 5xx
    std::vector<std::string> problems;             // what did not add up (empty: all did)
};

// Runs `clients` clients for `operations` requests each against the ports in turn, then checks every
// player's balance. The players must exist and hold ARK, gacha points and a few sendable copies; an
// auction must be open for bids for the whole race.
RaceOutcome RunMoneyRace(const std::vector<int>& ports, const std::vector<RacePlayer>& players, int clients,
                         int operations, unsigned seed);

} // namespace Tallowmere::Load
