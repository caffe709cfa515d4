/*
 * Converts battle events between typed objects and flat content arrays, and copies their values
 * into log records. For a received event, CreateFrom picks the class by code, that class's
 * Deserialize pulls the elements through an EventContentReader, and the object is built only if
 * every read succeeded. Serialize writes the elements in the order Deserialize reads them, so the
 * two must change together, and on both clients. The reason for a failure travels back through an
 * optional error string. The card events share one template, whose reading and writing are in the
 * header.
 */
#include "battleflow/GameEvents.h"

#include <fmt/format.h>

namespace Tallowmere {

using Platform::ContentValue;

namespace {
// The template parameter only gives the null pointer the return type the caller needs. Call it
// after a read has failed, since the reader's message is empty until then. On a successful decode
// the caller's error string is left untouched.
template <class E>
std::shared_ptr<E> Failed(const EventContentReader& r, std::string* error) {
    if (error) *error = r.Error();
    return nullptr;
}
} // namespace

// ---- EventContentReader ----

const ContentValue* EventContentReader::Next(ContentValue::Kind kind) {
    const size_t i = index_++;
    // The first failure sticks, so the message keeps naming the first bad element, and a
    // Deserialize can make all its reads and test the reader once at the end.
    if (!ok_) return nullptr;
    // Elements count from 0. A move with the content [4] reads x = 4, then fails on y with
    // "element 1 is missing (the content has 1)".
    if (i >= content_.size()) {
        ok_ = false;
        error_ = fmt::format("element {} is missing (the content has {})", i, content_.size());
        return nullptr;
    }
    const ContentValue& v = content_[i];
    // Kinds must match exactly and nothing is converted: an int where a float is expected fails,
    // even though its value would fit.
    if (v.GetKind() != kind) {
        ok_ = false;
        error_ = fmt::format("element {} is {} {}, expected {}", i, v.IsInt() ? "an" : "a",
                             Platform::ToString(v.GetKind()), Platform::ToString(kind));
        return nullptr;
    }
    // This points into the caller's array, so the typed readers below take the value out at once.
    return &v;
}

// A 0 from a failed read looks the same as a 0 that was sent, so callers test the reader before
// they use the value. The other typed readers follow the same rule.
int32_t EventContentReader::Int() {
    const ContentValue* v = Next(ContentValue::Kind::Int);
    return v ? v->AsInt() : 0;
}

double EventContentReader::Double() {
    const ContentValue* v = Next(ContentValue::Kind::Double);
    return v ? v->AsDouble() : 0.0;
}

float EventContentReader::Float() {
    const ContentValue* v = Next(ContentValue::Kind::Float);
    return v ? v->AsFloat() : 0.0f;
}

std::string EventContentReader::String() {
    const ContentValue* v = Next(ContentValue::Kind::String);
    return v ? v->AsString() : std::string();
}

// ---- display form ----

BattleLogger::LogDetail DescribeGameEvent(const GameEventBase& event) {
    BattleLogger::LogDetail d;
    d.Name = EventTypeName(event.EventType);
    // The JSON writer renders an object that is not a record as its quoted class name.
    d.Description = fmt::format("\"{}\"", event.ClassName());
    // An event does not record who raised it, so the owner is ME even for one that was received.
    d.Owner = BattleLogger::OWNER::ME;
    return d;
}

// ---- InitializeDataEvent ----

InitializeDataEvent::InitializeDataEvent(std::string userId, int32_t charaId, int32_t charaLv,
                                         int32_t currentTime, int32_t rankId, int32_t rankPoint)
    : TypedGameEvent(EEventType::INITIAL_DATA), UserId(std::move(userId)), CharaId(charaId), CharaLv(charaLv),
      CurrentTime(currentTime), RankId(rankId), RankPoint(rankPoint) {}

// Each field's C++ type decides the kind of its element: the user id becomes a text and the rest
// ints. Changing a field's type changes the wire format, and the reader on the other side would
// reject the content.
CustomEventContent InitializeDataEvent::Serialize() const {
    return {UserId, CharaId, CharaLv, CurrentTime, RankId, RankPoint};
}

// The log value keeps only the character and its level; the user id, the seed and the rank are
// left out.
BattleLogger::SingleLogValue InitializeDataEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    v.chara_id = CharaId;
    v.chara_lv = CharaLv;
    return v;
}

