/*
 * Plays a recorded battle again on a given field by applying its entries frame by frame. Start
 * prepares the field and the fighters, then PlayToEnd, or a caller of ApplyThrough, alternates
 * between applying entries and letting the field run for the recorded time. Apply hands events to
 * the own or the opponent's side and compares the state with own digests recorded at turn ends.
 * TimeOfFrame and FrameAtTime convert between frames and battle time through the knots built by
 * the constructor.
 */
#include "battleflow/BattleReplay.h"

#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/StateDigest.h"
#include "battleflow/FieldEvents.h"
#include "battleflow/GameEvents.h"

#include <algorithm>

namespace Tallowmere {

// The fighters' parameters come from the master data at hand, not from the recording; the recorded
// maximum HP is set later, in Start.
ReplayScene::ReplayScene(const BattleMasterData& master, const BattleRecording& recording)
    : master_(master), player1_(master.GetCharacterParams(recording.Me().chara_id, recording.Me().chara_lv)),
      player2_(master.GetCharacterParams(recording.Enemy().chara_id, recording.Enemy().chara_lv)) {}

// The parameter has been moved from by the time scene_ is built, so scene_ reads the member
// recording_, which must therefore be declared before it in the class.
BattleReplay::BattleReplay(const BattleMasterData& master, BattleRecording recording)
    : master_(master), recording_(std::move(recording)), scene_(master_, recording_) {
    // The battle time is known at frame 0, at every entry (the first of a frame counts) and at the end.
    knots_.push_back({0, 0});
    for (const auto& e : recording_.Entries())
        if (e.frame > knots_.back().frame) knots_.push_back({e.frame, e.time});
    if (recording_.Frames() > knots_.back().frame) knots_.push_back({recording_.Frames(), recording_.Time()});
}

bool BattleReplay::Start(FieldManager& field, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!field.IsInitialized()) field.Init(scene_);
    if (field.FieldSize.x != recording_.FieldSize().x || field.FieldSize.y != recording_.FieldSize().y)
        return fail("the recorded field has another size than this one");
    MyChara* me = field.PlayerChara1;
    EnemyChara* opponent = field.PlayerChara2;
    if (!me || !opponent) return fail("the field has no fighters");
    field_ = &field;
    field.SetPlayback(true);
    random_ = Xorshift(recording_.Seed());
    field.SetRandomXor(&random_);
    field.playerSide.OpponentCharaParams = scene_.GetPlayer2Params();
    field.enemySide.OwnCharaParams = scene_.GetPlayer2Params();
    auto setUp = [this](BaseChara& fighter, const BattleRecording::Player& player, PanelPos at) {
        fighter.GetNode().SetActive(true);
        fighter.SetMaxHP(player.max_hp);
        fighter.BaseChara::MoveCharactor(at.x, at.y);
        CharacterDetail chara = master_.GetCharacterData(player.chara_id);
        if (chara.CharaId != 0) fighter.SetCharaBodyData(chara.ResourceId);
    };
    setUp(*me, recording_.Me(), {0, 1});
    setUp(*opponent, recording_.Enemy(), {field.ReverseXPosition(0), 1});
    // Matches the recording, whose running state starts as false: the first "run" entry sets the
    // field going.
    field.SetPause(true);
    running_ = false;
    next_ = 0;
    appliedThrough_ = -1;
    return true;
}

void BattleReplay::PlayToEnd(const std::function<void(double seconds)>& step) {
    for (int32_t frame = 0; frame <= Frames(); ++frame) {
        ApplyThrough(frame);
        // Two frames may carry the same time; the lower limit keeps the step above zero.
        if (frame < Frames()) step(std::max(1e-6, TimeOfFrame(frame + 1) - TimeOfFrame(frame)));
    }
}

void BattleReplay::ApplyThrough(int32_t frame) {
    if (!field_) return;
    const auto& entries = recording_.Entries();
    // next_ moves forward here, so calling this for an earlier frame applies nothing again.
    while (next_ < entries.size() && entries[next_].frame <= frame)
        Apply(entries[next_++]);
    appliedThrough_ = std::max(appliedThrough_, frame);
}

int32_t BattleReplay::NextEntryFrame() const {
    const auto& entries = recording_.Entries();
    return next_ < entries.size() ? entries[next_].frame : recording_.Frames();
}

void BattleReplay::Apply(const BattleRecording::Entry& entry) {
    FieldManager& field = *field_;
    if (!entry.isEvent) {
        running_ = entry.run;
        field.SetPause(!entry.run);
        return;
    }
    const auto code = static_cast<EEventType>(entry.code);
    const bool own = entry.owner == BattleLogger::OWNER::ME;
    if (code == EEventType::SYSTEM_STATE_DIGEST) {
        // This client's own digest at a turn end: the replay must hold the same state there.
        auto digest = StateDigestEvent::Deserialize(entry.content);
        if (!digest) {
            ++skipped_;
        } else if (own) {
            ++turnEnds_;
            // A difference is counted and the replay carries on. Opponent digests are decoded but
            // not compared.
            if (SideStateDigest(field, PlayerSide::PLAYER) != digest->Digest) ++departures_;
        }
        return;
    }
    if (!IsAssignedEventType(entry.code)) return;
    std::string why;
    auto event = EventCreator::CreateFrom(code, entry.content, &why);
    if (!event) {
        // Codes without a class (ping, pong, delay) change nothing; a content that does not decode did
        // not change anything on the battle either.
        if (code != EEventType::TEST_PING && code != EEventType::TEST_PONG &&
            code != EEventType::MEASURE_DELAY)
            ++skipped_;
        return;
    }
    if (own) {
        ApplyOwnFieldEvent(field, *event);
    } else {
        ApplyOpponentFieldEvent(field, *event);
    }
}

double BattleReplay::TimeOfFrame(int32_t frame) const {
    // Between the known points around the frame (knots_ is in frame order, one point per frame).
    auto after = std::upper_bound(knots_.begin(), knots_.end(), frame,
                                  [](int32_t f, const Knot& k) { return f < k.frame; });
    if (after == knots_.begin()) return knots_.empty() ? 0 : knots_.front().time;
    const Knot& k0 = *(after - 1);
    if (after == knots_.end() || frame == k0.frame) return k0.time;
    const Knot& k1 = *after;
    return k0.time + (k1.time - k0.time) * static_cast<double>(frame - k0.frame) /
                         static_cast<double>(k1.frame - k0.frame);
}

// Finds the last frame whose time is not after the given one, or 0 for a negative time. The search
// needs times that do not fall from frame to frame, which FromJson checks for the entries.
int32_t BattleReplay::FrameAtTime(double time) const {
    int32_t lo = 0, hi = recording_.Frames();
    while (lo < hi) {
        // Rounded up because lo may be set to mid: with lo 4 and hi 5, rounding down would pick 4
        // again and the loop would not end.
        int32_t mid = lo + (hi - lo + 1) / 2;
        if (TimeOfFrame(mid) <= time) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

} // namespace Tallowmere
