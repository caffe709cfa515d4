#pragma once
// The battle server of training battles: no network at all, and an opponent that is always ready.
//
// After Connect, one step per frame (Update, called by the battle screen) reports: the room created; the
// room joined; the match followed at once by the opponent's initial data; the opponent's standby. Every
// SYSTEM_TURN_END raised clears the standby, so the next frame delivers another one. A SYSTEM_CARD_STOP
// (cut-in card request) is granted at once; every other raised code is dropped.
//
// The opponent's level (OpponentLevel) is set before Connect. A "passive" opponent never moves, attacks or
// uses a card. The levels that act are played by a TrainingOpponent made at the match from the battle's
// seed (the screen's recorded seed): its character is in the initial data, it picks its cards before
// each standby, and while a turn runs it raises its actions through the screen's online receive path.
#include "battleflow/IBattleServer.h"
#include "battleflow/TrainingOpponent.h"
#include "shell/core/OpponentLevel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tallowmere {

class GameScene;

class MockServer : public IBattleServer {
public:
    // The scene the callbacks go to (set by the scene when it selects the mock); may be null.
    GameScene* Callback = nullptr;

    void Init(const std::string& UserName, const std::string& UserId, int32_t RankId) override;
    void Connect() override { connected = true; }
    int32_t GetRoomHash() const override { return 0; }
    void Disconnect() override {}
    bool InRoom() const override { return true; }
    std::string GetUserId() const override { return "test-user"; }
    std::string GetEnemyId() const override { return "test-user"; }
    std::string GetEnemyName() const override { return "Training"; }
    bool IsMatch() const override { return true; }
    void RaiseEvent(EEventType type, const CustomEventContent& content) override;
    void SetFreeze(bool freeze) override { freeze_ = freeze; }
    bool IsFreeze() const override { return freeze_; }

    // One step of the opponent's script.
    void Update();

    void SetLevel(OpponentLevel level) { level_ = level; }
    OpponentLevel Level() const { return level_; }
    // The opponent that acts, once matched; nullptr for "passive".
    TrainingOpponent* Opponent() const { return opponent_.get(); }

    bool IsConnected() const { return connected; }
    int32_t RankId() const { return rankId_; }

private:
    bool connected = false;
    bool createRoom = false, joinedRoom = false, match = false, initialized = false, start = false;
    bool freeze_ = false;
    int32_t rankId_ = 0;
    OpponentLevel level_ = OpponentLevel::Passive;
    std::unique_ptr<TrainingOpponent> opponent_;
};

} // namespace Tallowmere
