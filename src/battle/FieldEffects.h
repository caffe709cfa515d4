#pragma once
// The effects of a battle field, built from the effect templates (assets/ui/battle/effects/):
// - the hit effect of an attack on one panel, chosen with its sound by the attack (the normal and charged
//   shots fly as beams) or by its attribute and ground flag, numbered by the field and kept in the
//   field's EffectList until it ends;
// - the travel effects of an attack whose record names an Effect: one per cell of frame 2 of its hit
//   timeline, flying from the start panel for the Speed of frame 1 (not numbered, not listed);
// - the common hit flash of a fighter taking damage.
// Every effect is a child of the field's node. A template that does not exist is logged and skipped.
#include "battle/BattleEffects.h"
#include "battle/BattleSound.h"
#include "masterdata/BattleRecords.h"

#include <string>

namespace Tallowmere {

class BaseEffect;

// What a hit shows and sounds like.
struct HitEffectChoice {
    std::string Template;
    BattleSound::Slot Sound = nullptr;
    bool Beam = false;
};
// The normal shot (NormalAttackId) and the charged shot (ChargeAttackId) are beams; other attacks choose
// by attribute (RED fire, GREEN leaf, BLUE water, each with a ground form when `ground`), everything else
// shows the common burst with the charged shot's sound.
HitEffectChoice ChooseHitEffect(int32_t attackId, CARD_ATTRIBUTE attribute, bool ground,
                                const COMMON_PARAMS& common);

// The template of a fighter's common hit flash.
inline constexpr const char* kCommonHitEffectTemplate = "Hit_Common";
// The speed of the beams of the normal and charged shots, in field units per second.
inline constexpr float kBeamSpeed = 80.f;

class FieldEffects : public IBattleEffects {
public:
    explicit FieldEffects(FieldManager& field) : field_(field) {}

    void CreateCommonHitEffect(Platform::Node& parent, Platform::Vec3 position) override;
    void CreateEffect(FieldManager& field, const st_AttackObject& attack, int32_t x, int32_t y,
                      int32_t effectId) override;
    void CreateTravelEffects(FieldManager& field, const st_AttackObject& attack) override;
    void DestroyBeams(const std::vector<int32_t>& effectIds) override;
    void SetPause(bool pause) override;

    // Builds the effect template `name` at `position` (relative to parent) and wakes it there, so that
    // the effect starts from that position; nullptr (logged) when the template is missing.
    static Platform::Node* CreateEffectAt(const std::string& name, Platform::Node& parent,
                                          Platform::Vec3 position);

private:
    FieldManager& field_;
};

} // namespace Tallowmere
