/*
 * Keeps a registry of named JSON layouts and turns them into node trees. Lookups first load the
 * default layouts from the asset roots; a build then compiles a registered layout once, caches the
 * result and instantiates it, while BuildWalkingJson interprets the JSON directly through
 * BuildNode. Create and CreateDetached wrap a build with the lookup and the awakening of the
 * finished tree. The layouts, the compiled forms, the behaviour factories and the loaded flag are
 * process-wide and unlocked, so whatever replaces a layout must also drop its compiled form.
 */
#include "platform/Templates.h"

#include "net/Log.h"
#include "platform/Animator.h"
#include "platform/App.h"
#include "platform/Behaviour.h"
#include "platform/CompiledTemplate.h"
#include "platform/Labels.h"
#include "platform/Layout.h"
#include "platform/LinkText.h"
#include "platform/Skeleton.h"
#include "platform/Storage.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace Tallowmere::Platform {

namespace {

// A function-local static is built on first use, so Register may be called from another file's
// static initialiser and still find the map ready with the built-in types in it.
std::map<std::string, BehaviourRegistry::Factory>& Factories() {
    static std::map<std::string, BehaviourRegistry::Factory> f = [] {
        std::map<std::string, BehaviourRegistry::Factory> m;
        m["Animator"] = [] { return std::make_shared<Animator>(); };
        m["LayoutGroup"] = [] { return std::make_shared<LayoutGroup>(); };
        m["LayoutElement"] = [] { return std::make_shared<LayoutElement>(); };
        m["ContentSizeFitter"] = [] { return std::make_shared<ContentSizeFitter>(); };
        m["LinkText"] = [] { return std::make_shared<LinkText>(); };
        return m;
    }();
    return f;
}

// The addresses of map entries stay put while other names are added. Layout hands out such
// addresses and Build compares them, so a container that moves its elements would not do here.
std::map<std::string, nlohmann::json>& Layouts() {
    static std::map<std::string, nlohmann::json> layouts;
    return layouts;
}

bool g_defaultsLoaded = false;

// Templates compiled on first use, by name; Add and Clear drop them.
std::unordered_map<std::string, std::shared_ptr<const TemplateDetail::CompiledNode>>& Compiled() {
    static std::unordered_map<std::string, std::shared_ptr<const TemplateDetail::CompiledNode>> compiled;
    return compiled;
}

// Returns null for an unknown name. The result is stored after Compile has returned, so an
// exception from it leaves no entry behind. Callers share ownership, which keeps a compiled form
// alive if Add or Clear drops it from the cache meanwhile.
std::shared_ptr<const TemplateDetail::CompiledNode> CompiledTemplate(const std::string& name) {
    auto& compiled = Compiled();
    if (auto it = compiled.find(name); it != compiled.end()) return it->second;
    const nlohmann::json* l = Templates::Layout(name);
    if (!l) return nullptr;
    auto c = std::make_shared<const TemplateDetail::CompiledNode>(TemplateDetail::Compile(*l, name));
    compiled[name] = c;
    return c;
}

// The callback resolves template names through the same cache, so a template used inside others is
// compiled when it is first asked for and then reused.
std::shared_ptr<Node> BuildCompiled(const TemplateDetail::CompiledNode& c) {
    return TemplateDetail::Instantiate(c, 0, [](const std::string& name) { return CompiledTemplate(name); });
}

} // namespace

