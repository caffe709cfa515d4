/*
 * Reads and writes three display preferences directly, with no cached copy of its own. The setters
 * raise one shared counter only when the effective value changes, and a view can compare that
 * counter to notice a change. Flash strength and text scale are also pushed into the engine by
 * ApplyDisplaySettings, while the colour-blind field is only read.
 */
#include "shell/core/DisplaySettings.h"

#include "platform/Animator.h"
#include "platform/App.h"
#include "platform/Text.h"

#include <algorithm>
#include <iterator>

namespace Tallowmere {

namespace {
uint64_t& Revision() {
    static uint64_t revision = 1;
    return revision;
}
} // namespace

bool ColourBlindField() {
    return Platform::App::Current().Preferences().GetInt(cColourBlindFieldPref, 0) != 0;
}

void SetColourBlindField(bool on) {
    if (on == ColourBlindField()) return;
    Platform::App::Current().Preferences().SetInt(cColourBlindFieldPref, on ? 1 : 0);
    ++Revision();
}

bool ReducedFlashes() {
    return Platform::App::Current().Preferences().GetInt(cReducedFlashesPref, 0) != 0;
}

void SetReducedFlashes(bool on) {
    if (on != ReducedFlashes()) {
        Platform::App::Current().Preferences().SetInt(cReducedFlashesPref, on ? 1 : 0);
        ++Revision();
    }
    ApplyDisplaySettings();
}

int TextSizePercent() {
    const int kept = Platform::App::Current().Preferences().GetInt(cTextSizePref, 100);
    return std::find(std::begin(cTextSizes), std::end(cTextSizes), kept) != std::end(cTextSizes) ? kept : 100;
}

void SetTextSizePercent(int percent) {
    // A size outside cTextSizes, such as 110, is dropped before anything is stored or applied.
    if (std::find(std::begin(cTextSizes), std::end(cTextSizes), percent) == std::end(cTextSizes)) return;
    if (percent != TextSizePercent()) {
        Platform::App::Current().Preferences().SetInt(cTextSizePref, percent);
        ++Revision();
    }
    ApplyDisplaySettings();
}

void ApplyDisplaySettings() {
    Platform::Animator::SetFlashStrength(ReducedFlashes() ? cReducedFlashStrength : 1.f);
    // The percentage becomes a factor: 125 gives 1.25.
    Platform::SetBodyTextScale(static_cast<float>(TextSizePercent()) / 100.f);
}

uint64_t DisplaySettingsRevision() {
    return Revision();
}

} // namespace Tallowmere
