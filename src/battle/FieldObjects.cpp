// The field objects of FieldManager: creation from the kind's template, the two lists and their lookups,
// making room, and the opponent's object events.
#include "battle/BaseObject.h"
#include "battle/FieldManager.h"
#include "battle/SingleField.h"
#include "net/Log.h"
#include "platform/Node.h"
#include "platform/Templates.h"
#include "shell/core/CommonUtils.h"

#include <algorithm>

namespace Tallowmere {

// Returns the new object's unique id, or -1 when the template is missing, the panel is off the
// field or the node can't be created. Both id counters advance only after those checks, so a
// failed call uses up no id. Own and enemy objects count separately, so an id names an object only
// together with its side.
int32_t FieldManager::CreateObject(bool Enemy, int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType,
                                   int32_t BuffPoint) {
    ObjectDetail kind = MasterData().GetObjectData(objId);
    if (!Platform::Templates::Has(kind.Resource)) {
        CommonUtils::LogErrorFormat("Objectが見つかりません！ {0}", kind.Resource);
        return -1;
    }
    SingleField* panel = GetSingleField(x, y);
    if (!panel) {
        CommonUtils::LogErrorFormat("object {} cannot stand on ({}, {}): it lies off the field", objId, x, y);
        return -1;
    }
    Platform::Node* node = Platform::Templates::Create(kind.Resource, &GetNode());
    if (!node) return -1;
    auto* object = node->GetBehaviour<BaseObject>();
    // A template without a BaseObject of its own gets a plain one, so the steps below can rely on
    // object being set.
    if (!object) object = node->AddBehaviour<BaseObject>();
    node->SetAnchoredPosition(panel->GetOriginalPosition());
    object->SetField(this);
    object->SetObjectDetail(kind);
    if (!object->MoveCharactor(x, y)) {
        // Only when the two clients disagree about the objects on the panel: it still stands where its
        // owner put it.
        CommonUtils::LogWarningFormat("object {} shares ({}, {}) with another object", objId, x, y);
        object->StandOn(x, y);
    }

    if (Enemy) {
        int32_t id = nextEnemyObjectUniqueId++;
        object->init(false, id, objId, AttType, BuffPoint);
        AddEnemyObject(object);
        return id;
    }
    int32_t id = nextOwnObjectUniqueId++;
    object->init(true, id, objId, AttType, BuffPoint);
    AddOwnObject(object);
    IBattleScene* scene = SceneScript;
    // Only own objects report HP changes to the scene; enemy objects get theirs through
    // SetEnemyObjectHP. The lambda keeps copies of the scene pointer and the id, so a later change
    // of SceneScript doesn't reach it.
    object->m_charaHPChangedEvent.Add([scene, id](int32_t hp, int32_t attackId) {
        if (scene) scene->RaiseObjectHPChange(hp, id, attackId);
    });
    // The attack that placed the object never hits it.
    for (size_t n = AttackObjects.size(); n-- > 0;) {
        // The walk runs from the back, so the entry added last among the matching ones gets the
        // id. Stopping there leaves earlier object attacks free to hit the new object.
        st_AttackObject& attack = AttackObjects[n];
        if (!attack.reverse && attack.Detail.Type == ATTACK_TYPE::OBJECT) {
            attack.damagedObjectIds.push_back(id);
            break;
        }
    }
    return id;
}

bool FieldManager::IsObjectsExist(int32_t x, int32_t y) const {
    return GetObject(x, y) != nullptr;
}

// Own objects are searched first, so on a panel shared by both sides the own object is returned.
BaseObject* FieldManager::GetObject(int32_t x, int32_t y) const {
    for (const auto* list : {&OwnObjects, &EnemyObjects})
        for (BaseObject* object : *list)
            if (object && object->GetPosition() == PanelPos{x, y}) return object;
    return nullptr;
}

namespace {
// Ids may repeat between the two sides, so callers choose the list and this searches just that
// one. Null when the id isn't there.
BaseObject* FindById(const std::vector<BaseObject*>& list, int32_t uniqueId) {
    for (BaseObject* object : list)
        if (object && object->GetUniqueId() == uniqueId) return object;
    return nullptr;
}
} // namespace

BaseObject* FieldManager::GetOwnObject(int32_t uniqueId) const {
    return FindById(OwnObjects, uniqueId);
}

BaseObject* FieldManager::GetEnemyObject(int32_t uniqueId) const {
    return FindById(EnemyObjects, uniqueId);
}

// Null and an object already listed are ignored, so each object is counted once when room is made.
void FieldManager::AddOwnObject(BaseObject* object) {
    if (object && std::find(OwnObjects.begin(), OwnObjects.end(), object) == OwnObjects.end())
        OwnObjects.push_back(object);
}

void FieldManager::AddEnemyObject(BaseObject* object) {
    if (object && std::find(EnemyObjects.begin(), EnemyObjects.end(), object) == EnemyObjects.end())
        EnemyObjects.push_back(object);
}

// Takes the object out of the list without destroying it; the caller does that. An object that
// isn't listed changes nothing.
void FieldManager::RemoveOwnObject(BaseObject* object) {
    OwnObjects.erase(std::remove(OwnObjects.begin(), OwnObjects.end(), object), OwnObjects.end());
}

void FieldManager::RemoveEnemyObject(BaseObject* object) {
    EnemyObjects.erase(std::remove(EnemyObjects.begin(), EnemyObjects.end(), object), EnemyObjects.end());
}

// An id no longer in the enemy list is ignored, as when the object was removed before its HP event
// came.
void FieldManager::SetEnemyObjectHP(int32_t uniqueId, int32_t newHP, int32_t AttackId) {
    if (BaseObject* object = GetEnemyObject(uniqueId)) object->SetHP(newHP, AttackId);
}

// Makes room for one more object that can't be ridden, counting both sides together. Despite the
// name, the one with the smallest creation time goes. With MaxObjectCount 3, two such objects stay
// untouched, while a third makes this remove one and leave two.
void FieldManager::DeleteYoungerUnridableObject() {
    int32_t count = 0;
    BaseObject* oldest = nullptr;
    bool oldestIsOwn = false;
    double oldestTime = 1e12;
    for (const auto* list : {&OwnObjects, &EnemyObjects}) {
        for (BaseObject* object : *list) {
            if (!object || object->GetObjectDetail().Ride) continue;
            ++count;
            // The strict comparison keeps the first one met on equal times, so own objects go
            // before enemy ones.
            if (object->GetCreatedTime() < oldestTime) {
                oldestTime = object->GetCreatedTime();
                oldest = object;
                oldestIsOwn = list == &OwnObjects;
            }
        }
    }
    if (!oldest || count < CommonParams().MaxObjectCount) return;
    // The event goes out first because it needs the id of an object that is about to be destroyed.
    if (SceneScript) SceneScript->RaiseDestroyObject(oldestIsOwn ? 0 : 1, oldest->GetUniqueId());
    oldestIsOwn ? RemoveOwnObject(oldest) : RemoveEnemyObject(oldest);
    oldest->DestroyObject();
}

void FieldManager::ReceiveCreateObject(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType,
                                       int32_t BuffPoint) {
    CreateObject(false, ReverseXPosition(x), y, objId, AttType, ReceivedBuffPoint(BuffPoint));
}

// The flag is the sender's view, as DeleteYoungerUnridableObject raises it: 0 for its own object,
// 1 for its enemy's. So (0, 4) from the opponent means enemy object 4 here. Other flags and
// unknown ids are ignored.
void FieldManager::ReceiveDestroyObject(int32_t flag, int32_t uniqueId) {
    if (flag != 0 && flag != 1) return;
    BaseObject* object = flag == 1 ? GetOwnObject(uniqueId) : GetEnemyObject(uniqueId);
    if (!object) return;
    flag == 1 ? RemoveOwnObject(object) : RemoveEnemyObject(object);
    object->RemoveFromScreen();
}

} // namespace Tallowmere
