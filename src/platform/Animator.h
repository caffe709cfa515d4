#pragma once
// Animators: named clips with a length and keyframed property tracks on node paths, played per layer,
// with start and finish notifications, events at clip times, and boolean parameters driving transitions.
//
// Timing: Play(name) restarts a clip at time 0; the frame loop's animation phase then advances every
// animator by the frame time (scaled), applies the sampled values and fires, in order, the events whose
// time was reached (an event at 0 fires in the first advance after Play). A clip that does not loop keeps
// its end pose; its normalized time goes on past 1 as the state keeps running.
#include "platform/Behaviour.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tallowmere::Platform {

enum class AnimProperty {
    PositionX,
    PositionY,
    PositionZ,
    ScaleX,
    ScaleY,
    Rotation,
    SizeX,
    SizeY,
    ColorR,
    ColorG,
    ColorB,
    Alpha,
    GroupAlpha,
    Fill,
    Active
};
bool ParseAnimProperty(std::string_view name, AnimProperty& out);

struct Keyframe {
    float time = 0;
    float value = 0;
};

struct AnimTrack {
    std::string path; // node below the animator's node ("" = the node itself), searched as a path
    AnimProperty property = AnimProperty::PositionX;
    std::vector<Keyframe> keys; // by time
    bool step = false;          // hold values instead of blending (always for Active)
    float Sample(float t) const;
};

struct AnimClip {
    std::string name;
    float length = 0;
    bool loop = false;
    std::vector<AnimTrack> tracks;
};

struct AnimTransition {
    std::string from; // "" or "*": any state
    std::string to;
    std::map<std::string, bool> conditions; // all must hold
    bool hasExitTime = false;               // only once the current clip has reached its end
};

class Animator : public Behaviour {
public:
    // Every animated alpha of a node whose name begins with "Flash" (the hit and owner-change flashes)
    // is multiplied by this (1 by default; the reduced-flashes setting lowers it).
    static void SetFlashStrength(float strength);
    static float FlashStrength();

    struct StateInfo {
        std::string name;
        size_t nameHash = 0; // identity of the state (changes when another clip starts)
        uint64_t playId = 0; // increases at every Play, also of the same clip
        float time = 0;
        float length = 0;
        float normalizedTime = 0;
        bool loop = false;
        bool valid = false;
    };

    void AddClip(AnimClip clip);
    bool HasClip(const std::string& name) const;
    std::vector<std::string> ClipNames() const;
    const AnimClip* GetClip(const std::string& name) const;

    void Play(const std::string& name, int layer = 0, float normalizedTime = 0);
    void Stop(int layer = 0);
    StateInfo CurrentState(int layer = 0) const;
    bool IsPlaying(const std::string& name, int layer = 0) const;

    void SetBool(const std::string& name, bool value) { bools_[name] = value; }
    bool GetBool(const std::string& name) const;
    void AddTransition(int layer, AnimTransition t);
    void SetDefaultState(int layer, const std::string& clip);

    // Runs fn when `clip` reaches `time` (seconds); fn gets the clip's name.
    void AddEvent(const std::string& clip, float time, std::function<void(const std::string&)> fn);
    float speed = 1;

    // The animation phase.
    void Advance(float dt);
    void Configure(const nlohmann::json& props) override;
    void Start() override;

private:
    struct Layer {
        const AnimClip* clip = nullptr;
        float time = 0;
        bool justStarted = false;
        uint64_t playId = 0;
        std::string defaultState;
        std::vector<AnimTransition> transitions;
    };
    struct ClipEvent {
        std::string clip;
        float time;
        std::function<void(const std::string&)> fn;
    };
    Layer& LayerAt(int layer);
    void Apply(const AnimClip& clip, float t);
    void Transitions(int index);
    std::vector<std::unique_ptr<AnimClip>> clips_;
    std::vector<Layer> layers_;
    std::map<std::string, bool> bools_;
    std::vector<ClipEvent> events_;
    std::unordered_map<const AnimTrack*, std::weak_ptr<Node>> targets_;
    uint64_t nextPlayId_ = 0;
};

} // namespace Tallowmere::Platform