namespace TemplateDetail {

std::shared_ptr<Node> MakeNode(const std::string& kind, const std::string& name) {
    if (kind.empty() || kind == "Node") return std::make_shared<Node>(name);
    if (kind == "Text") return std::make_shared<Text>(name);
    if (kind == "Image" || kind == "Sprite") return std::make_shared<Image>(name);
    if (kind == "Button") return std::make_shared<Button>(name);
    if (kind == "Toggle") return std::make_shared<Toggle>(name);
    if (kind == "Slider") return std::make_shared<Slider>(name);
    if (kind == "Dropdown") return std::make_shared<Dropdown>(name);
    if (kind == "InputField") return std::make_shared<InputField>(name);
    if (kind == "ScrollView") return std::make_shared<ScrollView>(name);
    if (kind == "Particles") return std::make_shared<ParticleEmitter>(name);
    if (kind == "Skeleton") return std::make_shared<SkeletonNode>(name);
    // An unknown kind still gives a plain node, so the rest of the tree, including this node's
    // children, gets built.
    Log::Errorf("layout: unknown node kind '{}' (node '{}')", kind, name);
    return std::make_shared<Node>(name);
}

// One number fills both parts: 5 gives {5, 5}. Of a longer array the first two count: [3, 4, 9]
// gives {3, 4}. Whatever else comes in, null included, gives the fallback, which ApplyProperties
// relies on for absent anchors.
Vec2 V2(const nlohmann::json& j, Vec2 fallback) {
    if (j.is_number()) return {j.get<float>(), j.get<float>()};
    if (j.is_array() && j.size() >= 2 && j[0].is_number() && j[1].is_number())
        return {j[0].get<float>(), j[1].get<float>()};
    return fallback;
}

Color ColorOf(const nlohmann::json& j, Color fallback) {
    Color c = fallback;
    if (j.is_string()) {
        if (!Color::Parse(j.get<std::string>(), c)) Log::Errorf("layout: bad colour {}", j.dump());
    } else if (j.is_array() && j.size() >= 3) {
        // Three parts mean opaque: [1, 0, 0] becomes {1, 0, 0, 1}. A part that is not a number
        // throws a JSON exception, which Guarded catches during a build; an array shorter than
        // three is ignored and the fallback returned.
        c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() > 3 ? j[3].get<float>() : 1.f};
    }
    return c;
}

namespace {
struct Preset {
    const char* name;
    Vec2 min, max, pivot;
};
// Coordinates are fractions of the parent with y = 1 at the top. Equal min and max pin the node to
// a point, different ones stretch it: stretch_top runs from x 0 to 1 at y 1. The pivots lie on the
// same edge or corner, so position 0 puts the node flush against it.
const Preset kPresets[] = {
    {"center", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
    {"top", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}},
    {"bottom", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}},
    {"left", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}},
    {"right", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}},
    {"top_left", {0, 1}, {0, 1}, {0, 1}},
    {"top_right", {1, 1}, {1, 1}, {1, 1}},
    {"bottom_left", {0, 0}, {0, 0}, {0, 0}},
    {"bottom_right", {1, 0}, {1, 0}, {1, 0}},
    {"stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}},
    {"stretch_top", {0, 1}, {1, 1}, {0.5f, 1}},
    {"stretch_bottom", {0, 0}, {1, 0}, {0.5f, 0}},
    {"stretch_left", {0, 0}, {0, 1}, {0, 0.5f}},
    {"stretch_right", {1, 0}, {1, 1}, {1, 0.5f}},
    {"stretch_h", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}},
    {"stretch_v", {0.5f, 0}, {0.5f, 1}, {0.5f, 0.5f}},
};
} // namespace

// On an unknown name the outputs are left untouched and false is returned; logging is up to the
// caller.
bool AnchorPreset(const std::string& name, Vec2& min, Vec2& max, Vec2& pivot) {
    for (auto& p : kPresets) {
        if (name == p.name) {
            min = p.min, max = p.max, pivot = p.pivot;
            return true;
        }
    }
    return false;
}

// Unlike an unknown anchor or alignment, an unknown word here passes without a log and means no
// fill method; ContentTypeOf falls back to Standard in the same way.
FillMethod FillMethodOf(const std::string& s) {
    if (s == "horizontal") return FillMethod::Horizontal;
    if (s == "vertical") return FillMethod::Vertical;
    if (s == "radial") return FillMethod::Radial360;
    return FillMethod::None;
}

ContentType ContentTypeOf(const std::string& s) {
    if (s == "password") return ContentType::Password;
    if (s == "email") return ContentType::Email;
    if (s == "integer") return ContentType::IntegerNumber;
    if (s == "decimal") return ContentType::DecimalNumber;
    if (s == "alphanumeric") return ContentType::Alphanumeric;
    return ContentType::Standard;
}

