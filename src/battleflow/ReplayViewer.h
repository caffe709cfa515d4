#pragma once
// The replay part of the battle log viewer: a real field ("ReplayField", a BattleField under
// "ReplayArea") on which a recorded battle plays back with play, pause, a step of one recorded frame and
// the speeds ×0.5, ×1, ×2 and ×4 ("Button_Play", "Button_Pause", "Button_Step", "Button_Speed" with
// "Text_Speed"); "Text_Frame" shows the frame, "Text_Players" who fought, "Text_Replay" what the replay
// found (the turn ends passed, and at the end whether the field reached the state the battle ended in).
//
// Time: while it plays, the replay's battle time moves with the real time times the speed, the
// recorded entries up to it are applied, and the App runs at that speed (so the field's attacks and
// effects move with it); the field stops and runs as it did in the battle. Paused or stepping, the App
// runs at its normal speed. Leaving (Stop, or the owner's end) gives the App its normal speed back.
#include "battleflow/BattleRecording.h"
#include "battleflow/BattleReplay.h"

#include <memory>
#include <string>

namespace Tallowmere {

namespace Platform {
class Node;
class Text;
} // namespace Platform
class FieldManager;

class ReplayViewer {
public:
    static constexpr double kSpeeds[4] = {0.5, 1, 2, 4};

    // Finds the parts below the screen's node and binds the buttons.
    void Bind(Platform::Node& root);
    // A fresh field with the recording on it, paused at frame 0; false (and nothing loaded) when the
    // field cannot take it.
    bool Load(const BattleMasterData& master, const BattleRecording& recording, std::string* error = nullptr);
    // Shows a message where the field stands, and no replay.
    void ShowMessage(const std::string& message);

    void Play();
    void Pause();
    void Step();
    void CycleSpeed();
    // Once per frame of the screen.
    void Update();
    // The App at its normal speed again.
    void Stop();

    bool Loaded() const { return replay_ != nullptr; }
    bool Playing() const { return playing_; }
    double Speed() const { return kSpeeds[speed_]; }
    int32_t Frame() const;
    const BattleReplay* Replay() const { return replay_.get(); }
    FieldManager* Field() const { return field_; }

private:
    void Finish();
    void ShowState();
    void SetTimeScale(double scale);

    Platform::Node* area_ = nullptr;
    Platform::Node* fieldNode_ = nullptr;
    FieldManager* field_ = nullptr;
    Platform::Text* textFrame_ = nullptr;
    Platform::Text* textSpeed_ = nullptr;
    Platform::Text* textPlayers_ = nullptr;
    Platform::Text* textReplay_ = nullptr;
    Platform::Node* noReplay_ = nullptr;
    std::unique_ptr<BattleReplay> replay_;
    bool playing_ = false, stepping_ = false, finished_ = false;
    int speed_ = 1;
    double time_ = 0;
};

} // namespace Tallowmere
