// The battle simulator as it is run: scripts of our own against the sample content (a move, attacks
// that hit the opponent and the player, a status effect that ticks and ends, pause, dumps, received
// contents and their kinds, repeatable runs) and bad input that ends with status 2 and one line; and
// replays of the golden battle recordings, which must end in the state their battles ended in.
#include "support/Process.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

using nlohmann::json;
using Tallowmere::Testing::TempDir;

namespace {

// One finished run of the simulator. A stdout line that is not JSON stays in lines as a discarded
// value, so the index of a line still matches its place in out.
struct SimRun {
    int status = -1;
    std::string out, err;
    std::vector<json> lines; // stdout, one JSON object a line
    std::vector<std::string> errLines;

    // The raised events, as (frame, code, content).
    std::vector<json> Raised() const {
        std::vector<json> r;
        for (const auto& l : lines)
            if (l.contains("raise")) r.push_back(l);
        return r;
    }
    std::vector<json> Raised(const std::string& code) const {
        std::vector<json> r;
        for (const auto& l : Raised())
            if (l["raise"] == code) r.push_back(l);
        return r;
    }
    // Needs a run that printed a state as its last line, so check the status first; the reference
    // lives no longer than this SimRun.
    const json& FinalState() const { return lines.back()["state"]; }
};

// Splits at newlines without adding an empty piece for a final one: two lines give two entries
// whether or not the text ends in a newline, while a blank line in the middle is kept as an empty
// entry.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Runs tallowmere-sim with the arguments and waits for its end (at most 60 s, then it is killed).
SimRun RunSim(const std::vector<std::string>& args) {
    SimRun run;
    Tallowmere::Testing::ProcessResult result = Tallowmere::Testing::RunProcess(TM_SIM, args, 60);
    // A program stopped for overrunning could still exit with 0 on SIGTERM; -1 keeps that from
    // passing as success.
    run.status = result.timedOut ? -1 : result.exitCode;
    run.out = std::move(result.out);
    run.err = std::move(result.err);
    for (const auto& line : SplitLines(run.out))
        run.lines.push_back(json::parse(line, nullptr, false));
    run.errLines = SplitLines(run.err);
    return run;
}

class SimTest : public ::testing::Test {
protected:
    // Writes the script and runs it against the sample content.
    SimRun Script(const std::string& text, std::vector<std::string> extra = {}) {
        // The unnamed stream is closed at the end of this statement, so the script is fully
        // written before the simulator opens it.
        std::ofstream(dir / "script.json") << text;
        std::vector<std::string> args = {"--master", TM_MASTER_DIR, "--script",
                                         (dir / "script.json").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        SimRun run = RunSim(args);
        for (const auto& l : run.lines)
            EXPECT_FALSE(l.is_discarded()) << "a line that is not JSON in:\n" << run.out;
        return run;
    }
    // A script of the two fighters (character 1 and 2 at level 1) with these steps.
    static std::string With(const std::string& steps, int frames = 60) {
        // Doubled braces are fmt's escape for single ones. The steps go in as they are, so callers
        // write plain JSON braces; no steps at all give an empty array.
        return fmt::format(
            R"({{"player":{{"chara":1,"level":1}},"enemy":{{"chara":2,"level":1}},"frames":{},)"
            R"("steps":[{}]}})",
            frames, steps);
    }
    TempDir dir;
};

} // namespace

TEST_F(SimTest, AMoveIsRaisedAndTheStateShowsBothFightersAndEveryPanel) {
    SimRun run = Script(With(R"({"frame":0,"press":"Right"})"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0], json::parse(R"({"frame":0,"raise":"CHARA_MOVE","content":[1,1]})"));
    EXPECT_EQ(run.Raised().size(), 1u);
    EXPECT_EQ(run.lines.back()["frame"], 60);
    const json& state = run.FinalState();
    EXPECT_EQ(state["player"], json::parse(R"({"x":1,"y":1,"hp":600,"max_hp":600,"debuffs":[]})"));
    EXPECT_EQ(state["enemy"], json::parse(R"({"x":5,"y":1,"hp":540,"max_hp":540,"debuffs":[]})"));
    ASSERT_EQ(state["panels"].size(), 18u);
    // Panels come column by column, index = 3x + y: (2,1) is entry 7 and still on the player's
    // side (owner 0), (3,0) is entry 9 and the first of the opponent's (owner 1).
    for (int x = 0, i = 0; x < 6; ++x) {
        for (int y = 0; y < 3; ++y, ++i) {
            const json& p = state["panels"][i];
            EXPECT_EQ(p["x"], x);
            EXPECT_EQ(p["y"], y);
            EXPECT_EQ(p["owner"], x < 3 ? 0 : 1);
            EXPECT_EQ(p["state"], 2);
        }
    }
    EXPECT_EQ(state["own_objects"], json::array());
    EXPECT_EQ(state["enemy_objects"], json::array());
}

TEST_F(SimTest, AnAttackHitsTheOpponentsFighterOnlyInTraining) {
    const std::string script = With(R"({"frame":0,"press":"Z"})");
    // The same press raises the same event in both modes; the difference is the opponent's HP, 540
    // - 8 = 532 in training and an untouched 540 in pvp.
    for (const auto& [mode, hp] :
         std::vector<std::pair<std::string, int>>{{"training", 540 - 8}, {"pvp", 540}}) {
        SimRun run = Script(script, {"--mode", mode});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.Raised().size(), 1u) << mode;
        EXPECT_EQ(run.Raised()[0],
                  json::parse(R"({"frame":0,"raise":"CHARA_ATTACK","content":[0,1,1,9,0]})"));
        EXPECT_EQ(run.FinalState()["enemy"]["hp"], hp)
            << mode << ": online the opponent's client decides its HP";
    }
}

