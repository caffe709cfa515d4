/*
 * Plays bone animations described in JSON. The text is checked once and becomes const
 * SkeletonData, shared through a cache keyed by file path; a SkeletonState holds the play position
 * of each track, and a SkeletonNode turns both into matrices. One step advances the times, resets
 * the pose to the setup pose, lays the tracks over it, computes the world matrices and then
 * reports completions. Bones are referred to by index, poses and matrices use the same indices as
 * the bone list, and a parent stands before its children: the parser enforces that order and the
 * world pass relies on it.
 */
#include "platform/Skeleton.h"

#include "net/Log.h"
#include "platform/App.h"
#include "platform/Storage.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>

namespace Tallowmere::Platform {

// ---- data ----

int SkeletonData::FindBone(std::string_view boneName) const {
    // The index found here is what parents, slots and timelines store. During parsing the list
    // holds just the bones read so far, which is how a parent listed too late is noticed.
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == boneName) return static_cast<int>(i);
    return -1;
}

// The pointer leads into this object's own list, so it is good only while the data lives.
// SkeletonState keeps such a pointer next to its shared_ptr to the data.
const SkeletonAnimationData* SkeletonData::FindAnimation(std::string_view animationName) const {
    for (const auto& a : animations)
        if (a.name == animationName) return &a;
    return nullptr;
}

namespace {

using SkeletonResult = Result<std::shared_ptr<const SkeletonData>>;

// Both outputs stay untouched on failure, so a default is never half overwritten.
bool ReadPair(const nlohmann::json& j, float& a, float& b) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    a = j[0].get<float>(), b = j[1].get<float>();
    return true;
}

// Keys are [time, value] or [time, x, y].
template <class Key>
bool ReadKeys(const nlohmann::json& j, std::vector<Key>& out, float& lastTime) {
    // An empty list is accepted and leaves its channel without keys; SampleAnimation then skips
    // that channel.
    if (!j.is_array()) return false;
    constexpr size_t width = std::is_same_v<Key, SkeletonKey1> ? 2 : 3;
    for (const auto& k : j) {
        if (!k.is_array() || k.size() != width) return false;
        for (const auto& v : k)
            if (!v.is_number()) return false;
        Key key;
        key.time = k[0].get<float>();
        if constexpr (width == 2) {
            key.value = k[1].get<float>();
        } else {
            key.x = k[1].get<float>();
            key.y = k[2].get<float>();
        }
        // The caller passes the same variable for every channel of every bone, so it ends as the
        // latest key time of the whole animation.
        lastTime = std::max(lastTime, key.time);
        out.push_back(key);
    }
    // Sampling searches by time and needs sorted keys. The sort is stable so that two keys at the
    // same time keep their file order, which makes a jump: with [0,0], [1,5], [1,9], [2,9] the
    // value climbs towards 5 and is 9 from time 1 on.
    std::stable_sort(out.begin(), out.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    return true;
}

// The static inside the function is created on first use. Entries stay until ClearCache, even when
// no node uses them any more.
std::map<std::string, std::shared_ptr<const SkeletonData>>& Cache() {
    static std::map<std::string, std::shared_ptr<const SkeletonData>> cache;
    return cache;
}

} // namespace

// The name passed in is used only when the document has no "name" of its own. Malformed text,
// broken rules and values of the wrong kind all come back as a failed Result.
SkeletonResult SkeletonData::Parse(std::string_view json, std::string name) {
    // A value of the wrong kind makes the JSON library throw; it is reported like any other fault.
    try {
        return ParseDocument(json, std::move(name));
    } catch (const nlohmann::json::exception& e) {
        return SkeletonResult::Fail(e.what());
    }
}

