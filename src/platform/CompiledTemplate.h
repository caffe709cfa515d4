#pragma once
// The compiled form of a layout: its JSON decoded once into a tree of plain values and setters, so that
// building a template again (a list builds the same row template hundreds of times) sets the node
// properties straight away instead of looking every property name up in the JSON objects.
//
// Instantiating a compiled layout gives the same tree as walking its JSON: the same nodes, properties
// set in the same order, the same behaviours configured with the same objects, and the same errors in
// the log. Nested templates ("template": name) are looked up by name when the tree is built, so a
// template replaced later is seen by the layouts that include it.
//
// Internal to the engine layer (Templates.cpp uses it); the helpers below are shared by both paths.
#include "platform/Geometry.h"
#include "platform/Node.h"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Tallowmere::Platform {

enum class FillMethod;
enum class ContentType;

namespace TemplateDetail {

// ---- shared by the JSON walker and the compiled form (Templates.cpp) ----
std::shared_ptr<Node> MakeNode(const std::string& kind, const std::string& name);
// The parts a kind needs that its layout may leave out (an input field's texts, a scroll view's
// viewport and content).
void EnsureParts(Node& n);
Vec2 V2(const nlohmann::json& j, Vec2 fallback);
Color ColorOf(const nlohmann::json& j, Color fallback);
// An anchor preset by name; false when there is none.
bool AnchorPreset(const std::string& name, Vec2& min, Vec2& max, Vec2& pivot);
FillMethod FillMethodOf(const std::string& s);
ContentType ContentTypeOf(const std::string& s);
// A layout's "text" that is neither a string nor a bilingual text.
void ReportBadText(const Node& n, const std::string& error);

// ---- the compiled form ----
struct CompiledNode {
    using Setter = std::function<void(Node&)>;
    // A group of setters that apply only to nodes of one class (is tells).
    struct Group {
        bool (*is)(Node&) = nullptr;
        std::vector<Setter> setters;
    };
    struct BehaviourSpec {
        std::string type;
        nlohmann::json props;
    };

    bool isObject = true;
    std::string defaultName, name;
    bool named = false;
    // A node built from another template, else one of a kind.
    bool fromTemplate = false;
    std::string templateName;
    std::string kind = "Node";
    std::vector<Group> groups; // in the order the properties are applied
    std::vector<CompiledNode> children;
    bool hasAnimator = false;
    nlohmann::json animator;
    std::vector<BehaviourSpec> behaviours;
};

CompiledNode Compile(const nlohmann::json& layout, const std::string& defaultName);
// Builds the tree; the nested templates through lookup (nullptr when the template is unknown).
using TemplateLookup = std::function<std::shared_ptr<const CompiledNode>(const std::string&)>;
std::shared_ptr<Node> Instantiate(const CompiledNode& compiled, int depth, const TemplateLookup& lookup);

} // namespace TemplateDetail
} // namespace Tallowmere::Platform
