#pragma once
// Screens: named templates loaded as full-screen nodes under the App's root.
//
// Single loading destroys every other loaded screen (at the end of the frame) and keeps the persistent
// node; additive loading adds the screen on top of the others. A screen's node carries the screen's name,
// so automation paths start with it ("HomeScene/Text_ARK").
#include "platform/Node.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere::Platform {

enum class LoadMode { Single, Additive };

class Scenes {
public:
    static Node* Load(const std::string& name, LoadMode mode);
    static void Unload(const std::string& name);
    static Node* Get(const std::string& name);
    static bool IsLoaded(const std::string& name) { return Get(name) != nullptr; }
    // Loaded screens, oldest first (screens being destroyed are left out).
    static std::vector<Node*> Loaded();
    // Whether a template of that name can be loaded as a screen.
    static bool Exists(const std::string& name);
};

} // namespace Tallowmere::Platform
