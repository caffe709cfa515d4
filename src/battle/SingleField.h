#pragma once
// One panel of the field: its owner, the owner it returns to, its state, and its looks.
//
// Parts (found by name below the panel's node): the six looks OwnSprite, OwnCrackSprite, OwnBreakSprite,
// EnemySprite, EnemyCrackSprite, EnemyBreakSprite; the markers DamageSprite (danger), TargetSprite (card
// preview) and CreateEffect with its scaled CreateEffectBody (a strike about to land). The panel's
// animator plays "Show" when it appears and "ChangeOwnField", "ChangeOwnField_Small", "ChangeEnemyField",
// "ChangeEnemyField_Small" on owner changes. Missing parts are reported when the panel is built and
// skipped afterwards: the panel's rules work without them.
//
// With the colour-blind field on (DisplaySettings.h), the optional parts OwnPattern / EnemyPattern (a
// pattern and an outline over the panel's look, in every state) and ThreatShape / StrikeShape (the
// danger mark's shape for the opponent's attack and for the player's own) show as well; a change of the
// setting is applied at the next frame.
#include "battle/BattleTypes.h"
#include "platform/Behaviour.h"
#include "platform/Geometry.h"

#include <string>

namespace Tallowmere::Platform {
class Animator;
class Node;
} // namespace Tallowmere::Platform

namespace Tallowmere {

class SingleField : public Platform::Behaviour {
public:
    void Awake() override;
    // Counts the appearance delay down, one per frame.
    void Update() override;

    // Visible after `Frame` frames (at once when 0 or less).
    void Show(int32_t Frame);
    // Default owner and current owner become `owner` (a small owner change).
    void SetDefaultFieldOwner(FIELD_OWNER owner);
    // The current owner returns to the default (a small owner change).
    void SetDefaultFieldOwner();
    // Stores the owner and redraws the looks; `change` chooses the owner-change animation.
    void SetFieldOwner(FIELD_OWNER owner, EFFECT_CHANGE change);
    // Changes the state when it differs and is BREAK, NONE, or CRACK on a panel that is not broken.
    void SetFieldState(FIELD_STATE state);
    void SetDefaultFieldState();

    FIELD_OWNER GetFieldOwner() const { return _FieldOwner; }
    FIELD_OWNER GetDefaultFieldOwner() const { return _DefaultFieldOwner; }
    FIELD_STATE GetFieldState() const { return _FieldState; }
    DAMAGE_TYPE GetDamageType() const { return _DamageType; }
    Platform::Vec3 GetOriginalPosition() const { return _originalPosition; }
    // Records where the panel stands now; fighters, objects and effects are placed on that position.
    void RecordOriginalPosition();
    bool IsShown() const { return _init; }

    // The danger marker shows for OWN and ENEMY.
    void SetDamageType(DAMAGE_TYPE type);
    void SetTargetVisible(bool visible);
    // t <= 0 hides the strike marker; otherwise it shows with its body scaled to (t, t).
    void SetDamageCreateTime(float t);

    Platform::Node* OwnSprite = nullptr;
    Platform::Node* OwnCrackSprite = nullptr;
    Platform::Node* OwnBreakSprite = nullptr;
    Platform::Node* EnemySprite = nullptr;
    Platform::Node* EnemyCrackSprite = nullptr;
    Platform::Node* EnemyBreakSprite = nullptr;
    Platform::Node* DamageSprite = nullptr;
    Platform::Node* TargetSprite = nullptr;
    Platform::Node* CreateEffect = nullptr;
    Platform::Node* CreateEffectBody = nullptr;
    Platform::Node* OwnPattern = nullptr;
    Platform::Node* EnemyPattern = nullptr;
    Platform::Node* ThreatShape = nullptr;
    Platform::Node* StrikeShape = nullptr;

private:
    void Bind();
    // The colour-blind marks for the owner and danger now.
    void ShowMarks();
    void Play(const std::string& clip);
    static void SetShown(Platform::Node* part, bool shown);

    FIELD_OWNER _DefaultFieldOwner = FIELD_OWNER::NONE;
    FIELD_OWNER _FieldOwner = FIELD_OWNER::NONE;
    FIELD_STATE _FieldState = FIELD_STATE::NONE;
    DAMAGE_TYPE _DamageType = DAMAGE_TYPE::NONE;
    Platform::Vec3 _originalPosition{};
    Platform::Animator* _animator = nullptr;
    int32_t _showOffsetFrame = 0;
    bool _init = false;
    bool bound_ = false;
    bool colourBlind_ = false;
    uint64_t settingsRevision_ = 0;
};

} // namespace Tallowmere
