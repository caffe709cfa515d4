#pragma once
// What automation sees of the live scene graph: paths that start at a loaded screen or an open popup,
// and a JSON dump of the tree.
//
// A path's first segment names a loaded screen or an open popup (a node carrying a PopupTag behaviour,
// active, anywhere in the tree); when several carry that name, the one drawn on top is meant. Every later
// segment names a descendant of the node found so far, searched depth first, so a path does not depend
// on how a layout nests its parts: "HomeScene/Text_ARK", "PopupCommon/Text_Title".
#include "platform/Geometry.h"
#include "platform/Node.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere::Platform {
class Text;
}

namespace Tallowmere::Platform::Automation {

// The node at a path, or nullptr with the reason in `why` (one line).
Node* ResolvePath(std::string_view path, std::string* why = nullptr);
// Open popups in drawing order, the topmost last.
std::vector<Node*> OpenPopups();
// Whether a node carries a PopupTag behaviour.
bool IsPopup(const Node& node);
// One node and its subtree: {"name", "active", "rect", "text", "text_size", "clipped", "visible",
// "color", "fill", "interactable", "children"}, with the keys that apply to the node's kind. Popups
// below it are left out when skipPopups is set (they are listed on their own).
//
// Geometry is on the logical screen, in its units, x from the left and y upward (the screen is
// [0, 0, width, height]):
// - "rect": [x, y, width, height], the bounding box of the node's rectangle after anchors, pivots, scale,
//   rotation and the parents' transforms;
// - "text_size" (texts): [width, height] the laid-out text needs on the screen: its widest line, and its
//   lines' heights without the leading above the first line and below the last (which draw nothing);
// - "clipped": true (texts) when the text, placed in its box by its alignment, runs out of the box, or
//   a clipping parent cuts it;
// - "visible": false when a node that is active lies wholly outside what its clipping parents show.
nlohmann::ordered_json DumpNode(const Node& node, bool skipPopups);
// The loaded screens (oldest first), then the open popups (topmost last).
nlohmann::ordered_json DumpTree();

// The node's rectangle on the logical screen (as "rect").
Rect ScreenRect(const Node& node);
// The screen's rectangle.
Rect ScreenBounds();
// Whether inner lies wholly inside outer (half a unit of slack for rounding).
bool Inside(const Rect& inner, const Rect& outer);
// A rectangle as a dump writes it: [x, y, width, height], rounded to hundredths.
nlohmann::ordered_json RectJson(const Rect& rect);
// Whether the node's centre shows through its clipping parents (always, without one).
bool CentreShows(const Node& node);

// How a text fits its box.
struct TextFit {
    Vec2 size; // as "text_size"; zero for an empty text
    bool cutByBox = false;
    bool cutByClip = false;
};
TextFit FitOf(const Text& text);

// The first part drawn over the node's centre that hides it or takes the pointer there: an active part
// drawn later that takes the pointer, or an image at full opacity, neither the node's ancestor nor its
// descendant; nullptr when there is none.
Node* CoverAtCentre(const Node& node);

} // namespace Tallowmere::Platform::Automation