std::shared_ptr<InitializeDataEvent> InitializeDataEvent::Deserialize(const CustomEventContent& content,
                                                                      std::string* error) {
    EventContentReader r(content);
    std::string userId = r.String();
    // Declarators in one declaration are evaluated from left to right, so these reads follow the
    // content order. Placed directly in the make_shared call, the reads would run in an
    // unspecified order and could swap values. The other classes read into locals first for the
    // same reason.
    int32_t charaId = r.Int(), charaLv = r.Int(), currentTime = r.Int(), rankId = r.Int(),
            rankPoint = r.Int();
    if (!r) return Failed<InitializeDataEvent>(r, error);
    return std::make_shared<InitializeDataEvent>(std::move(userId), charaId, charaLv, currentTime, rankId,
                                                 rankPoint);
}

// ---- MoveCharacterEvent ----

MoveCharacterEvent::MoveCharacterEvent(int32_t x, int32_t y)
    : TypedGameEvent(EEventType::CHARA_MOVE), X(x), Y(y) {}

// The position goes out in the sender's own view; mirroring is left to the receiving side.
CustomEventContent MoveCharacterEvent::Serialize() const {
    return {X, Y};
}

BattleLogger::SingleLogValue MoveCharacterEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    v.x = X;
    v.y = Y;
    return v;
}

// Only the number and kind of the elements are checked. A pair of ints decodes whatever its
// values, so a position outside the field is not caught here.
std::shared_ptr<MoveCharacterEvent> MoveCharacterEvent::Deserialize(const CustomEventContent& content,
                                                                    std::string* error) {
    EventContentReader r(content);
    int32_t x = r.Int(), y = r.Int();
    if (!r) return Failed<MoveCharacterEvent>(r, error);
    return std::make_shared<MoveCharacterEvent>(x, y);
}

// ---- ChangeHPEvent ----

ChangeHPEvent::ChangeHPEvent(int32_t newHP, int32_t attackId)
    : TypedGameEvent(EEventType::CHARA_HP_CHANGE), NewHP(newHP), AttackId(attackId) {}

// The HP is the resulting value, not the difference: a fighter at 100 who loses 30 sends 70. Both
// elements are ints, so the kind check cannot notice if their order is swapped on one side.
CustomEventContent ChangeHPEvent::Serialize() const {
    return {NewHP, AttackId};
}

BattleLogger::SingleLogValue ChangeHPEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    v.hp = NewHP;
    v.attack_id = AttackId;
    return v;
}

std::shared_ptr<ChangeHPEvent> ChangeHPEvent::Deserialize(const CustomEventContent& content,
                                                          std::string* error) {
    EventContentReader r(content);
    int32_t hp = r.Int(), attackId = r.Int();
    if (!r) return Failed<ChangeHPEvent>(r, error);
    return std::make_shared<ChangeHPEvent>(hp, attackId);
}

// ---- AttackEvent ----

AttackEvent::AttackEvent(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE attType, int32_t buffPoint)
    : TypedGameEvent(EEventType::CHARA_ATTACK), X(x), Y(y), AttackId(attackId), AttType(attType),
      BuffPoint(buffPoint) {}

// The attribute is cast to int32_t because the receiver reads it with Int().
CustomEventContent AttackEvent::Serialize() const {
    return {X, Y, AttackId, static_cast<int32_t>(AttType), BuffPoint};
}

BattleLogger::SingleLogValue AttackEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    v.x = X;
    v.y = Y;
    v.attack_id = AttackId;
    v.attribute = static_cast<int32_t>(AttType);
    v.buff = BuffPoint;
    return v;
}

std::shared_ptr<AttackEvent> AttackEvent::Deserialize(const CustomEventContent& content, std::string* error) {
    EventContentReader r(content);
    int32_t x = r.Int(), y = r.Int(), attackId = r.Int(), attribute = r.Int(), buff = r.Int();
    if (!r) return Failed<AttackEvent>(r, error);
    return std::make_shared<AttackEvent>(x, y, attackId, static_cast<CARD_ATTRIBUTE>(attribute), buff);
}

// ---- StandbyEvent, EndTurnEvent ----

StandbyEvent::StandbyEvent() : TypedGameEvent(EEventType::SYSTEM_STANDBY) {}

// The code alone is the message, so the array is empty.
CustomEventContent StandbyEvent::Serialize() const {
    return {};
}

BattleLogger::SingleLogValue StandbyEvent::ToLogValue() const {
    return {};
}

