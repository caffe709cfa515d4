// The battle log viewer in the real client, headless, against the real sandbox server (its file store
// serves the master data the replay needs): two recorded battles stand in the device's data folder as
// the client keeps them; the script opens the viewer with "--start BattleLogScene", picks the newest,
// steps through its first frames, plays, pauses, and plays it to the end at ×4, where the field reaches
// the state the battle ended in.
#include "SandboxProcesses.h"

#include <filesystem>

using namespace Tallowmere::Testing;

TEST(BattleLogScriptTest, TheViewerReplaysTheLastBattleAndStepsThroughIt) {
    TempDir dir;
    SandboxServer server(dir / "server", SourceDir() / "data" / "master");
    ASSERT_TRUE(server.Ready()) << server.Failure();
    const auto logs = dir / "client" / "battle_logs";
    std::filesystem::create_directories(logs);
    const auto golden = SourceDir() / "tests" / "golden" / "replays";
    std::filesystem::copy_file(golden / "relay_ten_turns_b.json", logs / "battle_20260401_030000_000.json");
    std::filesystem::copy_file(golden / "relay_ten_turns_a.json", logs / "battle_20260401_030100_000.json");
    ClientRun run = RunClientScript(server, dir / "client", ScriptFile("battle_log_replay.json"), dir.Path(),
                                    120, {"--start", "BattleLogScene"});
    EXPECT_EQ(run.exitCode, 0) << "stdout:\n" << run.out << "\nstderr:\n" << run.err.substr(0, 6000);
}