void ReportBadText(const Node& n, const std::string& error) {
    Log::Errorf("layout: the text of '{}': {}", n.Name(), error);
}

// Adds the child nodes an input field or scroll view needs where the layout did not supply them.
// It must run after the layout's own children are attached, or those would be doubled. Running it
// again adds nothing, which matters because a node made from a template passes through here once
// for the template and once for the layout using it.
void EnsureParts(Node& n) {
    if (n.Kind() == NodeKind::InputField) {
        auto& field = static_cast<InputField&>(n);
        auto addText = [&](const char* name, Color color) {
            if (n.FindDeep(name)) return;
            auto t = std::make_shared<Text>(name);
            t->SetAnchors({0, 0}, {1, 1});
            // With anchors stretched over the field, a negative size delta shrinks the text: a 200
            // by 40 field gets a text area of 176 by 32.
            t->SetSizeDelta({-24, -8});
            t->SetAlign(TextAlign::MiddleLeft);
            t->SetWrap(false);
            t->SetColor(color);
            // 45% of the field's height but at least 16: a height of 40 gives 18, a height of 30
            // would give 13.5 and so gets 16. It is computed once, so a later resize does not
            // change it.
            t->SetFontSize(std::max(16.f, n.Size().y * 0.45f));
            n.AddChild(t);
        };
        addText("Placeholder", {0.55f, 0.57f, 0.62f, 1});
        addText("Text", {0.1f, 0.1f, 0.12f, 1});
        // Comes last because both texts exist by now; in BuildNode the field's own properties were
        // applied before they did.
        field.RefreshVisuals();
    } else if (n.Kind() == NodeKind::ScrollView) {
        Node* viewport = n.Find("Viewport");
        if (!viewport) {
            auto v = std::make_shared<Node>("Viewport");
            v->SetAnchors({0, 0}, {1, 1});
            v->SetClipsChildren(true);
            viewport = n.AddChild(v);
        }
        if (!viewport->Find("Content")) {
            auto c = std::make_shared<Node>("Content");
            // Anchored across the viewport's top edge with the pivot at the top left, so the
            // content grows downwards as its height increases.
            c->SetAnchors({0, 1}, {1, 1});
            c->SetPivot({0, 1});
            viewport->AddChild(c);
        }
    }
}

} // namespace TemplateDetail

using namespace TemplateDetail;

namespace {

// Declared ahead because BuildNode and BuildFromTemplate call each other.
std::shared_ptr<Node> BuildNode(const nlohmann::json& layout, const std::string& defaultName, int depth);

std::shared_ptr<Node> BuildFromTemplate(const std::string& name, int depth) {
    const nlohmann::json* l = Templates::Layout(name);
    if (!l) {
        Log::Errorf("template '{}' not found", name);
        return nullptr;
    }
    return BuildNode(*l, name, depth + 1);
}

std::shared_ptr<Node> BuildNode(const nlohmann::json& layout, const std::string& defaultName, int depth) {
    // Both child levels and template references add to the depth. A template that includes itself
    // is entered at depths 0 to 32; the call at 33 returns null, and the node at 32 becomes a
    // plain one instead. A child at depth 33 is left out of its parent.
    if (depth > 32) {
        Log::Errorf("template '{}' nests too deeply (does it include itself?)", defaultName);
        return nullptr;
    }
    if (!layout.is_object()) {
        Log::Errorf("layout '{}': a node must be an object", defaultName);
        return std::make_shared<Node>(defaultName);
    }
    std::string name = layout.value("name", defaultName);
    std::shared_ptr<Node> node;
    if (layout.contains("template")) {
        // The referenced template is built complete, with its children and behaviours; the
        // properties below then override its values and further children are added to it. A "kind"
        // beside "template" has no effect.
        node = BuildFromTemplate(layout["template"].get<std::string>(), depth);
        if (!node) node = std::make_shared<Node>(name);
        // Without a name of its own the instance keeps the one its template gave it.
        if (layout.contains("name")) node->SetName(name);
    } else {
        node = MakeNode(layout.value("kind", "Node"), name);
    }
    // The order matters: properties, then children, then the missing parts, then animator and
    // behaviours, so that a behaviour is configured and attached when the node's subtree is
    // complete.
    Templates::ApplyProperties(*node, layout);
    if (layout.contains("children")) {
        for (auto& c : layout["children"])
            if (auto child = BuildNode(c, "Node", depth + 1)) node->AddChild(child);
    }
    EnsureParts(*node);
    if (layout.contains("animator")) {
        auto anim = std::make_shared<Animator>();
        anim->Configure(layout["animator"]);
        node->AttachBehaviour(anim);
    }
    if (layout.contains("behaviours")) {
        for (auto& jb : layout["behaviours"]) {
            // An entry is either the bare type name or an object with "type" and settings; a bare
            // name is configured with an empty object. An unknown type is logged and skipped, and
            // the others are still attached.
            std::string type = jb.is_string() ? jb.get<std::string>() : jb.value("type", "");
            auto b = BehaviourRegistry::Make(type);
            if (!b) {
                Log::Errorf("layout '{}': unknown behaviour '{}'", name, type);
                continue;
            }
            b->Configure(jb.is_object() ? jb : nlohmann::json::object());
            node->AttachBehaviour(b);
        }
    }
    return node;
}

} // namespace

