#pragma once
// The player's display settings, kept in the preferences of the device: the colour-blind field (the two
// sides' panels also differ by a pattern and an outline, and the danger marks by their shape). What a
// setting changes reads it here; Revision() changes with every change, so a view already on screen
// applies it at once.
#include <cstdint>

namespace Tallowmere {

inline constexpr const char* cColourBlindFieldPref = "ColourBlindField";

bool ColourBlindField();
void SetColourBlindField(bool on);
// Raised by every change of a display setting.
uint64_t DisplaySettingsRevision();

} // namespace Tallowmere
