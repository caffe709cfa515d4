/*
 * Stateless number and text rules for the result display: the caller keeps the shown value and
 * passes it back in for each step.
 */
#include "battleflow/PopupResultRules.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace Tallowmere {

std::string PopupResultRules::Grouped(int64_t value) {
    // Adding 1 before negating keeps the lowest int64_t from overflowing: -1200 becomes 1199, then
    // 1200 unsigned.
    std::string digits = std::to_string(value < 0 ? -(value + 1) + 1ULL : static_cast<uint64_t>(value));
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes where the digits left are a multiple of 3: 1234567 gets them before i = 1
        // and i = 4.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[static_cast<size_t>(i)];
    }
    return value < 0 ? "-" + out : out;
}

std::string PopupResultRules::Signed(int64_t value) {
    if (value == 0) return "";
    return value > 0 ? fmt::format("+{}", value) : fmt::format("{}", value);
}

std::string PopupResultRules::RankingText(int64_t ranking) {
    return ranking <= 0 ? "---" : Grouped(ranking);
}

int64_t PopupResultRules::StepToward(int64_t current, int64_t target, int64_t step) {
    if (current < target) return std::min(current + step, target);
    if (current > target) return std::max(current - step, target);
    return current;
}

PopupResultRules::RankChange PopupResultRules::RankStep(const RankDetail& shownRank, int32_t shownPoints,
                                                        int32_t rankCount) {
    if (shownRank.RankId < 0) return RankChange::NONE; // a rank the table does not know never moves
    // With promotion at 100 and relegation at 40, 40 demotes, 41 to 99 stay and 100 promotes.
    if (shownPoints < shownRank.PromotionPoint && shownPoints <= shownRank.PelegationPoint &&
        shownRank.RankId > 1)
        return RankChange::DEMOTION;
    if (shownPoints >= shownRank.PromotionPoint && shownRank.RankId < rankCount) return RankChange::PROMOTION;
    return RankChange::NONE;
}

std::string PopupResultRules::RechargeText(TimePoint rechargeFrom, TimePoint now) {
    // Fractions of a second are dropped, and minutes do not roll into hours: 3725 seconds gives
    // "62:05".
    auto left = std::chrono::duration_cast<std::chrono::seconds>(rechargeFrom - now).count();
    left = std::max<int64_t>(left, 0);
    return fmt::format("{}:{:02}", left / 60, left % 60);
}

} // namespace Tallowmere