// Registering a type again replaces its factory, built-in ones included; behaviours already made
// are not affected.
void BehaviourRegistry::Register(const std::string& type, Factory f) {
    Factories()[type] = std::move(f);
}
bool BehaviourRegistry::Has(const std::string& type) {
    return Factories().count(type) > 0;
}
// Runs the factory for a fresh behaviour at each call; an unknown type gives null, which the
// caller has to check.
std::shared_ptr<Behaviour> BehaviourRegistry::Make(const std::string& type) {
    auto it = Factories().find(type);
    return it == Factories().end() ? nullptr : it->second();
}
std::vector<std::string> BehaviourRegistry::Types() {
    std::vector<std::string> out;
    for (auto& [k, v] : Factories())
        out.push_back(k);
    return out;
}

// Mostly touches what the layout names, so it can be laid over a node that a template has already
// set up. Where two keys set the same thing the later statement wins, so the order here is part of
// the format. A value of the wrong type can throw a JSON exception: the builds catch it in
// Guarded, a direct caller has to do so itself.
void Templates::ApplyProperties(Node& n, const nlohmann::json& l) {
    if (l.contains("active")) n.SetActive(l["active"].get<bool>());
    bool pivotGiven = l.contains("pivot");
    if (l.contains("anchor")) {
        std::string a = l["anchor"].get<std::string>();
        Vec2 min, max, pivot;
        if (AnchorPreset(a, min, max, pivot)) {
            n.SetAnchors(min, max);
            // A pivot given in the layout beats the preset's; it is set further down.
            if (!pivotGiven) n.SetPivot(pivot);
        } else {
            Log::Errorf("layout: unknown anchor '{}' on '{}'", a, n.Name());
        }
    }
    // An absent key arrives as null and V2 then returns the current anchor, so giving one of the
    // two keeps the other. Explicit anchors also override a preset.
    if (l.contains("anchorMin") || l.contains("anchorMax"))
        n.SetAnchors(V2(l.value("anchorMin", nlohmann::json()), n.AnchorMin()),
                     V2(l.value("anchorMax", nlohmann::json()), n.AnchorMax()));
    if (pivotGiven) n.SetPivot(V2(l["pivot"], n.Pivot()));
    if (l.contains("size")) n.SetSizeDelta(V2(l["size"], n.SizeDelta()));
    if (l.contains("inset")) {
        // On stretched anchors an inset of 10 becomes a size delta of -20, that is 10 for each
        // side. It replaces a "size" given beside it.
        float i = l["inset"].get<float>();
        n.SetSizeDelta({-2 * i, -2 * i});
    }
    if (l.contains("position")) {
        auto& p = l["position"];
        Vec3 v = n.AnchoredPosition();
        // Two numbers keep the current z; a third one sets it.
        if (p.is_array() && p.size() >= 2)
            v = {p[0].get<float>(), p[1].get<float>(), p.size() > 2 ? p[2].get<float>() : v.z};
        n.SetAnchoredPosition(v);
    }
    // Applied after "position", so its value beats a third number there.
    if (l.contains("depth")) {
        Vec3 v = n.AnchoredPosition();
        v.z = l["depth"].get<float>();
        n.SetAnchoredPosition(v);
    }
    if (l.contains("scale")) n.SetScale(V2(l["scale"], n.Scale()));
    if (l.contains("rotation")) n.SetRotation(l["rotation"].get<float>());
    if (l.contains("color")) n.SetColor(ColorOf(l["color"], n.GetColor()));
    if (l.contains("alpha")) n.SetAlpha(l["alpha"].get<float>());
    if (l.contains("sortingOrder")) n.SetSortingOrder(l["sortingOrder"].get<int>());
    if (l.contains("group")) {
        // The exception to leaving absent keys alone: once "group" is present, the settings
        // missing in it are reset to alpha 1, interactable and blocking raycasts.
        auto& g = l["group"];
        n.SetGroupAlpha(g.value("alpha", 1.f));
        n.SetGroupInteractable(g.value("interactable", true));
        n.SetGroupBlocksRaycasts(g.value("blocksRaycasts", true));
    }
    if (l.contains("raycast")) n.SetRaycastTarget(l["raycast"].get<bool>());
    if (l.contains("clip")) n.SetClipsChildren(l["clip"].get<bool>());

    // The type checks from here on are not exclusive: a node takes the properties of each class it
    // is or derives from.
    if (auto* t = dynamic_cast<Text*>(&n)) {
        if (l.contains("text")) {
            LocalText label;
            std::string error;
            // A plain string is the text itself, an object describes a LocalText label. An object
            // that cannot be read is logged and the node keeps the text it had.
            if (!l["text"].is_object()) {
                t->SetText(l["text"].get<std::string>());
            } else if (LocalText::FromJson(l["text"], label, error)) {
                t->SetLabel(std::move(label));
            } else {
                ReportBadText(*t, error);
            }
        }
        if (l.contains("data")) t->SetIsData(l["data"].get<bool>());
        if (l.contains("fontSize")) t->SetFontSize(l["fontSize"].get<float>());
        if (l.contains("align")) {
            TextAlign a;
            if (ParseTextAlign(l["align"].get<std::string>(), a)) {
                t->SetAlign(a);
            } else {
                Log::Errorf("layout: unknown text alignment '{}'", l["align"].get<std::string>());
            }
        }
        if (l.contains("wrap")) t->SetWrap(l["wrap"].get<bool>());
        if (l.contains("richText")) t->Style().richText = l["richText"].get<bool>();
        if (l.contains("lineSpacing")) t->Style().lineSpacing = l["lineSpacing"].get<float>();
        if (l.contains("bold")) t->Style().bold = l["bold"].get<bool>();
    }
    if (auto* img = dynamic_cast<Image*>(&n)) {
        if (l.contains("picture")) img->SetPicture(l["picture"].get<std::string>());
        if (l.contains("fillMethod")) img->SetFillMethod(FillMethodOf(l["fillMethod"].get<std::string>()));
        if (l.contains("fill")) img->SetFillAmount(l["fill"].get<float>());
        if (l.contains("fillReversed")) img->SetFillReversed(l["fillReversed"].get<bool>());
        if (l.contains("preserveAspect")) img->SetPreserveAspect(l["preserveAspect"].get<bool>());
        // Needs exactly four entries; another count is ignored without a log.
        if (l.contains("slice") && l["slice"].is_array() && l["slice"].size() == 4) {
            auto& s = l["slice"];
            img->SetSlice({s[0].get<float>(), s[1].get<float>(), s[2].get<float>(), s[3].get<float>()});
        }
    }
    if (auto* b = dynamic_cast<Button*>(&n)) {
        if (l.contains("interactable")) b->SetInteractable(l["interactable"].get<bool>());
    }
    if (auto* t = dynamic_cast<Toggle*>(&n)) {
        if (l.contains("isOn")) t->SetIsOnWithoutNotify(l["isOn"].get<bool>());
    }
    if (auto* s = dynamic_cast<Slider*>(&n)) {
        // The limits and the whole-number setting are in place before the value, so the setter
        // works with the layout's range and not the default one. The dropdown below likewise gets
        // its options before its value.
        s->minValue = l.value("min", s->minValue);
        s->maxValue = l.value("max", s->maxValue);
        s->wholeNumbers = l.value("wholeNumbers", s->wholeNumbers);
        if (l.contains("value")) s->SetValueWithoutNotify(l["value"].get<float>());
    }
    if (auto* d = dynamic_cast<Dropdown*>(&n)) {
        if (l.contains("options")) d->options = l["options"].get<std::vector<std::string>>();
        if (l.contains("value")) d->SetValueWithoutNotify(l["value"].get<int>());
    }
    if (auto* f = dynamic_cast<InputField*>(&n)) {
        f->characterLimit = l.value("characterLimit", f->characterLimit);
        if (l.contains("contentType")) f->contentType = ContentTypeOf(l["contentType"].get<std::string>());
        if (l.contains("interactable")) f->interactable = l["interactable"].get<bool>();
        if (l.contains("text")) f->SetTextWithoutNotify(l["text"].get<std::string>());
    }
    if (auto* sv = dynamic_cast<ScrollView*>(&n)) {
        sv->horizontal = l.value("horizontal", sv->horizontal);
        sv->vertical = l.value("vertical", sv->vertical);
        sv->scrollSensitivity = l.value("sensitivity", sv->scrollSensitivity);
        sv->inertia = l.value("inertia", sv->inertia);
    }
    if (auto* p = dynamic_cast<ParticleEmitter*>(&n)) {
        p->rate = l.value("rate", p->rate);
        p->burst = l.value("burst", p->burst);
        p->duration = l.value("duration", p->duration);
        p->looping = l.value("looping", p->looping);
        p->lifetime = l.value("lifetime", p->lifetime);
        if (l.contains("speed")) {
            // A single number makes both ends equal, hence a fixed speed: 60 gives 60 to 60, [50,
            // 80] gives a range. The angle is read the same way.
            Vec2 s = V2(l["speed"], {p->speedMin, p->speedMax});
            p->speedMin = s.x, p->speedMax = s.y;
        }
        if (l.contains("angle")) {
            Vec2 a = V2(l["angle"], {p->angleMin, p->angleMax});
            p->angleMin = a.x, p->angleMax = a.y;
        }
        p->startSize = l.value("startSize", p->startSize);
        p->endSize = l.value("endSize", p->endSize);
        if (l.contains("startColor")) p->startColor = ColorOf(l["startColor"], p->startColor);
        if (l.contains("endColor")) p->endColor = ColorOf(l["endColor"], p->endColor);
        if (l.contains("gravity")) p->gravity = V2(l["gravity"], p->gravity);
        if (l.contains("velocityOverLifetime"))
            p->velocityOverLifetime = V2(l["velocityOverLifetime"], p->velocityOverLifetime);
        p->picture = l.value("picture", p->picture);
        p->playOnAwake = l.value("playOnAwake", p->playOnAwake);
        p->seed = l.value("seed", p->seed);
    }
    if (auto* sk = dynamic_cast<SkeletonNode*>(&n)) {
        // The skeleton has to be set before the animation is started, because SetAnimation looks
        // the name up in the skeleton's data. A layout over a template may give just "animation"
        // and play it on the template's skeleton.
        if (l.contains("skeleton") && l["skeleton"].is_string()) {
            auto data = SkeletonData::Load(l["skeleton"].get<std::string>());
            if (data) {
                sk->SetData(*data);
            } else {
                Log::Errorf("layout: skeleton of '{}': {}", n.Name(), data.Error());
            }
        }
        // Loops unless "loop" is the boolean false; a number such as 0 is no boolean and still
        // loops. The result is not checked, so a name the skeleton lacks changes nothing and is
        // not logged.
        if (l.contains("animation") && l["animation"].is_string())
            sk->State().SetAnimation(0, l["animation"].get<std::string>(),
                                     !l.contains("loop") || !l["loop"].is_boolean() || l["loop"].get<bool>());
    }
}