// Stops at the first fault and returns its message, so no partly filled skeleton gets out. Bones
// are read first because slots and animations look them up by name. May throw the JSON library's
// exceptions, which Parse catches.
SkeletonResult SkeletonData::ParseDocument(std::string_view json, std::string name) {
    auto parsed = Json::Parse(json);
    if (!parsed) return SkeletonResult::Fail(parsed.Error());
    const nlohmann::json& doc = *parsed;
    if (!doc.is_object()) return SkeletonResult::Fail("a skeleton must be a JSON object");
    auto data = std::make_shared<SkeletonData>();
    data->name = doc.value("name", name);
    auto fail = [](std::string message) { return SkeletonResult::Fail(std::move(message)); };

    const auto bones = doc.find("bones");
    if (bones == doc.end() || !bones->is_array() || bones->empty()) return fail("bones: at least one bone");
    for (const auto& jb : *bones) {
        if (!jb.is_object() || !jb.contains("name") || !jb["name"].is_string())
            return fail("bones: every bone needs a name");
        BoneData b;
        b.name = jb["name"].get<std::string>();
        // Names are the only way the file refers to a bone, so each must lead to one index.
        if (data->FindBone(b.name) >= 0) return fail(fmt::format("bone '{}' is there twice", b.name));
        if (jb.contains("parent")) {
            // The bone itself is not in the list yet, so naming itself or a later bone as parent
            // fails here. This rules out cycles and lets ComputeWorld finish in one forward pass.
            b.parent = data->FindBone(jb["parent"].get<std::string>());
            if (b.parent < 0)
                return fail(fmt::format("bone '{}': parent '{}' is not listed before it", b.name,
                                        jb["parent"].get<std::string>()));
        }
        if (jb.contains("position") && !ReadPair(jb["position"], b.x, b.y))
            return fail(fmt::format("bone '{}': position is [x, y]", b.name));
        b.rotation = jb.value("rotation", 0.f);
        if (jb.contains("scale")) {
            if (jb["scale"].is_number()) {
                // A single number scales both axes: 2 means the same as [2, 2].
                b.scaleX = b.scaleY = jb["scale"].get<float>();
            } else if (!ReadPair(jb["scale"], b.scaleX, b.scaleY)) {
                return fail(fmt::format("bone '{}': scale is a number or [x, y]", b.name));
            }
        }
        data->bones.push_back(std::move(b));
    }

    if (auto slots = doc.find("slots"); slots != doc.end()) {
        if (!slots->is_array()) return fail("slots: a list");
        for (const auto& js : *slots) {
            SlotData s;
            s.name = js.value("name", "");
            s.bone = data->FindBone(js.value("bone", ""));
            // A slot must hang on a bone, so a slot without a known one rejects the whole file.
            if (s.bone < 0)
                return fail(fmt::format("slot '{}': unknown bone '{}'", s.name, js.value("bone", "")));
            s.picture = js.value("picture", "");
            if (js.contains("size") && !ReadPair(js["size"], s.size.x, s.size.y))
                return fail(fmt::format("slot '{}': size is [w, h]", s.name));
            if (js.contains("offset") && !ReadPair(js["offset"], s.offset.x, s.offset.y))
                return fail(fmt::format("slot '{}': offset is [x, y]", s.name));
            s.rotation = js.value("rotation", 0.f);
            if (js.contains("color") &&
                (!js["color"].is_string() || !Color::Parse(js["color"].get<std::string>(), s.color)))
                return fail(fmt::format("slot '{}': color is \"#RRGGBB\" or \"#RRGGBBAA\"", s.name));
            data->slots.push_back(std::move(s));
        }
    }

    if (auto animations = doc.find("animations"); animations != doc.end()) {
        if (!animations->is_array()) return fail("animations: a list");
        for (const auto& ja : *animations) {
            SkeletonAnimationData a;
            a.name = ja.value("name", "");
            if (a.name.empty()) return fail("animations: every animation needs a name");
            if (data->FindAnimation(a.name))
                return fail(fmt::format("animation '{}' is there twice", a.name));
            float lastTime = 0;
            if (auto tracks = ja.find("bones"); tracks != ja.end()) {
                if (!tracks->is_array()) return fail(fmt::format("animation '{}': bones is a list", a.name));
                for (const auto& jt : *tracks) {
                    BoneTimeline t;
                    std::string boneName = jt.value("bone", "");
                    t.bone = data->FindBone(boneName);
                    if (t.bone < 0)
                        return fail(fmt::format("animation '{}': unknown bone '{}'", a.name, boneName));
                    if ((jt.contains("translate") && !ReadKeys(jt["translate"], t.translate, lastTime)) ||
                        (jt.contains("rotate") && !ReadKeys(jt["rotate"], t.rotate, lastTime)) ||
                        (jt.contains("scale") && !ReadKeys(jt["scale"], t.scale, lastTime)))
                        return fail(fmt::format("animation '{}', bone '{}': keys are [t, value] for rotate "
                                                "and [t, x, y] for translate and scale",
                                                a.name, boneName));
                    a.bones.push_back(std::move(t));
                }
            }
            // Without an explicit duration the animation ends at its last key: keys at 0, 0.5 and
            // 1.5 give 1.5, and no keys give 0. A longer explicit duration holds the last values
            // until the end.
            a.duration = ja.value("duration", lastTime);
            if (a.duration < 0) return fail(fmt::format("animation '{}': negative duration", a.name));
            data->animations.push_back(std::move(a));
        }
    }
    // From here on the data is const, since several nodes may share the same object.
    return std::shared_ptr<const SkeletonData>(std::move(data));
}

