/*
 * Plays keyframed clips on numbered layers and writes the sampled values onto nodes at or below
 * the animator's own node. Configure, AddClip, AddTransition and AddEvent supply the data; Play
 * points a layer at a clip, and Advance then moves each layer in turn. For a layer, Advance first
 * lets Transitions switch clips, then adds the time, has Apply write the pose, and last runs the
 * events that came due. Layers hold plain pointers to clips and the target cache is keyed by track
 * address, so the clips must keep their place in memory while they are in use.
 */
#include "platform/Animator.h"

#include "net/Log.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

namespace Tallowmere::Platform {

// Exact, case-sensitive lookup; "color.a" and "alpha" both give Alpha. An unknown name returns
// false and leaves out untouched.
bool ParseAnimProperty(std::string_view name, AnimProperty& out) {
    static const std::pair<std::string_view, AnimProperty> names[] = {
        {"position.x", AnimProperty::PositionX},
        {"position.y", AnimProperty::PositionY},
        {"position.z", AnimProperty::PositionZ},
        {"scale.x", AnimProperty::ScaleX},
        {"scale.y", AnimProperty::ScaleY},
        {"rotation", AnimProperty::Rotation},
        {"size.x", AnimProperty::SizeX},
        {"size.y", AnimProperty::SizeY},
        {"color.r", AnimProperty::ColorR},
        {"color.g", AnimProperty::ColorG},
        {"color.b", AnimProperty::ColorB},
        {"color.a", AnimProperty::Alpha},
        {"alpha", AnimProperty::Alpha},
        {"group.alpha", AnimProperty::GroupAlpha},
        {"fill", AnimProperty::Fill},
        {"active", AnimProperty::Active},
    };
    for (auto& [n, p] : names) {
        if (n == name) {
            out = p;
            return true;
        }
    }
    return false;
}

// Needs the keys in ascending time, which AddClip sees to. Times outside the keys take the nearest
// end value, and a track without keys gives 0.
float AnimTrack::Sample(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key strictly later than t. The two range checks above ensure that it is
    // neither the first key nor the end, so both it and its predecessor exist.
    auto it =
        std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    // A held value stays at the earlier key until the later key's time is reached.
    if (step || property == AnimProperty::Active || b.time <= a.time) return a.value;
    // With keys (0, 0) and (2, 10), t = 0.5 gives f = 0.25 and a result of 2.5.
    float f = (t - a.time) / (b.time - a.time);
    return a.value + (b.value - a.value) * f;
}

void Animator::AddClip(AnimClip clip) {
    // The cache is keyed by track address. Replacing a clip frees its tracks, and a new track
    // could land on an old address and inherit the wrong node.
    targets_.clear();
    for (auto& t : clip.tracks)
        std::sort(t.keys.begin(), t.keys.end(),
                  [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    // A clip of the same name is overwritten in place, so a layer playing it keeps a valid pointer
    // and carries on with the new contents at its current time.
    for (auto& c : clips_) {
        if (c->name == clip.name) {
            *c = std::move(clip);
            return;
        }
    }
    // Each clip is allocated on its own, so growing the list does not move the clips that layers
    // point to.
    clips_.push_back(std::make_unique<AnimClip>(std::move(clip)));
}

bool Animator::HasClip(const std::string& name) const {
    return GetClip(name) != nullptr;
}

// The animator keeps ownership of the clip; null means that there is none of that name.
const AnimClip* Animator::GetClip(const std::string& name) const {
    for (auto& c : clips_)
        if (c->name == name) return c.get();
    return nullptr;
}

std::vector<std::string> Animator::ClipNames() const {
    std::vector<std::string> names;
    for (auto& c : clips_)
        names.push_back(c->name);
    return names;
}

// Creates missing layers on demand: asking for layer 2 of an empty animator makes layers 0, 1 and
// 2. Negative numbers mean layer 0. Growing the vector invalidates Layer references taken earlier.
Animator::Layer& Animator::LayerAt(int layer) {
    if (layer < 0) layer = 0;
    if (static_cast<size_t>(layer) >= layers_.size()) layers_.resize(static_cast<size_t>(layer) + 1);
    return layers_[static_cast<size_t>(layer)];
}

// An unknown name only logs a warning; whatever the layer was playing goes on.
void Animator::Play(const std::string& name, int layer, float normalizedTime) {
    const AnimClip* clip = GetClip(name);
    if (!clip) {
        Log::Warningf("animator on '{}' has no clip '{}'", NodePtr() ? GetNode().Name() : "?", name);
        return;
    }
    Layer& l = LayerAt(layer);
    l.clip = clip;
    // A normalizedTime of 0.5 starts a 2 second clip at 1 second.
    l.time = normalizedTime * clip->length;
    // Lets the next Advance include events lying exactly on the start time.
    l.justStarted = true;
    // A fresh number even for the same clip, which is how Advance notices a restart made by an
    // event handler.
    l.playId = ++nextPlayId_;
}

// Clears only the clip pointer. The nodes keep their last pose, and a transition from any state
// can start the layer again on the next Advance.
void Animator::Stop(int layer) {
    LayerAt(layer).clip = nullptr;
}

// Unlike LayerAt this never creates a layer; an unknown or idle one gives a result with valid
// false.
Animator::StateInfo Animator::CurrentState(int layer) const {
    StateInfo info;
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return info;
    const Layer& l = layers_[static_cast<size_t>(layer)];
    if (!l.clip) return info;
    info.name = l.clip->name;
    info.nameHash = std::hash<std::string>{}(l.clip->name);
    info.playId = l.playId;
    info.time = l.time;
    info.length = l.clip->length;
    info.loop = l.clip->loop;
    // Not capped: 3 seconds into a 2 second clip gives 1.5. A clip without length has nothing to
    // divide by, so it counts as 0 until its first Advance and as finished from then on.
    info.normalizedTime = l.clip->length > 0 ? l.time / l.clip->length : (l.justStarted ? 0.f : 1.f);
    info.valid = true;
    return info;
}

bool Animator::IsPlaying(const std::string& name, int layer) const {
    auto s = CurrentState(layer);
    return s.valid && s.name == name && (s.loop || s.normalizedTime < 1);
}

// A parameter that was never set reads as false and is not added.
bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::AddTransition(int layer, AnimTransition t) {
    LayerAt(layer).transitions.push_back(std::move(t));
}

void Animator::SetDefaultState(int layer, const std::string& clip) {
    LayerAt(layer).defaultState = clip;
}

void Animator::AddEvent(const std::string& clip, float time, std::function<void(const std::string&)> fn) {
    events_.push_back({clip, time, std::move(fn)});
}

// A layer that was given a clip before Start keeps it; the default only fills idle layers.
void Animator::Start() {
    for (size_t i = 0; i < layers_.size(); ++i)
        if (!layers_[i].clip && !layers_[i].defaultState.empty())
            Play(layers_[i].defaultState, static_cast<int>(i));
}

namespace {
// An empty path is the animator's own node; FindPath is tried only when Find has no result.
Node* Resolve(Node& root, const std::string& path) {
    if (path.empty()) return &root;
    if (Node* n = root.Find(path)) return n;
    return root.FindPath(path);
}

// Vector and colour components are read, changed and written back one at a time, so separate
// tracks can drive x and y of the same node without undoing each other.
void SetProperty(Node& n, AnimProperty p, float v) {
    switch (p) {
    case AnimProperty::PositionX: {
        auto pos = n.AnchoredPosition();
        pos.x = v;
        n.SetAnchoredPosition(pos);
        break;
    }
    case AnimProperty::PositionY: {
        auto pos = n.AnchoredPosition();
        pos.y = v;
        n.SetAnchoredPosition(pos);
        break;
    }
    case AnimProperty::PositionZ: {
        auto pos = n.AnchoredPosition();
        pos.z = v;
        n.SetAnchoredPosition(pos);
        break;
    }
    case AnimProperty::ScaleX:
        n.SetScale({v, n.Scale().y});
        break;
    case AnimProperty::ScaleY:
        n.SetScale({n.Scale().x, v});
        break;
    case AnimProperty::Rotation:
        n.SetRotation(v);
        break;
    case AnimProperty::SizeX:
        n.SetWidth(v);
        break;
    case AnimProperty::SizeY:
        n.SetHeight(v);
        break;
    case AnimProperty::ColorR: {
        auto c = n.GetColor();
        c.r = v;
        n.SetColor(c);
        break;
    }
    case AnimProperty::ColorG: {
        auto c = n.GetColor();
        c.g = v;
        n.SetColor(c);
        break;
    }
    case AnimProperty::ColorB: {
        auto c = n.GetColor();
        c.b = v;
        n.SetColor(c);
        break;
    }
    case AnimProperty::Alpha:
        n.SetAlpha(v);
        break;
    case AnimProperty::GroupAlpha:
        n.SetGroupAlpha(v);
        break;
    case AnimProperty::Fill:
        // Fill has a meaning only for an Image; on other nodes the value is dropped.
        if (auto* img = dynamic_cast<Image*>(&n)) img->SetFillAmount(v);
        break;
    case AnimProperty::Active:
        n.SetActive(v > 0.5f);
        break;
    }
}
} // namespace

namespace {
// Shared by every animator in the process.
float g_flashStrength = 1;
bool IsFlash(const Node& n) {
    // A prefix test: "FlashRed" matches, "RedFlash" does not.
    return n.Name().rfind("Flash", 0) == 0;
}
} // namespace

void Animator::SetFlashStrength(float strength) {
    g_flashStrength = std::clamp(strength, 0.f, 1.f);
}

float Animator::FlashStrength() {
    return g_flashStrength;
}

// Writes the pose at clip time t, track by track; where two tracks drive the same property of a
// node, the later one wins.
void Animator::Apply(const AnimClip& clip, float t) {
    if (!NodePtr()) return;
    for (auto& track : clip.tracks) {
        if (track.keys.empty()) continue;
        // Paths are looked up once; a target that was destroyed (or not there yet) is looked up again.
        auto& cached = targets_[&track];
        // The cache holds weak references, so it does not keep nodes alive; the locked pointer
        // does so for the length of this write.
        auto target = cached.lock();
        if (!target || target->IsDestroyed()) {
            Node* found = Resolve(GetNode(), track.path);
            target = found ? found->shared_from_this() : nullptr;
            cached = target;
        }
        // A track whose node cannot be found is passed over for this frame and looked up again at
        // the next.
        if (!target) continue;
        float v = track.Sample(t);
        // Applies to Alpha tracks alone, not to GroupAlpha. At strength 0.5 a sampled 0.8 is
        // written as 0.4.
        if (track.property == AnimProperty::Alpha && g_flashStrength < 1 && IsFlash(*target))
            v *= g_flashStrength;
        SetProperty(*target, track.property, v);
    }
}

// Takes the first transition, in the order added, whose tests all pass, and at most one per call.
// One without conditions passes that test at once.
void Animator::Transitions(int index) {
    Layer& l = layers_[static_cast<size_t>(index)];
    std::string current = l.clip ? l.clip->name : std::string();
    for (auto& t : l.transitions) {
        if (!t.from.empty() && t.from != "*" && t.from != current) continue;
        // Without this, a transition from any state would restart its own clip every frame.
        if (t.to == current) continue;
        bool ok = std::all_of(t.conditions.begin(), t.conditions.end(),
                              [&](auto& c) { return GetBool(c.first) == c.second; });
        if (!ok) continue;
        // The layer's time is not wrapped for looping clips, so a loop satisfies this once its
        // first pass is over. An idle layer has no end to wait for.
        if (t.hasExitTime && l.clip && l.time < l.clip->length) continue;
        Play(t.to, index);
        return;
    }
}

void Animator::Advance(float dt) {
    dt *= speed;
    for (size_t i = 0; i < layers_.size(); ++i) {
        // Runs before the time is added, so a clip started here already advances by dt in this
        // frame.
        Transitions(static_cast<int>(i));
        Layer& l = layers_[i];
        if (!l.clip) continue;
        const AnimClip* clip = l.clip;
        // Remembered because an event handler below may call Play on this layer.
        uint64_t playId = l.playId;
        bool first = l.justStarted;
        l.justStarted = false;
        float prev = l.time;
        float now = prev + dt;
        // Kept unwrapped even for loops; the event window below and the normalized time depend on
        // it.
        l.time = now;
        // At 5 seconds a looping 2 second clip is sampled at 1, one that does not loop at its end,
        // 2.
        float sampleAt =
            clip->loop && clip->length > 0 ? std::fmod(now, clip->length) : std::min(now, clip->length);
        Apply(*clip, sampleAt);

        // Events crossed during this advance, in time order. Times are absolute from the clip's start, so
        // a looping clip fires its events once per loop.
        std::vector<std::pair<float, std::function<void(const std::string&)>>> due;
        // Due handlers are copied out before any runs, since a handler may call AddEvent and
        // change this list.
        for (auto& e : events_) {
            if (e.clip != clip->name) continue;
            if (clip->loop && clip->length > 0) {
                // Visits each pass touched by the step. With length 2, a step from 1.9 to 2.3 and
                // an event at 0.2, pass 0 gives 0.2, already gone by, and pass 1 gives 2.2, which
                // is due.
                for (float k = std::floor(prev / clip->length); k * clip->length <= now; k += 1) {
                    float at = k * clip->length + e.time;
                    // The window leaves out prev and includes now, so an event on the border of
                    // two frames fires once. Only the first advance includes prev.
                    if ((first ? at >= prev : at > prev) && at <= now) due.push_back({at, e.fn});
                }
            } else {
                float at = e.time;
                float end = now >= clip->length ? std::max(now, clip->length) : now;
                if ((first ? at >= prev : at > prev) && at <= end) due.push_back({at, e.fn});
            }
        }
        // Stable, so events at the same time run in the order they were added.
        std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::string clipName = clip->name;
        for (auto& [at, fn] : due) {
            // Read through layers_ again, because a handler that plays on a higher layer can
            // resize the vector and leave l dangling.
            if (layers_[i].playId != playId) break; // a handler started another clip
            fn(clipName);
        }
    }
}

// Each section is optional. Clips of a known name are replaced, but transitions are appended, so
// applying the same settings twice doubles them.
void Animator::Configure(const nlohmann::json& props) {
    if (props.contains("clips")) {
        for (auto& jc : props["clips"]) {
            AnimClip clip;
            clip.name = jc.value("name", "");
            clip.length = jc.value("length", 0.f);
            clip.loop = jc.value("loop", false);
            if (jc.contains("tracks")) {
                for (auto& jt : jc["tracks"]) {
                    AnimTrack track;
                    track.path = jt.value("path", "");
                    // An unknown property costs only this track; the rest of the clip still loads.
                    if (!ParseAnimProperty(jt.value("property", ""), track.property)) {
                        Log::Errorf("clip '{}': unknown property '{}'", clip.name, jt.value("property", ""));
                        continue;
                    }
                    track.step = jt.value("step", false);
                    // Keys are [time, value] pairs; entries of another shape are skipped without a
                    // message.
                    if (auto keys = jt.find("keys"); keys != jt.end() && keys->is_array())
                        for (auto& k : *keys)
                            if (k.is_array() && k.size() == 2)
                                track.keys.push_back({k[0].get<float>(), k[1].get<float>()});
                    clip.tracks.push_back(std::move(track));
                }
            }
            AddClip(std::move(clip));
        }
    }
    if (props.contains("layers")) {
        // A layer's number is its position in the array, so the count must go up even for an entry
        // without transitions.
        int index = 0;
        for (auto& jl : props["layers"]) {
            if (jl.contains("default")) SetDefaultState(index, jl["default"].get<std::string>());
            auto transitions = jl.find("transitions");
            if (transitions == jl.end() || !transitions->is_array()) {
                ++index;
                continue;
            }
            for (auto& jt : *transitions) {
                AnimTransition t;
                t.from = jt.value("from", "");
                t.to = jt.value("to", "");
                t.hasExitTime = jt.value("exitTime", false);
                if (auto when = jt.find("when"); when != jt.end() && when->is_object())
                    for (auto& [k, v] : when->items())
                        t.conditions[k] = v.get<bool>();
                AddTransition(index, std::move(t));
            }
            ++index;
        }
    }
    // Comes after the layers, so it overrides a default given there for layer 0.
    if (props.contains("default")) SetDefaultState(0, props["default"].get<std::string>());
    if (props.contains("parameters"))
        for (auto& [k, v] : props["parameters"].items())
            bools_[k] = v.get<bool>();
}

} // namespace Tallowmere::Platform
