#include "platform/automation/AutomationTree.h"

#include "platform/App.h"
#include "platform/Behaviour.h"
#include "platform/EventSystem.h"
#include "platform/Scenes.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "platform/automation/PopupTag.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_map>

namespace Tallowmere::Platform::Automation {

bool IsPopup(const Node& node) {
    for (auto& b : node.Behaviours())
        if (dynamic_cast<const PopupTag*>(b.get())) return true;
    return false;
}

namespace {

void CollectPopups(Node& n, std::vector<Node*>& out) {
    if (n.IsDestroyed() || !n.ActiveSelf()) return;
    if (IsPopup(n)) out.push_back(&n);
    for (auto& c : n.Children())
        CollectPopups(*c, out);
}

} // namespace

std::vector<Node*> OpenPopups() {
    std::vector<Node*> popups;
    if (!App::HasCurrent()) return popups;
    CollectPopups(App::Current().Root(), popups);
    if (popups.size() < 2) return popups;
    std::vector<DrawItem> order;
    CollectDrawOrder(App::Current().Root(), order);
    std::unordered_map<const Node*, size_t> rank;
    for (size_t i = 0; i < order.size(); ++i)
        rank[order[i].node] = i;
    std::stable_sort(popups.begin(), popups.end(), [&](Node* a, Node* b) { return rank[a] < rank[b]; });
    return popups;
}

Node* ResolvePath(std::string_view path, std::string* why) {
    auto fail = [&](std::string reason) -> Node* {
        if (why) *why = std::move(reason);
        return nullptr;
    };
    auto parts = SplitNodePath(path);
    if (parts.empty()) return fail("the path is empty");
    if (!App::HasCurrent()) return fail("no application is running");

    Node* start = nullptr;
    // The topmost open popup of that name wins over a screen.
    auto popups = OpenPopups();
    for (auto it = popups.rbegin(); it != popups.rend() && !start; ++it)
        if ((*it)->Name() == parts[0]) start = *it;
    if (!start) start = Scenes::Get(std::string(parts[0]));
    if (!start) return fail(fmt::format("no loaded screen or open popup is named '{}'", parts[0]));

    Node* n = start;
    std::string walked(parts[0]);
    for (size_t i = 1; i < parts.size(); ++i) {
        Node* next = n->FindDeep(parts[i]);
        if (!next) return fail(fmt::format("'{}' has no part named '{}'", walked, parts[i]));
        n = next;
        walked = fmt::format("{}/{}", walked, parts[i]);
    }
    return n;
}

nlohmann::ordered_json DumpNode(const Node& n, bool skipPopups) {
    nlohmann::ordered_json j;
    j["name"] = n.Name();
    j["active"] = n.ActiveSelf();
    switch (n.Kind()) {
    case NodeKind::Text:
        j["text"] = static_cast<const Text&>(n).GetText();
        j["color"] = n.GetColor().ToHex();
        break;
    case NodeKind::InputField:
        // As the field shows it: a password is masked.
        j["text"] = static_cast<const InputField&>(n).DisplayText();
        j["color"] = n.GetColor().ToHex();
        break;
    case NodeKind::Image:
    case NodeKind::Button:
    case NodeKind::Toggle:
    case NodeKind::Slider:
    case NodeKind::Dropdown:
    case NodeKind::ScrollView: {
        auto& img = static_cast<const Image&>(n);
        j["color"] = n.GetColor().ToHex();
        if (img.GetFillMethod() != FillMethod::None) j["fill"] = img.FillAmount();
        break;
    }
    default:
        break;
    }
    if (n.Selectable()) j["interactable"] = n.Interactable();
    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    for (auto& c : n.Children()) {
        if (c->IsDestroyed()) continue;
        if (skipPopups && IsPopup(*c) && c->ActiveSelf()) continue;
        children.push_back(DumpNode(*c, skipPopups));
    }
    if (!children.empty()) j["children"] = std::move(children);
    return j;
}

nlohmann::ordered_json DumpTree() {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (Node* screen : Scenes::Loaded())
        out.push_back(DumpNode(*screen, true));
    for (Node* popup : OpenPopups())
        out.push_back(DumpNode(*popup, true));
    return out;
}

} // namespace Tallowmere::Platform::Automation
