#pragma once
// Plays a recorded online battle (BattleRecording) back on a real field in playback: both fighters as
// they started, the shared generator seeded as the battle seeded it, and every recorded entry applied in
// order at its frame: this client's own events as the changes they stood for, the opponent's as the
// battle screen applied them, the field stopping and running as it did. The field then shows the battle
// and ends in the state the recording ended in; every own digest the recording holds is checked on the
// way (a replay that departs from it counts it).
//
// Driving: the caller owns the frame loop. ApplyThrough(frame) applies the entries up to that frame;
// the caller steps the App between frames, with the battle time of each frame (TimeOfFrame) when it
// wants the field to move as it moved.
#include "battle/BattleScene.h"
#include "battleflow/BattleRecording.h"
#include "masterdata/BattleMasterData.h"
#include "shell/core/Xorshift.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class FieldManager;

// The battle scene of a replay: both players' level parameters, the master data, and raise operations
// that do nothing (in playback nothing decides a change).
class ReplayScene : public QuietBattleScene {
public:
    ReplayScene(const BattleMasterData& master, const BattleRecording& recording);
    GameModeType GetGameMode() const override { return GameModeType::PvP; }
    const st_LevelData& GetPlayer1Params() const override { return player1_; }
    const st_LevelData& GetPlayer2Params() const override { return player2_; }
    const BattleMasterData& GetMasterData() const override { return master_; }

private:
    const BattleMasterData& master_;
    st_LevelData player1_, player2_;
};

class BattleReplay {
public:
    BattleReplay(const BattleMasterData& master, BattleRecording recording);

    // Sets up the field (not yet initialised, with its two fighters) for the replay: playback, the
    // players' fighters, HP and bodies, the seeded generator, the field stopped. False (with a reason)
    // when the field cannot take it (no fighters, another size).
    bool Start(FieldManager& field, std::string* error = nullptr);

    // Applies every entry of frames up to and including `frame`.
    void ApplyThrough(int32_t frame);
    // Applies every frame in turn, and between two frames runs `step` with the recorded time between them
    // (at least a microsecond), so the field moves as it did.
    void PlayToEnd(const std::function<void(double seconds)>& step);
    // The frame the next entry belongs to; Frames() once all are applied.
    int32_t NextEntryFrame() const;
    int32_t Frames() const { return recording_.Frames(); }
    int32_t AppliedThrough() const { return appliedThrough_; }
    bool Done() const { return next_ >= recording_.Entries().size(); }
    // The battle time at the start of a frame: interpolated between the recorded entries (0 at frame 0).
    double TimeOfFrame(int32_t frame) const;
    // The frame whose start the battle time has reached.
    int32_t FrameAtTime(double time) const;
    // Whether the recorded field was running after what has been applied.
    bool Running() const { return running_; }

    const BattleRecording& Recording() const { return recording_; }
    // Own digests of the recording that this replay did not reach at their turn end.
    int32_t Departures() const { return departures_; }
    // The events that did not decode (left out), and the turn ends passed.
    int32_t Skipped() const { return skipped_; }
    int32_t TurnEnds() const { return turnEnds_; }

private:
    void Apply(const BattleRecording::Entry& entry);

    const BattleMasterData& master_;
    BattleRecording recording_;
    ReplayScene scene_;
    Xorshift random_{uint64_t{1}};
    FieldManager* field_ = nullptr;
    size_t next_ = 0;
    int32_t appliedThrough_ = -1;
    bool running_ = false;
    int32_t departures_ = 0, skipped_ = 0, turnEnds_ = 0;
    struct Knot {
        int32_t frame;
        double time;
    };
    std::vector<Knot> knots_;
};

} // namespace Tallowmere
