#pragma once
// What a layout can set on a node, one line per node with its children indented: the trees that two ways
// of building a layout give are compared through it (the template build test, the layout fuzz target).
#include "platform/Node.h"

#include <string>

namespace Tallowmere::Testing {

void DumpNodeTree(const Platform::Node& node, int depth, std::string& out);

} // namespace Tallowmere::Testing
