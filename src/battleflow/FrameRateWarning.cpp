/*
 * Gathers the stored day, the target rate and today's date, leaves the decision to a function that
 * reads no outside state, and stores the day only from the popup's close callback.
 */
#include "battleflow/FrameRateWarning.h"

#include "platform/App.h"
#include "platform/Clock.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"

namespace Tallowmere {

int FrameRateWarning::Today() {
    Platform::DateTime now = Platform::Clock::LocalNow();
    return now.year * 10000 + now.month * 100 + now.day;
}

bool FrameRateWarning::IsDue(float average, float warningFPS, int targetFPS, int suppressedUntil, int today) {
    if (suppressedUntil >= today) return false;
    // The comparison is strict: with a fraction of 0.5 and a target of 60, an average of 30 stays
    // silent and 29.9 warns.
    return average < warningFPS * static_cast<float>(targetFPS);
}

bool FrameRateWarning::ShowIfDue(const FPSCounter::FPSLog& log, float warningFPS) {
    auto& prefs = Platform::App::Current().Preferences();
    GameManager& manager = GameManager::Ensure();
    const int today = Today();
    if (!IsDue(log.average, warningFPS, static_cast<int>(manager.CurrentFPS), prefs.GetInt(cPrefKey, 0),
               today))
        return false;
    auto* popup = PopupCommonCheckBox::Create();
    if (!popup) return false;
    popup->Show(manager.Word("fps_warning_title"), manager.Word("fps_warning_desc"), "OK", "今日は表示しない",
                [today](bool checked) {
                    // today was captured when the popup opened, so closing it after midnight
                    // silences the day of the warning, not the new one.
                    if (checked) Platform::App::Current().Preferences().SetInt(cPrefKey, today);
                });
    return true;
}

} // namespace Tallowmere