// Needs a current App to find the asset, even for a skeleton that is already cached, because the
// cache key is the path the lookup returns.
SkeletonResult SkeletonData::Load(const std::string& fileName) {
    std::filesystem::path relative = std::filesystem::path("skeletons") / (fileName + ".json");
    if (!App::HasCurrent()) return SkeletonResult::Fail("no App to find " + relative.string());
    auto file = App::Current().FindAsset(relative);
    if (!file) return SkeletonResult::Fail(relative.string() + " is not among the assets");
    std::string key = file->string();
    if (auto it = Cache().find(key); it != Cache().end()) return it->second;
    auto text = ReadFile(*file);
    if (!text) return SkeletonResult::Fail("cannot read " + key);
    auto data = Parse(*text, fileName);
    if (!data) return SkeletonResult::Fail(key + ": " + data.Error());
    // Only successful parses are stored; a file that failed is read again at the next call.
    Cache()[key] = *data;
    return data;
}

// Art 12 is read from skeletons/chara_12.json.
SkeletonResult SkeletonData::LoadCharacter(int resourceId) {
    return Load("chara_" + std::to_string(resourceId));
}

// Skeletons still in use live on through their own shared_ptr; the next Load reads the file again
// and makes a separate object.
void SkeletonData::ClearCache() {
    Cache().clear();
}

// ---- sampling ----

namespace {

// The keys must be sorted and not empty. Before the first key and after the last one the value is
// held. Between keys it is linear: with [0,0], [0.5,30], [1,0] at 0.75 the neighbours are 30 and
// 0, half of the span has passed, and the result is 15.
float Sample1(const std::vector<SkeletonKey1>& keys, float t) {
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key later than t. The two checks above guarantee that it exists and has a
    // key before it.
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float v, const SkeletonKey1& k) { return v < k.time; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    if (b.time <= a.time) return a.value;
    return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
}

// Works as Sample1 does, with one time fraction shared by x and y.
Vec2 Sample2(const std::vector<SkeletonKey2>& keys, float t) {
    if (t <= keys.front().time) return {keys.front().x, keys.front().y};
    if (t >= keys.back().time) return {keys.back().x, keys.back().y};
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float v, const SkeletonKey2& k) { return v < k.time; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    if (b.time <= a.time) return {a.x, a.y};
    float f = (t - a.time) / (b.time - a.time);
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

// At f = 0 the result is a, at f = 1 it is b. Rotations are mixed as plain numbers: halfway
// between 10 and 350 is 180.
BonePose Blend(const BonePose& a, const BonePose& b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.rotation + (b.rotation - a.rotation) * f,
            a.scaleX + (b.scaleX - a.scaleX) * f, a.scaleY + (b.scaleY - a.scaleY) * f};
}

// Where a looping or single play stands at time t.
float LocalTime(const TrackEntry& e) {
    if (e.duration <= 0) return 0;
    // The entry's time keeps growing over all loops and is wrapped only here: time 5 with duration
    // 2 samples at 1. Advance needs the unwrapped time to count loops.
    if (e.loop) return std::fmod(e.time, e.duration);
    return std::min(e.time, e.duration);
}

} // namespace

std::vector<BonePose> SetupPose(const SkeletonData& data) {
    std::vector<BonePose> pose;
    pose.reserve(data.bones.size());
    for (const auto& b : data.bones)
        pose.push_back({b.x, b.y, b.rotation, b.scaleX, b.scaleY});
    return pose;
}