// Returns how many templates were added; label tables are loaded but not counted. A folder that
// does not exist gives 0 without a log.
int Templates::LoadDirectory(const std::filesystem::path& dir) {
    int loaded = 0;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return 0;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // An error while walking ends the search, and the files found up to then are still loaded.
        if (ec) break;
        if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
    }
    // Directory order is arbitrary. Sorting makes the outcome repeatable when two files define the
    // same name: the later path wins, since Add overwrites.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        auto text = ReadFile(f);
        auto j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
        // Parsing is told not to throw, so a broken file shows up as discarded; it is logged and
        // the remaining files go on.
        if (!text || j.is_discarded() || !j.is_object()) {
            Log::Errorf("layout file {} is not a JSON object", f.string());
            continue;
        }
        // The kind of file is told by its keys, labels first: a file with both "labels" and
        // "templates" is taken as a label table alone.
        if (j.contains("labels")) {
            Labels::AddTable(j, f.string());
        } else if (j.contains("templates")) {
            for (auto& t : j["templates"]) {
                if (!t.contains("name")) {
                    Log::Errorf("layout file {}: a template without a name", f.string());
                    continue;
                }
                Add(t["name"].get<std::string>(), t);
                ++loaded;
            }
        } else {
            // A file holding a single template may leave out the name: shop.json is then
            // registered as "shop". Its subfolder is not part of that name, so a/shop.json and
            // b/shop.json clash.
            Add(j.value("name", f.stem().string()), j);
            ++loaded;
        }
    }
    return loaded;
}

