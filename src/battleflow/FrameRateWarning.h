#pragma once
// The warning to a player whose device ran a battle too slowly: after the result, when the battle's
// average frame rate was below WarningFPS (a fraction) of the target rate, a check-box popup offers to
// stay silent for the rest of the day. The day is kept in the preference "FPSWarning" as yyyymmdd.
#include "battleflow/FPSCounter.h"

namespace Tallowmere {

class FrameRateWarning {
public:
    static constexpr const char* cPrefKey = "FPSWarning";

    // The local date as year × 10000 + month × 100 + day.
    static int Today();
    // Whether to warn: not silenced for today (suppressedUntil < today) and the average below
    // warningFPS × targetFPS. A battle without samples (average -1) is below any positive threshold.
    static bool IsDue(float average, float warningFPS, int targetFPS, int suppressedUntil, int today);
    // Decides with the preference and the player's target rate and, when due, shows the popup (title
    // "fps_warning_title", text "fps_warning_desc", "OK", the box "今日は表示しない"); closing it with the
    // box ticked stores today. True when the popup was shown.
    static bool ShowIfDue(const FPSCounter::FPSLog& log, float warningFPS);
};

} // namespace Tallowmere
