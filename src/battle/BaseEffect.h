#pragma once
// One effect on screen: a hit effect, a beam of a shot, a travel effect flying to its target, or the
// common hit flash of a fighter. Effects are built from templates (assets/ui/battle/effects/) and end by
// themselves.
//
// Template settings of the BaseEffect behaviour: "AutoDestroy" (the effect removes itself after the
// longest emission of its particle emitters) and "BeamParticles" (names of particle emitters below the
// effect; a non-empty list makes it a beam). Every clip of the effect's animator that ends destroys an
// effect that has no flight goal.
//
// A flight (MoveTo / SetGoalPosition) follows a quadratic Bézier curve from the start to the goal whose
// control point is their midpoint raised by 3.5; it runs only while the effect has a field that is not
// paused, and the effect is destroyed when it arrives. The destroy handler runs whenever the effect goes
// away, whatever destroys it (its own ending, the field, a parent).
//
// AutoDestroyParticles: a behaviour of its own for templates that only need to vanish once their
// particles have run out.
#include "platform/Geometry.h"
#include "shell/core/BaseAnimator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tallowmere::Platform {
class Node;
class ParticleEmitter;
} // namespace Tallowmere::Platform

namespace Tallowmere {

class FieldManager;

// The particle emitters of the node and of everything below it, depth first.
std::vector<Platform::ParticleEmitter*> CollectParticleEmitters(Platform::Node& node);
// The longest emission (`duration`) among them; 0 when there are none.
float LongestParticleDuration(const std::vector<Platform::ParticleEmitter*>& emitters);

class BaseEffect : public BaseAnimator {
public:
    // ---- settings ----
    bool AutoDestroy = false;
    std::vector<std::string> BeamParticleNames;
    void Configure(const nlohmann::json& props) override;

    // BaseAnimator's creation step, then the position relative to the parent becomes the start.
    void Awake() override;
    // With AutoDestroy: destroyed after the longest emission (at once without emitters).
    void Start() override;
    // The flight, when a goal is set and the field is not paused.
    void Update() override;
    // Runs the destroy handler.
    void OnDestroy() override;
    // A clip that ends destroys the effect unless it is flying.
    void OnFinishAnimation(const std::string& name) override;

    void SetFieldScript(FieldManager* field);
    FieldManager* GetFieldScript() const;

    virtual bool IsBeam() const { return !BeamParticles.empty(); }
    // Each beam emitter in list order: stopped, its velocity over lifetime along x set to `speed`,
    // started again.
    virtual void SetBeamSpeed(float speed);
    // Flies to (GoalPosition.x, GoalPosition.y, start depth) in `time` seconds.
    virtual void SetGoalPosition(Platform::Vec3 GoalPosition, float time);
    // Flies by the offset (Position.x, Position.y) from the start in `time` seconds.
    virtual void MoveTo(Platform::Vec3 Position, float time);

    void SetEffectId(int32_t id) { _EffectId = id; }
    int32_t GetEffectId() const { return _EffectId; }
    void SetDestroyCallback(std::function<void()> handler) { _destroyCallback = std::move(handler); }
    // Destroys the effect's node (at the end of the frame).
    void Destroy();
    // Pauses or resumes each beam emitter together with the emitters below it.
    void SetPause(bool pause);

    bool IsSetGoalPosition() const { return isSetGoalPosition; }
    Platform::Vec3 GetStartPosition() const { return _StartPosition; }
    Platform::Vec3 GetGoalPosition() const { return _GoalPosition; }
    float GetCurrentTime() const { return currentTime; }
    float GetTotalTime() const { return totalTime; }
    const std::vector<Platform::ParticleEmitter*>& GetBeamParticles() const { return BeamParticles; }

    // The point at t of the flight curve from start to goal (t is held to 0 … 1; the ends are exact).
    static Platform::Vec3 FlightPoint(Platform::Vec3 start, Platform::Vec3 goal, float t);

protected:
    std::vector<Platform::ParticleEmitter*> BeamParticles;
    bool isSetGoalPosition = false;
    Platform::Vec3 _StartPosition{};
    Platform::Vec3 _GoalPosition{};
    float currentTime = 0;
    float totalTime = 0;
    std::weak_ptr<Platform::Behaviour> _FieldScript;
    int32_t _EffectId = -1;
    std::function<void()> _destroyCallback;

private:
    void BindBeams();
    bool beamsBound_ = false;
};

class AutoDestroyParticles : public Platform::Behaviour {
public:
    // Destroys the node after the longest emission of the emitters in it (at once without emitters).
    void Start() override;
};

} // namespace Tallowmere
