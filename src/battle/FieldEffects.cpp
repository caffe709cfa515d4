/*
 * Shows the field's attacks as nodes built from effect templates and placed under the field's
 * node. A hit picks template and sound by attack id, attribute and ground flag; a travelling
 * attack names its own template and gets one node for each target cell. Both build through
 * CreateEffectAt, which positions a node before waking it. Hit effects are entered in the field's
 * EffectList with their id, and that list is what later lets beams be destroyed by id and pauses
 * reach the effects.
 */
#include "battle/FieldEffects.h"

#include "battle/AttackObjects.h"
#include "battle/BaseEffect.h"
#include "battle/FieldManager.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Templates.h"

#include <algorithm>
#include <cmath>

namespace Tallowmere {

using Platform::Node;
using Platform::Vec3;

HitEffectChoice ChooseHitEffect(int32_t attackId, CARD_ATTRIBUTE attribute, bool ground,
                                const COMMON_PARAMS& common) {
    // The attack id is tested before the attribute, so a normal shot with the RED attribute still
    // shows the small beam, not fire. Only these two choices are beams, which get a flight speed
    // and can be destroyed by id.
    if (attackId == common.NormalAttackId)
        return {"Attack_Common_Beam_Small", &SoundManager::SE_ATTACK_NORMAL, true};
    if (attackId == common.ChargeAttackId)
        return {"Attack_Common_Beam_Charge", &SoundManager::SE_ATTACK_NORMAL_CHARGE, true};
    switch (attribute) {
    case CARD_ATTRIBUTE::RED:
        return ground ? HitEffectChoice{"Attack_Fire_Ground", &SoundManager::SE_ATTACK_RED_GROUND}
                      : HitEffectChoice{"Attack_Fire_Small", &SoundManager::SE_ATTACK_RED};
    case CARD_ATTRIBUTE::GREEN:
        return ground ? HitEffectChoice{"Attack_Leaf_Ground", &SoundManager::SE_ATTACK_GREEN_GROUND}
                      : HitEffectChoice{"Attack_Leaf_Small", &SoundManager::SE_ATTACK_GREEN};
    case CARD_ATTRIBUTE::BLUE:
        return ground ? HitEffectChoice{"Attack_Water_Ground", &SoundManager::SE_ATTACK_BLUE_GROUND}
                      : HitEffectChoice{"Attack_Water_Small", &SoundManager::SE_ATTACK_BLUE};
    // Any other attribute shares one common effect, and the ground flag makes no difference to it.
    default:
        return {"Attack_Common_Charge", &SoundManager::SE_ATTACK_NORMAL_CHARGE};
    }
}

Node* FieldEffects::CreateEffectAt(const std::string& name, Node& parent, Vec3 position) {
    // Returns null when the template is missing or cannot be built, so callers must test the
    // result. The parent owns the new node; the returned pointer is only for setting it up.
    const nlohmann::json* layout = Platform::Templates::Layout(name);
    if (!layout) {
        Platform::Log::Errorf("effect template '{}' not found", name);
        return nullptr;
    }
    auto built = Platform::Templates::Build(*layout, name);
    if (!built) return nullptr;
    // Placed before it wakes: the effect takes the position it wakes at as its start.
    built->SetAnchoredPosition(position);
    built->SetRotation(0);
    Node* node = parent.AddChild(std::move(built));
    // While templates are being built the node is left asleep, so its behaviours do not start
    // running inside a template.
    if (node && !Platform::App::BuildingTemplates()) node->AwakeTree();
    return node;
}

void FieldEffects::CreateCommonHitEffect(Node& parent, Vec3 position) {
    CreateEffectAt(kCommonHitEffectTemplate, parent, position);
}

void FieldEffects::CreateEffect(FieldManager& field, const st_AttackObject& attack, int32_t x, int32_t y,
                                int32_t effectId) {
    HitEffectChoice choice =
        ChooseHitEffect(attack.attackId, attack.Attribute, attack.Detail.Ground, field.CommonParams());
    BattleSound::Play(choice.Sound);
    Node* panel = field.GetSingleFieldObjects(x, y);
    // Uses the panel's current position, so the effect sits on the panel even if that is
    // displaced; the rest position serves when there is no panel node.
    Vec3 at = panel ? panel->AnchoredPosition() : field.PanelRestPosition(x, y);
    Node* node = CreateEffectAt(choice.Template, field.GetNode(), at);
    if (!node) return;
    auto* effect = node->GetBehaviour<BaseEffect>();
    if (!effect) {
        Platform::Log::Errorf("effect template '{}' has no BaseEffect", choice.Template);
        return;
    }
    effect->SetFieldScript(&field);
    // The field is held weakly because the effect's destruction may come after the field is gone;
    // the callback then does nothing instead of using a dead pointer.
    std::weak_ptr<Platform::Behaviour> owner = field.weak_from_this();
    effect->SetDestroyCallback([owner, effect] {
        if (auto f = owner.lock()) static_cast<FieldManager*>(f.get())->RemoveEffect(effect);
    });
    effect->SetEffectId(effectId);
    if (choice.Beam) {
        effect->SetBeamSpeed(kBeamSpeed);
        // The opponent's shots fly toward the local side.
        if (attack.reverse) node->SetScale({-node->Scale().x, node->Scale().y});
    }
    // The list holds plain pointers, so the destroy callback set above must take the effect out
    // again.
    field.EffectList.push_back(effect);
}

void FieldEffects::CreateTravelEffects(FieldManager& field, const st_AttackObject& attack) {
    const AttackDetail& detail = attack.Detail;
    const st_Timeline& timeline = attack.FixedTimeline;
    // Frame 1 supplies the flight time and frame 2 the target cells, so a shorter timeline cannot
    // be used.
    if (timeline.Frames.size() < 3) {
        Platform::Log::Errorf("attack {}: its travel effect '{}' needs a hit timeline of at least three "
                              "frames; '{}' has {}",
                              attack.attackId, detail.Effect, timeline.Name, timeline.Frames.size());
        return;
    }
    const float flightTime = timeline.Frames[1].Speed;
    const PanelPos start = attack.startPosition; // the attacker's own view
    const bool enemy = attack.reverse;
    // Only the column is mirrored for an opponent's attack; rows are the same in both views.
    const Vec3 from = field.PanelRestPosition(enemy ? field.ReverseXPosition(start.x) : start.x, start.y);
    const Platform::Vec2 size = field._SingleSize;
    const PositionGrid& cells = timeline.Frames[2].Positions;
    for (size_t i = 0; i < cells.size(); ++i) {
        for (size_t j = 0; j < cells[i].size(); ++j) {
            if (cells[i][j] != 1) continue;
            const auto row = static_cast<int32_t>(i), column = static_cast<int32_t>(j);
            // Target panel minus start panel; rows count downward on the field.
            const int32_t dx = timeline.Absolute ? column - start.x : column - timeline.AnchorX;
            const int32_t dy = timeline.Absolute ? row - start.y : timeline.AnchorY - row;
            // With panels of 100 by 60, anchor (0, 1) and a marked cell in row 0, column 3, dx is
            // 3 and dy is 1, giving an offset of (300, -60). An opponent's attack flies to (-300,
            // -60).
            Vec3 offset{size.x * static_cast<float>(dx), -size.y * static_cast<float>(dy), 0};
            if (enemy) offset.x = -offset.x;

            Node* node = CreateEffectAt(detail.Effect, field.GetNode(), from);
            if (!node) return; // the same template for every cell
            auto* effect = node->GetBehaviour<BaseEffect>();
            if (!effect) {
                Platform::Log::Errorf("effect template '{}' has no BaseEffect", detail.Effect);
                return;
            }
            effect->SetFieldScript(&field);
            effect->MoveTo(offset, flightTime);
            if (!detail.EffectAnimation.empty()) {
                // A missing clip is only logged; the effect still flies to its cell.
                if (effect->HasAnimation(detail.EffectAnimation)) {
                    effect->PlayAnimation(detail.EffectAnimation);
                } else {
                    Platform::Log::Warningf("effect '{}' has no clip '{}'", detail.Effect,
                                            detail.EffectAnimation);
                }
            }
            // Forces the horizontal scale negative whatever its sign was, so a template that is
            // already mirrored is not flipped back.
            if (enemy) node->SetScale({-std::fabs(node->Scale().x), node->Scale().y});
        }
    }
}

void FieldEffects::DestroyBeams(const std::vector<int32_t>& effectIds) {
    // Walks a copy, because destroying an effect runs its callback, which removes it through the
    // field. Ids without a live beam are ignored.
    const std::vector<BaseEffect*> live = field_.EffectList;
    for (BaseEffect* effect : live)
        if (effect->IsBeam() &&
            std::find(effectIds.begin(), effectIds.end(), effect->GetEffectId()) != effectIds.end())
            effect->Destroy();
}

void FieldEffects::SetPause(bool pause) {
    // Walks the live list itself, so pausing an effect must not add or remove entries.
    for (BaseEffect* effect : field_.EffectList)
        effect->SetPause(pause);
}

} // namespace Tallowmere
