#pragma once
// What the home screen shows, computed apart from its nodes so that each rule can be checked alone: the
// battle-point countdown text, the rank block, the limits warning's day key and message, the clock
// offset and the season plate.
#include "masterdata/CatalogueRecords.h"
#include "platform/Clock.h"
#include "platform/Geometry.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tallowmere::HomeDisplay {

// "M:SS" of the seconds until the next battle point; a moment in the past gives "0:00".
std::string RechargeText(double secondsLeft);

// The rank block of the screen for the player's rank and points.
struct RankBlock {
    std::string RankName;
    std::string RankIcon;      // picture key
    std::string NextPointText; // points to the next rank, "0 P" when past it or at the last rank
    float Progress = 0;        // 0..1
};
// current: the player's rank record; rankCount: ranks in the table.
RankBlock MakeRankBlock(const RankDetail& current, int32_t points, int32_t rankCount);

// year × 10000 + month × 100 + day of a local date.
int DayKey(const Platform::DateTime& localDate);
// The word key of the limits warning, or empty when no limit is reached.
std::string LimitMessageKey(bool expLimit, bool gachaLimit);
// Whether the warning is to be shown today, given the stored day key of its last dismissal.
bool LimitWarningDue(bool expLimit, bool gachaLimit, int storedDayKey, int todayKey);

// The lead of the local clock over the server's in seconds, less half of the request's time.
double ClockOffsetSeconds(TimePoint localNow, TimePoint serverTime, TimePoint requestStart);

// One season as the season answer gives it.
struct SeasonSpan {
    bool isValid = false;
    TimePoint begin_date = TimeUtil::MinValue();
    TimePoint end_date = TimeUtil::MinValue();
};
// The season plate.
struct SeasonPlate {
    bool Visible = false;
    std::string WordKey;    // "home_ranking_season_desc", "home_ranking_season_end_desc", "ranking_offseason"
    std::string DateText;   // inserted into the word ("MM/dd HH:mm"), empty for the off-season
    Platform::Color Colour; // the plate's colour
    bool RefreshRanking = false;
};
SeasonPlate MakeSeasonPlate(const SeasonSpan& current, const SeasonSpan& next, TimePoint now);

// ARK amounts: thousands separators and at most one decimal ("1,234.5", "1,000").
std::string ArkText(double amount);
// Thousands separators, no decimals.
std::string GroupedInt(int64_t value);
// The battle points with the maximum in smaller type.
std::string BattlePointText(int32_t points, int32_t maxPoints);

} // namespace Tallowmere::HomeDisplay
