// TimeUtil: Unix seconds, the date-time texts the server sends and the display patterns.
#include "shell/core/TimeUtil.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace Tallowmere;
using Tallowmere::Platform::Clock;

namespace {
// Pins the local zone, so that results don't depend on the machine the tests run on. The offset is
// static in Clock, hence the reset after each test.
class TimeUtilTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::SetLocalOffsetSeconds(9 * 3600); } // Japan
    void TearDown() override { Clock::SetLocalOffsetSeconds(std::nullopt); }
    // 2024-01-31 23:59:59 UTC
    static constexpr int64_t cUtcSeconds = 1706745599;
};
} // namespace

TEST_F(TimeUtilTest, UnixSecondsBothWays) {
    EXPECT_EQ(TimeUtil::GetUnixTime(TimeUtil::UnixEpoch), 0.0);
    // A quarter of a second is exact in binary and a whole number of milliseconds, so the way
    // there and back loses nothing.
    TimePoint t = TimeUtil::GetDateTime(1706745599.25);
    EXPECT_DOUBLE_EQ(TimeUtil::GetUnixTime(t), 1706745599.25);
    // A moment before the epoch, one day and half a second earlier. The fraction must keep its
    // sign on both ways.
    EXPECT_DOUBLE_EQ(TimeUtil::GetUnixTime(TimeUtil::GetDateTime(-86400.5)), -86400.5);
    EXPECT_LT(TimeUtil::MinValue(), TimeUtil::UnixEpoch);
    EXPECT_EQ(TimeUtil::FormatUtc(TimeUtil::MinValue(), "yyyy/MM/dd HH:mm:ss"), "0001/01/01 00:00:00");
    // Fixes the clock half a second past the constant, in milliseconds, so Now() has to read back
    // as the constant plus 0.5. The fixed time is static and is lifted at the end of the test.
    Clock::SetFixedUnixMillis(cUtcSeconds * 1000 + 500);
    EXPECT_DOUBLE_EQ(TimeUtil::GetUnixTime(TimeUtil::Now()), cUtcSeconds + 0.5);
    Clock::UseSystem();
}

TEST_F(TimeUtilTest, ParsesIsoTextsWithAndWithoutZone) {
    struct Case {
        const char* text;
        double unixSeconds;
    };
    const double local = cUtcSeconds - 9 * 3600; // the same wall time read in Japan
    // An offset is subtracted: 08:59:59 at +09:00 is 23:59:59 UTC on the day before. Fractions
    // count to the millisecond, so .1234567 gives 0.123. Seconds left out count as 0, which is 59
    // less, and a date alone means local midnight, 86399 less. White space at either end is
    // ignored.
    const Case cases[] = {
        {"2024-01-31T23:59:59Z", cUtcSeconds},
        {"2024-01-31T23:59:59z", cUtcSeconds},
        {"2024-01-31T23:59:59.250Z", cUtcSeconds + 0.25},
        {"2024-01-31T23:59:59.1234567Z", cUtcSeconds + 0.123},
        {"2024-01-31T23:59:59.5+00:00", cUtcSeconds + 0.5},
        {"2024-02-01T08:59:59+09:00", cUtcSeconds},
        {"2024-02-01T08:59:59+0900", cUtcSeconds},
        {"2024-02-01T08:59:59+09", cUtcSeconds},
        {"2024-01-31T18:59:59-05:00", cUtcSeconds},
        {"2024-01-31 23:59:59Z", cUtcSeconds},
        {"2024-01-31T23:59Z", cUtcSeconds - 59},
        {"2024-01-31T23:59:59", local},
        {"2024/01/31 23:59:59", local},
        {"2024-01-31", local - (23 * 3600 + 59 * 60 + 59)},
        {"  2024-01-31T23:59:59Z\n", cUtcSeconds},
    };
    for (const Case& c : cases) {
        auto t = TimeUtil::Parse(c.text);
        // Stops the test on a refused text, because the next line dereferences the result.
        ASSERT_TRUE(t) << c.text;
        EXPECT_DOUBLE_EQ(TimeUtil::GetUnixTime(*t), c.unixSeconds) << c.text;
    }
}

TEST_F(TimeUtilTest, RefusesTextsThatAreNoDateTime) {
    // Values out of range are refused and not carried over: month 13, day 30 in February, hour 24,
    // minute 60, an offset of 25 hours. So are a dot without digits, text after the zone, mixed
    // separators and bare digits, which keeps Unix seconds from passing as a date.
    const char* bad[] = {"",
                         "yesterday",
                         "2024-13-01",
                         "2024-02-30T00:00:00Z",
                         "2024-01-31T24:00:00Z",
                         "2024-01-31T23:60Z",
                         "2024-01-31T23:59:59.Z",
                         "2024-01-31T23:59:59+25:00",
                         "2024-01-31T23:59:59Zjunk",
                         "2024-01-31X23:59:59",
                         "2024-01/31",
                         "20240131",
                         "1706745599"};
    for (const char* b : bad)
        EXPECT_FALSE(TimeUtil::Parse(b)) << b;
}

TEST_F(TimeUtilTest, FormatsLocalTimeWithTheDisplayPatterns) {
    // The 42 ms are there for the fff pattern. The sum may lie slightly below .042 as a double, so
    // the result 042 also shows that the conversion doesn't lose a millisecond.
    TimePoint t = TimeUtil::GetDateTime(cUtcSeconds + 0.042);
    struct Case {
        const char* pattern;
        const char* text;
    };
    // Two letters pad to two digits and one does not: MM gives 02, M gives 2. Capital M is the
    // month, small m the minute. A backslash makes the next character literal, so four escaped y
    // come out as yyyy.
    const Case cases[] = {
        {"yyyy/MM/dd HH:mm:ss", "2024/02/01 08:59:59"},
        {"yyyy/MM/dd", "2024/02/01"},
        {"MM/dd HH:mm", "02/01 08:59"},
        {"M/d H:m:s", "2/1 8:59:59"},
        {"HH:mm:ss.fff", "08:59:59.042"},
        {"yy", "24"},
        {R"(mm\:ss)", "59:59"},
        {R"(\y\y\y\y yyyy)", "yyyy 2024"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeUtil::Format(t, c.pattern), c.text) << c.pattern;
    // The same moment without the nine-hour offset, which falls on the previous day.
    EXPECT_EQ(TimeUtil::FormatUtc(t, "yyyy/MM/dd HH:mm:ss"), "2024/01/31 23:59:59");
    // A text without zone comes back as it was written.
    EXPECT_EQ(TimeUtil::Format(*TimeUtil::Parse("2031-12-31T23:59:59"), "yyyy/MM/dd HH:mm:ss"),
              "2031/12/31 23:59:59");
}
