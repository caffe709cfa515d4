/*
 * Runs the life of a field object from its setup to its break and removal. SetObjectDetail or init
 * supplies the kind, whose record gives the HP, the lifetime and the break attack. Damage and an
 * expired lifetime both end in SetHP, which takes the object out of the field's list, launches the
 * attack of an own object and starts the destruction. The flag _gone is set on each of these ways
 * out and keeps a break from happening twice.
 */
#include "battle/BaseObject.h"

#include "battle/FieldManager.h"
#include "battle/SingleField.h"
#include "platform/App.h"
#include "platform/Node.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace Tallowmere {

void BaseObject::Configure(const nlohmann::json& props) {
    BaseChara::Configure(props);
    if (auto it = props.find("DirectionForChara"); it != props.end() && it->is_boolean())
        DirectionForChara = it->get<bool>();
}

void BaseObject::Awake() {
    BaseChara::Awake();
    SetCharaType(CHARA_TYPE::OBJECT);
    OwnVisual = Optional("OwnVisual");
    EnemyVisual = Optional("EnemyVisual");
}

void BaseObject::SetObjectDetail(const ObjectDetail& detail) {
    _detail = detail;
    _objectId = detail.ObjectId;
    _detailSet = true;
}

void BaseObject::init(bool isOwn, int32_t uniqueId, int32_t objectId, CARD_ATTRIBUTE attType,
                      int32_t buffPoint) {
    SetCharaType(CHARA_TYPE::OBJECT);
    CreatedTime = static_cast<float>(Platform::App::Current().Time().time);
    PlaySe(&SoundManager::SE_OBJECT_CREATE);
    _isOwn = isOwn;
    _uniqueId = uniqueId;
    // A record given earlier is kept if its id matches. Without a field an empty record stands in,
    // which is why _objectId is set again below from the argument.
    if (!_detailSet || _detail.ObjectId != objectId) {
        FieldManager* field = GetField();
        SetObjectDetail(field ? field->MasterData().GetObjectData(objectId) : ObjectDetail{});
    }
    _objectId = objectId;
    AttType = attType;
    BuffPoint = buffPoint;
    SetMaxHP(_detail.HP);
    _Refrection = _detail.DamageRefrection;
    if (!isOwn && DirectionForChara) {
        // The absolute value makes the mirroring repeatable: 1.5 becomes -1.5, and -1.5 stays as
        // it is.
        Platform::Vec2 scale = GetNode().Scale();
        GetNode().SetScale({-std::fabs(scale.x), scale.y});
    }
    // Looks again in case init runs before Awake has found the parts.
    if (!OwnVisual && !EnemyVisual) {
        OwnVisual = Optional("OwnVisual");
        EnemyVisual = Optional("EnemyVisual");
    }
    if (OwnVisual) OwnVisual->SetActive(isOwn);
    if (EnemyVisual) EnemyVisual->SetActive(!isOwn);
}

void BaseObject::Update() {
    BaseChara::Update();
    if (!_isOwn || _gone || _detail.LifeTime <= 0) return;
    if (FieldManager* field = GetField(); field && field->IsPlayback()) return; // its end is recorded
    _currentLifeTime += FrameTime();
    // Uses the same path as lethal damage, so an expired object also launches its break attack.
    if (_currentLifeTime >= static_cast<float>(_detail.LifeTime)) SetHP(0, -1);
}

bool BaseObject::MoveCharactor(int32_t x, int32_t y) {
    if (!BaseChara::MoveCharactor(x, y)) return false;
    if (_detail.Resource == "Shield") _targetPosition.z -= 0.1f;
    return true;
}

void BaseObject::StandOn(int32_t x, int32_t y) {
    FieldManager* field = GetField();
    SingleField* panel = field ? field->GetSingleField(x, y) : nullptr;
    if (!panel) return;
    _lastPosition = _currentPosition;
    _currentPosition = {x, y};
    Platform::Vec3 origin = panel->GetOriginalPosition();
    // Depth follows the row: y = 2 gives -3, and a "Shield" gives -3.1. The kind therefore has to
    // be set before the object is placed.
    _targetPosition = {origin.x, origin.y,
                       -static_cast<float>(y + 1) - (_detail.Resource == "Shield" ? 0.1f : 0.f)};
}

void BaseObject::SetHP(int32_t newHP, int32_t AttackId) {
    if (_gone) return;
    BaseChara::SetHP(newHP, AttackId);
    if (newHP > 0) return;
    // Set before the list and the attack are touched, so an HP change that they cause returns at
    // the top.
    _gone = true;
    PlaySe(&SoundManager::SE_OBJECT_BREAK);
    FieldManager* field = GetField();
    if (field) {
        if (_isOwn) {
            // The object has left the list by the time its break attack is created. An AttackId of
            // -1 means the kind has none.
            field->RemoveOwnObject(this);
            // In playback the break attack comes as its own recorded attack.
            if (_detail.AttackId != -1 && !field->IsPlayback()) {
                PanelPos at = GetPosition();
                field->CreateAttackObject(at.x, at.y, _detail.AttackId, false, AttType, BuffPoint);
                if (field->SceneScript)
                    field->SceneScript->RaiseAttackEvent(at.x, at.y, _detail.AttackId, AttType, BuffPoint);
            }
        } else {
            // For an opponent's object only the list is updated; its attack is launched by the
            // owner's client.
            field->RemoveEnemyObject(this);
        }
    }
    DestroyObject();
}

void BaseObject::DestroyObject() {
    // Also covers a direct call: while the clip still plays, further HP changes are ignored.
    _gone = true;
    if (HasAnimation("Destroy")) {
        PlayAnimation("Destroy");
    } else {
        GetNode().Destroy();
    }
}

void BaseObject::RemoveFromScreen() {
    _gone = true;
    GetNode().Destroy();
}

void BaseObject::OnFinishAnimation(const std::string& name) {
    BaseChara::OnFinishAnimation(name);
    // Completes DestroyObject, which leaves the node in place until the clip has ended.
    if (name == "Destroy") GetNode().Destroy();
}

// Catches the ways out that bypass SetHP, such as RemoveFromScreen. Both lists are tried whatever
// the side, and after a break the object has left its list already, so the two removals have to
// accept an object they do not hold.
void BaseObject::OnDestroy() {
    if (FieldManager* field = Field) {
        field->RemoveOwnObject(this);
        field->RemoveEnemyObject(this);
    }
}

} // namespace Tallowmere