// This cannot fail to decode: the content is not looked at, and error is never written.
std::shared_ptr<StandbyEvent> StandbyEvent::Deserialize(const CustomEventContent&, std::string*) {
    return std::make_shared<StandbyEvent>();
}

EndTurnEvent::EndTurnEvent() : TypedGameEvent(EEventType::SYSTEM_TURN_END) {}

CustomEventContent EndTurnEvent::Serialize() const {
    // The typed zero makes the element plainly an int; a bare 0 literal could also convert to a
    // null pointer.
    return {int32_t{0}};
}

BattleLogger::SingleLogValue EndTurnEvent::ToLogValue() const {
    return {};
}

// The zero that Serialize writes is not required here, so a turn end with an empty content is
// accepted as well.
std::shared_ptr<EndTurnEvent> EndTurnEvent::Deserialize(const CustomEventContent&, std::string*) {
    return std::make_shared<EndTurnEvent>();
}

// ---- ChangeAreaEvent ----

ChangeAreaEvent::ChangeAreaEvent(int32_t x, int32_t y, EChangeAreaType areaType)
    : ChangeAreaEvent(x, y, static_cast<int32_t>(areaType)) {}

// Both constructors end here, so the enum and the raw number come from one value and agree. The
// raw number is the one that is serialized and logged: a received 9, which is outside the assigned
// types, goes out again as 9.
ChangeAreaEvent::ChangeAreaEvent(int32_t x, int32_t y, int32_t areaTypeValue)
    : TypedGameEvent(EEventType::SYSTEM_AREA_CHANGE), X(x), Y(y),
      AreaType(static_cast<EChangeAreaType>(areaTypeValue)), AreaTypeValue(areaTypeValue) {}

CustomEventContent ChangeAreaEvent::Serialize() const {
    return {X, Y, AreaTypeValue};
}

BattleLogger::SingleLogValue ChangeAreaEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    v.x = X;
    v.y = Y;
    v.area_type = AreaTypeValue;
    return v;
}

std::shared_ptr<ChangeAreaEvent> ChangeAreaEvent::Deserialize(const CustomEventContent& content,
                                                              std::string* error) {
    EventContentReader r(content);
    int32_t x = r.Int(), y = r.Int(), type = r.Int();
    if (!r) return Failed<ChangeAreaEvent>(r, error);
    // Because type is an int32_t, this picks the constructor that takes the raw number.
    return std::make_shared<ChangeAreaEvent>(x, y, type);
}

// ---- CreateObjectEvent ----

CreateObjectEvent::CreateObjectEvent(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE attType,
                                     int32_t buffPoint)
    : TypedGameEvent(EEventType::SYSTEM_CREATE_OBJECT), X(x), Y(y), ObjId(objId), AttType(attType),
      BuffPoint(buffPoint) {}

// The layout is the same five ints as an attack's, so only the event code tells them apart: in [2,
// 1, 7, 0, 3] the 7 is an object's master id here and an attack id there.
CustomEventContent CreateObjectEvent::Serialize() const {
    return {X, Y, ObjId, static_cast<int32_t>(AttType), BuffPoint};
}

BattleLogger::SingleLogValue CreateObjectEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    v.x = X;
    v.y = Y;
    // Here object_unique_id receives the master id of the object's kind, while the HP change and
    // removal events put the unique id of a single object in it. A reader of the log needs the
    // event's name to tell which it is.
    v.object_unique_id = ObjId;
    v.attribute = static_cast<int32_t>(AttType);
    v.buff = BuffPoint;
    return v;
}

std::shared_ptr<CreateObjectEvent> CreateObjectEvent::Deserialize(const CustomEventContent& content,
                                                                  std::string* error) {
    EventContentReader r(content);
    int32_t x = r.Int(), y = r.Int(), objId = r.Int(), attribute = r.Int(), buff = r.Int();
    if (!r) return Failed<CreateObjectEvent>(r, error);
    return std::make_shared<CreateObjectEvent>(x, y, objId, static_cast<CARD_ATTRIBUTE>(attribute), buff);
}

// ---- ChangeObjectHPEvent ----

ChangeObjectHPEvent::ChangeObjectHPEvent(int32_t newHP, int32_t objId, int32_t attackId)
    : TypedGameEvent(EEventType::OBJECT_HP_CHANGE), NewHP(newHP), ObjId(objId), AttackId(attackId) {}

// The HP comes before the object id. Both are ints, so a swapped pair would still decode and set a
// wrong HP on a wrong object.
CustomEventContent ChangeObjectHPEvent::Serialize() const {
    return {NewHP, ObjId, AttackId};
}

