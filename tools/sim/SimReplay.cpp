/*
 * Plays a recorded battle again under a fixed clock and compares its end state with the recorded
 * one. RunReplay reads the master documents and the recording, builds a battle field inside an
 * App, and lets BattleReplay feed the recorded events to it before each frame's step. The final
 * state and digests go to out as one line, messages and the log report to err. The exit code sets
 * bad input, a field that cannot be built and a differing digest apart from success, which
 * includes a recording without a final state.
 */
#include "SimReplay.h"

#include "SimCommon.h"
#include "SimRunner.h"
#include "battle/BattleBehaviours.h"
#include "battle/FieldManager.h"
#include "battle/StateDigest.h"
#include "battleflow/BattleRecording.h"
#include "battleflow/BattleReplay.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Node.h"
#include "platform/Templates.h"

#include <cmath>
#include <fmt/format.h>
#include <ostream>

namespace Tallowmere::Sim {

int RunReplay(const ReplayOptions& options, std::ostream& out, std::ostream& err) {
    auto bad = [&](const std::string& message) {
        err << "tallowmere-sim: " << message << '\n';
        return kExitBadInput;
    };
    // Declared before the App and so destroyed after it: the clock goes back to the system's only
    // when the App is gone.
    RunEnvironment environment;
    Platform::Log::Capture log;
    BattleMasterData master;
    std::string error;
    if (!LoadMaster(options.master, master, error)) return bad(error);
    auto text = ReadFile(options.log, error);
    if (!text) return bad(error);
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded()) return bad(fmt::format("{}: not JSON", options.log.string()));
    // Takes either a bare recording or an object that holds one under "replay".
    const nlohmann::json& replayJson = doc.is_object() && doc.contains("replay") ? doc["replay"] : doc;
    auto recording = BattleRecording::FromJson(replayJson);
    if (!recording) return bad(fmt::format("{}: {}", options.log.string(), recording.Error()));

    Platform::Clock::SetFixedUnixMillis(kStartMillis);
    Platform::Clock::SetLocalOffsetSeconds(0);
    RunDataDir dataDir;
    Json line;
    bool differs = false;
    {
        Platform::AppConfig config;
        config.dataDir = dataDir.Path();
        config.secretService = false;
        Platform::App app(config);
        RegisterBattleBehaviours();
        Platform::Node* node = Platform::Templates::Create("BattleField", &app.Root());
        FieldManager* field = node ? node->GetBehaviour<FieldManager>() : nullptr;
        if (!field) {
            err << "tallowmere-sim: the battle field could not be built (are the layouts of assets/ui "
                   "there?)\n";
            ReportLog(log.Records(), err);
            return kExitFailure;
        }
        BattleReplay replay(master, std::move(*recording));
        if (!replay.Start(*field, &error)) return bad(fmt::format("{}: {}", options.log.string(), error));
        // Applies once more than it steps: 3 frames mean events through 0, 1, 2 and 3 but three
        // steps, so events due at the very end still count in the digest.
        for (int32_t frame = 0; frame <= replay.Frames(); ++frame) {
            replay.ApplyThrough(frame);
            if (frame == replay.Frames()) break;
            const double t = replay.TimeOfFrame(frame);
            // Times that run backwards give a step of zero, never a negative one.
            const double dt = std::max(0.0, replay.TimeOfFrame(frame + 1) - t);
            Platform::Clock::SetFixedUnixMillis(kStartMillis + std::llround(t * 1000.0));
            app.Step(dt);
        }
        const uint32_t digest = FieldStateDigest(*field);
        line["frame"] = replay.Frames();
        line["state"] = StateJson(*field);
        line["digest"] = digest;
        line["own"] = SideStateDigest(*field, PlayerSide::PLAYER);
        line["enemy"] = SideStateDigest(*field, PlayerSide::ENEMY);
        const auto& recorded = replay.Recording().GetFinal();
        if (recorded) {
            line["recorded"] = {
                {"digest", recorded->digest}, {"own", recorded->own}, {"enemy", recorded->enemy}};
            line["matches"] = recorded->digest == digest;
            // The whole field's digest alone decides; the digests of the two sides help to find
            // where a difference lies.
            differs = recorded->digest != digest;
        } else {
            line["recorded"] = nullptr; // the battle was left before its end
        }
        line["turn_ends"] = replay.TurnEnds();
        line["departures"] = replay.Departures();
        line["skipped"] = replay.Skipped();
    }
    out << Line(line) << '\n';
    out.flush();
    ReportLog(log.Records(), err);
    return differs ? kExitDiffers : kExitOk;
}

} // namespace Tallowmere::Sim
