/*
 * Plays the server's side of a training battle as a script of one-time flags that Update advances,
 * reporting each step to the scene through Callback. RaiseEvent feeds back into it: a turn end
 * clears the standby flag, so a later Update announces standby again.
 */
#include "battleflow/MockServer.h"

#include "battleflow/GameEvents.h"
#include "battleflow/GameScene.h"
#include "platform/App.h"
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
        // Each flag is set before its callback, so a step is not repeated if the callback leads
        // back here.
        createRoom = true;
        Callback->OnCreatedRoom();
        return;
    }
    if (!joinedRoom) {
        joinedRoom = true;
        Callback->OnJoinedRoom();
        return;
    }
    // No return here: the third Update delivers both the match and the initial data, and the
    // fourth the standby.
    if (!match) {
        match = true;
        Callback->OnMatch();
    }
    if (!initialized) {
        initialized = true;
        int32_t charaId = 0;
        if (level_ == OpponentLevel::Passive) {
            // The upper bound is exclusive, so the id is 1, 2 or 3.
            charaId = 1 + Platform::BaseRandom::Global().Range(0, 3);
        } else {
            // The match has seeded the battle: the opponent follows that seed.
            opponent_ = std::make_unique<TrainingOpponent>(*Callback, level_, Callback->recording.Seed());
            charaId = opponent_->CharaId();
        }
        Callback->OnEvent(std::make_shared<InitializeDataEvent>(
            "dummy", charaId, 1, Platform::Clock::LocalNow().millisecond, 1, 1));
    } else if (!start) {
        start = true;
        // Runs before the standby event so that the opponent's picks are made by then.
        if (opponent_) opponent_->OnStandby();
        Callback->OnEvent(std::make_shared<StandbyEvent>());
    }
    if (opponent_) opponent_->Update(static_cast<float>(Platform::App::Current().Time().deltaTime));
}

void MockServer::RaiseEvent(EEventType type, const CustomEventContent& content) {
    std::shared_ptr<GameEventBase> decoded = EventCreator::CreateFrom(type, content);
    switch (type) {
    case EEventType::SYSTEM_TURN_END:
        start = false;
        if (opponent_) opponent_->OnTurnEnd();
        break;
    case EEventType::SYSTEM_CARD_STOP: {
        // Every cut-in request is granted: the same position and card come back as the grant.
        auto* request = dynamic_cast<const InvokeCutinCardSkillEvent*>(decoded.get());
        // Content that does not decode to a cut-in request leaves this null and gets no grant.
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
