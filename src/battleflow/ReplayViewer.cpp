/*
 * Plays a recorded battle back on a real field: Load builds the field and the replay, Play, Step
 * and Update apply recorded entries up to a frame, and ShowState turns the result into text. The
 * battle time is what they share: Update adds to it, Step sets it to the time of its frame, and
 * the replay translates it into a frame. Play, Pause and Step return early until a Load has
 * succeeded. Reaching the last frame by playing or stepping ends in Finish, after which only a new
 * Load lets playback start again.
 */
#include "battleflow/ReplayViewer.h"

#include "battle/BattleBehaviours.h"
#include "battle/FieldManager.h"
#include "battle/StateDigest.h"
#include "platform/App.h"
#include "platform/LocalText.h"
#include "platform/Node.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/CommonUtils.h"

#include <fmt/format.h>

namespace Tallowmere {

using Platform::LocalText;

namespace {
void SetShown(Platform::Node* node, bool shown) {
    if (node) node->SetActive(shown);
}
} // namespace

void ReplayViewer::Bind(Platform::Node& root) {
    area_ = root.FindDeep("ReplayArea");
    fieldNode_ = root.FindDeep("ReplayField");
    textFrame_ = root.FindDeep<Platform::Text>("Text_Frame");
    textSpeed_ = root.FindDeep<Platform::Text>("Text_Speed");
    textPlayers_ = root.FindDeep<Platform::Text>("Text_Players");
    textReplay_ = root.FindDeep<Platform::Text>("Text_Replay");
    noReplay_ = root.FindDeep("Text_NoReplay");
    auto bind = [&root](const char* name, std::function<void()> action) {
        // A button missing from the layout is skipped. The actions hold a plain pointer to this
        // viewer, so it has to outlive the clicks.
        if (auto* button = root.FindDeep<Platform::Button>(name)) button->onClick.Add(std::move(action));
    };
    bind("Button_Play", [this] { Play(); });
    bind("Button_Pause", [this] { Pause(); });
    bind("Button_Step", [this] { Step(); });
    bind("Button_Speed", [this] { CycleSpeed(); });
    // The layout's field stands empty until a replay is loaded.
    if (fieldNode_) fieldNode_->SetActive(false);
    ShowState();
}

bool ReplayViewer::Load(const BattleMasterData& master, const BattleRecording& recording,
                        std::string* error) {
    // The old replay goes before anything can fail, so each false return below leaves Loaded()
    // false.
    Stop();
    replay_.reset();
    field_ = nullptr;
    finished_ = false;
    time_ = 0;
    if (!area_) {
        if (error) *error = "the viewer has no replay area";
        return false;
    }
    // A fresh field for every replay, where the layout put the first one.
    Platform::Vec3 position{0, 0, 0};
    Platform::Vec2 scale{1, 1};
    // Position and scale are read before the old node is destroyed. Without a node the new field
    // gets the origin and scale 1.
    if (fieldNode_) {
        position = fieldNode_->LocalPosition();
        scale = fieldNode_->Scale();
        fieldNode_->Destroy();
    }
    RegisterBattleBehaviours();
    fieldNode_ = Platform::Templates::Create("BattleField", area_);
    field_ = fieldNode_ ? fieldNode_->GetBehaviour<FieldManager>() : nullptr;
    if (!field_) {
        if (error) *error = "the battle field could not be built";
        return false;
    }
    fieldNode_->SetName("ReplayField");
    fieldNode_->SetLocalPosition(position);
    fieldNode_->SetScale(scale);
    fieldNode_->SetSiblingIndex(0); // beneath the texts of the area
    // Held locally until Start accepts the field, so a refused recording never becomes replay_.
    // The new node then stays hidden, and the next Load replaces it.
    auto replay = std::make_unique<BattleReplay>(master, recording);
    if (!replay->Start(*field_, error)) {
        fieldNode_->SetActive(false);
        return false;
    }
    replay_ = std::move(replay);
    // Applies the entries of frame 0 at once, so the opening state is there before Play.
    replay_->ApplyThrough(0);
    SetShown(noReplay_, false);
    if (textPlayers_)
        textPlayers_->SetText(fmt::format("{}  VS  {}", recording.Me().name, recording.Enemy().name));
    ShowState();
    return true;
}

void ReplayViewer::ShowMessage(const std::string& message) {
    Stop();
    replay_.reset();
    field_ = nullptr;
    if (fieldNode_) fieldNode_->SetActive(false);
    if (auto* text = dynamic_cast<Platform::Text*>(noReplay_)) text->SetText(message);
    SetShown(noReplay_, true);
    if (textPlayers_) textPlayers_->SetText("");
    ShowState();
}

int32_t ReplayViewer::Frame() const {
    return replay_ ? std::max(0, replay_->AppliedThrough()) : 0;
}

void ReplayViewer::Play() {
    if (!replay_ || finished_) return;
    // The field is not released here: the next Update sets its pause from whether the battle was
    // running at that time.
    playing_ = true;
    stepping_ = false;
    SetTimeScale(Speed());
    ShowState();
}

void ReplayViewer::Pause() {
    if (!replay_) return;
    // time_ is left alone, so Play goes on from the same moment.
    playing_ = false;
    SetTimeScale(1);
    if (field_) field_->SetPause(true);
    ShowState();
}

void ReplayViewer::Step() {
    if (!replay_ || finished_) return;
    playing_ = false;
    SetTimeScale(1);
    const int32_t frame = Frame() + 1;
    replay_->ApplyThrough(frame);
    // Moves the clock to the stepped frame, so a later Play continues from there and not from
    // where the last Update stood.
    time_ = replay_->TimeOfFrame(frame);
    // The field moves for this one frame if it ran then, and stops again at the next.
    if (field_) field_->SetPause(!replay_->Running());
    stepping_ = true;
    // Finish pauses the field at once, so the last frame gets no movement of its own.
    if (frame >= replay_->Frames()) Finish();
    ShowState();
}

void ReplayViewer::CycleSpeed() {
    // The 4 is the length of kSpeeds and must change with it. From the initial index 1, clicks
    // give ×2, ×4, ×0.5 and ×1 again.
    speed_ = (speed_ + 1) % 4;
    if (playing_) SetTimeScale(Speed());
    ShowState();
}

void ReplayViewer::Update() {
    if (!replay_ || !field_) return;
    // Ends the step one Update after it was made, which gives the field the time in between to
    // move.
    if (stepping_) {
        stepping_ = false;
        field_->SetPause(true);
    }
    if (!playing_) return;
    // Uses the unscaled time because the App's time scale already holds the speed. At ×2, 0.02 s
    // of real time adds 0.04 s; the scaled delta would count the speed twice.
    time_ += Platform::App::Current().Time().unscaledDeltaTime * Speed();
    replay_->ApplyThrough(replay_->FrameAtTime(time_));
    field_->SetPause(!replay_->Running());
    if (replay_->AppliedThrough() >= replay_->Frames()) Finish();
    ShowState();
}

void ReplayViewer::Finish() {
    playing_ = false;
    finished_ = true;
    SetTimeScale(1);
    if (field_) field_->SetPause(true);
}

void ReplayViewer::Stop() {
    // Keeps the replay, its time and finished_; Load and ShowMessage drop the replay themselves.
    playing_ = false;
    stepping_ = false;
    SetTimeScale(1);
}

void ReplayViewer::SetTimeScale(double scale) {
    // The scale acts on the whole App, so Pause, Step, Finish and Stop each set it back to 1.
    if (Platform::App::HasCurrent()) Platform::App::Current().Time().timeScale = scale;
}

void ReplayViewer::ShowState() {
    if (textSpeed_) textSpeed_->SetText(fmt::format("×{}", Speed()));
    if (textFrame_)
        textFrame_->SetText(replay_ ? fmt::format("{} / {}", Frame(), replay_->Frames()) : "0 / 0");
    if (!textReplay_) return;
    if (!replay_) {
        textReplay_->SetText("");
        return;
    }
    LocalText line =
        LocalText::Bilingual("ターン終了 {0}回", "{0} turn ends").Format(std::to_string(replay_->TurnEnds()));
    if (replay_->Departures() > 0)
        line += LocalText::Bilingual("　記録と違うターン終了: {0}", "  differing from the record: {0}")
                    .Format(std::to_string(replay_->Departures()));
    if (finished_) {
        // The end state is judged only after the last frame, since the recorded digest describes
        // the field at the battle's end.
        const auto& recorded = replay_->Recording().GetFinal();
        if (!recorded) {
            line +=
                LocalText::Bilingual("　終了前に終わったバトルです", "  the battle was left before its end");
        } else if (field_ && FieldStateDigest(*field_) == recorded->digest) {
            line += LocalText::Bilingual("　最後の状態は記録と一致しました",
                                         "  the end state matches the record");
        } else {
            line += LocalText::Bilingual("　最後の状態が記録と一致しません",
                                         "  the end state differs from the record");
        }
    }
    textReplay_->SetLabel(line);
}

} // namespace Tallowmere