BattleLogger::SingleLogValue ChangeObjectHPEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    v.hp = NewHP;
    v.object_unique_id = ObjId;
    v.attack_id = AttackId;
    return v;
}

std::shared_ptr<ChangeObjectHPEvent> ChangeObjectHPEvent::Deserialize(const CustomEventContent& content,
                                                                      std::string* error) {
    EventContentReader r(content);
    int32_t hp = r.Int(), objId = r.Int(), attackId = r.Int();
    if (!r) return Failed<ChangeObjectHPEvent>(r, error);
    // The arguments are three ints in a row, so their order must match the constructor's: HP,
    // object, attack.
    return std::make_shared<ChangeObjectHPEvent>(hp, objId, attackId);
}

// ---- AddDebuffEvent, RemoveDebuffEvent ----

AddDebuffEvent::AddDebuffEvent(int32_t debuffId)
    : TypedGameEvent(EEventType::CHARA_DEBUFF_ADD), DebuffId(debuffId) {}

// Only the id travels; the receiver looks up the effect's details in its own master data.
CustomEventContent AddDebuffEvent::Serialize() const {
    return {DebuffId};
}

BattleLogger::SingleLogValue AddDebuffEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    v.debuff_id = DebuffId;
    return v;
}

std::shared_ptr<AddDebuffEvent> AddDebuffEvent::Deserialize(const CustomEventContent& content,
                                                            std::string* error) {
    EventContentReader r(content);
    int32_t id = r.Int();
    if (!r) return Failed<AddDebuffEvent>(r, error);
    return std::make_shared<AddDebuffEvent>(id);
}

RemoveDebuffEvent::RemoveDebuffEvent(DEBUFF_TYPE debuffType)
    : TypedGameEvent(EEventType::CHARA_DEBUFF_REMOVE), DebuffType(debuffType) {}

// A removal names the kind of status effect, unlike the add event, which sends a debuff id.
CustomEventContent RemoveDebuffEvent::Serialize() const {
    return {static_cast<int32_t>(DebuffType)};
}

BattleLogger::SingleLogValue RemoveDebuffEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    // The log has one field for both events: it holds the kind for a removal and the debuff id for
    // an addition.
    v.debuff_id = static_cast<int32_t>(DebuffType);
    return v;
}

std::shared_ptr<RemoveDebuffEvent> RemoveDebuffEvent::Deserialize(const CustomEventContent& content,
                                                                  std::string* error) {
    EventContentReader r(content);
    int32_t type = r.Int();
    if (!r) return Failed<RemoveDebuffEvent>(r, error);
    return std::make_shared<RemoveDebuffEvent>(static_cast<DEBUFF_TYPE>(type));
}

// ---- DestroyObjectEvent ----

DestroyObjectEvent::DestroyObjectEvent(Tallowmere::PlayerSide playerSide, int32_t objectId)
    : TypedGameEvent(EEventType::OBJECT_REMOVE), PlayerSide(playerSide), ObjectId(objectId) {}

// The side is relative to the sender: 0 stands for the sender's own object, so the receiver has to
// read the flag the other way round.
CustomEventContent DestroyObjectEvent::Serialize() const {
    return {static_cast<int32_t>(PlayerSide), ObjectId};
}

// The side is not copied, so the log value alone does not show whose object had this id.
BattleLogger::SingleLogValue DestroyObjectEvent::ToLogValue() const {
    BattleLogger::SingleLogValue v;
    v.object_unique_id = ObjectId;
    return v;
}

std::shared_ptr<DestroyObjectEvent> DestroyObjectEvent::Deserialize(const CustomEventContent& content,
                                                                    std::string* error) {
    EventContentReader r(content);
    int32_t side = r.Int(), id = r.Int();
    if (!r) return Failed<DestroyObjectEvent>(r, error);
    // The type needs its namespace here because the class has a member called PlayerSide, which
    // hides the plain name.
    return std::make_shared<DestroyObjectEvent>(static_cast<Tallowmere::PlayerSide>(side), id);
}

// ---- DelayEvent ----

DelayEvent::DelayEvent(float time) : TypedGameEvent(EEventType::MEASURE_DELAY), Time(time) {}

// The time travels as a Float element; a Double in its place would not decode.
CustomEventContent DelayEvent::Serialize() const {
    return {Time};
}

BattleLogger::SingleLogValue DelayEvent::ToLogValue() const {
    return {};
}

