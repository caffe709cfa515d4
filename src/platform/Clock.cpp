/*
 * Supplies the current time and converts between time points and calendar values. Both directions
 * go through milliseconds since 1970 in UTC, and local values only add or subtract the offset
 * before the same calendar arithmetic. Two shared optionals steer it: a fixed time replaces the
 * system clock, and a fixed offset replaces the system's zone. They are plain globals without a
 * lock.
 */
#include "platform/Clock.h"

#include <ctime>

namespace Tallowmere::Platform {
namespace {
std::optional<Clock::TimePoint> g_fixed;
std::optional<int> g_offset;

// Days from civil date (Howard Hinnant's algorithm); valid for every date the game uses.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    // Years are counted from March, so that the leap day falls at the end. For 2000-03-01, era is
    // 5 and doe is 0, which gives 5 * 146097 - 719468 = 11017 days since 1970.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

DateTime FromMillis(int64_t ms) {
    // Rounds down for times before 1970 too, so that the remainder is never negative: -1 ms is day
    // -1 with 86399999 ms left, the last millisecond of 1969-12-31.
    int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rem = ms - days * 86400000;
    DateTime d;
    d.hour = static_cast<int>(rem / 3600000);
    d.minute = static_cast<int>(rem / 60000 % 60);
    d.second = static_cast<int>(rem / 1000 % 60);
    d.millisecond = static_cast<int>(rem % 1000);
    // Adding 11 keeps the sum positive for negative days as well: day 0 gives 4, day -1 gives 3.
    d.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Here 0 is March and 10 is January; January and February therefore move on to the next
    // calendar year below.
    const unsigned mp = (5 * doy + 2) / 153;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    d.year = static_cast<int>(y + (d.month <= 2));
    return d;
}

// Ignores dayOfWeek. Time fields past their range carry over, so hour 25 lands on the next day at
// 1.
int64_t ToMillis(const DateTime& d) {
    return DaysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) * 86400000 +
           static_cast<int64_t>(d.hour) * 3600000 + d.minute * 60000 + d.second * 1000 + d.millisecond;
}

int64_t Millis(Clock::TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

Clock::TimePoint FromMs(int64_t ms) {
    return Clock::TimePoint(std::chrono::milliseconds(ms));
}

int SystemOffsetSeconds() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Seconds east of UTC, with the daylight saving in force now, whatever date is being
    // converted.
    return static_cast<int>(local.tm_gmtoff);
}
} // namespace

Clock::TimePoint Clock::UtcNow() {
    if (g_fixed) return *g_fixed;
    // Cut to milliseconds, the same precision that a fixed time has.
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

int64_t Clock::UnixSeconds() {
    return Millis(UtcNow()) / 1000;
}
int64_t Clock::UnixMillis() {
    return Millis(UtcNow());
}
DateTime Clock::LocalNow() {
    return ToLocal(UtcNow());
}
DateTime Clock::UtcDateTime() {
    return ToUtc(UtcNow());
}

DateTime Clock::ToUtc(TimePoint t) {
    return FromMillis(Millis(t));
}
DateTime Clock::ToLocal(TimePoint t) {
    return FromMillis(Millis(t) + LocalOffsetSeconds() * 1000LL);
}
Clock::TimePoint Clock::FromUtc(const DateTime& d) {
    return FromMs(ToMillis(d));
}
Clock::TimePoint Clock::FromLocal(const DateTime& d) {
    return FromMs(ToMillis(d) - LocalOffsetSeconds() * 1000LL);
}

void Clock::SetFixed(TimePoint t) {
    g_fixed = std::chrono::time_point_cast<std::chrono::milliseconds>(t);
}
void Clock::SetFixedUnixMillis(int64_t ms) {
    g_fixed = FromMs(ms);
}
void Clock::Advance(std::chrono::milliseconds d) {
    // Advancing a running clock first stops it at the present moment; it then stands still until
    // it is advanced again, set or given back to the system.
    if (!g_fixed) g_fixed = UtcNow();
    *g_fixed += d;
}
void Clock::UseSystem() {
    g_fixed.reset();
}
bool Clock::IsFixed() {
    return g_fixed.has_value();
}

int Clock::LocalOffsetSeconds() {
    return g_offset ? *g_offset : SystemOffsetSeconds();
}
void Clock::SetLocalOffsetSeconds(std::optional<int> seconds) {
    g_offset = seconds;
}

} // namespace Tallowmere::Platform
