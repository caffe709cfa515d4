#pragma once
// Templates: named node trees described by JSON layouts (assets/ui/, schema in assets/ui/README.md),
// and the registry of behaviour classes that layouts attach by name.
//
//   Node* popup = Templates::Create("PopupCommon", screen);   // built, attached, awake
//
// A layout names behaviours by their registered type; each subsystem registers its own classes at start
// (RegisterBehaviour<T>("Name")). A template that is missing, or that names an unknown behaviour or
// kind, is an error in the log and gives nullptr / a node without that behaviour.
#include "platform/Node.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Tallowmere::Platform {

class Behaviour;

class BehaviourRegistry {
public:
    using Factory = std::function<std::shared_ptr<Behaviour>()>;
    static void Register(const std::string& type, Factory f);
    static bool Has(const std::string& type);
    static std::shared_ptr<Behaviour> Make(const std::string& type);
    static std::vector<std::string> Types();
};

template <class T>
void RegisterBehaviour(const std::string& type) {
    BehaviourRegistry::Register(type, [] { return std::make_shared<T>(); });
}

class Templates {
public:
    // Loads every *.json below dir; a file holds one template (named by its "name", else the file name),
    // {"templates": [...]}, or a label table {"labels": {...}} (Labels.h). Returns the number of
    // templates loaded; unreadable files are logged.
    static int LoadDirectory(const std::filesystem::path& dir);
    // Loads assets/ui of every asset root of the current App (once).
    static void LoadDefaults();
    static void Add(const std::string& name, nlohmann::json layout);
    static bool Has(const std::string& name);
    static const nlohmann::json* Layout(const std::string& name);
    static std::vector<std::string> Names();
    static void Clear();

    // Builds, attaches under parent (when given) and wakes the tree; nullptr when unknown.
    static Node* Create(const std::string& name, Node* parent);
    // The same without a parent: the caller owns the tree.
    static std::shared_ptr<Node> CreateDetached(const std::string& name);
    // Builds a tree from a layout object directly. A registered template (Layout(defaultName)) is
    // decoded once into a compiled form and built from that afterwards; a list builds its row template
    // hundreds of times.
    static std::shared_ptr<Node> Build(const nlohmann::json& layout, const std::string& defaultName);
    // The same tree built by walking the layout's JSON at every node, nested templates included: the
    // reference the compiled form is checked against.
    static std::shared_ptr<Node> BuildWalkingJson(const nlohmann::json& layout,
                                                  const std::string& defaultName);

    // Applies the node properties of a layout object to an existing node (used by Build and the tools).
    static void ApplyProperties(Node& node, const nlohmann::json& layout);
};

} // namespace Tallowmere::Platform
