// The client executable: automation scripts headless and in the window (exit codes, the failing step and
// the tree), and the settings from the command line and the config file.
#include "SdlTestSupport.h"
#include "platform/Picture.h"
#include "platform/Storage.h"

#include <set>

using namespace Tallowmere;
using Tallowmere::Testing::ClientExecutable;
using Tallowmere::Testing::RunProcess;
using Tallowmere::Testing::TempDir;

namespace {

// Runs the client as a separate process and judges it only from outside, by its exit code, its
// output and the files it leaves. A test first puts its script or settings into the temporary
// folder with Write, then hands the returned path to Client, which keeps the client's own data in
// a subfolder of that same folder. The tests tell four endings apart: 0 for a good run, 1 for a
// script step that failed, 2 for settings that were refused and 3 for a window without a display.
class ClientTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& content) {
        auto file = dir / name;
        // EXPECT, because an ASSERT cannot be used in a function that returns a value; after a
        // failed write the test is marked failed but goes on.
        EXPECT_TRUE(Platform::WriteFileAtomically(file, content));
        return file.string();
    }
    Testing::ProcessResult Client(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        // args is a copy, so the caller's list stays as it was; the data folder goes in front and
        // the test's own options follow it.
        args.insert(args.begin(), {"--data", (dir / "data").string()});
        return RunProcess(ClientExecutable(), args, 60, {.environment = env});
    }
    TempDir dir;
};

} // namespace

TEST_F(ClientTest, AHeadlessScriptThatPassesExitsZero) {
    auto script = Write("pass.json", R"([
        {"wait_for": "BootScene/Button_ShowQuestion"},
        {"click": "BootScene/Button_ShowQuestion"},
        {"wait_for": "PopupCommon/NGButton"},
        {"expect_text": "PopupCommon/Text_NG", "equals": "いいえ"},
        {"click": "PopupCommon/NGButton"},
        {"expect_text": "BootScene/Text_Result", "equals": "NG"},
        {"wait": 0.3},
        {"expect_active": "PopupCommon", "is": false},
        {"screenshot": "never.png"}
    ])");
    auto r = Client({"--headless", "--start", "BootScene", "--script", script});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The skipped screenshot counts as passed: it is the ninth of the nine steps.
    EXPECT_NE(r.out.find("all 9 steps passed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("screenshot never.png skipped"), std::string::npos) << r.out;
}

TEST_F(ClientTest, AFailingScriptExitsOneWithTheStepAndTheTree) {
    auto script = Write("fail.json", R"([
        {"click": "BootScene/Button_ShowMessage"},
        {"expect_text": "PopupCommon/Text_Title", "equals": "Wrong"}
    ])");
    auto r = Client({"--headless", "--start", "BootScene", "--script", script});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // Steps count from 1, so the click is step 1 and the text check step 2. The step is printed
    // from parsed JSON, whose keys come out sorted: "equals" stands before "expect_text" although
    // the script has them the other way round.
    EXPECT_NE(
        r.err.find(
            R"(step 2 {"equals":"Wrong","expect_text":"PopupCommon/Text_Title"}: the text is "お知らせ")"),
        std::string::npos)
        << r.err;
    auto tree = r.err.find("visible tree:\n");
    ASSERT_NE(tree, std::string::npos) << r.err;
    // 14 is the length of "visible tree:" with its line break. With exceptions off, bad JSON gives
    // a discarded value that the array check below catches; the tree must be the last thing on
    // stderr, since text after it would fail the parse.
    auto dump = nlohmann::json::parse(r.err.substr(tree + 14), nullptr, false);
    ASSERT_TRUE(dump.is_array()) << r.err;
    // The popup is still open because the run stopped at the failing step. ASSERT, as the two
    // lines below index into the array.
    ASSERT_EQ(dump.size(), 2u);
    EXPECT_EQ(dump[0]["name"], "BootScene");
    EXPECT_EQ(dump[1]["name"], "PopupCommon");
}

