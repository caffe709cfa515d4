// A whole training battle in the window under Xvfb, against the real sandbox server started with a
// fresh data folder: with "--start training" the player creates an account and signs in on the start
// screen, the battle opens, the script picks a card, moves, attacks, uses the card, sees the opponent's
// HP fall and leaves; the screenshots of the selection and the battle show the field, both fighters and
// the card strip.
#include "SandboxProcesses.h"
#include "SdlTestSupport.h"
#include "platform/Picture.h"

#include <filesystem>
#include <fstream>
#include <set>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The number of distinct colours among a sample of the picture's pixels.
size_t Colours(const Platform::Picture& picture) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < picture.rgba.size(); i += 4 * 89)
        colours.insert(static_cast<uint32_t>(picture.rgba[i]) << 16 |
                       static_cast<uint32_t>(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2]);
    return colours.size();
}

} // namespace

TEST(TrainingBattleWindowTest, SignInStartTrainingPickMoveAttackUseACardAndLeave) {
    std::string why;
    if (!EnsureDisplay(why)) GTEST_SKIP() << why;
    TempDir dir;
    SandboxServer server(dir / "server", SourceDir() / "data" / "master");
    ASSERT_TRUE(server.Ready()) << server.Failure();
    const auto data = dir / "client";
    std::filesystem::create_directories(data);
    const auto shots = BinaryDir() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string select = (shots / "training_select.png").string();
    const std::string battle = (shots / "training_battle.png").string();
    const nlohmann::json steps = nlohmann::json::parse(R"([
        {"wait_for": "InitialScene/Button_ClickToStart", "timeout": 30},
        {"click": "InitialScene/Button_ClickToStart"},
        {"wait_for": "InitialScene/Input_Mail", "timeout": 20},
        {"click": "InitialScene/Button_RegisterWithMail", "comment": "a new account through the start screen"},
        {"wait_for": "PopupRegisterMail/Input_Mail"},
        {"type": "PopupRegisterMail/Input_Mail", "text": "trainee@example.com"},
        {"type": "PopupRegisterMail/Input_Pass", "text": "candle-light"},
        {"type": "PopupRegisterMail/Input_Pass_Confirm", "text": "candle-light"},
        {"click": "PopupRegisterMail/OKButton"},
        {"wait_for": "PopupCommon/OKButton", "timeout": 20},
        {"click": "PopupCommon/OKButton"},
        {"wait": 0.6},
        {"type": "InitialScene/Input_Mail", "text": "trainee@example.com"},
        {"type": "InitialScene/Input_Pass", "text": "candle-light"},
        {"click": "InitialScene/Button_LoginWithMail"},
        {"wait_for": "GameScene", "timeout": 30, "comment": "signed in: the training battle opens"},
        {"wait_for": "PopupSelectCard/DeckThumb_0", "timeout": 30},
        {"wait": 1},
        {"click": "PopupSelectCard/DeckThumb_0", "comment": "slot 0 is focused at the start: one press picks it"},
        {"expect_active": "PopupSelectCard/DeckThumb_0/Selected", "is": true},
        {"screenshot": "SELECT"},
        {"click": "PopupSelectCard/DecideButton"},
        {"wait_for": "GameScene/SelectedCardThumbs/Thumb_0", "timeout": 5},
        {"wait": 1.5},
        {"expect_text": "GameScene/Text_Turn", "equals": "TURN 1"},
        {"click": "GameScene/Button_Right"},
        {"wait": 0.3},
        {"click": "GameScene/Button_Attack"},
        {"wait": 0.6},
        {"click": "GameScene/Button_Attack"},
        {"wait": 0.8},
        {"expect_text": "GameScene/PlayerChara2/PlayerHPText", "not_equals": "540"},
        {"expect_text": "GameScene/PlayerChara2/PlayerHPText", "not_equals": "600"},
        {"expect_text": "GameScene/PlayerChara2/PlayerHPText", "not_equals": "700"},
        {"screenshot": "BATTLE"},
        {"click": "GameScene/Button_Card"},
        {"wait": 2.5},
        {"expect_active": "GameScene/SelectedCardThumbs/Thumb_0", "is": false},
        {"click": "GameScene/BackButton"},
        {"wait_for": "RootScene", "timeout": 10, "comment": "home again"}
    ])");
    std::string text = steps.dump();
    text.replace(text.find("SELECT"), 6, select);
    text.replace(text.find("BATTLE"), 6, battle);
    WriteFile(dir / "script.json", text);

    // The file store of the credentials (no secret service in the run); no leak check at exit (see the
    // window client test). The script's own waits are bounded; the outer limit only ends a hang: the
    // window renders in software, and a loaded machine takes minutes (80 s alone beside one build).
    auto r = RunProcess(ClientExecutable(),
                        {"--data", data.string(), "--api", server.Url(), "--ca-file",
                         server.Certificate().string(), "--start", "training", "--script",
                         (dir / "script.json").string()},
                        600, {.environment = {"DBUS_SESSION_BUS_ADDRESS=", "ASAN_OPTIONS=detect_leaks=0"}});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& file : {select, battle}) {
        std::string error;
        auto picture = Platform::Picture::Load(file, &error);
        ASSERT_TRUE(picture) << file << ": " << error;
        EXPECT_EQ(picture->width, 1280);
        EXPECT_EQ(picture->height, 720);
        EXPECT_GT(Colours(*picture), 40u) << file << " looks blank";
    }
}
