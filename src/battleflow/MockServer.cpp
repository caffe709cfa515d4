/*
 * Plays a scripted training opponent by calling the battle scene directly. Update walks through a
 * chain of flags and does nothing until Connect was called and Callback is set. RaiseEvent feeds
 * back into that chain: a turn end clears the standby flag, and the next Update delivers a new
 * standby.
 */
#include "battleflow/MockServer.h"

#include "battleflow/GameEvents.h"
#include "battleflow/GameScene.h"
#include "platform/Clock.h"
#include "platform/Random.h"

#include <memory>

namespace Tallowmere {

void MockServer::Init(const std::string&, const std::string&, int32_t RankId) {
    rankId_ = RankId;
}

void MockServer::Update() {
    if (!connected || !Callback) return;
    if (!createRoom) {
        createRoom = true;
        Callback->OnCreatedRoom();
        return;
    }
    if (!joinedRoom) {
        joinedRoom = true;
        Callback->OnJoinedRoom();
        return;
    }
    // There is no return after this step, so the third call reports both the match and the
    // opponent's data; the standby follows in the fourth.
    if (!match) {
        match = true;
        Callback->OnMatch();
    }
    if (!initialized) {
        initialized = true;
        // Range excludes its upper bound, so the character id is 1, 2 or 3.
        const int32_t charaId = 1 + Platform::BaseRandom::Global().Range(0, 3);
        Callback->OnEvent(std::make_shared<InitializeDataEvent>(
            "dummy", charaId, 1, Platform::Clock::LocalNow().millisecond, 1, 1));
    } else if (!start) {
        start = true;
        Callback->OnEvent(std::make_shared<StandbyEvent>());
    }
}

void MockServer::RaiseEvent(EEventType type, const CustomEventContent& content) {
    std::shared_ptr<GameEventBase> decoded = EventCreator::CreateFrom(type, content);
    switch (type) {
    case EEventType::SYSTEM_TURN_END:
        start = false;
        break;
    case EEventType::SYSTEM_CARD_STOP: {
        // Every cut-in request is granted: the same position and card come back as the grant.
        auto* request = dynamic_cast<const InvokeCutinCardSkillEvent*>(decoded.get());
        if (request && Callback)
            Callback->OnEvent(
                std::make_shared<InvokeCutinCardSkillSuccessEvent>(request->X, request->Y, request->CardId));
        break;
    }
    default:
        break;
    }
}

} // namespace Tallowmere
