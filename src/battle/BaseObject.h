#pragma once
// A field object: a character of type OBJECT standing on one panel, with an owner side and a kind
// (ObjectDetail). The field's lists and the fighters' move rule read its identity from here.
#include "battle/BaseChara.h"
#include "masterdata/BattleRecords.h"

namespace Tallowmere {

class BaseObject : public BaseChara {
public:
    // Sets up a new object: its owner, its id within its owner's list on this client, its kind (looked up
    // in the field's master data), the attribute and buff points its break attack carries, and the kind's
    // HP as HP and maximum HP.
    void init(bool isOwn, int32_t uniqueId, int32_t objectId, CARD_ATTRIBUTE AttType, int32_t BuffPoint);

    bool GetIsOwn() const { return _isOwn; }
    bool GetRefrection() const { return _Refrection; }
    int32_t GetUniqueId() const { return _uniqueId; }
    int32_t GetObjectId() const { return _objectId; }
    const ObjectDetail& GetObjectDetail() const { return _detail; }
    CARD_ATTRIBUTE GetAttType() const { return AttType; }
    int32_t GetBuffPoint() const { return BuffPoint; }

    // An object that goes away leaves the field's lists.
    void OnDestroy() override;

protected:
    bool _isOwn = false;
    int32_t _uniqueId = 0;
    int32_t _objectId = 0;
    bool _Refrection = false;
    ObjectDetail _detail;
    CARD_ATTRIBUTE AttType = CARD_ATTRIBUTE::NONE;
    int32_t BuffPoint = 0;
};

} // namespace Tallowmere
