/*
 * Plays out a battle effect and removes it in one of three ways: after its longest particle
 * emission, when an animation clip ends, or when a flight reaches its goal. Awake records the
 * start position that flights are measured from, so a goal is set after it. Update then advances
 * the flight while the field exists and is not paused. Each ending destroys the node, and
 * OnDestroy passes that on to the registered handler.
 */
#include "battle/BaseEffect.h"

#include "battle/FieldManager.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using Platform::Node;
using Platform::ParticleEmitter;
using Platform::Vec3;

namespace {
constexpr float kFlightRise = 3.5f; // how far above the midpoint the flight's control point lies

// An emitter is itself a node, so the starting node is tested too and comes before its children in
// the list.
void Collect(Node& node, std::vector<ParticleEmitter*>& out) {
    if (auto* emitter = dynamic_cast<ParticleEmitter*>(&node)) out.push_back(emitter);
    for (const auto& child : node.Children())
        Collect(*child, out);
}

// Destroys `owner`'s node after the longest emission below it, or at once.
void ScheduleEndOfParticles(Platform::Behaviour& owner) {
    float longest = LongestParticleDuration(CollectParticleEmitters(owner.GetNode()));
    if (longest <= 0) {
        owner.GetNode().Destroy();
        return;
    }
    Node* node = &owner.GetNode();
    owner.Tasks().RunDelayed(longest, [node] { node->Destroy(); });
}
} // namespace

std::vector<ParticleEmitter*> CollectParticleEmitters(Node& node) {
    std::vector<ParticleEmitter*> out;
    Collect(node, out);
    return out;
}

// An empty list gives 0, which ScheduleEndOfParticles takes as the sign to destroy the node at
// once.
float LongestParticleDuration(const std::vector<ParticleEmitter*>& emitters) {
    float longest = 0;
    for (const ParticleEmitter* emitter : emitters)
        longest = std::max(longest, emitter->duration);
    return longest;
}

// ---- BaseEffect ----

void BaseEffect::Configure(const nlohmann::json& props) {
    // A value of the wrong type is ignored and the setting keeps what it had; for the beam list
    // this is also logged.
    if (auto it = props.find("AutoDestroy"); it != props.end() && it->is_boolean())
        AutoDestroy = it->get<bool>();
    if (auto it = props.find("BeamParticles"); it != props.end()) {
        if (!it->is_array()) {
            Platform::Log::Error("BaseEffect: BeamParticles must be a list of emitter names");
            return;
        }
        // A second call replaces the names instead of adding to them.
        BeamParticleNames.clear();
        for (const auto& name : *it)
            if (name.is_string()) BeamParticleNames.push_back(name.get<std::string>());
    }
}

// Binds once, from Awake or from an earlier SetBeamSpeed or SetPause, so the names have to be
// configured before that. Without a node the flag stays unset and a later call can still bind.
void BaseEffect::BindBeams() {
    if (beamsBound_ || !NodePtr()) return;
    beamsBound_ = true;
    for (const auto& name : BeamParticleNames)
        if (auto* emitter = Require<ParticleEmitter>(name)) BeamParticles.push_back(emitter);
}

void BaseEffect::Awake() {
    BaseAnimator::Awake();
    BindBeams();
    _StartPosition = GetNode().AnchoredPosition();
}

void BaseEffect::Start() {
    if (AutoDestroy) ScheduleEndOfParticles(*this);
}

// The field is held weakly: an effect does not keep it alive, and once it is gone GetFieldScript
// returns null and the flight stands still.
void BaseEffect::SetFieldScript(FieldManager* field) {
    if (field) {
        _FieldScript = field->weak_from_this();
    } else {
        _FieldScript.reset();
    }
}

FieldManager* BaseEffect::GetFieldScript() const {
    auto field = _FieldScript.lock();
    // The cast down is valid because SetFieldScript stores nothing but a FieldManager.
    return field ? static_cast<FieldManager*>(field.get()) : nullptr;
}

void BaseEffect::SetBeamSpeed(float speed) {
    BindBeams();
    for (ParticleEmitter* emitter : BeamParticles) {
        emitter->Stop();
        emitter->velocityOverLifetime.x = speed;
        emitter->Play();
    }
}

// Takes an absolute position, while MoveTo takes an offset: from a start of (1, 2), MoveTo with
// (3, 0) leads to (4, 2). Both keep the start's depth.
void BaseEffect::SetGoalPosition(Vec3 GoalPosition, float time) {
    _GoalPosition = {GoalPosition.x, GoalPosition.y, _StartPosition.z};
    totalTime = time;
    isSetGoalPosition = true;
}

void BaseEffect::MoveTo(Vec3 Position, float time) {
    _GoalPosition = _StartPosition + Vec3{Position.x, Position.y, 0};
    totalTime = time;
    isSetGoalPosition = true;
}

Vec3 BaseEffect::FlightPoint(Vec3 start, Vec3 goal, float t) {
    // The ends exactly, without the rounding of the blends.
    if (!(t > 0)) return start;
    if (t >= 1) return goal;
    // The curve reaches half of the control point's rise. From (0, 0) to (4, 0) the control point
    // is (2, 3.5); at t = 0.5 the inner blends give (1, 1.75) and (3, 1.75), and the result is (2,
    // 1.75).
    Vec3 control = (start + goal) * 0.5f;
    control.y += kFlightRise;
    return Vec3::Lerp(Vec3::Lerp(start, control, t), Vec3::Lerp(control, goal, t), t);
}

void BaseEffect::Update() {
    FieldManager* field = GetFieldScript();
    if (!field || field->GetPause() || !isSetGoalPosition || GetNode().IsDestroyed()) return;
    // Counted only past the check above, so a pause delays the arrival instead of making the
    // effect jump ahead.
    currentTime += static_cast<float>(Platform::App::Current().Time().deltaTime);
    // A flight without duration (bad data) arrives at once instead of dividing by zero.
    float t = totalTime > 0 ? currentTime / totalTime : 1.f;
    GetNode().SetAnchoredPosition(FlightPoint(_StartPosition, _GoalPosition, t));
    // Compares the times rather than t, which also ends a flight of zero duration in its first
    // step.
    if (currentTime >= totalTime) Destroy();
}

void BaseEffect::OnFinishAnimation(const std::string& /*name*/) {
    if (!isSetGoalPosition) Destroy();
}

void BaseEffect::Destroy() {
    if (NodePtr()) GetNode().Destroy();
}

void BaseEffect::OnDestroy() {
    // Taken out first: the handler may drop the last reference to what it captured.
    auto handler = std::move(_destroyCallback);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly to keep the
    // handler from running twice.
    _destroyCallback = nullptr;
    if (handler) handler();
}

// Reaches only the beams and what lies below them. A flight needs no call, as Update checks the
// field's pause itself.
void BaseEffect::SetPause(bool pause) {
    BindBeams();
    for (ParticleEmitter* beam : BeamParticles)
        for (ParticleEmitter* emitter : CollectParticleEmitters(*beam))
            emitter->SetPaused(pause);
}

// ---- AutoDestroyParticles ----

void AutoDestroyParticles::Start() {
    ScheduleEndOfParticles(*this);
}

} // namespace Tallowmere
