#include "shell/core/DisplaySettings.h"

#include "platform/App.h"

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

uint64_t DisplaySettingsRevision() {
    return Revision();
}

} // namespace Tallowmere
