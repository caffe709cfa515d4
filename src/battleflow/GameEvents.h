#pragma once
// The typed form of the battle events. Each class fixes its code, holds the values of its content as
// read-only fields, writes them back in content order (Serialize) and reads them from a content array
// (Deserialize). A content that is too short or has an element of another kind than its code requires
// does not decode: Deserialize gives nullptr (and says why), and nothing is applied or recorded.
// Elements beyond those a code requires are ignored.
#include "battle/BattleTypes.h"
#include "battleflow/BattleLogger.h"
#include "battleflow/EventTypes.h"
#include "masterdata/BattleRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tallowmere {

class GameEventBase {
public:
    explicit GameEventBase(EEventType type) : EventType(type) {}
    virtual ~GameEventBase() = default;
    GameEventBase(const GameEventBase&) = default;
    GameEventBase& operator=(const GameEventBase&) = delete;

    const EEventType EventType;

    // The content array of the event's code.
    virtual CustomEventContent Serialize() const = 0;
    // Name = the code's name, Description = the event as the JSON writer renders an object that is not a
    // record (the quoted qualified class name), Date empty, Owner ME.
    virtual BattleLogger::LogDetail ToTypeDetail() const = 0;
    // The event's values in a fresh SingleLogValue (the others 0).
    virtual BattleLogger::SingleLogValue ToLogValue() const = 0;
    // The qualified class name, "Tallowmere::MoveCharacterEvent".
    virtual std::string_view ClassName() const = 0;
};

// The display form that every event class gives (see ToTypeDetail).
BattleLogger::LogDetail DescribeGameEvent(const GameEventBase& event);

// What every event class shares: its class name and display form.
template <class Self>
class TypedGameEvent : public GameEventBase {
public:
    using GameEventBase::GameEventBase;
    std::string_view ClassName() const final { return Self::kClassName; }
    BattleLogger::LogDetail ToTypeDetail() const final { return DescribeGameEvent(*this); }
};

// INITIAL_DATA: [string user id, int character id, int level, int seed, int rank id, int rank points].
class InitializeDataEvent final : public TypedGameEvent<InitializeDataEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::InitializeDataEvent";
    InitializeDataEvent(std::string userId, int32_t charaId, int32_t charaLv, int32_t currentTime,
                        int32_t rankId, int32_t rankPoint);
    const std::string UserId;
    const int32_t CharaId;
    const int32_t CharaLv;
    const int32_t CurrentTime; // the seed: the millisecond part of the sender's clock
    const int32_t RankId;
    const int32_t RankPoint;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<InitializeDataEvent> Deserialize(const CustomEventContent& content,
                                                            std::string* error = nullptr);
};

// CHARA_MOVE: [int x, int y], the sender's view.
class MoveCharacterEvent final : public TypedGameEvent<MoveCharacterEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::MoveCharacterEvent";
    MoveCharacterEvent(int32_t x, int32_t y);
    const int32_t X;
    const int32_t Y;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<MoveCharacterEvent> Deserialize(const CustomEventContent& content,
                                                           std::string* error = nullptr);
};

// CHARA_HP_CHANGE: [int new HP, int attack id or -1].
class ChangeHPEvent final : public TypedGameEvent<ChangeHPEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::ChangeHPEvent";
    ChangeHPEvent(int32_t newHP, int32_t attackId);
    const int32_t NewHP;
    const int32_t AttackId;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<ChangeHPEvent> Deserialize(const CustomEventContent& content,
                                                      std::string* error = nullptr);
};

// CHARA_ATTACK: [int x, int y, int attack id, int attribute, int buff points].
class AttackEvent final : public TypedGameEvent<AttackEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::AttackEvent";
    AttackEvent(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE attType, int32_t buffPoint);
    const int32_t X;
    const int32_t Y;
    const int32_t AttackId;
    const CARD_ATTRIBUTE AttType;
    const int32_t BuffPoint;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<AttackEvent> Deserialize(const CustomEventContent& content,
                                                    std::string* error = nullptr);
};

// SYSTEM_STANDBY: empty.
class StandbyEvent final : public TypedGameEvent<StandbyEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::StandbyEvent";
    StandbyEvent();
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    // The content is ignored.
    static std::shared_ptr<StandbyEvent> Deserialize(const CustomEventContent& content,
                                                     std::string* error = nullptr);
};

