#pragma once
// Points in time of the game: UTC instants with millisecond precision. Texts without a zone are read as
// local time (the settable offset of Platform::Clock), and texts are written in local time, as the
// player reads them.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Tallowmere {

using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

class TimeUtil {
public:
    // 1970-01-01 00:00:00 UTC.
    static constexpr TimePoint UnixEpoch{};
    // 0001-01-01 00:00:00 UTC: the value of a date that an answer left out.
    static TimePoint MinValue();

    // Seconds from UnixEpoch to dateTime.
    static double GetUnixTime(TimePoint dateTime);
    // UnixEpoch plus unixTime seconds (to the millisecond).
    static TimePoint GetDateTime(double unixTime);
    // The current time of the program's clock.
    static TimePoint Now();

    // Reads ISO 8601 ("2024-01-31", "2024-01-31T23:59:59", with a fraction of any length, with "Z" or an
    // offset such as "+09:00", "+0900" or "+09"; a blank may stand for the "T") and the game's own
    // "2024/01/31 23:59:59" form. Texts without a zone are local time. nullopt when the text is none of
    // these or names an impossible date.
    static std::optional<TimePoint> Parse(std::string_view text);

    // Writes the local time with a pattern of "yyyy", "MM", "M", "dd", "d", "HH", "H", "mm", "m", "ss",
    // "s" and "fff"; any other character stands for itself, and a backslash writes the next character as
    // it is ("yyyy/MM/dd HH:mm:ss", "MM/dd HH:mm").
    static std::string Format(TimePoint dateTime, std::string_view pattern);
    // The same in UTC.
    static std::string FormatUtc(TimePoint dateTime, std::string_view pattern);
};

} // namespace Tallowmere
