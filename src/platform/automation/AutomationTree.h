#pragma once
// What automation sees of the live scene graph: paths that start at a loaded screen or an open popup,
// and a JSON dump of the tree.
//
// A path's first segment names a loaded screen or an open popup (a node carrying a PopupTag behaviour,
// active, anywhere in the tree); when several carry that name, the one drawn on top is meant. Every later
// segment names a descendant of the node found so far, searched depth first, so a path does not depend
// on how a layout nests its parts: "HomeScene/Text_ARK", "PopupCommon/Text_Title".
#include "platform/Node.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere::Platform::Automation {

// The node at a path, or nullptr with the reason in `why` (one line).
Node* ResolvePath(std::string_view path, std::string* why = nullptr);
// Open popups in drawing order, the topmost last.
std::vector<Node*> OpenPopups();
// Whether a node carries a PopupTag behaviour.
bool IsPopup(const Node& node);
// One node and its subtree: {"name", "active", "text", "color", "fill", "interactable", "children"}, with
// the keys that apply to the node's kind. Popups below it are left out when skipPopups is set (they are
// listed on their own).
nlohmann::ordered_json DumpNode(const Node& node, bool skipPopups);
// The loaded screens (oldest first), then the open popups (topmost last).
nlohmann::ordered_json DumpTree();

} // namespace Tallowmere::Platform::Automation
