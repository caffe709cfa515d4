/*
 * Converts between text, calendar fields and UTC instants in milliseconds. Parse reads fixed-width
 * numbers into a Calendar, has FromCalendar check them and build an instant as if they were UTC,
 * then subtracts the zone offset. Format goes the other way: it adds the local offset, splits the
 * instant with ToCalendar and writes the fields by pattern. Calendar itself carries no zone, so
 * the offset has to be applied outside it, exactly once in each direction.
 */
#include "shell/core/TimeUtil.h"

#include "platform/Clock.h"

#include <cctype>
#include <cmath>

namespace Tallowmere {

using namespace std::chrono;

namespace {

// Reads exactly count decimal digits, with no sign or blanks allowed. It returns false when the
// text is too short, so callers may pass a position at or past the end; out is written only on
// success.
bool Digits(std::string_view s, size_t pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

struct Calendar {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

std::optional<TimePoint> FromCalendar(const Calendar& c) {
    year_month_day ymd{year{c.year}, month{static_cast<unsigned>(c.month)},
                       day{static_cast<unsigned>(c.day)}};
    // ok() rejects days that the month does not have, such as 2024-02-30 or 2023-02-29. Hour 24
    // and leap second 60 are refused too.
    if (!ymd.ok() || c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
    return TimePoint(sys_days(ymd)) + hours(c.hour) + minutes(c.minute) + seconds(c.second) +
           milliseconds(c.millisecond);
}

Calendar ToCalendar(TimePoint t) {
    // Rounds down, not toward zero, so that the rest of the day is never negative. One millisecond
    // before 1970 gives 1969-12-31 and a rest of 86399999 ms, which is 23:59:59.999.
    auto days = floor<std::chrono::days>(t);
    year_month_day ymd{days};
    auto rest = t - days;
    Calendar c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(duration_cast<hours>(rest).count());
    c.minute = static_cast<int>(duration_cast<minutes>(rest).count() % 60);
    c.second = static_cast<int>(duration_cast<seconds>(rest).count() % 60);
    c.millisecond = static_cast<int>(rest.count() % 1000);
    return c;
}

// Width is a minimum: 7 at width 2 gives 07, while 2024 at width 3 stays 2024. The minus sign is
// added after padding and does not count toward the width.
std::string Pad(int v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return v < 0 ? "-" + s : s;
}

std::string FormatCalendar(const Calendar& c, std::string_view pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        char ch = pattern[i];
        // Handled before runs are counted, so an escaped letter is not taken as part of a field. A
        // backslash at the very end writes nothing.
        if (ch == '\\') {
            if (i + 1 < pattern.size()) out += pattern[i + 1];
            i += 2;
            continue;
        }
        // The length of a run of equal characters sets the field's width: M writes 3 for March and
        // MM writes 03.
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == ch)
            ++run;
        int width = static_cast<int>(run);
        switch (ch) {
        case 'y':
            // One or two letters give the last two digits of the year, so 2024 becomes 24; longer
            // runs give the whole year.
            out += width <= 2 ? Pad(c.year % 100, 2) : Pad(c.year, width);
            break;
        case 'M':
            out += Pad(c.month, width);
            break;
        case 'd':
            out += Pad(c.day, width);
            break;
        case 'H':
            out += Pad(c.hour, width);
            break;
        case 'm':
            out += Pad(c.minute, width);
            break;
        case 's':
            out += Pad(c.second, width);
            break;
        case 'f': {
            std::string ms = Pad(c.millisecond, 3);
            // A fraction is cut from the left-aligned milliseconds, not rounded: 78 ms is 078, so
            // ff writes 07 and fffff writes 07800.
            out += width <= 3 ? ms.substr(0, static_cast<size_t>(width)) : ms + std::string(run - 3, '0');
            break;
        }
        default:
            out.append(run, ch);
            break;
        }
        i += run;
    }
    return out;
}

} // namespace

TimePoint TimeUtil::MinValue() {
    return TimePoint(sys_days(year{1} / January / 1));
}

double TimeUtil::GetUnixTime(TimePoint dateTime) {
    return static_cast<double>((dateTime - UnixEpoch).count()) / 1000.0;
}

TimePoint TimeUtil::GetDateTime(double unixTime) {
    // Rounds to the nearest millisecond because a double rarely holds a decimal fraction exactly;
    // truncating a product of 1122.9999 would lose one.
    return UnixEpoch + milliseconds(static_cast<int64_t>(std::llround(unixTime * 1000.0)));
}

TimePoint TimeUtil::Now() {
    return time_point_cast<milliseconds>(Platform::Clock::UtcNow());
}

std::optional<TimePoint> TimeUtil::Parse(std::string_view text) {
    // The cast is needed because isspace is undefined for negative char values, which bytes of
    // non-ASCII text can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);

    Calendar c;
    // The length check must come before the separators at positions 4 and 7 are read. Both have to
    // be the same character, so 2024-01/31 is refused.
    if (!Digits(text, 0, 4, c.year) || text.size() < 10) return std::nullopt;
    char dateSep = text[4];
    if ((dateSep != '-' && dateSep != '/') || text[7] != dateSep) return std::nullopt;
    if (!Digits(text, 5, 2, c.month) || !Digits(text, 8, 2, c.day)) return std::nullopt;
    size_t pos = 10;

    std::optional<int> offsetSeconds; // none: local time
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') return std::nullopt;
        ++pos;
        // Once something follows the date, hour and minute are required; seconds, fraction and
        // zone stay optional.
        if (!Digits(text, pos, 2, c.hour) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
            !Digits(text, pos + 3, 2, c.minute))
            return std::nullopt;
        pos += 5;
        if (pos < text.size() && text[pos] == ':') {
            if (!Digits(text, pos + 1, 2, c.second)) return std::nullopt;
            pos += 3;
            if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                ++pos;
                size_t start = pos;
                int ms = 0, used = 0;
                while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
                    // Only the first three digits count and the rest are skipped, so .123456 gives
                    // 123. Shorter fractions are scaled up below: .5 is read as 5 and becomes 500.
                    if (used < 3) ms = ms * 10 + (text[pos] - '0'), ++used;
                    ++pos;
                }
                if (pos == start) return std::nullopt;
                while (used < 3)
                    ms *= 10, ++used;
                c.millisecond = ms;
            }
        }
        if (pos < text.size()) {
            char z = text[pos];
            if ((z == 'Z' || z == 'z') && pos + 1 == text.size()) {
                offsetSeconds = 0;
            } else if (z == '+' || z == '-') {
                int oh = 0, om = 0;
                size_t p = pos + 1;
                if (!Digits(text, p, 2, oh)) return std::nullopt;
                p += 2;
                if (p < text.size() && text[p] == ':') ++p;
                if (p < text.size()) {
                    if (!Digits(text, p, 2, om)) return std::nullopt;
                    p += 2;
                }
                if (p != text.size() || oh > 23 || om > 59) return std::nullopt;
                // Seconds east of UTC: +09:30 gives 34200 and -05 gives -18000.
                offsetSeconds = (z == '-' ? -1 : 1) * (oh * 3600 + om * 60);
            } else {
                return std::nullopt;
            }
        }
    }

    auto asUtc = FromCalendar(c);
    if (!asUtc) return std::nullopt;
    int offset = offsetSeconds ? *offsetSeconds : Platform::Clock::LocalOffsetSeconds();
    // Local time is UTC plus the offset, so the offset is subtracted: 09:00 at +09:00 is 00:00
    // UTC. A date alone means local midnight.
    return *asUtc - seconds(offset);
}

std::string TimeUtil::Format(TimePoint dateTime, std::string_view pattern) {
    return FormatCalendar(ToCalendar(dateTime + seconds(Platform::Clock::LocalOffsetSeconds())), pattern);
}

std::string TimeUtil::FormatUtc(TimePoint dateTime, std::string_view pattern) {
    return FormatCalendar(ToCalendar(dateTime), pattern);
}

} // namespace Tallowmere
