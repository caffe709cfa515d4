#pragma once
// The layout rules a screenshot of a screen or popup is held to, checked on the automation dump taken
// with it (rects on the logical screen, y upward) and on the picture itself:
// - every text shown fits its own box, lies inside its parent's box and on the screen;
// - every control shown lies on the screen and overlaps no other control (a list's rows count only
//   where its viewport shows them);
// - every text shown stands out from what is drawn behind it: a contrast of at least 4.5 : 1, or 3 : 1
//   for large type (a line 24 units high or more), against the median colour of its box on the picture.
// Only the topmost layer is held to them: the open popup drawn last, else the screen (what lies under a
// popup is dimmed on purpose).
#include "platform/Picture.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Tallowmere::Testing {

struct LayoutSize {
    float width, height;
};

// One line per fault, each naming the part by its path ("PopupMenu/Panel/Button_Policy/Label").
std::vector<std::string> LayoutFaults(const nlohmann::json& dump, LayoutSize screen);
std::vector<std::string> ContrastFaults(const nlohmann::json& dump, LayoutSize screen,
                                        const Platform::Picture& shot);

// The contrast ratio of two colours (0xRRGGBB), as the web's accessibility guidelines define it.
double ContrastRatio(uint32_t a, uint32_t b);

} // namespace Tallowmere::Testing
