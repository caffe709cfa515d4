#pragma once
// The battle transport: how the battle screen reaches its opponent. Online it is the relay battle
// server, in training the mock that plays a passive opponent. The screen picks one when it starts and
// never switches.
//
// Contract: every call happens on the main thread. Progress (room created, joined, matched, left,
// disconnected) and received events come back through the screen's entry points, never from inside the
// call that caused them for the relay (its service step dispatches them once per frame). RaiseEvent
// carries the code and content unchanged to the other member of the room, reliably and in order (the
// events of one frame leave together at the service step);
// it must not call back into the screen synchronously.
#include "battleflow/EventTypes.h"

#include <cstdint>
#include <string>

namespace Tallowmere {

class IBattleServer {
public:
    virtual ~IBattleServer() = default;

    // Prepares the connection for this player (online only, before Connect).
    virtual void Init(const std::string& UserName, const std::string& UserId, int32_t RankId) = 0;
    // Starts connecting and matchmaking.
    virtual void Connect() = 0;
    // Identifies the current room, the same on both peers.
    virtual int32_t GetRoomHash() const = 0;
    // Leaves the room and the service; safe in any state.
    virtual void Disconnect() = 0;
    virtual bool InRoom() const = 0;
    virtual std::string GetUserId() const = 0;
    virtual std::string GetEnemyId() const = 0;
    virtual std::string GetEnemyName() const = 0;
    virtual bool IsMatch() const = 0;
    // Delivers one event to the opponent.
    virtual void RaiseEvent(EEventType type, const CustomEventContent& content) = 0;
    // The room-wide freeze flag that both peers read (set while a cut-in card plays).
    virtual void SetFreeze(bool freeze) = 0;
    virtual bool IsFreeze() const = 0;
};

} // namespace Tallowmere
