// Repeated log lines of the relay: the first few of a kind are written, the rest of their window summed up
// in one line with their count; kinds do not mix; a kind that falls quiet is written at once again.
#include "LogThrottle.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Tallowmere::Relay::GroupedCount;
using Tallowmere::Relay::LogThrottle;

TEST(LogThrottleTest, AFloodOfOneKindIsOneLineAndOneSummaryAWindow) {
    LogThrottle throttle(10, 1);
    std::vector<std::string> written;
    auto flush = [&](double now) {
        throttle.Flush(now, [&](const std::string& s) { written.push_back(s); });
    };
    int admitted = 0;
    for (int i = 0; i < 8406; ++i) { // 12 s of kicks
        double now = i * 12.0 / 8406;
        if (throttle.Admit("ending connections: Flooding", now)) ++admitted;
        if (throttle.Admit("refusing connections: full", now)) ++admitted;
        flush(now);
    }
    EXPECT_EQ(admitted, 2) << "one line of each kind";
    ASSERT_EQ(written.size(), 2u) << "one summary of each kind after 10 s";
    EXPECT_NE(written[0].find("… and"), std::string::npos) << written[0];
    flush(20.0);
    ASSERT_EQ(written.size(), 4u) << "what came after the first summary is summed up a window later";
    EXPECT_EQ(throttle.Suppressed(), 2u * 8405u);
    flush(40.0); // quiet for a window: forgotten
    EXPECT_EQ(written.size(), 4u);
    EXPECT_TRUE(throttle.Admit("ending connections: Flooding", 41.0)) << "written at once again";
}

TEST(LogThrottleTest, TheFirstFewAreWrittenAndTheSummaryNamesTheKindAndCountsInGroups) {
    LogThrottle throttle(10, 5);
    int admitted = 0;
    for (int i = 0; i < 8410; ++i)
        admitted += throttle.Admit("ending connections: Flooding", i < 5 ? 0 : 1);
    EXPECT_EQ(admitted, 5);
    std::vector<std::string> written;
    throttle.Flush(10, [&](const std::string& s) { written.push_back(s); });
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], "ending connections: Flooding … and 8,405 more in 10 s");
    for (auto [n, text] :
         {std::pair{0ull, "0"}, {999ull, "999"}, {1000ull, "1,000"}, {1234567ull, "1,234,567"}})
        EXPECT_EQ(GroupedCount(n), text);
}