void Templates::LoadDefaults() {
    if (g_defaultsLoaded) return;
    // Set before loading and also when there is no App, so the attempt is made once until Clear
    // resets it.
    g_defaultsLoaded = true;
    if (!App::HasCurrent()) return;
    // Later roots (generated assets) may add templates; earlier ones win on a clash.
    auto roots = App::Current().AssetRoots();
    // Add overwrites, so walking backwards lets the earlier root win: with roots A and B, B is
    // loaded first and A then replaces the names they share.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        LoadDirectory(*it / "ui");
}

namespace {
// Layout numbers far beyond any size, position or count (a corrupt or hand-edited file) are held to
// ±1e9, so that every property reads them alike as an int or a float: a number beyond the int range has
// no int. Walked with a stack of its own, as layouts may nest deeper than a call stack goes.
bool HoldNumbers(nlohmann::json& layout) {
    constexpr double kLimit = 1e9;
    bool held = false;
    std::vector<nlohmann::json*> pending{&layout};
    while (!pending.empty()) {
        // Refers to the JSON value and not to the stack's slot, so popping the stack and pushing
        // children leaves it intact.
        nlohmann::json& j = *pending.back();
        pending.pop_back();
        if (j.is_object() || j.is_array()) {
            for (auto& child : j)
                pending.push_back(&child);
        } else if (j.is_number() && std::fabs(j.get<double>()) > kLimit) {
            // The number keeps its kind: the integer 5000000000 becomes the integer 1000000000,
            // the float -5e12 becomes -1e9. Exactly 1e9 is not beyond the limit and stays as it
            // is.
            const bool negative = j.get<double>() < 0;
            j = j.is_number_float() ? nlohmann::json(negative ? -kLimit : kLimit)
                                    : nlohmann::json(negative ? -1000000000 : 1000000000);
            held = true;
        }
    }
    return held;
}
} // namespace

