/*
 * Keeps a panel's owner, state and danger mark, and switches child nodes on and off to match them.
 * Owner and state changes both end in SetFieldOwner, which hides the six looks and shows the one
 * that fits. The colour-blind marks are worked out separately in ShowMarks, from the same stored
 * values and a cached display setting. Methods that need the parts bind them first, so they can be
 * called before Awake.
 */
#include "battle/SingleField.h"

#include "battle/BattleSound.h"
#include "platform/Animator.h"
#include "platform/Node.h"
#include "shell/core/DisplaySettings.h"

namespace Tallowmere {

using Platform::Node;

// Runs once, as soon as there is a node. The flag is set before the lookups, so a missing part
// stays null and isn't searched for again.
void SingleField::Bind() {
    if (bound_ || !NodePtr()) return;
    bound_ = true;
    OwnSprite = Require("OwnSprite");
    OwnCrackSprite = Require("OwnCrackSprite");
    OwnBreakSprite = Require("OwnBreakSprite");
    EnemySprite = Require("EnemySprite");
    EnemyCrackSprite = Require("EnemyCrackSprite");
    EnemyBreakSprite = Require("EnemyBreakSprite");
    DamageSprite = Require("DamageSprite");
    TargetSprite = Require("TargetSprite");
    CreateEffect = Require("CreateEffect");
    CreateEffectBody = Require("CreateEffectBody");
    OwnPattern = Optional("OwnPattern");
    EnemyPattern = Optional("EnemyPattern");
    ThreatShape = Optional("ThreatShape");
    StrikeShape = Optional("StrikeShape");
    _animator = GetNode().GetBehaviour<Platform::Animator>();
}

void SingleField::Awake() {
    Bind();
    RecordOriginalPosition();
}

void SingleField::RecordOriginalPosition() {
    if (!NodePtr()) return;
    _originalPosition = GetNode().AnchoredPosition();
}

void SingleField::Update() {
    // Picks up a changed display setting even when nothing else about the panel changes.
    if (settingsRevision_ != DisplaySettingsRevision()) ShowMarks();
    // Without this return a panel with no delay left would replay "Show" every frame. Show(3)
    // plays it on the third update.
    if (_showOffsetFrame <= 0) return;
    --_showOffsetFrame;
    if (_showOffsetFrame <= 0) {
        Play("Show");
        _init = true;
    }
}

void SingleField::Show(int32_t Frame) {
    Bind();
    if (Frame <= 0) {
        // Drops a countdown still running from an earlier call, which would otherwise play "Show"
        // a second time.
        _showOffsetFrame = 0;
        Play("Show");
        _init = true;
        return;
    }
    _showOffsetFrame = Frame;
}

void SingleField::SetDefaultFieldOwner(FIELD_OWNER owner) {
    _DefaultFieldOwner = owner;
    SetFieldOwner(owner, EFFECT_CHANGE::NORMAL);
}

void SingleField::SetDefaultFieldOwner() {
    SetFieldOwner(_DefaultFieldOwner, EFFECT_CHANGE::NORMAL);
}

void SingleField::SetFieldOwner(FIELD_OWNER owner, EFFECT_CHANGE change) {
    Bind();
    _FieldOwner = owner;
    for (Node* look :
         {OwnSprite, OwnCrackSprite, OwnBreakSprite, EnemySprite, EnemyCrackSprite, EnemyBreakSprite})
        SetShown(look, false);
    // Comes before the return for NONE, so a panel that loses its owner also loses its pattern.
    ShowMarks();
    if (owner == FIELD_OWNER::NONE) return;
    bool own = owner == FIELD_OWNER::OWN;
    // Owner changes made before the panel has appeared, such as the default owner at setup, are
    // stored without an animation.
    if (_init) {
        if (change == EFFECT_CHANGE::STRONG) Play(own ? "ChangeOwnField" : "ChangeEnemyField");
        if (change == EFFECT_CHANGE::NORMAL) Play(own ? "ChangeOwnField_Small" : "ChangeEnemyField_Small");
    }
    // Runs on every redraw, so a cracked or broken panel asks for its sound again when only the
    // owner changes.
    switch (_FieldState) {
    case FIELD_STATE::NONE:
        SetShown(own ? OwnSprite : EnemySprite, true);
        break;
    case FIELD_STATE::CRACK:
        SetShown(own ? OwnCrackSprite : EnemyCrackSprite, true);
        BattleSound::Play(&SoundManager::SE_FIELD_CRACK);
        break;
    case FIELD_STATE::BREAK:
        SetShown(own ? OwnBreakSprite : EnemyBreakSprite, true);
        BattleSound::Play(&SoundManager::SE_FIELD_BREAK);
        break;
    }
}

// A broken panel can't go back to cracked: CRACK on BREAK is ignored, and only NONE repairs it.
// Setting the same state again does nothing, so no sound repeats.
void SingleField::SetFieldState(FIELD_STATE state) {
    if (state == _FieldState) return;
    bool allowed = state == FIELD_STATE::BREAK || state == FIELD_STATE::NONE ||
                   (state == FIELD_STATE::CRACK && _FieldState != FIELD_STATE::BREAK);
    if (!allowed) return;
    _FieldState = state;
    // The state picks the look, so the current owner is applied again; NONE as the change keeps
    // the owner animation from playing.
    SetFieldOwner(_FieldOwner, EFFECT_CHANGE::NONE);
}

void SingleField::SetDefaultFieldState() {
    SetFieldState(FIELD_STATE::NONE);
}

void SingleField::SetDamageType(DAMAGE_TYPE type) {
    Bind();
    // An unchanged type under an unchanged setting leaves the colour-blind marks right as they
    // are, so only the danger sprite is refreshed.
    if (type == _DamageType && settingsRevision_ == DisplaySettingsRevision()) {
        SetShown(DamageSprite, type != DAMAGE_TYPE::NONE);
        return;
    }
    // Stored before ShowMarks, which reads it to choose between the two shapes.
    _DamageType = type;
    SetShown(DamageSprite, type != DAMAGE_TYPE::NONE);
    ShowMarks();
}

void SingleField::ShowMarks() {
    // The setting is read again only when its revision moves on; otherwise the cached value
    // serves.
    if (settingsRevision_ != DisplaySettingsRevision()) {
        settingsRevision_ = DisplaySettingsRevision();
        colourBlind_ = ColourBlindField();
    }
    SetShown(OwnPattern, colourBlind_ && _FieldOwner == FIELD_OWNER::OWN);
    SetShown(EnemyPattern, colourBlind_ && _FieldOwner == FIELD_OWNER::ENEMY);
    SetShown(ThreatShape, colourBlind_ && _DamageType == DAMAGE_TYPE::ENEMY);
    SetShown(StrikeShape, colourBlind_ && _DamageType == DAMAGE_TYPE::OWN);
}

void SingleField::SetTargetVisible(bool visible) {
    Bind();
    SetShown(TargetSprite, visible);
}

void SingleField::SetDamageCreateTime(float t) {
    Bind();
    if (t <= 0) {
        SetShown(CreateEffect, false);
        return;
    }
    SetShown(CreateEffect, true);
    // SetShown accepts a missing part, but the scale is set on the node directly and needs its own
    // check.
    if (CreateEffectBody) CreateEffectBody->SetScale({t, t});
}

// A panel without an animator, or without this clip, simply skips the animation; owner and state
// don't depend on it.
void SingleField::Play(const std::string& clip) {
    if (_animator && _animator->HasClip(clip)) _animator->Play(clip);
}

// Touches the node only when its active flag really changes, so the frequent redraws cost little.
void SingleField::SetShown(Node* part, bool shown) {
    if (part && part->ActiveSelf() != shown) part->SetActive(shown);
}

} // namespace Tallowmere
