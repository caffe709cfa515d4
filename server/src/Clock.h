#pragma once
// The server's clock. Every rule that depends on time (token expiry, battle-point recharge, daily limits,
// seasons, rate limits) reads it, so tests can set and advance it instead of waiting.
#include <atomic>
#include <cstdint>
#include <string>

namespace Tallowmere::Server {

class ServerClock {
public:
    // Unix time in seconds.
    int64_t Now() const;
    // Switches to a fixed time that only Set and Advance change.
    void Set(int64_t unixSeconds);
    void Advance(int64_t seconds);
    void UseSystem();
    bool Fixed() const { return fixed_.load(); }

private:
    std::atomic<bool> fixed_{false};
    std::atomic<int64_t> now_{0};
};

// "2026-04-01T03:00:00Z": UTC, the form every date-time of the answers takes.
std::string IsoTime(int64_t unixSeconds);
// Parses the form above (also with a fraction or an offset such as +09:00); false when it is not one.
bool ParseIsoTime(const std::string& text, int64_t& unixSeconds);

// The game's day and month follow Japan time (UTC+9): the daily limits reset at 00:00 there.
constexpr int64_t kGameDayOffsetSeconds = 9 * 3600;
// Day key yyyymmdd of the game day holding the moment.
int GameDayKey(int64_t unixSeconds);
// Unix time at which the game day holding the moment began.
int64_t GameDayStart(int64_t unixSeconds);
// Unix time at which the game month holding the moment began.
int64_t GameMonthStart(int64_t unixSeconds);

} // namespace Tallowmere::Server