// CreateFrom does not build this event, so code that receives MEASURE_DELAY has to call this
// directly. The same holds for the state digest below.
std::shared_ptr<DelayEvent> DelayEvent::Deserialize(const CustomEventContent& content, std::string* error) {
    EventContentReader r(content);
    float time = r.Float();
    if (!r) return Failed<DelayEvent>(r, error);
    return std::make_shared<DelayEvent>(time);
}

// ---- StateDigestEvent ----

StateDigestEvent::StateDigestEvent(int32_t turn, uint32_t digest, int32_t seen)
    : TypedGameEvent(EEventType::SYSTEM_STATE_DIGEST), Turn(turn), Digest(digest), Seen(seen) {}

CustomEventContent StateDigestEvent::Serialize() const {
    // The content has no unsigned kind, so the digest travels as the int with the same bits:
    // 0xFFFFFFFE goes out as -2, and the cast in Deserialize turns it back into 0xFFFFFFFE.
    return {Turn, static_cast<int32_t>(Digest), Seen};
}

BattleLogger::SingleLogValue StateDigestEvent::ToLogValue() const {
    return {};
}

std::shared_ptr<StateDigestEvent> StateDigestEvent::Deserialize(const CustomEventContent& content,
                                                                std::string* error) {
    EventContentReader r(content);
    int32_t turn = r.Int();
    int32_t digest = r.Int();
    int32_t seen = r.Int();
    if (!r) return Failed<StateDigestEvent>(r, error);
    return std::make_shared<StateDigestEvent>(turn, static_cast<uint32_t>(digest), seen);
}

// ---- EventCreator ----

std::shared_ptr<GameEventBase> EventCreator::CreateFrom(EEventType type, const CustomEventContent& content,
                                                        std::string* error) {
    // The switch has no default, so a compiler can warn when a new enumerator is not handled. A
    // number without an enumerator, such as 6, matches no case and falls through to the error
    // below.
    switch (type) {
    case EEventType::INITIAL_DATA:
        return InitializeDataEvent::Deserialize(content, error);
    case EEventType::CHARA_MOVE:
        return MoveCharacterEvent::Deserialize(content, error);
    case EEventType::CHARA_HP_CHANGE:
        return ChangeHPEvent::Deserialize(content, error);
    case EEventType::CHARA_ATTACK:
        return AttackEvent::Deserialize(content, error);
    case EEventType::SYSTEM_STANDBY:
        return StandbyEvent::Deserialize(content, error);
    // The four card codes decode the same three ints through one template; the class chosen here
    // gives the result its code.
    case EEventType::SYSTEM_CARD_SKILL:
        return InvokeCardSkill::Deserialize(content, error);
    case EEventType::SYSTEM_TURN_END:
        return EndTurnEvent::Deserialize(content, error);
    case EEventType::SYSTEM_AREA_CHANGE:
        return ChangeAreaEvent::Deserialize(content, error);
    case EEventType::SYSTEM_CREATE_OBJECT:
        return CreateObjectEvent::Deserialize(content, error);
    case EEventType::OBJECT_HP_CHANGE:
        return ChangeObjectHPEvent::Deserialize(content, error);
    case EEventType::SYSTEM_CARD_STOP:
        return InvokeCutinCardSkillEvent::Deserialize(content, error);
    case EEventType::SYSTEM_CARD_STOP_RETURN_FAILED:
        return InvokeCutinCardSkillFailureEvent::Deserialize(content, error);
    case EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS:
        return InvokeCutinCardSkillSuccessEvent::Deserialize(content, error);
    case EEventType::CHARA_DEBUFF_ADD:
        return AddDebuffEvent::Deserialize(content, error);
    case EEventType::CHARA_DEBUFF_REMOVE:
        return RemoveDebuffEvent::Deserialize(content, error);
    case EEventType::OBJECT_REMOVE:
        return DestroyObjectEvent::Deserialize(content, error);
    // These assigned codes leave the switch and end like an unassigned one, with an error and
    // nullptr.
    case EEventType::TEST_PING:
    case EEventType::TEST_PONG:
    case EEventType::MEASURE_DELAY:
    case EEventType::SYSTEM_STATE_DIGEST:
        break;
    }
    // An assigned code appears by name and any other as its number, for example "code 6 has no
    // event class".
    if (error) *error = fmt::format("code {} has no event class", EventTypeName(type));
    return nullptr;
}

} // namespace Tallowmere
