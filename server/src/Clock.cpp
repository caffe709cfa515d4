/*
 * Tells the time either from the system or from a fixed value, and converts Unix seconds to and
 * from ISO text and the game's calendar. Two atomics hold the state: one says whether the time is
 * fixed, the other holds that time. The calendar functions share one pattern: add the game offset,
 * cut in UTC, then take the offset off again where a Unix time is wanted.
 */
#include "Clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace Tallowmere::Server {

int64_t ServerClock::Now() const {
    if (fixed_.load()) return now_.load();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void ServerClock::Set(int64_t unixSeconds) {
    // The value goes in before the flag, so a thread that sees the clock as fixed never reads the
    // time from before this call.
    now_.store(unixSeconds);
    fixed_.store(true);
}

void ServerClock::Advance(int64_t seconds) {
    // A running clock is first frozen at the present second, since the sum below only counts once
    // the time is fixed.
    if (!fixed_.load()) Set(Now());
    now_.fetch_add(seconds);
}

void ServerClock::UseSystem() {
    fixed_.store(false);
}

namespace {

std::tm Utc(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    return tm;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of a year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 March gives 2 / 5 + 0 = 0, and 1 January (month 10 here) gives 1532 /
    // 5 + 0 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

std::string IsoTime(int64_t unixSeconds) {
    std::tm tm = Utc(unixSeconds);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool ParseIsoTime(const std::string& text, int64_t& unixSeconds) {
    int y, mo, d, h, mi, s, n = 0;
    // %n stores how far the scan got but does not add to the result, so six is a full match.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6)
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
    size_t i = static_cast<size_t>(n);
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
    }
    int64_t offset = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        int oh, om;
        if (std::sscanf(text.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return false;
        // The offset is subtracted at the end: 12:00+09:00 becomes 03:00 UTC.
        offset = (text[i] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
        i += 6;
    } else if (i < text.size() && text[i] == 'Z') {
        ++i;
    } else {
        return false;
    }
    if (i != text.size()) return false;
    unixSeconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
                  mi * 60 + s - offset;
    return true;
}

int GameDayKey(int64_t unixSeconds) {
    std::tm tm = Utc(unixSeconds + kGameDayOffsetSeconds);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

int64_t GameDayStart(int64_t unixSeconds) {
    int64_t local = unixSeconds + kGameDayOffsetSeconds;
    // Division rounds toward zero, so negative times are shifted to round down: -1 gives day -1,
    // not 0.
    int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    return day * 86400 - kGameDayOffsetSeconds;
}

int64_t GameMonthStart(int64_t unixSeconds) {
    std::tm tm = Utc(unixSeconds + kGameDayOffsetSeconds);
    return DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), 1) * 86400 -
           kGameDayOffsetSeconds;
}

} // namespace Tallowmere::Server
