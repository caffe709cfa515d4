/*
 * Turns profile, rank, season and clock values into the texts, colours and fill amounts of the
 * home screen. The functions keep no state and take the current time as an argument, so equal
 * input gives equal output.
 */
#include "screens/home/HomeDisplay.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace Tallowmere::HomeDisplay {

std::string RechargeText(double secondsLeft) {
    // fmod keeps the sign, so any moment in the past shows 0:00.
    double minutes = std::max(std::floor(secondsLeft / 60.0), 0.0);
    // Minutes are not split into hours: 125.7 seconds give "2:05" and 3700 give "61:40".
    double seconds = std::max(std::floor(std::fmod(secondsLeft, 60.0)), 0.0);
    return fmt::format("{}:{:02}", static_cast<int64_t>(minutes), static_cast<int>(seconds));
}

RankBlock MakeRankBlock(const RankDetail& current, int32_t points, int32_t rankCount) {
    RankBlock block;
    block.RankName = current.Name;
    block.RankIcon = fmt::format("Images/RankIcons/Rank_{}", current.RankId);
    int32_t toNext = current.PromotionPoint - points;
    block.NextPointText = fmt::format("{} P", std::max(toNext, 0));
    if (current.RankId < rankCount) {
        double span = static_cast<double>(current.PromotionPoint) - current.PelegationPoint;
        double done = static_cast<double>(points) - current.PelegationPoint;
        // With bounds 100 and 300, 150 points give 50 / 200 = 0.25 and "150 P". Equal bounds would
        // divide by zero, so the bar is then full from that bound on and empty below it.
        double progress = span > 0 ? done / span : (done >= 0 ? 1.0 : 0.0);
        block.Progress = static_cast<float>(std::clamp(progress, 0.0, 1.0));
    } else {
        block.Progress = 1;
        block.NextPointText = "0 P";
    }
    return block;
}

int DayKey(const Platform::DateTime& d) {
    // Month and day stay below 100, so keys sort as their dates do; LimitWarningDue relies on
    // this.
    return d.year * 10000 + d.month * 100 + d.day;
}

std::string LimitMessageKey(bool expLimit, bool gachaLimit) {
    if (expLimit && gachaLimit) return "limit_home_both";
    if (expLimit) return "limit_home_exp";
    if (gachaLimit) return "limit_home_gacha";
    return "";
}

bool LimitWarningDue(bool expLimit, bool gachaLimit, int storedDayKey, int todayKey) {
    return (expLimit || gachaLimit) && storedDayKey < todayKey;
}

double ClockOffsetSeconds(TimePoint localNow, TimePoint serverTime, TimePoint requestStart) {
    double lead = TimeUtil::GetUnixTime(localNow) - TimeUtil::GetUnixTime(serverTime);
    double took = TimeUtil::GetUnixTime(localNow) - TimeUtil::GetUnixTime(requestStart);
    // Assumes that the server read its clock halfway through the request. Local time 103, server
    // time 100 and start 101 give a lead of 3, less half of 2, so 2. A positive result means that
    // the local clock is ahead.
    return lead - 0.5 * took;
}

SeasonPlate MakeSeasonPlate(const SeasonSpan& current, const SeasonSpan& next, TimePoint now) {
    SeasonPlate plate;
    if (!current.isValid && !next.isValid) return plate;
    plate.Visible = true;
    const Platform::Color dark{15 / 255.f, 15 / 255.f, 15 / 255.f, 1};
    // The begin belongs to the season and the end does not: at end_date itself the season counts
    // as over.
    if (current.end_date > now && current.begin_date <= now) {
        plate.WordKey = "home_ranking_season_desc";
        plate.DateText = TimeUtil::Format(current.end_date, "MM/dd HH:mm");
        plate.Colour = {142 / 255.f, 0, 7 / 255.f, 1};
        plate.RefreshRanking = true;
    } else if (next.begin_date > now) {
        plate.WordKey = "home_ranking_season_end_desc";
        // The season that starts next: the current one when it has not begun, else the next one (the
        // current one's begin is then in the past).
        TimePoint starts = current.isValid && current.begin_date > now ? current.begin_date : next.begin_date;
        plate.DateText = TimeUtil::Format(starts, "MM/dd HH:mm");
        plate.Colour = dark;
    } else {
        plate.WordKey = "ranking_offseason";
        plate.Colour = dark;
        plate.RefreshRanking = true;
    }
    return plate;
}

std::string GroupedInt(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one with six
        // left and one with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? fmt::format("-{}", out) : out;
}

std::string ArkText(double amount) {
    int64_t tenths = static_cast<int64_t>(std::llround(amount * 10));
    int64_t whole = tenths / 10, rest = std::abs(tenths % 10);
    // GroupedInt(0) carries no sign, so -0.5 would lose its minus without this.
    std::string sign = tenths < 0 && whole == 0 ? "-" : "";
    return rest != 0 ? fmt::format("{}{}.{}", sign, GroupedInt(whole), rest)
                     : fmt::format("{}{}", sign, GroupedInt(whole));
}

std::string BattlePointText(int32_t points, int32_t maxPoints) {
    return fmt::format("{}<size=36>/{}</size>", points, maxPoints);
}

} // namespace Tallowmere::HomeDisplay