// SYSTEM_TURN_END: [int 0] (ignored on receipt).
class EndTurnEvent final : public TypedGameEvent<EndTurnEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::EndTurnEvent";
    EndTurnEvent();
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    // The content is ignored.
    static std::shared_ptr<EndTurnEvent> Deserialize(const CustomEventContent& content,
                                                     std::string* error = nullptr);
};

// The card events: [int x, int y, int card id].
template <class Self, EEventType Code>
class CardAtPositionEvent : public TypedGameEvent<Self> {
public:
    CardAtPositionEvent(int32_t x, int32_t y, int32_t cardId)
        : TypedGameEvent<Self>(Code), X(x), Y(y), CardId(cardId) {}
    const int32_t X;
    const int32_t Y;
    const int32_t CardId;
    CustomEventContent Serialize() const override { return {X, Y, CardId}; }
    BattleLogger::SingleLogValue ToLogValue() const override {
        BattleLogger::SingleLogValue v;
        v.x = X;
        v.y = Y;
        v.card_id = CardId;
        return v;
    }
    static std::shared_ptr<Self> Deserialize(const CustomEventContent& content, std::string* error = nullptr);
};

// SYSTEM_CARD_SKILL: a granted cut-in card starts on the sender.
class InvokeCardSkill final : public CardAtPositionEvent<InvokeCardSkill, EEventType::SYSTEM_CARD_SKILL> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::InvokeCardSkill";
    using CardAtPositionEvent::CardAtPositionEvent;
};

// SYSTEM_CARD_STOP: the side that did not create the room asks to play a cut-in card.
class InvokeCutinCardSkillEvent final
    : public CardAtPositionEvent<InvokeCutinCardSkillEvent, EEventType::SYSTEM_CARD_STOP> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::InvokeCutinCardSkillEvent";
    using CardAtPositionEvent::CardAtPositionEvent;
};

// SYSTEM_CARD_STOP_RETURN_FAILED.
class InvokeCutinCardSkillFailureEvent final
    : public CardAtPositionEvent<InvokeCutinCardSkillFailureEvent,
                                 EEventType::SYSTEM_CARD_STOP_RETURN_FAILED> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::InvokeCutinCardSkillFailureEvent";
    using CardAtPositionEvent::CardAtPositionEvent;
};

// SYSTEM_CARD_STOP_RETURN_SUCCESS: the granted request's content, sent back unchanged.
class InvokeCutinCardSkillSuccessEvent final
    : public CardAtPositionEvent<InvokeCutinCardSkillSuccessEvent,
                                 EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::InvokeCutinCardSkillSuccessEvent";
    using CardAtPositionEvent::CardAtPositionEvent;
};

// SYSTEM_AREA_CHANGE: [int x, int y, int area type]. The area type keeps the value as it travelled
// (AreaTypeValue), so that a value outside the assigned ones is still seen as such.
class ChangeAreaEvent final : public TypedGameEvent<ChangeAreaEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::ChangeAreaEvent";
    ChangeAreaEvent(int32_t x, int32_t y, EChangeAreaType areaType);
    ChangeAreaEvent(int32_t x, int32_t y, int32_t areaTypeValue);
    const int32_t X;
    const int32_t Y;
    const EChangeAreaType AreaType;
    const int32_t AreaTypeValue;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<ChangeAreaEvent> Deserialize(const CustomEventContent& content,
                                                        std::string* error = nullptr);
};

// SYSTEM_CREATE_OBJECT: [int x, int y, int object id, int attribute, int buff points].
class CreateObjectEvent final : public TypedGameEvent<CreateObjectEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::CreateObjectEvent";
    CreateObjectEvent(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE attType, int32_t buffPoint);
    const int32_t X;
    const int32_t Y;
    const int32_t ObjId; // the master id of the object's kind
    const CARD_ATTRIBUTE AttType;
    const int32_t BuffPoint;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<CreateObjectEvent> Deserialize(const CustomEventContent& content,
                                                          std::string* error = nullptr);
};

// OBJECT_HP_CHANGE: [int new HP, int unique id on the sender's side, int attack id or -1].
class ChangeObjectHPEvent final : public TypedGameEvent<ChangeObjectHPEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::ChangeObjectHPEvent";
    ChangeObjectHPEvent(int32_t newHP, int32_t objId, int32_t attackId);
    const int32_t NewHP;
    const int32_t ObjId;
    const int32_t AttackId;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<ChangeObjectHPEvent> Deserialize(const CustomEventContent& content,
                                                            std::string* error = nullptr);
};

