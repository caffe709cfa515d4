#pragma once
// A small 2D skeletal animator: bones in a parent chain (position, rotation, scale), slots that hang a
// picture on a bone, and named animations of keyframed bone tracks, played per track once or looping,
// with a completion notification and cross-fades of a default mix time.
//
//   SkeletonNode* body = SkeletonNode::CreateForCharacter(bodyAnchor, 3);   // skeletons/chara_3.json
//   body->State().SetAnimation(0, "Wait", true);
//   body->State().onComplete.Add([](const TrackEntry& e) { ... });
//
// Timing: the frame loop's animation phase steps every active SkeletonNode by the frame time (scaled):
// the tracks advance, the pose is sampled, world transforms are computed, then completions fire in track
// order. A handler may start other animations; they take effect from the next step. Drawing (a backend)
// reads SlotMatrix()/Slots() of the posed skeleton; headless nothing is drawn.
//
// File format: assets/skeletons/README.md.
#include "net/Json.h"
#include "platform/Geometry.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere::Platform {

struct BoneData {
    std::string name;
    int parent = -1; // index of the parent bone, -1 for a root
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int bone = 0;
    std::string picture; // picture key
    Vec2 size{1, 1};     // in the skeleton's units, centred on the attachment point
    Vec2 offset{};       // attachment point in the bone's space
    float rotation = 0;
    Color color = Color::White();
};

struct SkeletonKey1 {
    float time = 0, value = 0;
};
struct SkeletonKey2 {
    float time = 0, x = 0, y = 0;
};

// Keys of one bone in one animation: translate adds to the bone's setup position, rotate adds to its
// setup rotation (degrees), scale multiplies its setup scale. Values blend linearly between keys.
struct BoneTimeline {
    int bone = 0;
    std::vector<SkeletonKey2> translate;
    std::vector<SkeletonKey1> rotate;
    std::vector<SkeletonKey2> scale;
};

struct SkeletonAnimationData {
    std::string name;
    float duration = 0;
    std::vector<BoneTimeline> bones;
};

struct SkeletonData {
    std::string name;
    std::vector<BoneData> bones; // parents come before their children
    std::vector<SlotData> slots; // in drawing order
    std::vector<SkeletonAnimationData> animations;

    int FindBone(std::string_view boneName) const;
    const SkeletonAnimationData* FindAnimation(std::string_view animationName) const;

    // Reads the JSON form; the error names what is wrong.
    static Result<std::shared_ptr<const SkeletonData>> Parse(std::string_view json, std::string name);
    // skeletons/<fileName>.json under the asset roots of the current App, read once and kept.
    static Result<std::shared_ptr<const SkeletonData>> Load(const std::string& fileName);
    // The skeleton of a character's art: skeletons/chara_<resourceId>.json.
    static Result<std::shared_ptr<const SkeletonData>> LoadCharacter(int resourceId);
    static void ClearCache();

private:
    static Result<std::shared_ptr<const SkeletonData>> ParseDocument(std::string_view json, std::string name);
};

// A bone's local pose.
struct BonePose {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

// One animation playing on a track.
struct TrackEntry {
    int track = 0;
    std::string animation;
    bool loop = false;
    float time = 0;        // since the start
    float duration = 0;    // of the animation
    float mixDuration = 0; // cross-fade from the previous pose
    uint64_t id = 0;       // increases at every SetAnimation
};

// The playing animations of one skeleton.
class SkeletonState {
public:
    explicit SkeletonState(std::shared_ptr<const SkeletonData> data = nullptr);

    // Starts the animation on the track from its beginning, cross-fading over DefaultMix from the pose
    // the track showed. nullptr (nothing changes) when the skeleton has no animation of that name. The
    // entry stays valid until the track's next SetAnimation or clear.
    const TrackEntry* SetAnimation(int track, const std::string& name, bool loop);
    void ClearTrack(int track);
    void ClearTracks();
    const TrackEntry* GetCurrent(int track) const;

    float DefaultMix = 0.2f;
    float TimeScale = 1;
    // Runs when an animation reaches its end: once for a single play, at the end of every loop for a
    // looping one.
    Event<const TrackEntry&> onComplete;

    // Advances the tracks and returns the entries that completed in this step (not yet notified).
    std::vector<TrackEntry> Advance(float dt);
    // Writes the pose of the playing tracks over the setup pose; later tracks override earlier ones on
    // the bones they animate.
    void Apply(std::vector<BonePose>& pose) const;
    const std::shared_ptr<const SkeletonData>& Data() const { return data_; }

private:
    struct Track {
        std::optional<TrackEntry> entry;
        const SkeletonAnimationData* animation = nullptr;
        std::vector<BonePose> from; // the pose the cross-fade starts from
        float mixTime = 0;
    };
    std::shared_ptr<const SkeletonData> data_;
    std::vector<Track> tracks_;
    uint64_t nextId_ = 0;
};

// Samples one animation at time t into pose (bones it does not animate keep their values).
void SampleAnimation(const SkeletonData& data, const SkeletonAnimationData& animation, float t,
                     std::vector<BonePose>& pose);
std::vector<BonePose> SetupPose(const SkeletonData& data);

// A skeleton in the scene graph. Its bones live in the node's own space.
class SkeletonNode : public Node {
public:
    explicit SkeletonNode(std::string name = "Skeleton", std::shared_ptr<const SkeletonData> data = nullptr);
    NodeKind Kind() const override { return NodeKind::Skeleton; }

    // Builds the skeleton of a character's art under parent; nullptr (with a warning) when its file is
    // missing or unreadable.
    static SkeletonNode* CreateForCharacter(Node& parent, int resourceId);

    void SetData(std::shared_ptr<const SkeletonData> data);
    const std::shared_ptr<const SkeletonData>& Data() const { return state_.Data(); }
    SkeletonState& State() { return state_; }
    const SkeletonState& State() const { return state_; }

    // The animation phase: advance, pose, world transforms, then completions.
    void Step(float dt);
    void FrameStep(float scaledDt, float) override { Step(scaledDt); }

    const std::vector<BonePose>& Pose() const { return pose_; }
    // Bone transforms in the node's space.
    const std::vector<Affine2>& BoneMatrices() const { return world_; }
    // Where a slot's picture is drawn, in the node's space (its rectangle is size, centred).
    Affine2 SlotMatrix(size_t slot) const;
    const std::vector<SlotData>& Slots() const;

private:
    void ComputeWorld();
    SkeletonState state_;
    std::vector<BonePose> pose_;
    std::vector<Affine2> world_;
};

} // namespace Tallowmere::Platform