// Keys are relative to the setup pose: translate and rotate are added to it, scale multiplies it.
// Setup x 10 with key 3 gives 13; setup scale 2 with key 0.5 gives 1. A keyed channel replaces
// what the pose held, and a channel without keys keeps it, so animations can be layered.
void SampleAnimation(const SkeletonData& data, const SkeletonAnimationData& animation, float t,
                     std::vector<BonePose>& pose) {
    for (const auto& tl : animation.bones) {
        // The pose comes from the caller and may be shorter than the bone list, so both sizes are
        // checked.
        if (tl.bone < 0 || static_cast<size_t>(tl.bone) >= data.bones.size() ||
            static_cast<size_t>(tl.bone) >= pose.size())
            continue;
        const BoneData& setup = data.bones[static_cast<size_t>(tl.bone)];
        BonePose& p = pose[static_cast<size_t>(tl.bone)];
        if (!tl.translate.empty()) {
            Vec2 v = Sample2(tl.translate, t);
            p.x = setup.x + v.x, p.y = setup.y + v.y;
        }
        if (!tl.rotate.empty()) p.rotation = setup.rotation + Sample1(tl.rotate, t);
        if (!tl.scale.empty()) {
            Vec2 v = Sample2(tl.scale, t);
            p.scaleX = setup.scaleX * v.x, p.scaleY = setup.scaleY * v.y;
        }
    }
}

// ---- state ----

SkeletonState::SkeletonState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

// Starts the animation on the track, also when the same one is already playing. Null for an
// unknown name or a negative track, and then the track plays on unchanged. The returned pointer
// leads into the track list: setting a higher track can move it, and clearing the track ends it.
const TrackEntry* SkeletonState::SetAnimation(int track, const std::string& name, bool loop) {
    if (!data_ || track < 0) return nullptr;
    const SkeletonAnimationData* animation = data_->FindAnimation(name);
    if (!animation) return nullptr;
    if (static_cast<size_t>(track) >= tracks_.size()) tracks_.resize(static_cast<size_t>(track) + 1);
    Track& t = tracks_[static_cast<size_t>(track)];
    // The cross-fade starts from what this track shows now.
    t.from = SetupPose(*data_);
    // Must happen before the entry is replaced below, since it samples the outgoing animation at
    // its current time. Bones that animation does not key start from the setup pose.
    if (t.entry && t.animation) SampleAnimation(*data_, *t.animation, LocalTime(*t.entry), t.from);
    // The first animation on an empty track has nothing to fade from and shows in full at once.
    bool mix = t.entry.has_value() && DefaultMix > 0;
    TrackEntry e;
    e.track = track;
    e.animation = name;
    e.loop = loop;
    e.duration = animation->duration;
    e.mixDuration = mix ? DefaultMix : 0;
    e.id = ++nextId_;
    t.entry = e;
    t.animation = animation;
    t.mixTime = 0;
    return &*t.entry;
}

void SkeletonState::ClearTrack(int track) {
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return;
    // The slot is emptied, not removed, so the higher tracks keep their numbers.
    tracks_[static_cast<size_t>(track)] = Track{};
}

void SkeletonState::ClearTracks() {
    tracks_.clear();
}

const TrackEntry* SkeletonState::GetCurrent(int track) const {
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return nullptr;
    const auto& t = tracks_[static_cast<size_t>(track)];
    return t.entry ? &*t.entry : nullptr;
}

// Moves every playing track on by the scaled time and returns copies of the entries that
// completed. Nothing is invoked here, so no listener can change the track list during the loop.
std::vector<TrackEntry> SkeletonState::Advance(float dt) {
    std::vector<TrackEntry> completed;
    dt *= TimeScale;
    // Time never runs backwards: a negative step counts as zero.
    if (dt < 0) dt = 0;
    for (auto& t : tracks_) {
        if (!t.entry) continue;
        TrackEntry& e = *t.entry;
        float before = e.time;
        e.time += dt;
        t.mixTime += dt;
        if (e.duration <= 0) {
            // a pose without length completes once, in the first step after it started
            if (before == 0 && dt > 0 && !e.loop) completed.push_back(e);
            continue;
        }
        if (e.loop) {
            // One completion for every loop boundary crossed, so a long frame loses none. With
            // duration 0.5, going from 0.4 to 1.6 passes from loop 0 to loop 3 and reports three.
            auto loopsBefore = static_cast<int64_t>(std::floor(before / e.duration));
            auto loopsNow = static_cast<int64_t>(std::floor(e.time / e.duration));
            for (int64_t k = loopsBefore; k < loopsNow; ++k)
                completed.push_back(e);
        } else if (before < e.duration && e.time >= e.duration) {
            completed.push_back(e);
        }
    }
    return completed;
}

