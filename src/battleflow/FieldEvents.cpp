/*
 * Turns decoded battle events into calls on the field, its fighters and its objects. Both
 * functions switch on the event's code, downcast to the class that belongs to it, and return true
 * for a code they handle even when the fighter or object it names is absent. One applies events
 * received from the opponent, whose columns are in the sender's view; the other replays this
 * client's own events with their columns unchanged. Neither keeps any state, so the outcome
 * depends on the order in which the caller passes the events.
 */
#include "battleflow/FieldEvents.h"

#include "battle/BaseObject.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"

namespace Tallowmere {

// The static_casts have no run-time check: they rely on each event class fixing its own code in
// its constructor. Only a move is mirrored in this function; the Receive calls are given the
// sender's column as it came, and mirroring an area change here too would flip it twice.
bool ApplyOpponentFieldEvent(FieldManager& field, const GameEventBase& event) {
    EnemyChara* opponent = field.PlayerChara2;
    switch (event.EventType) {
    case EEventType::CHARA_MOVE: {
        const auto& e = static_cast<const MoveCharacterEvent&>(event);
        if (opponent) opponent->MoveCharactor(field.ReverseXPosition(e.X), e.Y);
        return true;
    }
    case EEventType::CHARA_HP_CHANGE: {
        const auto& e = static_cast<const ChangeHPEvent&>(event);
        if (opponent) opponent->SetHP(e.NewHP, e.AttackId);
        return true;
    }
    case EEventType::CHARA_ATTACK: {
        // The field skips RECOVER attacks and plays the opponent's animation.
        const auto& e = static_cast<const AttackEvent&>(event);
        field.ReceiveAttack(e.X, e.Y, e.AttackId, e.AttType, e.BuffPoint);
        return true;
    }
    case EEventType::SYSTEM_AREA_CHANGE: {
        // The field mirrors the column and ignores area types outside 2 to 7.
        const auto& e = static_cast<const ChangeAreaEvent&>(event);
        field.ReceiveAreaChange(e.X, e.Y, e.AreaTypeValue);
        return true;
    }
    case EEventType::SYSTEM_CREATE_OBJECT: {
        const auto& e = static_cast<const CreateObjectEvent&>(event);
        field.ReceiveCreateObject(e.X, e.Y, e.ObjId, e.AttType, e.BuffPoint);
        return true;
    }
    case EEventType::OBJECT_HP_CHANGE: {
        const auto& e = static_cast<const ChangeObjectHPEvent&>(event);
        // The id is the sender's own numbering, so it is looked up among the enemy objects of this
        // field.
        field.SetEnemyObjectHP(e.ObjId, e.NewHP, e.AttackId);
        return true;
    }
    case EEventType::CHARA_DEBUFF_ADD: {
        const auto& e = static_cast<const AddDebuffEvent&>(event);
        // The event carries only an id; the effect applied is whatever this client's master data
        // holds for it.
        if (opponent) opponent->AddDebuff(field.MasterData().GetDebuff(e.DebuffId));
        return true;
    }
    case EEventType::CHARA_DEBUFF_REMOVE: {
        const auto& e = static_cast<const RemoveDebuffEvent&>(event);
        if (opponent) opponent->RemoveDebuff(e.DebuffType);
        return true;
    }
    case EEventType::OBJECT_REMOVE: {
        // Flag 1 names an object of this client, 0 one of the sender's; an unknown id changes nothing.
        const auto& e = static_cast<const DestroyObjectEvent&>(event);
        field.ReceiveDestroyObject(static_cast<int32_t>(e.PlayerSide), e.ObjectId);
        return true;
    }
    // False tells the caller that the code, a turn end or a card event for example, is still to be
    // handled.
    default:
        return false;
    }
}

// The qualified BaseChara:: calls run the base version even where MyChara overrides the method. A
// plain call would bring the override's rules into the playback, on top of the events those rules
// had already recorded.
bool ApplyOwnFieldEvent(FieldManager& field, const GameEventBase& event) {
    MyChara* me = field.PlayerChara1;
    switch (event.EventType) {
    case EEventType::CHARA_MOVE: {
        const auto& e = static_cast<const MoveCharacterEvent&>(event);
        if (me) me->BaseChara::MoveCharactor(e.X, e.Y);
        return true;
    }
    case EEventType::CHARA_HP_CHANGE: {
        // The value itself: the recovery rules that followed it were recorded as their own events.
        const auto& e = static_cast<const ChangeHPEvent&>(event);
        if (me) me->BaseChara::SetHP(e.NewHP, e.AttackId);
        return true;
    }
    case EEventType::CHARA_ATTACK: {
        const auto& e = static_cast<const AttackEvent&>(event);
        const AttackDetail attack = field.MasterData().GetAttackData(e.AttackId);
        field.CreateAttackObject(e.X, e.Y, e.AttackId, false, e.AttType, e.BuffPoint);
        // The attack object is created in any case; the animation needs both a fighter and a name
        // in the master data.
        if (me && !attack.AnimationName.empty()) me->PlayAnimation(attack.AnimationName);
        return true;
    }
    case EEventType::SYSTEM_AREA_CHANGE: {
        const auto& e = static_cast<const ChangeAreaEvent&>(event);
        // Switching on the raw number lets a value without an enumerator reach the default branch,
        // where the panel stays as it is.
        switch (e.AreaTypeValue) {
        case static_cast<int32_t>(EChangeAreaType::AREA_DEFAULT_STATE):
            field.SetFieldDefaultState(e.X, e.Y);
            break;
        case static_cast<int32_t>(EChangeAreaType::AREA_DEFAULT_OWNER):
            field.SetFieldDefaultOwner(e.X, e.Y);
            break;
        case static_cast<int32_t>(EChangeAreaType::AREA_CRACK):
        case static_cast<int32_t>(EChangeAreaType::AREA_BREAK):
        case static_cast<int32_t>(EChangeAreaType::AREA_STEAL):
        case static_cast<int32_t>(EChangeAreaType::AREA_STEAL_REVERSE):
            field.AreaChange(e.X, e.Y, e.AreaType);
            break;
        default:
            break;
        }
        return true;
    }
    case EEventType::SYSTEM_CREATE_OBJECT: {
        // This client placed an object of the opponent's on its own side of a hit.
        const auto& e = static_cast<const CreateObjectEvent&>(event);
        field.CreateEnemyObject(e.X, e.Y, e.ObjId, e.AttType, e.BuffPoint);
        return true;
    }
    case EEventType::OBJECT_HP_CHANGE: {
        const auto& e = static_cast<const ChangeObjectHPEvent&>(event);
        if (BaseObject* object = field.GetOwnObject(e.ObjId)) object->SetHP(e.NewHP, e.AttackId);
        return true;
    }
    case EEventType::CHARA_DEBUFF_ADD: {
        const auto& e = static_cast<const AddDebuffEvent&>(event);
        if (me) me->BaseChara::AddDebuff(field.MasterData().GetDebuff(e.DebuffId));
        return true;
    }
    case EEventType::CHARA_DEBUFF_REMOVE: {
        const auto& e = static_cast<const RemoveDebuffEvent&>(event);
        if (me) me->BaseChara::RemoveDebuff(e.DebuffType);
        return true;
    }
    case EEventType::OBJECT_REMOVE: {
        // Flag 0: an object of this client's own; 1: one of the opponent's.
        const auto& e = static_cast<const DestroyObjectEvent&>(event);
        const bool own = e.PlayerSide == PlayerSide::PLAYER;
        // Any flag other than PLAYER selects the opponent's objects.
        BaseObject* object = own ? field.GetOwnObject(e.ObjectId) : field.GetEnemyObject(e.ObjectId);
        if (!object) return true;
        // The field lets go of the object before it is destroyed. The pointer is used once more
        // below, so the Remove calls must leave the object alive.
        own ? field.RemoveOwnObject(object) : field.RemoveEnemyObject(object);
        object->DestroyObject();
        return true;
    }
    default:
        return false;
    }
}

} // namespace Tallowmere
