#pragma once
// The number rules of the battle result, apart from its display: the count steps, the text formats, the
// rank step at each counted point, the ranking rule of the season and the recharge time of a battle
// point.
#include "masterdata/CatalogueRecords.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <string>

namespace Tallowmere {

struct PopupResultRules {
    // Fixed count steps: amount per step and seconds between steps.
    static constexpr int32_t HpStep = 4;
    static constexpr double HpInterval = 1.0 / 60;
    static constexpr double RankPointInterval = 1.0 / 30;
    static constexpr double RankingInterval = 1.0 / 15;
    static constexpr uint32_t StoneStep = 3;
    static constexpr double StoneInterval = 1.0 / 60;
    static constexpr uint32_t ExpStep = 3;
    static constexpr double ExpInterval = 1.0 / 60;

    // Grouped digits ("N0"): 1234567 → "1,234,567", −1200 → "-1,200".
    static std::string Grouped(int64_t value);
    // "+#;-#;": "+5", "-3", and empty for 0.
    static std::string Signed(int64_t value);
    // A ranking position: "---" when 0 or less, else grouped.
    static std::string RankingText(int64_t ranking);

    // One step of `step` from current towards target, never past it.
    static int64_t StepToward(int64_t current, int64_t target, int64_t step = 1);

    // What happens to the shown rank at a counted point.
    enum class RankChange { NONE, DEMOTION, PROMOTION };
    // With the record of the shown rank: a demotion when the points are below its promotion point, at or
    // below its relegation point and the rank is above 1; a promotion when they reach its promotion point
    // and a higher rank exists (rankCount ranks in all).
    static RankChange RankStep(const RankDetail& shownRank, int32_t shownPoints, int32_t rankCount);

    // The time until the next battle point, rechargeFrom − now, as "m:ss" (never below 0:00).
    static std::string RechargeText(TimePoint rechargeFrom, TimePoint now);
};

} // namespace Tallowmere