// Lays the tracks over the given pose in index order, so where two tracks key the same channel
// outside a fade the higher one wins. The caller must pass a setup pose, as channels without keys
// are left as they come.
void SkeletonState::Apply(std::vector<BonePose>& pose) const {
    if (!data_) return;
    for (const auto& t : tracks_) {
        if (!t.entry || !t.animation) continue;
        if (t.entry->mixDuration > 0 && t.mixTime < t.entry->mixDuration) {
            // The target starts as a copy of the pose, so it includes what lower tracks have set.
            std::vector<BonePose> target = pose;
            SampleAnimation(*data_, *t.animation, LocalTime(*t.entry), target);
            // With a mix of 0.2 and 0.05 elapsed, f is 0.25: three quarters of the old pose and
            // one quarter of the new.
            float f = t.mixTime / t.entry->mixDuration;
            for (size_t i = 0; i < pose.size() && i < t.from.size(); ++i)
                pose[i] = Blend(t.from[i], target[i], f);
        } else {
            SampleAnimation(*data_, *t.animation, LocalTime(*t.entry), pose);
        }
    }
}

// ---- node ----

SkeletonNode::SkeletonNode(std::string name, std::shared_ptr<const SkeletonData> data)
    : Node(std::move(name)), state_(nullptr) {
    SetData(std::move(data));
    StepEveryFrame();
}

// A missing or faulty skeleton is not fatal: it is logged and null is returned, so callers must be
// ready to go without the node.
SkeletonNode* SkeletonNode::CreateForCharacter(Node& parent, int resourceId) {
    auto data = SkeletonData::LoadCharacter(resourceId);
    if (!data) {
        Log::Warningf("no skeleton for character art {}: {}", resourceId, data.Error());
        return nullptr;
    }
    return parent.Create<SkeletonNode>("Skeleton_chara_" + std::to_string(resourceId), *data);
}

// A new state replaces the old one, so earlier animations do not carry over to bones with other
// indices. The matrices are computed at once, so the node has its setup pose before the first
// step. Null data leaves pose and matrices empty.
void SkeletonNode::SetData(std::shared_ptr<const SkeletonData> data) {
    state_ = SkeletonState(std::move(data));
    pose_ = state_.Data() ? SetupPose(*state_.Data()) : std::vector<BonePose>{};
    ComputeWorld();
}

void SkeletonNode::Step(float dt) {
    if (!state_.Data()) return;
    auto completed = state_.Advance(dt);
    // Starting again from the setup pose each step returns bones to rest once no track keys them.
    pose_ = SetupPose(*state_.Data());
    state_.Apply(pose_);
    ComputeWorld();
    // Listeners run last, when pose and matrices are up to date, and over a local list, so a
    // listener may set or clear animations.
    for (const auto& e : completed)
        state_.onComplete.Invoke(e);
}

void SkeletonNode::ComputeWorld() {
    world_.clear();
    if (!state_.Data()) return;
    const auto& bones = state_.Data()->bones;
    world_.reserve(bones.size());
    for (size_t i = 0; i < bones.size() && i < pose_.size(); ++i) {
        const BonePose& p = pose_[i];
        Affine2 local = Affine2::Compose({p.x, p.y}, p.rotation, {p.scaleX, p.scaleY});
        int parent = bones[i].parent;
        // The parent's matrix is already in the list because parents come first. A child at x 5
        // under an unrotated, unscaled root at x 10 ends at x 15.
        world_.push_back(parent >= 0 && static_cast<size_t>(parent) < world_.size()
                             ? world_[static_cast<size_t>(parent)] * local
                             : local);
    }
}

// Places the slot's offset and rotation in its bone's space, so the picture follows the bone. The
// slot's size is not part of the matrix.
Affine2 SkeletonNode::SlotMatrix(size_t slot) const {
    const auto& slots = Slots();
    if (slot >= slots.size()) return {};
    const SlotData& s = slots[slot];
    // The cast turns a negative index into a huge one, so a single comparison covers both ends.
    Affine2 bone =
        static_cast<size_t>(s.bone) < world_.size() ? world_[static_cast<size_t>(s.bone)] : Affine2{};
    return bone * Affine2::Compose(s.offset, s.rotation, {1, 1});
}

const std::vector<SlotData>& SkeletonNode::Slots() const {
    // Gives the returned reference something lasting to point at when there is no data. Otherwise
    // it leads into the current data and must not be kept across SetData.
    static const std::vector<SlotData> none;
    return state_.Data() ? state_.Data()->slots : none;
}

} // namespace Tallowmere::Platform
