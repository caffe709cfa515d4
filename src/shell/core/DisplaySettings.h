#pragma once
// The player's display settings, kept in the preferences of the device: the colour-blind field (the two
// sides' panels also differ by a pattern and an outline, and the danger marks by their shape), reduced
// flashes (the hit and panel flashes at a quarter of their strength) and the size of body text (100, 125
// or 150 %; titles and big numbers keep theirs, Text.h). What a
// setting changes reads it here; Revision() changes with every change, so a view already on screen
// applies it at once.
#include <cstdint>

namespace Tallowmere {

inline constexpr const char* cColourBlindFieldPref = "ColourBlindField";
inline constexpr const char* cReducedFlashesPref = "ReducedFlashes";
inline constexpr float cReducedFlashStrength = 0.25f;
inline constexpr const char* cTextSizePref = "TextSizePercent";
inline constexpr int cTextSizes[] = {100, 125, 150};

bool ColourBlindField();
void SetColourBlindField(bool on);
bool ReducedFlashes();
void SetReducedFlashes(bool on);
// The body-text size in percent, one of cTextSizes (a kept value outside them reads as 100).
int TextSizePercent();
void SetTextSizePercent(int percent);
// Applies the kept settings that work through the engine (the flash strength, the body-text scale); at
// start-up.
void ApplyDisplaySettings();
// Raised by every change of a display setting.
uint64_t DisplaySettingsRevision();

} // namespace Tallowmere