// CHARA_DEBUFF_ADD: [int debuff id].
class AddDebuffEvent final : public TypedGameEvent<AddDebuffEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::AddDebuffEvent";
    explicit AddDebuffEvent(int32_t debuffId);
    const int32_t DebuffId;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<AddDebuffEvent> Deserialize(const CustomEventContent& content,
                                                       std::string* error = nullptr);
};

// CHARA_DEBUFF_REMOVE: [int kind].
class RemoveDebuffEvent final : public TypedGameEvent<RemoveDebuffEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::RemoveDebuffEvent";
    explicit RemoveDebuffEvent(DEBUFF_TYPE debuffType);
    const DEBUFF_TYPE DebuffType;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<RemoveDebuffEvent> Deserialize(const CustomEventContent& content,
                                                          std::string* error = nullptr);
};

// OBJECT_REMOVE: [int 0 when the object is the sender's, 1 when it is the receiver's, int unique id on
// its owner's side].
class DestroyObjectEvent final : public TypedGameEvent<DestroyObjectEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::DestroyObjectEvent";
    DestroyObjectEvent(Tallowmere::PlayerSide playerSide, int32_t objectId);
    const Tallowmere::PlayerSide PlayerSide;
    const int32_t ObjectId;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<DestroyObjectEvent> Deserialize(const CustomEventContent& content,
                                                           std::string* error = nullptr);
};

// MEASURE_DELAY: [float time stamp].
class DelayEvent final : public TypedGameEvent<DelayEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::DelayEvent";
    explicit DelayEvent(float time);
    const float Time;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<DelayEvent> Deserialize(const CustomEventContent& content,
                                                   std::string* error = nullptr);
};

// SYSTEM_STATE_DIGEST: [int turn, int digest, int seen]: at the end of `turn` the sender's digest of its
// own side (SideStateDigest, as an int of the same bits) and how many events it had received from the
// receiver by then, so the receiver compares only a digest made after everything it had sent.
class StateDigestEvent final : public TypedGameEvent<StateDigestEvent> {
public:
    static constexpr std::string_view kClassName = "Tallowmere::StateDigestEvent";
    StateDigestEvent(int32_t turn, uint32_t digest, int32_t seen);
    const int32_t Turn;
    const uint32_t Digest;
    const int32_t Seen;
    CustomEventContent Serialize() const override;
    BattleLogger::SingleLogValue ToLogValue() const override;
    static std::shared_ptr<StateDigestEvent> Deserialize(const CustomEventContent& content,
                                                         std::string* error = nullptr);
};

class EventCreator {
public:
    // The typed event of a code: the Deserialize of its class for codes 0 to 5 and 7 to 16; nullptr for
    // any other code (TEST_PING, TEST_PONG, MEASURE_DELAY and SYSTEM_STATE_DIGEST included, which the
    // battle log leaves out) and for a content that does not
    // decode (error then says why).
    static std::shared_ptr<GameEventBase> CreateFrom(EEventType type, const CustomEventContent& content,
                                                     std::string* error = nullptr);
};

// ---- reading contents ----

// Reads the elements of a content array in order, each of one kind; the first missing element or
// element of another kind fails the reader (later reads give zero values).
class EventContentReader {
public:
    explicit EventContentReader(const CustomEventContent& content) : content_(content) {}
    int32_t Int();
    double Double();
    float Float();
    std::string String();
    bool Ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // What failed ("element 2 is a string, expected an int"); empty while Ok.
    const std::string& Error() const { return error_; }

private:
    const Platform::ContentValue* Next(Platform::ContentValue::Kind kind);
    const CustomEventContent& content_;
    size_t index_ = 0;
    bool ok_ = true;
    std::string error_;
};

template <class Self, EEventType Code>
std::shared_ptr<Self> CardAtPositionEvent<Self, Code>::Deserialize(const CustomEventContent& content,
                                                                   std::string* error) {
    EventContentReader r(content);
    int32_t x = r.Int(), y = r.Int(), cardId = r.Int();
    if (!r) {
        if (error) *error = r.Error();
        return nullptr;
    }
    return std::make_shared<Self>(x, y, cardId);
}

} // namespace Tallowmere
