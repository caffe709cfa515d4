/*
 * Turns a JSON layout into a tree of decoded setters, so that nodes can be built from it
 * repeatedly without decoding every property again. Compile sorts the properties into groups, each
 * with an optional type test, and recurses into the children. Instantiate makes the node from its
 * kind or from a nested template, runs the setters of the groups that fit its type, and then adds
 * children, animator and behaviours. Setters run in the order Compile added them, so a later one
 * can override or read back what an earlier one set.
 */
#include "platform/CompiledTemplate.h"

#include "net/Log.h"
#include "platform/Animator.h"
#include "platform/Skeleton.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

namespace Tallowmere::Platform::TemplateDetail {

namespace {

using json = nlohmann::json;
using Setter = CompiledNode::Setter;
using Group = CompiledNode::Group;

// Adds the setter that make decodes from v. A value of the wrong type fails where it always did, when
// the node is built: the decoding is then left to that moment.
template <class Make>
void Guarded(Group& g, const json& v, Make make) {
    // An empty Setter from make means there is nothing to set, and no setter is added.
    try {
        if (Setter s = make(v)) g.setters.push_back(std::move(s));
    } catch (const json::exception&) {
        // Holds its own copy of v, so it does not depend on the layout outliving the compiled
        // tree. At build time make runs again on the same value and its exception then leaves
        // Instantiate, but only if the group's type test lets this setter run at all.
        g.setters.push_back([v, make](Node& n) {
            if (Setter s = make(v)) s(n);
        });
    }
}

// A plain value of type T handed to set(node, value).
template <class N, class T, class Set>
void Value(Group& g, const json& v, Set set) {
    // The value is decoded once and kept in the setter. The static_cast relies on the setter
    // sitting in a group whose type test matches N; a setter put in the wrong group would treat
    // the node as a type it is not.
    Guarded(g, v, [set](const json& j) -> Setter {
        T value = j.get<T>();
        return [value = std::move(value), set](Node& n) { set(static_cast<N&>(n), value); };
    });
}

// A pair (a number for both, or an array of two numbers) handed to set; nothing when it is neither.
template <class N, class Set>
void Pair(Group& g, const json& v, Set set) {
    // A malformed pair such as ["a", 2] is dropped here without a log line or an exception, unlike
    // a bad value in Value. Array elements after the second are not checked.
    if (!(v.is_number() || (v.is_array() && v.size() >= 2 && v[0].is_number() && v[1].is_number()))) return;
    Vec2 p = V2(v, {});
    g.setters.push_back([p, set](Node& n) { set(static_cast<N&>(n), p); });
}

// A colour handed to set; a bad colour is an error in the log each time the node is built, as it was.
template <class N, class Set>
void ColourValue(Group& g, const json& v, Set set) {
    // An array needs at least three numbers, and alpha defaults to 1, so [1, 0.5, 0] is opaque. A
    // non-number inside the array throws and is put off by Guarded; a value that is neither a
    // string nor such an array sets nothing.
    Guarded(g, v, [set](const json& j) -> Setter {
        if (j.is_string()) {
            Color c;
            if (Color::Parse(j.get<std::string>(), c))
                return [c, set](Node& n) { set(static_cast<N&>(n), c); };
            return [text = j.dump()](Node&) { Log::Errorf("layout: bad colour {}", text); };
        }
        if (j.is_array() && j.size() >= 3) {
            Color c{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
                    j.size() > 3 ? j[3].get<float>() : 1.f};
            return [c, set](Node& n) { set(static_cast<N&>(n), c); };
        }
        return {};
    });
}

// Uses dynamic_cast, so a class derived from T passes too. Being a plain function, it can be
// stored as the type test of a group.
template <class T>
bool Is(Node& n) {
    return dynamic_cast<T*>(&n) != nullptr;
}

void NodeProperties(const json& l, Group& g) {
    if (l.contains("active")) Value<Node, bool>(g, l["active"], [](Node& n, bool b) { n.SetActive(b); });
    // A preset brings its own pivot, which is applied only when the layout has no "pivot" key. The
    // flag is captured by value because the setter runs long after this function has returned.
    const bool pivotGiven = l.contains("pivot");
    if (l.contains("anchor")) {
        Guarded(g, l["anchor"], [pivotGiven](const json& j) -> Setter {
            std::string a = j.get<std::string>();
            Vec2 min, max, pivot;
            if (!AnchorPreset(a, min, max, pivot))
                return [a](Node& n) { Log::Errorf("layout: unknown anchor '{}' on '{}'", a, n.Name()); };
            return [=](Node& n) {
                n.SetAnchors(min, max);
                if (!pivotGiven) n.SetPivot(pivot);
            };
        });
    }
    // Has to work at build time, because the node's current anchors are handed to V2 along with
    // the JSON. It runs after the "anchor" setter, so with a preset and only "anchorMin" given,
    // the current maximum is the one the preset has just set.
    if (l.contains("anchorMin") || l.contains("anchorMax")) {
        json jmin = l.value("anchorMin", json()), jmax = l.value("anchorMax", json());
        g.setters.push_back(
            [jmin, jmax](Node& n) { n.SetAnchors(V2(jmin, n.AnchorMin()), V2(jmax, n.AnchorMax())); });
    }
    if (pivotGiven) Pair<Node>(g, l["pivot"], [](Node& n, Vec2 p) { n.SetPivot(p); });
    if (l.contains("size")) Pair<Node>(g, l["size"], [](Node& n, Vec2 s) { n.SetSizeDelta(s); });
    // An inset of 10 gives a size delta of (-20, -20). It comes after "size" and replaces it when
    // both are given.
    if (l.contains("inset"))
        Value<Node, float>(g, l["inset"], [](Node& n, float i) { n.SetSizeDelta({-2 * i, -2 * i}); });
    // Without a third number the z the node already has is kept, which matters for a node from a
    // nested template: [5, 7] on a node with z 3 gives (5, 7, 3).
    if (l.contains("position")) {
        Guarded(g, l["position"], [](const json& p) -> Setter {
            if (!p.is_array() || p.size() < 2) return {};
            float x = p[0].get<float>(), y = p[1].get<float>();
            bool hasZ = p.size() > 2;
            float z = hasZ ? p[2].get<float>() : 0;
            return [=](Node& n) { n.SetAnchoredPosition(Vec3{x, y, hasZ ? z : n.AnchoredPosition().z}); };
        });
    }
    // Changes z alone and reads x and y back from the node, so it must stay after "position"; its
    // z wins over a third number there.
    if (l.contains("depth"))
        Value<Node, float>(g, l["depth"], [](Node& n, float z) {
            Vec3 v = n.AnchoredPosition();
            v.z = z;
            n.SetAnchoredPosition(v);
        });
    if (l.contains("scale")) Pair<Node>(g, l["scale"], [](Node& n, Vec2 s) { n.SetScale(s); });
    if (l.contains("rotation"))
        Value<Node, float>(g, l["rotation"], [](Node& n, float r) { n.SetRotation(r); });
    if (l.contains("color")) ColourValue<Node>(g, l["color"], [](Node& n, Color c) { n.SetColor(c); });
    if (l.contains("alpha")) Value<Node, float>(g, l["alpha"], [](Node& n, float a) { n.SetAlpha(a); });
    if (l.contains("sortingOrder"))
        Value<Node, int>(g, l["sortingOrder"], [](Node& n, int o) { n.SetSortingOrder(o); });
    // Fields left out get their defaults and are still set, so an empty object puts a nested
    // template's group back to alpha 1, interactable and blocking raycasts.
    if (l.contains("group")) {
        Guarded(g, l["group"], [](const json& j) -> Setter {
            float alpha = j.value("alpha", 1.f);
            bool interactable = j.value("interactable", true), blocks = j.value("blocksRaycasts", true);
            return [=](Node& n) {
                n.SetGroupAlpha(alpha);
                n.SetGroupInteractable(interactable);
                n.SetGroupBlocksRaycasts(blocks);
            };
        });
    }
    if (l.contains("raycast"))
        Value<Node, bool>(g, l["raycast"], [](Node& n, bool b) { n.SetRaycastTarget(b); });
    if (l.contains("clip")) Value<Node, bool>(g, l["clip"], [](Node& n, bool b) { n.SetClipsChildren(b); });
}

void TextProperties(const json& l, Group& g) {
    if (l.contains("text")) {
        const json& v = l["text"];
        // An object is a localised label and a string is fixed text. A label that cannot be read
        // is reported for each node built, so the message can refer to that node.
        if (v.is_object()) {
            LocalText label;
            std::string error;
            if (LocalText::FromJson(v, label, error)) {
                // The label is const, so all nodes built from this template can share one copy.
                auto shared = std::make_shared<const LocalText>(std::move(label));
                g.setters.push_back([shared](Node& n) { static_cast<Text&>(n).SetLabel(shared); });
            } else {
                g.setters.push_back([error](Node& n) { ReportBadText(n, error); });
            }
        } else {
            Value<Text, std::string>(g, v, [](Text& t, const std::string& s) { t.SetText(s); });
        }
    }
    if (l.contains("data")) Value<Text, bool>(g, l["data"], [](Text& t, bool b) { t.SetIsData(b); });
    if (l.contains("fontSize"))
        Value<Text, float>(g, l["fontSize"], [](Text& t, float s) { t.SetFontSize(s); });
    if (l.contains("align")) {
        // An unknown name is logged at each build and the node keeps the alignment it had.
        Guarded(g, l["align"], [](const json& j) -> Setter {
            std::string name = j.get<std::string>();
            TextAlign a;
            if (ParseTextAlign(name, a)) return [a](Node& n) { static_cast<Text&>(n).SetAlign(a); };
            return [name](Node&) { Log::Errorf("layout: unknown text alignment '{}'", name); };
        });
    }
    if (l.contains("wrap")) Value<Text, bool>(g, l["wrap"], [](Text& t, bool b) { t.SetWrap(b); });
    if (l.contains("richText"))
        Value<Text, bool>(g, l["richText"], [](Text& t, bool b) { t.Style().richText = b; });
    if (l.contains("lineSpacing"))
        Value<Text, float>(g, l["lineSpacing"], [](Text& t, float s) { t.Style().lineSpacing = s; });
    if (l.contains("bold")) Value<Text, bool>(g, l["bold"], [](Text& t, bool b) { t.Style().bold = b; });
}

void ImageProperties(const json& l, Group& g) {
    if (l.contains("picture"))
        Value<Image, std::string>(g, l["picture"], [](Image& i, const std::string& s) { i.SetPicture(s); });
    if (l.contains("fillMethod"))
        Value<Image, std::string>(g, l["fillMethod"],
                                  [](Image& i, const std::string& s) { i.SetFillMethod(FillMethodOf(s)); });
    if (l.contains("fill")) Value<Image, float>(g, l["fill"], [](Image& i, float f) { i.SetFillAmount(f); });
    if (l.contains("fillReversed"))
        Value<Image, bool>(g, l["fillReversed"], [](Image& i, bool b) { i.SetFillReversed(b); });
    if (l.contains("preserveAspect"))
        Value<Image, bool>(g, l["preserveAspect"], [](Image& i, bool b) { i.SetPreserveAspect(b); });
    // An array of another length is ignored. Four elements that are not all numbers pass this
    // check and fail in Guarded instead.
    if (l.contains("slice") && l["slice"].is_array() && l["slice"].size() == 4) {
        Guarded(g, l["slice"], [](const json& s) -> Setter {
            float a = s[0].get<float>(), b = s[1].get<float>(), c = s[2].get<float>(), d = s[3].get<float>();
            return [=](Node& n) { static_cast<Image&>(n).SetSlice({a, b, c, d}); };
        });
    }
}

// The control type may be unknown here, since the node can come from a nested template, so every
// kind gets its own group and Instantiate picks the fitting ones. Keys are shared: "value" is
// decoded as a float for Slider and as an int for Dropdown. A "text" object meant for a Text fails
// to decode as the InputField string, but Guarded confines that failure to the InputField group,
// where it does not affect a Text.
void ControlProperties(const json& l, std::vector<Group>& groups) {
    Group button{&Is<Button>, {}};
    if (l.contains("interactable"))
        Value<Button, bool>(button, l["interactable"], [](Button& b, bool on) { b.SetInteractable(on); });
    groups.push_back(std::move(button));

    Group toggle{&Is<Toggle>, {}};
    if (l.contains("isOn"))
        Value<Toggle, bool>(toggle, l["isOn"], [](Toggle& t, bool on) { t.SetIsOnWithoutNotify(on); });
    groups.push_back(std::move(toggle));

    Group slider{&Is<Slider>, {}};
    // The range and wholeNumbers are set before "value", so SetValueWithoutNotify already finds
    // the limits from the layout in place.
    if (l.contains("min")) Value<Slider, float>(slider, l["min"], [](Slider& s, float v) { s.minValue = v; });
    if (l.contains("max")) Value<Slider, float>(slider, l["max"], [](Slider& s, float v) { s.maxValue = v; });
    if (l.contains("wholeNumbers"))
        Value<Slider, bool>(slider, l["wholeNumbers"], [](Slider& s, bool b) { s.wholeNumbers = b; });
    if (l.contains("value"))
        Value<Slider, float>(slider, l["value"], [](Slider& s, float v) { s.SetValueWithoutNotify(v); });
    groups.push_back(std::move(slider));

    // The options come before "value", so the list is filled when the index is set.
    Group dropdown{&Is<Dropdown>, {}};
    if (l.contains("options"))
        Value<Dropdown, std::vector<std::string>>(
            dropdown, l["options"], [](Dropdown& d, const std::vector<std::string>& o) { d.options = o; });
    if (l.contains("value"))
        Value<Dropdown, int>(dropdown, l["value"], [](Dropdown& d, int v) { d.SetValueWithoutNotify(v); });
    groups.push_back(std::move(dropdown));

    // The limit and content type are set before "text", so the field has its rules when the text
    // arrives.
    Group field{&Is<InputField>, {}};
    if (l.contains("characterLimit"))
        Value<InputField, decltype(InputField::characterLimit)>(
            field, l["characterLimit"], [](InputField& f, auto v) { f.characterLimit = v; });
    if (l.contains("contentType"))
        Value<InputField, std::string>(field, l["contentType"], [](InputField& f, const std::string& s) {
            f.contentType = ContentTypeOf(s);
        });
    if (l.contains("interactable"))
        Value<InputField, bool>(field, l["interactable"], [](InputField& f, bool b) { f.interactable = b; });
    if (l.contains("text"))
        Value<InputField, std::string>(
            field, l["text"], [](InputField& f, const std::string& s) { f.SetTextWithoutNotify(s); });
    groups.push_back(std::move(field));

    Group view{&Is<ScrollView>, {}};
    if (l.contains("horizontal"))
        Value<ScrollView, bool>(view, l["horizontal"], [](ScrollView& s, bool b) { s.horizontal = b; });
    if (l.contains("vertical"))
        Value<ScrollView, bool>(view, l["vertical"], [](ScrollView& s, bool b) { s.vertical = b; });
    if (l.contains("sensitivity"))
        Value<ScrollView, decltype(ScrollView::scrollSensitivity)>(
            view, l["sensitivity"], [](ScrollView& s, auto v) { s.scrollSensitivity = v; });
    if (l.contains("inertia"))
        Value<ScrollView, decltype(ScrollView::inertia)>(view, l["inertia"],
                                                         [](ScrollView& s, auto v) { s.inertia = v; });
    groups.push_back(std::move(view));
}

void ParticleProperties(const json& l, Group& g) {
    using P = ParticleEmitter;
// Decodes the key as the field's own declared type, so a change of that type in ParticleEmitter
// needs no change here.
#define TM_PARTICLE_VALUE(key, field)                                                                        \
    if (l.contains(key)) Value<P, decltype(P::field)>(g, l[key], [](P& p, auto v) { p.field = v; });
    TM_PARTICLE_VALUE("rate", rate)
    TM_PARTICLE_VALUE("burst", burst)
    TM_PARTICLE_VALUE("duration", duration)
    TM_PARTICLE_VALUE("looping", looping)
    TM_PARTICLE_VALUE("lifetime", lifetime)
    if (l.contains("speed")) Pair<P>(g, l["speed"], [](P& p, Vec2 s) { p.speedMin = s.x, p.speedMax = s.y; });
    // One number sets both ends: 90 gives a minimum and maximum of 90, while [80, 100] gives a
    // range.
    if (l.contains("angle")) Pair<P>(g, l["angle"], [](P& p, Vec2 a) { p.angleMin = a.x, p.angleMax = a.y; });
    TM_PARTICLE_VALUE("startSize", startSize)
    TM_PARTICLE_VALUE("endSize", endSize)
    if (l.contains("startColor")) ColourValue<P>(g, l["startColor"], [](P& p, Color c) { p.startColor = c; });
    if (l.contains("endColor")) ColourValue<P>(g, l["endColor"], [](P& p, Color c) { p.endColor = c; });
    if (l.contains("gravity")) Pair<P>(g, l["gravity"], [](P& p, Vec2 v) { p.gravity = v; });
    if (l.contains("velocityOverLifetime"))
        Pair<P>(g, l["velocityOverLifetime"], [](P& p, Vec2 v) { p.velocityOverLifetime = v; });
    if (l.contains("picture"))
        Value<P, std::string>(g, l["picture"], [](P& p, const std::string& s) { p.picture = s; });
    TM_PARTICLE_VALUE("playOnAwake", playOnAwake)
    TM_PARTICLE_VALUE("seed", seed)
#undef TM_PARTICLE_VALUE
}

void SkeletonProperties(const json& l, Group& g) {
    if (l.contains("skeleton") && l["skeleton"].is_string()) {
        // Loaded when the node is built (the skeleton data may change on disk between builds).
        g.setters.push_back([file = l["skeleton"].get<std::string>()](Node& n) {
            // When loading fails, the error is logged and building goes on with the node's
            // skeleton data untouched.
            auto data = SkeletonData::Load(file);
            if (data) {
                static_cast<SkeletonNode&>(n).SetData(*data);
            } else {
                Log::Errorf("layout: skeleton of '{}': {}", n.Name(), data.Error());
            }
        });
    }
    if (l.contains("animation") && l["animation"].is_string()) {
        // Looping is the default, and only a real boolean false turns it off; a 0 still loops.
        bool loop = !l.contains("loop") || !l["loop"].is_boolean() || l["loop"].get<bool>();
        // Added after the skeleton setter, so the data from the layout is set before the animation
        // is chosen by name.
        g.setters.push_back([name = l["animation"].get<std::string>(), loop](Node& n) {
            static_cast<SkeletonNode&>(n).State().SetAnimation(0, name, loop);
        });
    }
}

} // namespace

// Properties of the wrong type wait for the build, but a "name", "template" or "kind" that is not
// a string throws from here. A layout that is no object yields a marker, which Instantiate logs
// and replaces with an empty node.
CompiledNode Compile(const json& layout, const std::string& defaultName) {
    CompiledNode c;
    c.defaultName = defaultName;
    if (!layout.is_object()) {
        c.isObject = false;
        return c;
    }
    // Kept apart from the name itself, because a node from a nested template is renamed only when
    // the layout gives a name, not when the default is filled in.
    c.named = layout.contains("name");
    c.name = layout.value("name", defaultName);
    if (layout.contains("template")) {
        c.fromTemplate = true;
        c.templateName = layout["template"].get<std::string>();
    } else {
        c.kind = layout.value("kind", "Node");
    }

    // The order of this list is the order of setting: common node properties first, then those of
    // the specific types. Each reference from back() is used up before the next push_back, which
    // may move the groups in memory.
    std::vector<Group> groups;
    // A null test means the group applies to every node.
    groups.push_back({nullptr, {}});
    NodeProperties(layout, groups.back());
    groups.push_back({&Is<Text>, {}});
    TextProperties(layout, groups.back());
    groups.push_back({&Is<Image>, {}});
    ImageProperties(layout, groups.back());
    ControlProperties(layout, groups);
    groups.push_back({&Is<ParticleEmitter>, {}});
    ParticleProperties(layout, groups.back());
    groups.push_back({&Is<SkeletonNode>, {}});
    SkeletonProperties(layout, groups.back());
    // Dropping empty groups saves their type tests each time a node is built.
    for (auto& g : groups)
        if (!g.setters.empty()) c.groups.push_back(std::move(g));

    if (layout.contains("children"))
        for (auto& child : layout["children"])
            c.children.push_back(Compile(child, "Node"));
    if (layout.contains("animator")) {
        c.hasAnimator = true;
        c.animator = layout["animator"];
    }
    if (layout.contains("behaviours")) {
        for (auto& jb : layout["behaviours"]) {
            CompiledNode::BehaviourSpec spec;
            // Accepts a bare type name or an object with a "type". The whole object, including
            // "type", becomes the properties; a bare name gets an empty object, so Configure can
            // look up keys in both cases.
            spec.type = jb.is_string() ? jb.get<std::string>() : jb.value("type", "");
            spec.props = jb.is_object() ? jb : json::object();
            c.behaviours.push_back(std::move(spec));
        }
    }
    return c;
}

// Returns null only past the depth limit; other failures still give a node, so the rest of the
// tree can be built around it.
std::shared_ptr<Node> Instantiate(const CompiledNode& c, int depth, const TemplateLookup& lookup) {
    // The depth grows with children as well as with nested templates, so an ordinary tree is cut
    // off at the same limit. For a template that includes itself, the innermost call returns null
    // and its caller puts an empty node in its place.
    if (depth > 32) {
        Log::Errorf("template '{}' nests too deeply (does it include itself?)", c.defaultName);
        return nullptr;
    }
    if (!c.isObject) {
        Log::Errorf("layout '{}': a node must be an object", c.defaultName);
        return std::make_shared<Node>(c.defaultName);
    }
    std::shared_ptr<Node> node;
    if (c.fromTemplate) {
        if (auto nested = lookup(c.templateName)) {
            // The nested template is built completely, with its own children and behaviours,
            // before this layout's setters run, so the values given here override the template's.
            node = Instantiate(*nested, depth + 1, lookup);
        } else {
            Log::Errorf("template '{}' not found", c.templateName);
        }
        if (!node) node = std::make_shared<Node>(c.name);
        if (c.named) node->SetName(c.name);
    } else {
        node = MakeNode(c.kind, c.name);
    }
    for (const auto& g : c.groups) {
        // The test looks at the node actually made, since the type of a nested template's root is
        // known only now.
        if (g.is && !g.is(*node)) continue;
        for (const auto& set : g.setters)
            set(*node);
    }
    // These children are added to any the nested template already brought. A null result from the
    // depth limit is skipped.
    for (const auto& child : c.children)
        if (auto built = Instantiate(child, depth + 1, lookup)) node->AddChild(built);
    // Runs once the children are attached. On a node from a nested template this is the second
    // call, as the inner Instantiate has already made one.
    EnsureParts(*node);
    // The animator is created after the children and before the behaviours below. As the frame
    // loop goes by creation order, child behaviours come before those of this node.
    if (c.hasAnimator) {
        auto anim = std::make_shared<Animator>();
        anim->Configure(c.animator);
        node->AttachBehaviour(anim);
    }
    for (const auto& spec : c.behaviours) {
        auto b = BehaviourRegistry::Make(spec.type);
        // An unknown type costs only that one entry; the behaviours after it are still attached.
        if (!b) {
            Log::Errorf("layout '{}': unknown behaviour '{}'", c.name, spec.type);
            continue;
        }
        // Configured before it is attached, so its properties are in place before the node can
        // make any life cycle call on it.
        b->Configure(spec.props);
        node->AttachBehaviour(b);
    }
    return node;
}

} // namespace Tallowmere::Platform::TemplateDetail
