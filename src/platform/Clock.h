#pragma once
// The wall clock of the program. Nothing else reads the system clock: tests fix it with SetFixed and
// move it with Advance. "Local" times use a settable offset from UTC (default: the system's zone).
#include <chrono>
#include <cstdint>
#include <optional>

namespace Tallowmere::Platform {

struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 4; // 0 = Sunday
    bool operator==(const DateTime&) const = default;
};

class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static TimePoint UtcNow();
    static int64_t UnixSeconds();
    static int64_t UnixMillis();
    static DateTime LocalNow();
    static DateTime UtcDateTime();

    // Converts between points in time and calendar values (UTC, or local with the current offset).
    static DateTime ToUtc(TimePoint t);
    static DateTime ToLocal(TimePoint t);
    static TimePoint FromUtc(const DateTime& d);
    static TimePoint FromLocal(const DateTime& d);

    static void SetFixed(TimePoint t);
    static void SetFixedUnixMillis(int64_t ms);
    static void Advance(std::chrono::milliseconds d);
    static void UseSystem();
    static bool IsFixed();

    static int LocalOffsetSeconds();
    static void SetLocalOffsetSeconds(std::optional<int> seconds); // nullopt: the system's zone
};

} // namespace Tallowmere::Platform
