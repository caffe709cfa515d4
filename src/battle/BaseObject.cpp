#include "battle/BaseObject.h"

#include "battle/FieldManager.h"

namespace Tallowmere {

void BaseObject::init(bool isOwn, int32_t uniqueId, int32_t objectId, CARD_ATTRIBUTE attType,
                      int32_t buffPoint) {
    SetCharaType(CHARA_TYPE::OBJECT);
    _isOwn = isOwn;
    _uniqueId = uniqueId;
    _objectId = objectId;
    AttType = attType;
    BuffPoint = buffPoint;
    if (FieldManager* field = GetField()) _detail = field->MasterData().GetObjectData(objectId);
    _Refrection = _detail.DamageRefrection;
    SetMaxHP(_detail.HP);
}

void BaseObject::OnDestroy() {
    if (FieldManager* field = Field) {
        field->RemoveOwnObject(this);
        field->RemoveEnemyObject(this);
    }
}

} // namespace Tallowmere