void Templates::Add(const std::string& name, nlohmann::json layout) {
    if (HoldNumbers(layout)) Log::Warningf("layout '{}': numbers beyond ±1e9 are taken as ±1e9", name);
    // The entry is overwritten in place, so a pointer obtained earlier from Layout now shows the
    // new content. The compiled form must go as well, or builds would keep using the old layout.
    Layouts()[name] = std::move(layout);
    Compiled().erase(name);
}
bool Templates::Has(const std::string& name) {
    LoadDefaults();
    return Layouts().count(name) > 0;
}
// The pointer belongs to the registry and is valid until Clear; null means there is no such
// template.
const nlohmann::json* Templates::Layout(const std::string& name) {
    LoadDefaults();
    auto it = Layouts().find(name);
    return it == Layouts().end() ? nullptr : &it->second;
}
std::vector<std::string> Templates::Names() {
    LoadDefaults();
    std::vector<std::string> out;
    for (auto& [k, v] : Layouts())
        out.push_back(k);
    return out;
}
// Labels go too because LoadDirectory fills them from the same folders. With the flag reset, the
// next lookup reads the asset roots again. Pointers from Layout are invalid afterwards.
void Templates::Clear() {
    Layouts().clear();
    Labels::Clear();
    Compiled().clear();
    g_defaultsLoaded = false;
}

