/*
 * Turns numbers and times into display text, with Ark building on N0 for its grouping.
 */
#include "screens/widgets/Formats.h"

#include "battleflow/PopupResultRules.h"

#include <cmath>
#include <fmt/format.h>

namespace Tallowmere::Formats {

std::string N0(int64_t value) {
    return PopupResultRules::Grouped(value);
}

std::string Ark(double amount) {
    // Works in whole tenths: 1234.56 becomes 12346, which splits into 1234 and 6 and gives
    // "1,234.6".
    int64_t tenths = static_cast<int64_t>(std::llround(amount * 10));
    int64_t whole = tenths / 10, rest = std::abs(tenths % 10);
    // An integer zero has no sign: -0.5 gives whole 0 and rest 5, so the minus is added here.
    std::string sign = tenths < 0 && whole == 0 ? "-" : "";
    return rest != 0 ? fmt::format("{}{}.{}", sign, N0(whole), rest) : sign + N0(whole);
}

std::string DateTime(TimePoint t) {
    return TimeUtil::Format(t, "yyyy/MM/dd HH:mm:ss");
}

std::string Percent(double percent) {
    // Halves away from zero, as a player rounds (0.625 → 0.63), not to the even digit.
    return fmt::format("{:.2f}%", std::round(percent * 100) / 100);
}

} // namespace Tallowmere::Formats