TEST_F(SimTest, ALaunchTakesItsAttributeAndBuffPoints) {
    SimRun run = Script(With(R"({"frame":3,"launch":101,"attribute":"RED","buff":5})"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.Raised().empty());
    // 101 is the launched attack, RED arrives as 1 and the buff is the final 5. Only the first
    // event is compared, so the attack may raise others after it.
    EXPECT_EQ(run.Raised()[0], json::parse(R"({"frame":3,"raise":"CHARA_ATTACK","content":[0,1,101,1,5]})"));
}

TEST_F(SimTest, AReceivedAttackHitsThePlayerWhoseClientRaisesItsHP) {
    // The event comes from the opponent, and the player's own side works out the hit: 600 - 7 =
    // 593, raised once. The hit must land after the frame the attack was received in; how much
    // later is left open.
    SimRun run = Script(With(R"({"frame":5,"receive":{"code":"CHARA_ATTACK","content":[0,1,1,9,0]}})"));
    ASSERT_EQ(run.status, 0) << run.err;
    auto hp = run.Raised("CHARA_HP_CHANGE");
    ASSERT_EQ(hp.size(), 1u) << run.out;
    EXPECT_EQ(hp[0]["content"], json::parse("[593,1]")) << "600 less the opponent character's Atc of 7";
    EXPECT_GT(hp[0]["frame"].get<int>(), 5);
    EXPECT_EQ(run.FinalState()["player"]["hp"], 593);
}

TEST_F(SimTest, AStatusEffectTicksUntilItEnds) {
    // At the default frame time a second is 60 frames: the 6 s effect ends near frame 360, and 420
    // frames leave room to see that nothing ticks after it.
    SimRun run = Script(With(R"({"frame":0,"debuff":1},{"frame":100,"dump":true})", 420));
    ASSERT_EQ(run.status, 0) << run.err;
    auto raised = run.Raised();
    ASSERT_GE(raised.size(), 3u);
    EXPECT_EQ(raised.front(), json::parse(R"({"frame":0,"raise":"CHARA_DEBUFF_ADD","content":[1]})"));
    EXPECT_EQ(raised.back()["raise"], "CHARA_DEBUFF_REMOVE");
    EXPECT_EQ(raised.back()["content"], json::parse("[1]"));
    EXPECT_NEAR(raised.back()["frame"].get<double>(), 360, 2) << "after 6 s";
    auto ticks = run.Raised("CHARA_HP_CHANGE");
    ASSERT_EQ(ticks.size(), 5u) << "5 HP every second";
    // The HP runs 595, 590, 585, 580, 575; the sixth second brings the removal and no sixth tick.
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i]["content"], json::array({600 - 5 * static_cast<int>(i + 1), -1}));

    // Frame 100 lies between the first tick (near 60) and the second (near 120), so the dump must
    // show exactly one: 595. Asking for "state" skips any event line of that frame.
    const json* dump = nullptr;
    for (const auto& l : run.lines)
        if (l.contains("state") && l["frame"] == 100) dump = &l;
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ((*dump)["state"]["player"]["debuffs"], json::parse("[1]"));
    EXPECT_EQ((*dump)["state"]["player"]["hp"], 595);
    EXPECT_EQ(run.FinalState()["player"]["debuffs"], json::array());
    EXPECT_EQ(run.FinalState()["player"]["hp"], 575);
}