TEST_F(ClientTest, BadSettingsAreRefusedWithTheReason) {
    auto badJson = Write("bad.json", "{ not json");
    auto unknown = Write("unknown.json", R"({"api": "http://127.0.0.1:1", "colour": "red"})");
    auto wrongType = Write("type.json", R"({"frames": "ten"})");
    auto badScript = Write("script.json", R"([{"click": "A", "timout": 1}])");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case pairs arguments with a part of the expected message. 70000 is refused because a
    // port ends at 65535.
    Case cases[] = {
        {{"--lang", "fr"}, "language 'fr' is neither ja nor en"},
        {{"--relay", "localhost"}, "\"relay\" must be host:port: localhost"},
        {{"--relay", "localhost:70000"}, "must be host:port"},
        {{"--api", "ftp://example.org"}, "\"api\" must start with http:// or https://"},
        {{"--store", "127.0.0.1:8480"}, "\"store\" must start with http:// or https://"},
        {{"--screen", "big"}, "is not a screen size"},
        {{"--frames", "-3"}, "--frames"},
        {{"--font", "/nonexistent.ttf"}, "the font '/nonexistent.ttf' does not exist"},
        {{"--config", badJson}, "not JSON"},
        {{"--config", unknown}, "unknown setting \"colour\""},
        {{"--config", wrongType}, "\"frames\" takes a whole number"},
        {{"--script", badScript}, "'timout' does not belong to a 'click' step"},
        {{"--start", "NoSuchScreen"}, "there is no screen named 'NoSuchScreen'"},
        {{"--no-such-option"}, "--no-such-option"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        auto args = c.args;
        // Should a bad setting slip through, the run still ends by itself after two frames. For
        // the "--frames -3" case a valid value follows the bad one, and the client must refuse all
        // the same.
        args.push_back("--headless");
        args.push_back("--frames");
        args.push_back("2");
        auto r = Client(args);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(ClientTest, TheConfigFileSetsWhatTheCommandLineDoesNot) {
    // The unknown screen is a probe: being refused for it proves that "start" came from the file.
    auto config = Write("config.json", R"({"start": "NoSuchScreen", "headless": true, "frames": 3,
                                            "lang": "en", "relay": "127.0.0.1:9000"})");
    auto fromFile = Client({"--config", config});
    EXPECT_EQ(fromFile.exitCode, 2);
    EXPECT_NE(fromFile.err.find("NoSuchScreen"), std::string::npos) << fromFile.err;
    // Only "start" is replaced; "headless" and "frames" still come from the file and let this run
    // end without a window.
    auto overridden = Client({"--config", config, "--start", "BootScene"});
    EXPECT_EQ(overridden.exitCode, 0) << overridden.err;
    // tallowmere.json in the data folder is read without --config.
    Write("data/tallowmere.json", R"({"lang": "de"})");
    // The unsupported language serves as the probe here, since no argument names it.
    auto fromData = Client({"--headless", "--frames", "2"});
    EXPECT_EQ(fromData.exitCode, 2);
    EXPECT_NE(fromData.err.find("language 'de'"), std::string::npos) << fromData.err;
}

TEST_F(ClientTest, AScriptInTheWindowTakesScreenshots) {
    std::string why;
    if (!Testing::EnsureDisplay(why)) GTEST_SKIP() << why;
    auto shot = (dir / "shot.png").string();
    // The path is spliced into the JSON as it is, so it must hold no character that JSON would
    // need escaped.
    auto script = Write("shot.json", R"([
        {"click": "BootScene/Button_ShowMessage"},
        {"wait": 0.3},
        {"screenshot": ")" + shot + R"("},
        {"click": "PopupCommon/OKButton"},
        {"expect_text": "BootScene/Text_Result", "equals": "OK"}
    ])");
    // The window's system libraries (X, GL, D-Bus) are unloaded before a leak check at exit could name
    // them, so that check is off for this run; the headless runs and the window tests in this process
    // keep it.
    auto r = Client({"--start", "BootScene", "--script", script}, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string error;
    auto picture = Platform::Picture::Load(shot, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 1280);
    EXPECT_EQ(picture->height, 720);
    std::set<uint32_t> colours;
    // Takes every 97th pixel, about 9,500 of the 921,600. As 1280 is no multiple of 97, the
    // sampled columns shift from row to row instead of forming stripes.
    for (size_t i = 0; i < picture->rgba.size(); i += 4 * 97)
        colours.insert(static_cast<uint32_t>(picture->rgba[i]) << 16 |
                       static_cast<uint32_t>(picture->rgba[i + 1]) << 8 | picture->rgba[i + 2]);
    EXPECT_GT(colours.size(), 20u) << "a blank screenshot";
}

TEST_F(ClientTest, WithoutADisplayTheWindowedClientSaysSoInsteadOfRunningUnseen) {
    // The frame limit ends the run even if a window does open.
    auto r = Client({"--frames", "2"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("no display to open a window on"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}