namespace {
// Marks the App as building templates until the end of the scope.
struct BuildingTemplates {
    BuildingTemplates() { App::SetBuildingTemplates(true); }
    ~BuildingTemplates() { App::SetBuildingTemplates(false); }
    BuildingTemplates(const BuildingTemplates&) = delete;
    BuildingTemplates& operator=(const BuildingTemplates&) = delete;
};
} // namespace

namespace {
// A value of the wrong type (a text where a number belongs) fails the whole build: an error in the log and
// no tree, as for a template that is missing, never an exception out of the frame.
template <class BuildIt>
std::shared_ptr<Node> Guarded(const std::string& name, BuildIt build) {
    // Outside the try block, so the mark lasts through the error handling as well. Exceptions
    // other than JSON ones are passed on to the caller.
    BuildingTemplates building;
    try {
        return build();
    } catch (const nlohmann::json::exception& e) {
        Log::Errorf("layout '{}' cannot be built: {}", name, e.what());
        return nullptr;
    }
}
} // namespace

std::shared_ptr<Node> Templates::Build(const nlohmann::json& layout, const std::string& defaultName) {
    // A registered template (as the screens and Create pass it) is compiled once; any other layout
    // object is compiled for this one build.
    return Guarded(defaultName, [&] {
        // The name alone does not decide: a caller may pass its own layout under a name that is
        // also registered. Just the registry's own object, recognised by its address, may use the
        // cache. The name was found a moment before, so CompiledTemplate has a layout to compile
        // and its result can be dereferenced.
        if (auto it = Layouts().find(defaultName); it != Layouts().end() && &it->second == &layout)
            return BuildCompiled(*CompiledTemplate(defaultName));
        return BuildCompiled(Compile(layout, defaultName));
    });
}

// Reads the JSON anew at each call and uses no compiled form, neither for the layout nor for the
// templates it refers to.
std::shared_ptr<Node> Templates::BuildWalkingJson(const nlohmann::json& layout,
                                                  const std::string& defaultName) {
    return Guarded(defaultName, [&] { return BuildNode(layout, defaultName, 0); });
}

Node* Templates::Create(const std::string& name, Node* parent) {
    if (!parent) {
        Log::Errorf("Templates::Create('{}') needs a parent; use CreateDetached", name);
        return nullptr;
    }
    const nlohmann::json* l = Layout(name);
    if (!l) {
        Log::Errorf("template '{}' not found", name);
        return nullptr;
    }
    auto node = Build(*l, name);
    // Null here means a value of the wrong type, already logged by Guarded; the parent is left
    // unchanged.
    if (!node) return nullptr;
    Node* raw = node.get();
    // Attached before awakening, so the nodes awake with their parent in place. The local pointer
    // ends with this call, so the returned one depends on the parent keeping the node.
    parent->AddChild(node);
    // While the App is marked as building templates the tree is returned without being awakened
    // here.
    if (!App::BuildingTemplates()) raw->AwakeTree();
    return raw;
}

// The caller owns the tree and has to keep the pointer. Unlike in Create, the tree is awakened
// before it has a parent.
std::shared_ptr<Node> Templates::CreateDetached(const std::string& name) {
    const nlohmann::json* l = Layout(name);
    if (!l) {
        Log::Errorf("template '{}' not found", name);
        return nullptr;
    }
    auto node = Build(*l, name);
    if (node && !App::BuildingTemplates()) node->AwakeTree();
    return node;
}

} // namespace Tallowmere::Platform
