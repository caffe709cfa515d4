// The home screen's display rules apart from its nodes: the battle-point countdown, the rank block, the
// limits warning's day keys across a change of date and year, the clock offset, the season plate and
// the number formats.
#include "screens/home/HomeDisplay.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace Tallowmere;
using namespace Tallowmere::HomeDisplay;

namespace {

TEST(HomeDisplayTest, CountdownTexts) {
    // Parts of a second are dropped, so 59.5 gives "0:59"; anything below zero shows "0:00".
    // Minutes do not roll over into hours: 3600 seconds are "60:00".
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {61, "1:01"},   {59.5, "0:59"}, {60, "1:00"},      {0.2, "0:00"},   {0, "0:00"},
        {-0.5, "0:00"}, {-61, "0:00"},  {1199.9, "19:59"}, {3600, "60:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RechargeText(c.seconds), c.text) << c.seconds;
}

// The relegation value goes into PelegationPoint, the lower end of the span the progress bar
// covers; promotion is its upper end.
RankDetail Rank(int id, int promotion, int relegation) {
    RankDetail r;
    r.RankId = id;
    r.Name = fmt::format("R{}", id);
    r.PromotionPoint = promotion;
    r.PelegationPoint = relegation;
    return r;
}

TEST(HomeDisplayTest, RankBlockFromTheLowestToTheHighestRank) {
    // Progress is the share of the way from relegation to promotion. Rank 10 with 250 points has
    // done 50 of the 100 between 200 and 300, so 0.5 with 50 P left. Past the promotion line both
    // values are held at full and 0 P.
    struct Case {
        RankDetail rank;
        int points;
        const char* next;
        float progress;
    } cases[] = {
        {Rank(1, 100, 0), 0, "100 P", 0},
        {Rank(1, 100, 0), 25, "75 P", 0.25f},
        {Rank(1, 100, 0), 130, "0 P", 1}, // past the promotion line
        {Rank(10, 300, 200), 250, "50 P", 0.5f},
        {Rank(20, 2000, 1800), 2500, "0 P", 1}, // the last rank: always full
        {Rank(20, 2000, 1800), 1800, "0 P", 1},
    };
    for (const Case& c : cases) {
        // Puts rank and points into one number for the failure message: rank 10 with 250 points
        // reads 100250.
        SCOPED_TRACE(c.rank.RankId * 10000 + c.points);
        // The 20 is the id of the highest rank. It overrides the usual sum: rank 20 at 1800 points
        // stands on its relegation line, yet shows a full bar and 0 P.
        RankBlock b = MakeRankBlock(c.rank, c.points, 20);
        EXPECT_EQ(b.RankName, c.rank.Name);
        EXPECT_EQ(b.RankIcon, "Images/RankIcons/Rank_" + std::to_string(c.rank.RankId));
        EXPECT_EQ(b.NextPointText, c.next);
        EXPECT_FLOAT_EQ(b.Progress, c.progress);
    }
}

TEST(HomeDisplayTest, TheLimitsWarningComesBackOnTheNextLocalDateAlsoAcrossAYear) {
    // The key is year, month and day as one decimal number, so later dates always compare greater.
    // The late time of day shows that hours do not enter it.
    auto key = [](int y, int m, int d) { return DayKey(Platform::DateTime{y, m, d, 23, 59, 59}); };
    EXPECT_EQ(key(2024, 3, 15), 20240315);
    // A warning is due when at least one limit is reached and the stored key is smaller than
    // today's: 20241231 is below 20250101, but not the other way round. A stored 0 is below every
    // date.
    struct Case {
        bool exp, gacha;
        int stored, today;
        bool due;
    } cases[] = {
        {true, false, 0, key(2024, 3, 15), true},                 // never dismissed
        {true, false, key(2024, 3, 15), key(2024, 3, 15), false}, // dismissed today
        {false, true, key(2024, 3, 15), key(2024, 3, 16), true},  // the next day
        {true, true, key(2024, 12, 31), key(2025, 1, 1), true},   // across a year
        {true, true, key(2025, 1, 1), key(2024, 12, 31), false},  // a clock set back
        {false, false, 0, key(2024, 3, 15), false},               // no limit reached
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitWarningDue(c.exp, c.gacha, c.stored, c.today), c.due) << c.stored << " " << c.today;
    EXPECT_EQ(LimitMessageKey(true, true), "limit_home_both");
    EXPECT_EQ(LimitMessageKey(true, false), "limit_home_exp");
    EXPECT_EQ(LimitMessageKey(false, true), "limit_home_gacha");
    EXPECT_EQ(LimitMessageKey(false, false), "");
}

TEST(HomeDisplayTest, ClockOffsetCountsHalfOfTheRequestTime) {
    TimePoint start = TimeUtil::GetDateTime(1000);
    // Sent at 1000, answered at 1002 with the server saying 1001: the clocks agree.
    EXPECT_DOUBLE_EQ(ClockOffsetSeconds(TimeUtil::GetDateTime(1002), TimeUtil::GetDateTime(1001), start), 0);
    // The local clock 30 s ahead.
    EXPECT_DOUBLE_EQ(ClockOffsetSeconds(TimeUtil::GetDateTime(1002), TimeUtil::GetDateTime(971), start), 30);
    // With no request time there is nothing to halve: 1000 minus 1040 is -40, negative because the
    // local clock is behind.
    EXPECT_DOUBLE_EQ(ClockOffsetSeconds(TimeUtil::GetDateTime(1000), TimeUtil::GetDateTime(1040), start),
                     -40);
}

TEST(HomeDisplayTest, SeasonPlate) {
    auto at = [](double s) { return TimeUtil::GetDateTime(s); };
    // A fixed moment passed in as the present, so the result does not depend on when the test
    // runs.
    const double now = 1'000'000;
    SeasonSpan running{true, at(now - 100), at(now + 3600)};
    SeasonSpan ended{true, at(now - 7200), at(now - 60)};
    SeasonSpan upcoming{true, at(now + 600), at(now + 9000)};
    SeasonSpan none{};
    // A running season comes first and shows its end. Otherwise a next season still ahead shows
    // its start, and failing that the off-season word stands without a date. A current season that
    // has not begun does not count as running, even with its start 600 seconds away.
    struct Case {
        const char* what;
        SeasonSpan current, next;
        bool visible;
        std::string word;
        TimePoint date;
        bool red, refresh;
    } cases[] = {
        {"no season", none, none, false, "", {}, false, false},
        {"running", running, upcoming, true, "home_ranking_season_desc", at(now + 3600), true, true},
        {"between seasons", ended, upcoming, true, "home_ranking_season_end_desc", at(now + 600), false,
         false},
        {"before the first", none, upcoming, true, "home_ranking_season_end_desc", at(now + 600), false,
         false},
        {"not begun, none after", upcoming, none, true, "ranking_offseason", {}, false, true},
        {"off-season", ended, ended, true, "ranking_offseason", {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeasonPlate p = MakeSeasonPlate(c.current, c.next, at(now));
        EXPECT_EQ(p.Visible, c.visible);
        if (!c.visible) continue;
        EXPECT_EQ(p.WordKey, c.word);
        // An empty TimePoint in the table means that no date is expected. Other dates are
        // formatted by the same TimeUtil call, so the text does not depend on the machine's time
        // zone.
        EXPECT_EQ(p.DateText, c.date == TimePoint{} ? "" : TimeUtil::Format(c.date, "MM/dd HH:mm"));
        EXPECT_EQ(p.Colour.r > 0.5f, c.red);
        EXPECT_EQ(p.RefreshRanking, c.refresh);
    }
}

TEST(HomeDisplayTest, NumberFormats) {
    // Amounts are rounded to one decimal and a zero decimal is dropped: 12.04 becomes "12".
    // Rounding comes before grouping, so 999999.96 carries over to "1,000,000".
    struct Case {
        double ark;
        const char* text;
    } cases[] = {{0, "0"},      {1000, "1,000"}, {1234.5, "1,234.5"},   {999999.96, "1,000,000"},
                 {12.04, "12"}, {0.5, "0.5"},    {1234567, "1,234,567"}};
    for (const Case& c : cases)
        EXPECT_EQ(ArkText(c.ark), c.text) << c.ark;
    EXPECT_EQ(GroupedInt(-1200), "-1,200");
    // The maximum, slash included, is wrapped in a size tag, so only the current points keep the
    // label's own size.
    EXPECT_EQ(BattlePointText(3, 5), "3<size=36>/5</size>");
}

} // namespace
