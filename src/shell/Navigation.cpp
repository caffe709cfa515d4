/*
 * Gathers the screens that code and layouts lead to and reports those that do not exist. Targets
 * come from two sources: pairs handed to Declare, kept in one list for the whole process, and
 * "sceneButtons" settings, which are read from the templates on each call. Targets joins the two,
 * MissingTargets keeps what IsScreen refuses, and CheckTargets logs the rest of that chain.
 * Declarations have to be made before CheckTargets runs, or their targets go unchecked.
 */
#include "shell/Navigation.h"

#include "net/Log.h"
#include "platform/Templates.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace Tallowmere::Navigation {

using Platform::BehaviourRegistry;
using Platform::Templates;

namespace {

// Built on first use, so Declare works even when it is called during static initialisation.
std::vector<Target>& Declared() {
    static std::vector<Target> declared;
    return declared;
}

// A behaviour is written either as a bare string or as an object with a string "type". Anything
// else gives an empty string, which matches no screen name.
std::string TypeOf(const nlohmann::json& behaviour) {
    if (behaviour.is_string()) return behaviour.get<std::string>();
    if (behaviour.is_object() && behaviour.contains("type") && behaviour["type"].is_string())
        return behaviour["type"].get<std::string>();
    return {};
}

// The "sceneButtons" settings of every behaviour in a layout, nested nodes included.
void CollectSceneButtons(const std::string& templateName, const nlohmann::json& node,
                         std::vector<Target>& out) {
    if (!node.is_object()) return;
    if (auto behaviours = node.find("behaviours"); behaviours != node.end() && behaviours->is_array()) {
        for (const auto& b : *behaviours) {
            if (!b.is_object()) continue;
            auto buttons = b.find("sceneButtons");
            if (buttons == b.end() || !buttons->is_object()) continue;
            for (const auto& [button, target] : buttons->items()) {
                if (!target.is_string()) continue;
                const std::string screen = target.get<std::string>();
                if (screen == "@back") continue;
                // In the layout "HomeScene", {"Button_Back": "CardHomeScene"} becomes from
                // "HomeScene/Button_Back", screen "CardHomeScene". Nested nodes keep the
                // template's name, not their own.
                out.push_back({templateName + "/" + button, screen});
            }
        }
    }
    if (auto children = node.find("children"); children != node.end() && children->is_array())
        for (const auto& c : *children)
            CollectSceneButtons(templateName, c, out);
}

} // namespace

bool IsScreen(const std::string& name) {
    static constexpr std::string_view suffix = "Scene";
    // The length test comes first: it refuses a bare "Scene" and keeps the subtraction from
    // wrapping below zero. For "HomeScene" the comparison starts at 9 - 5 = 4.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const nlohmann::json* layout = Templates::Layout(name);
    if (!layout || !layout->is_object() || !BehaviourRegistry::Has(name)) return false;
    auto behaviours = layout->find("behaviours");
    if (behaviours == layout->end() || !behaviours->is_array()) return false;
    return std::any_of(behaviours->begin(), behaviours->end(),
                       [&](const nlohmann::json& b) { return TypeOf(b) == name; });
}

std::vector<std::string> Screens() {
    std::vector<std::string> out;
    for (const std::string& name : Templates::Names())
        if (IsScreen(name)) out.push_back(name);
    return out;
}

void Declare(const std::string& from, const std::string& screen) {
    auto& declared = Declared();
    // Both halves must match, so two parts leading to one screen stay separate and each gets its
    // own error line.
    bool known = std::any_of(declared.begin(), declared.end(),
                             [&](const Target& t) { return t.from == from && t.screen == screen; });
    if (!known) declared.push_back({from, screen});
}

void ClearDeclared() {
    Declared().clear();
}

std::vector<Target> Targets() {
    // A copy, so the layouts' targets added below never enter the declared list.
    std::vector<Target> out = Declared();
    for (const std::string& name : Templates::Names())
        if (const nlohmann::json* layout = Templates::Layout(name)) CollectSceneButtons(name, *layout, out);
    return out;
}

std::vector<Target> MissingTargets() {
    std::vector<Target> missing;
    for (Target& t : Targets())
        if (!IsScreen(t.screen)) missing.push_back(std::move(t));
    return missing;
}

bool CheckTargets() {
    auto missing = MissingTargets();
    for (const Target& t : missing)
        Platform::Log::Errorf("{} leads to the screen '{}', which does not exist", t.from, t.screen);
    return missing.empty();
}

} // namespace Tallowmere::Navigation
