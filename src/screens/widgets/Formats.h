#pragma once
// The display formats of the economy and the screens around it: grouped integers ("N0"), ARK amounts
// ("#,0.#": grouped, at most one decimal), prices with their rich-text "ARK" suffix, and the date form
// "yyyy/MM/dd HH:mm:ss" in the player's local time.
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <string>

namespace Tallowmere::Formats {

// 1234567 → "1,234,567".
std::string N0(int64_t value);
// 1234.5 → "1,234.5", 1000 → "1,000", 0.04 → "0" (rounded to one decimal, halves away from zero).
std::string Ark(double amount);
// "yyyy/MM/dd HH:mm:ss".
std::string DateTime(TimePoint t);
// A percentage with two decimals: 3.4375 → "3.44%".
std::string Percent(double percent);

} // namespace Tallowmere::Formats
