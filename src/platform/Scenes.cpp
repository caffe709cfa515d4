/*
 * Builds screens from named templates and hangs them directly under the App's root, whose child
 * list is the one record of what is loaded. Load adds a child there; Get, Loaded and Unload walk
 * that list and pass over the persistent node and nodes already marked destroyed. Without a
 * current App the lookups find nothing.
 */
#include "platform/Scenes.h"

#include "net/Log.h"
#include "platform/App.h"
#include "platform/Templates.h"

namespace Tallowmere::Platform {

namespace {
bool IsScreen(const Node& n) {
    return &n != &App::Current().Persistent() && !n.IsDestroyed();
}
} // namespace

Node* Scenes::Load(const std::string& name, LoadMode mode) {
    App& app = App::Current();
    if (!Templates::Has(name)) {
        Log::Errorf("screen '{}' does not exist", name);
        return nullptr;
    }
    if (mode == LoadMode::Single) {
        // The loop runs over a copy, so it does not depend on what Destroy does to the root's own
        // list.
        auto children = app.Root().Children();
        for (auto& c : children)
            if (IsScreen(*c)) c->Destroy();
        app.Events().SetSelected(nullptr);
    }
    auto node = Templates::Build(*Templates::Layout(name), name);
    if (!node) return nullptr;
    node->SetName(name);
    node->SetAnchors({0, 0}, {1, 1});
    node->SetSizeDelta({0, 0});
    // x and y go to zero to fill the root, while the template's own z is kept.
    node->SetAnchoredPosition(Vec3{0, 0, node->AnchoredPosition().z});
    Node* raw = app.Root().AddChild(node);
    raw->AwakeTree();
    Log::Debugf("screen {} loaded ({})", name, mode == LoadMode::Single ? "single" : "additive");
    return raw;
}

void Scenes::Unload(const std::string& name) {
    if (Node* n = Get(name)) n->Destroy();
}

Node* Scenes::Get(const std::string& name) {
    if (!App::HasCurrent()) return nullptr;
    for (auto& c : App::Current().Root().Children())
        if (IsScreen(*c) && c->Name() == name) return c.get();
    return nullptr;
}

std::vector<Node*> Scenes::Loaded() {
    std::vector<Node*> out;
    if (!App::HasCurrent()) return out;
    for (auto& c : App::Current().Root().Children())
        if (IsScreen(*c)) out.push_back(c.get());
    return out;
}

bool Scenes::Exists(const std::string& name) {
    return Templates::Has(name);
}

} // namespace Tallowmere::Platform