TEST_F(SimTest, TheFrameTimeComesFromTheCommandLine) {
    // 30 frames of 0.05 s are 1.5 s, enough for the first tick at 1 / 0.05 = 20 frames. At the
    // default step they would last half a second and no tick would come, so an ignored --dt fails
    // the test.
    SimRun run = Script(With(R"({"frame":0,"debuff":1})", 30), {"--dt", "0.05"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto ticks = run.Raised("CHARA_HP_CHANGE");
    ASSERT_FALSE(ticks.empty());
    EXPECT_NEAR(ticks[0]["frame"].get<double>(), 20, 1) << "a second is 20 frames";
}

TEST_F(SimTest, APausedFieldDoesNothingUntilItResumes) {
    // The hold lasts until frame 20 and the pause until 30, so the held key is let go before the
    // field runs again. The effect then has 50 running frames of the 80, short of the 60 a tick
    // needs; without the pause it would tick near frame 60.
    SimRun run =
        Script(With(R"({"frame":0,"pause":true},{"frame":0,"hold":"Right","for":20},{"frame":0,"debuff":1},
                             {"frame":30,"pause":false},{"frame":31,"press":"Right"})",
                    80));
    ASSERT_EQ(run.status, 0) << run.err;
    auto moves = run.Raised("CHARA_MOVE");
    ASSERT_EQ(moves.size(), 1u) << run.out;
    EXPECT_EQ(moves[0], json::parse(R"({"frame":31,"raise":"CHARA_MOVE","content":[1,1]})"));
    EXPECT_TRUE(run.Raised("CHARA_HP_CHANGE").empty()) << "the effect's timer stood still for half a second";
}

TEST_F(SimTest, StepsActByFrameThenInFileOrder) {
    // The step for frame 10 stands first in the script yet acts after both steps of frame 2. At
    // frame 2 the press precedes the dump, but the move happens in the frame step that follows, so
    // that dump still shows x = 0.
    SimRun run = Script(With(R"({"frame":10,"dump":true},{"frame":2,"press":"Right"},{"frame":2,"dump":true},
                             {"frame":60,"dump":true})"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::pair<int, std::string>> order;
    for (const auto& l : run.lines)
        order.emplace_back(l["frame"].get<int>(),
                           l.contains("raise") ? l["raise"].get<std::string>() : "state");
    // Frame 60 shows twice: the dump asked for, and the final state that ends the output.
    EXPECT_EQ(order, (std::vector<std::pair<int, std::string>>{
                         {2, "state"}, {2, "CHARA_MOVE"}, {10, "state"}, {60, "state"}, {60, "state"}}));
    EXPECT_EQ(run.lines[0]["state"]["player"]["x"], 0) << "the dump came before the move's frame step";
    EXPECT_EQ(run.lines[2]["state"]["player"]["x"], 1);
}

TEST_F(SimTest, ReceivedContentsKeepTheirKindsAndOnesThatDoNotDecodeAreOnlyReported) {
    // A number with a decimal point is taken as a double, even 1.0, while {"int":5} states an
    // integer. The ping with a double is answered; the integer ping and the move that starts with
    // a double are reported on standard error and raise nothing.
    SimRun run = Script(With(R"({"frame":1,"receive":{"code":"TEST_PING","content":[1767225600.25]}},
                             {"frame":2,"receive":{"code":"TEST_PING","content":[{"int":5}]}},
                             {"frame":3,"receive":{"code":"CHARA_MOVE","content":[1.0,2]}},
                             {"frame":4,"receive":{"code":"CHARA_MOVE","content":[{"int":0},{"int":2}]}},
                             {"frame":5,"receive":{"code":"MEASURE_DELAY","content":[0.5]}},
                             {"frame":6,"receive":{"code":"SYSTEM_AREA_CHANGE","content":[5,0,8]}})"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.Raised().size(), 1u) << run.out;
    EXPECT_EQ(run.Raised()[0], json::parse(R"({"frame":1,"raise":"TEST_PONG","content":[1767225600.25]})"));
    // Columns are mirrored as 5 - x, so the opponent's 0 becomes 5. It stood at x = 5 already, so
    // the row, from 1 to 2, is what proves that the move was applied.
    EXPECT_EQ(run.FinalState()["enemy"]["x"], 5) << "mirrored from (0, 2)";
    EXPECT_EQ(run.FinalState()["enemy"]["y"], 2);
    for (const auto& p : run.FinalState()["panels"])
        EXPECT_EQ(p["state"], 2);
    EXPECT_NE(run.err.find("TEST_PING [5] is not answered"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("CHARA_MOVE [1, 2] is not applied: element 0 is a double"), std::string::npos)
        << run.err;
}

// Online, only the local side is decided here and nothing is asked of an API server: no battle-begin
// report (which would fail every 10 s and end the battle), so a step after ten seconds still acts.
TEST_F(SimTest, AnOnlineBattlePlaysTheWholeScriptWithoutAnApiServer) {
    // Frame 900 is 15 s in at 60 frames a second, past the ten-second mark; the press takes the
    // player from row 1 to row 2.
    SimRun run = Script(With(R"({"frame":900,"press":"Down"})", 1000), {"--mode", "pvp"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no request fails, no popup lacks its behaviour";
    ASSERT_EQ(run.Raised().size(), 1u);
    EXPECT_EQ(run.Raised()[0], json::parse(R"({"frame":900,"raise":"CHARA_MOVE","content":[0,2]})"));
    EXPECT_EQ(run.FinalState()["player"]["y"], 2);
}

// Given an API server, an online battle reports to it as the client does; one that refuses ends the
// battle by an error: the run stops there (later steps never act), the state of that frame is the last
// line, and the error goes to standard error with status 3.
TEST_F(SimTest, ABattleThatEndsByAnErrorStopsTheRunWithStatusThree) {
    Tallowmere::Testing::TestHttpServer api;
    auto refuse = [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("{\"message\":\"down for maintenance\"}", "application/json");
    };
    api.Server().Get(".*", refuse);
    api.Server().Post(".*", refuse);
    api.Start();
    constexpr int kFrames = 200000; // far more than the answer takes, however slow the machine
    // The only step sits at frame 199999, inside the script's range, so the lack of its move comes
    // from the run having stopped earlier. fmt turns the doubled braces into single ones before
    // With() inserts the step.
    SimRun run = Script(With(fmt::format(R"({{"frame":{},"press":"Down"}})", kFrames - 1), kFrames),
                        {"--mode", "pvp", "--api", api.Url()});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("the battle ended by an error at frame"), std::string::npos) << run.err;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_LT(run.lines.back()["frame"], kFrames);
    EXPECT_TRUE(run.Raised().empty()) << "the step after the end did nothing";
    EXPECT_FALSE(api.Requests().empty()) << "the report went to the given server";
}

TEST_F(SimTest, ARunWithTheSameScriptAndSeedRepeatsItselfExactly) {
    // Tidal Erosion steals two random panels of the opponent's area: the shared generator decides which.
    const std::string script =
        With(R"({"frame":0,"launch":121},{"frame":20,"press":"Z"},{"frame":40,"launch":166})", 240);
    SimRun first = Script(script, {"--seed", "12345"});
    SimRun second = Script(script, {"--seed", "12345"});
    ASSERT_EQ(first.status, 0) << first.err;
    // Compares the whole output, so the events, their frames and the final state must all agree.
    // The area changes counted below show that the random choice really took place; without one,
    // equal output would say little about the seed.
    EXPECT_EQ(first.out, second.out);
    EXPECT_GT(first.Raised("SYSTEM_AREA_CHANGE").size(), 0u) << first.out;
}

TEST_F(SimTest, BadInputEndsWithStatusTwoAndOneLineOnStandardError) {
    // One bad input and the text its error line must contain. Empty args mean the normal command
    // line with this script; other args are either options added to it or, when they begin with
    // --master, the whole command line.
    struct Case {
        std::string name;
        std::vector<std::string> args; // "$SCRIPT" stands for the written script
        std::string script;
        std::string message;
    };
    const std::string good = With("");
    // Each case has one fault: the script is good where an option is wrong, and the options are
    // normal where the script is, which ties the message to that fault. With() sets 60 frames, so
    // a step at frame 61 is just outside, while one at frame 60 still counts.
    const std::vector<Case> cases = {
        {"no master folder", {"--master", "/nonexistent", "--script", "$SCRIPT"}, good, "is not a folder"},
        {"no script file",
         {"--master", TM_MASTER_DIR, "--script", "/nonexistent.json"},
         good,
         "no such file"},
        {"script not JSON", {}, "{\"player\":", "not JSON"},
        {"script not an object", {}, "[1, 2]", "expected an object"},
        {"missing frames", {}, R"({"player":{"chara":1},"enemy":{"chara":2}})", "\"frames\" is missing"},
        {"unknown key", {}, With(R"({"frame":1,"press":"Space"})"), "unknown key \"Space\""},
        {"unknown code",
         {},
         With(R"({"frame":1,"receive":{"code":"CHARA_JUMP","content":[]}})"),
         "unknown code \"CHARA_JUMP\""},
        {"unknown step key", {}, With(R"({"frame":1,"jump":true})"), "unknown key \"jump\""},
        {"two actions", {}, With(R"({"frame":1,"press":"Z","dump":true})"), "one action per step"},
        {"no action", {}, With(R"({"frame":1})"), "no action"},
        {"hold without for", {}, With(R"({"frame":1,"hold":"Left"})"), ".for is missing"},
        {"step after the end", {}, With(R"({"frame":61,"dump":true})"), "out of range"},
        {"unknown character",
         {},
         R"({"player":{"chara":99},"enemy":{"chara":2},"frames":1})",
         "no character 99"},
        {"unknown attack", {}, With(R"({"frame":1,"launch":9999})"), "no attack 9999"},
        {"unknown status effect", {}, With(R"({"frame":1,"debuff":77})"), "no status effect 77"},
        {"content of another kind",
         {},
         With(R"({"frame":1,"receive":{"code":"CHARA_MOVE","content":[true]}})"),
         "content[0]"},
        {"integer too large",
         {},
         With(R"({"frame":1,"receive":{"code":"CHARA_MOVE","content":[4294967296,1]}})"),
         "does not fit"},
        {"unknown mode", {"--mode", "arena"}, good, "--mode"},
        {"an API server that is no web address", {"--api", "ftp://example"}, good, "--api"},
        {"bad seed", {"--seed", "twelve"}, good, "--seed"},
        {"bad dt", {"--dt", "-1"}, good, "--dt"},
        {"unknown option", {"--speed", "2"}, good, "--speed"},
        {"missing script option", {"--master", TM_MASTER_DIR}, good, "--script"},
    };
    const std::string scriptPath = (dir / "script.json").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(scriptPath) << c.script;
        std::vector<std::string> args = c.args;
        bool own = !args.empty() && args[0] == "--master";
        // The standard options go in front, so a bad seed gives --master, its folder, --script,
        // its file, --seed, twelve. The case without a script option starts with --master and
        // therefore gets none added.
        if (!own) args.insert(args.begin(), {"--master", TM_MASTER_DIR, "--script", scriptPath});
        for (auto& a : args)
            if (a == "$SCRIPT") a = scriptPath;
        SimRun run = RunSim(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "") << "nothing on standard output";
        ASSERT_EQ(run.errLines.size(), 1u) << run.err;
        EXPECT_EQ(run.errLines[0].rfind("tallowmere-sim: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(SimTest, UnreadableMasterDocumentsAreBadInput) {
    for (const char* name : {"Attacks", "Character", "Common"}) {
        SCOPED_TRACE(name);
        // A fresh copy per pass, so damage to one document neither reaches the sample content nor
        // carries over to the next name.
        TempDir master;
        for (const auto& entry : std::filesystem::directory_iterator(TM_MASTER_DIR))
            std::filesystem::copy(entry.path(), master / entry.path().filename().string());
        std::ofstream(master / name) << "{\"broken\": ";
        std::ofstream(dir / "script.json") << With("");
        SimRun run = RunSim({"--master", master.Path().string(), "--script", (dir / "script.json").string()});
        EXPECT_EQ(run.status, 2);
        ASSERT_EQ(run.errLines.size(), 1u) << run.err;
        EXPECT_NE(run.err.find(name), std::string::npos) << run.err;

        // The same document, now absent rather than damaged, must be refused with the same status;
        // the script and the other documents are unchanged.
        std::filesystem::remove(master / name);
        run = RunSim({"--master", master.Path().string(), "--script", (dir / "script.json").string()});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("no such file"), std::string::npos) << run.err;
    }
}

// ---- replays ----

namespace {

// The golden replays: battles the end-to-end tests recorded over the real relay (tests/golden/replays/,
// written again with TM_UPDATE_GOLDEN=1 by RelayStateCheckTest).
std::vector<std::filesystem::path> GoldenReplays() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(TM_SOURCE_DIR) / "tests" /
                                                             "golden" / "replays"))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // directory_iterator gives no fixed order; sorting makes files[0] the same recording on each
    // run over the same folder.
    std::sort(files.begin(), files.end());
    return files;
}

SimRun Replay(const std::filesystem::path& log) {
    return RunSim({"--master", TM_MASTER_DIR, "--replay", log.string()});
}

} // namespace

// Every golden recording, replayed headless, reaches every own digest of its turn ends and ends in the
// state digest its battle ended in; the two sides of one battle agree on each other's side.
TEST_F(SimTest, GoldenReplaysEndInTheStateTheirBattlesEndedIn) {
    auto files = GoldenReplays();
    // Without this an empty folder would let the loop below pass with nothing replayed.
    ASSERT_GE(files.size(), 2u);
    std::map<std::string, json> ends;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        SimRun run = Replay(file);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.lines.size(), 1u) << run.out;
        const json& end = run.lines[0];
        EXPECT_EQ(end["matches"], true);
        EXPECT_EQ(end["digest"], end["recorded"]["digest"]);
        EXPECT_EQ(end["departures"], 0);
        EXPECT_EQ(end["skipped"], 0);
        EXPECT_GT(end["turn_ends"].get<int>(), 0);
        EXPECT_TRUE(end["state"].contains("panels"));
        ends[file.stem().string()] = end;
    }
    // The two names are the two sides of one battle, so a's own side must be b's enemy side and
    // the other way round. The check is left out when either recording is absent.
    if (ends.count("relay_ten_turns_a") && ends.count("relay_ten_turns_b")) {
        EXPECT_EQ(ends["relay_ten_turns_a"]["own"], ends["relay_ten_turns_b"]["enemy"]);
        EXPECT_EQ(ends["relay_ten_turns_a"]["enemy"], ends["relay_ten_turns_b"]["own"]);
    }
}

// A recording whose events no longer lead to its end (one HP change altered) is reported with status 4;
// a file that is not a battle log gives status 2 and one line.
TEST_F(SimTest, AReplayThatDepartsFromItsRecordingOrIsNoLogIsReported) {
    auto files = GoldenReplays();
    ASSERT_FALSE(files.empty());
    std::ifstream in(files[0]);
    json doc = json::parse(in);
    // The last own HP change: nothing later sets that HP again.
    json& entries = doc["replay"]["entries"];
    bool altered = false;
    // Counts down without wrapping: i-- compares before it subtracts, so the first entry looked at
    // is size - 1 and the last possible one is 0. The defaults given to value() keep entries
    // without these fields from matching.
    for (size_t i = entries.size(); i-- > 0 && !altered;) {
        json& e = entries[i];
        if (e.value("o", "") == "me" && e.value("c", -1) == 2) {
            // One point less, say 593 to 592, is still a well-formed entry, so the replay runs
            // through and fails on the comparison, not on reading.
            e["v"][0] = e["v"][0].get<int>() - 1;
            altered = true;
        }
    }
    ASSERT_TRUE(altered) << "the golden battle has an own HP change";
    std::ofstream(dir / "altered.json") << doc.dump();
    SimRun run = Replay(dir / "altered.json");
    EXPECT_EQ(run.status, 4) << run.err;
    // A replay that departs still prints its one summary line; status 4 tells it from unreadable
    // input, which gives 2 and no output.
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0]["matches"], false);

    std::ofstream(dir / "nolog.json") << R"({"replay": {"version": 1}})";
    SimRun bad = Replay(dir / "nolog.json");
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("replay: \"mode\" is missing"), std::string::npos) << bad.err;
    EXPECT_EQ(RunSim({"--master", TM_MASTER_DIR}).status, 2) << "one of --script and --replay";
}
