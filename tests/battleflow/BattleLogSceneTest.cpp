// The log viewer screen: a pasted log lists one row per entry with its date, title and colour by owner;
// text that is not a log shows the error popup and an empty list. The battles the device kept are listed
// newest first; one of them, opened, plays back on the replay field with play, pause, a step of one
// frame and four speeds, and ends in the state its battle ended in.
#include "battleflow/BattleLogScene.h"

#include "GameFlowFixture.h"
#include "battle/FieldManager.h"
#include "battle/StateDigest.h"
#include "battleflow/BattleFlowBehaviours.h"
#include "battleflow/BattleLogStore.h"
#include "platform/Scenes.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/PopupCommon.h"
#include "support/TestSupport.h"

#include <fmt/format.h>
#include <fstream>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

// Drives the viewer through its loaded scene: text goes in by the input field and results are read
// back from the nodes. Both pointers belong to the scene that SetUp loads, so they are usable only
// while it stays loaded.
class BattleLogSceneTest : public HeadlessTest {
protected:
    void SetUp() override {
        RegisterPopupBehaviours();
        RegisterBattleFlowBehaviours();
        Platform::Node* node = Platform::Scenes::Load("BattleLogScene", Platform::LoadMode::Single);
        ASSERT_NE(node, nullptr);
        Frames(2);
        screen = node->GetBehaviour<BattleLogScene>();
        ASSERT_NE(screen, nullptr);
        field = node->FindDeep<Platform::InputField>("InputField_Json");
        ASSERT_NE(field, nullptr);
    }
    // The text must be in the field before SetJson, which takes no argument; two frames then pass
    // before a test looks at the result.
    void Read(const std::string& text) {
        field->SetText(text);
        screen->SetJson();
        Frames(2);
    }
    // Gives null when the list, its content node or the index is missing. The tests use the result
    // unchecked, so they should assert RowCount first.
    Platform::Node* Row(size_t i) {
        Platform::Node* list = Platform::Scenes::Get("BattleLogScene")->FindDeep("ScrollView_Logs");
        Platform::Node* content = list ? list->FindDeep("Content") : nullptr;
        return content && i < content->ChildCount() ? content->Child(i) : nullptr;
    }
    BattleLogScene* screen = nullptr;
    Platform::InputField* field = nullptr;
};

} // namespace

TEST_F(BattleLogSceneTest, APastedLogListsItsEntriesColouredByOwner) {
    Read(R"({"logs": [
        {"time": 1775012400.25, "type": "CHARA_MOVE", "owner": "me", "value": {"x": 2, "y": 1}},
        {"time": 1775012401.5, "type": "CHARA_HP_CHANGE", "owner": "enemy", "value": {"hp": 500}}]})");
    ASSERT_EQ(screen->RowCount(), 2u);
    auto text = [&](size_t row, const char* name) { return Row(row)->FindDeep<Platform::Text>(name); };
    // 1775012400 seconds is 03:00:00 UTC on 1 April 2026, so the expected text is in UTC, and the
    // fraction .25 appears as 250 milliseconds.
    EXPECT_EQ(text(0, "Text_Date")->GetText(), "2026/04/01\n03:00:00.250");
    EXPECT_EQ(text(0, "Text_Title")->GetText(), "CHARA_MOVE") << "an entry read back names its code";
    EXPECT_EQ(text(0, "Text_Title")->GetColor(), (Platform::Color{1, 0, 0, 1}));
    EXPECT_EQ(text(1, "Text_Title")->GetColor(), (Platform::Color{0, 75 / 255.f, 1, 1}));
    EXPECT_FLOAT_EQ(Row(0)->Size().y, 95);

    // An empty logs array is still a valid log, unlike the broken text of the next test; it must
    // leave no rows from the read before.
    Read(R"({"logs": []})");
    EXPECT_EQ(screen->RowCount(), 0u) << "a new read clears the list";
}

TEST_F(BattleLogSceneTest, TextThatIsNotALogShowsTheErrorPopupAndAnEmptyList) {
    // A valid log is read first so that the zero rows below prove that the failed read cleared the
    // list, not that it was never filled.
    Read(R"({"logs": [{"time": 1, "type": "CHARA_MOVE", "owner": "me", "value": {}}]})");
    ASSERT_EQ(screen->RowCount(), 1u);
    Read("not json at all");
    EXPECT_EQ(screen->RowCount(), 0u);
    // Searched from the application root, so the check does not depend on which node the popup
    // hangs under.
    auto* popup = App().Root().GetBehaviourInChildren<PopupCommon>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Text_Title->GetText(), "エラー");
    EXPECT_EQ(popup->TextDescription->GetText(), "ギョエ〜ッ、エラーが発生したンゴ！");
}

namespace {

// The viewer with the sample master data loaded and the golden battles as this device's stored logs.
class BattleLogReplayTest : public BattleLogSceneTest {
protected:
    // The master data and the log files are put in place before the base SetUp loads the scene,
    // because the tests expect the stored list to be filled with no further call.
    void SetUp() override {
        LoadSampleMasterStore(DataManager::Ensure());
        GameManager::Ensure().MasterDataLoaded = true;
        const auto golden = std::filesystem::path(TM_SOURCE_DIR) / "tests" / "golden" / "replays";
        std::filesystem::create_directories(BattleLogStore::Folder());
        int n = 0;
        // The counter goes into the last digit of the seconds: a is stored as 030000 and b as
        // 030001, so b is one second newer and becomes StoredLog_0. copy_file throws if the target
        // already exists, so the folder must not hold these names beforehand.
        for (const char* name : {"relay_ten_turns_a.json", "relay_ten_turns_b.json"})
            std::filesystem::copy_file(golden / name,
                                       BattleLogStore::Folder() /
                                           fmt::format("battle_20260401_03000{}_000.json", n++));
        BattleLogSceneTest::SetUp();
    }
    // The replay member of a golden log.
    static nlohmann::json Golden(const std::string& side) {
        // A missing golden file makes the parse throw, which fails the test instead of comparing
        // against empty data.
        std::ifstream in(std::filesystem::path(TM_SOURCE_DIR) / "tests" / "golden" / "replays" /
                         ("relay_ten_turns_" + side + ".json"));
        return nlohmann::json::parse(in)["replay"];
    }
    Platform::Text* TextOf(const char* name) {
        return Platform::Scenes::Get("BattleLogScene")->FindDeep<Platform::Text>(name);
    }
    // Returns false for a missing button so that the caller's ASSERT_TRUE stops the test. The
    // handler is invoked directly and one frame follows, which counts as playback time if the
    // press started playing.
    bool Press(const char* name) {
        auto* button = Platform::Scenes::Get("BattleLogScene")->FindDeep<Platform::Button>(name);
        if (!button) return false;
        button->onClick.Invoke();
        Frames(1);
        return true;
    }
};

} // namespace

TEST_F(BattleLogReplayTest, AStoredBattlePlaysBackStepsAndEndsInTheStateItsBattleEndedIn) {
    ASSERT_EQ(screen->StoredCount(), 2u);
    Platform::Node* newest = Platform::Scenes::Get("BattleLogScene")->FindDeep("StoredLog_0");
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->FindDeep<Platform::Text>("Text_Opponent")->GetText(), Golden("b")["enemy"]["name"])
        << "b's log, the newest";
    EXPECT_EQ(newest->FindDeep<Platform::Text>("Text_Result")->GetText(), "負け") << "b lost on HP";

    Platform::Node* older = Platform::Scenes::Get("BattleLogScene")->FindDeep("StoredLog_1");
    ASSERT_NE(older, nullptr);
    // The older entry is opened, which is side a; the names below are therefore compared with
    // Golden("a").
    older->FindDeep<Platform::Button>("Button")->onClick.Invoke();
    Frames(1);
    ReplayViewer& viewer = screen->Viewer();
    ASSERT_TRUE(viewer.Loaded());
    const int32_t frames = viewer.Replay()->Frames();
    EXPECT_EQ(TextOf("Text_Frame")->GetText(), "0 / " + std::to_string(frames));
    EXPECT_GT(screen->RowCount(), 100u) << "its entries are listed too";
    EXPECT_EQ(TextOf("Text_Players")->GetText(), Golden("a")["me"]["name"].get<std::string>() + "  VS  " +
                                                     Golden("a")["enemy"]["name"].get<std::string>());

    // Step: one frame, then still.
    ASSERT_TRUE(Press("Button_Step"));
    EXPECT_EQ(viewer.Frame(), 1);
    // Five further frames without a press show that a step does not leave playback running.
    Frames(5);
    EXPECT_EQ(viewer.Frame(), 1);

    // Speeds in turn; playing moves on, pausing stops.
    std::vector<std::string> speeds;
    // Four presses go once round the cycle from ×1 and end on ×1 again, so the play below starts
    // at normal speed.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Press("Button_Speed"));
        speeds.push_back(TextOf("Text_Speed")->GetText());
    }
    EXPECT_EQ(speeds, (std::vector<std::string>{"×2", "×4", "×0.5", "×1"}));
    ASSERT_TRUE(Press("Button_Play"));
    Frames(60);
    const int32_t played = viewer.Frame();
    // A lower bound and not an exact count: 61 application frames have run, including the one
    // inside Press, and the test does not fix how they map to replay frames.
    EXPECT_GT(played, 40);
    ASSERT_TRUE(Press("Button_Pause"));
    Frames(30);
    // played was read before the pause, and Press runs a frame after invoking the handler, so
    // equality also requires the pause to take effect before that frame.
    EXPECT_EQ(viewer.Frame(), played);

    // To the end at ×4.
    ASSERT_TRUE(Press("Button_Speed"));
    // The second press is needed because the cycle goes from ×1 through ×2 to ×4.
    ASSERT_TRUE(Press("Button_Speed"));
    EXPECT_EQ(TextOf("Text_Speed")->GetText(), "×4");
    ASSERT_TRUE(Press("Button_Play"));
    ASSERT_TRUE(RunUntil([&] { return viewer.Frame() >= frames; }, 60));
    Frames(2);
    EXPECT_FALSE(viewer.Playing());
    // Looks for the words "it matched" anywhere in the text, so the rest of the message can change
    // without breaking the test.
    EXPECT_NE(TextOf("Text_Replay")->GetText().find("一致しました"), std::string::npos)
        << TextOf("Text_Replay")->GetText();
    // Computes the digest of the final field here and compares it with the recorded one, so the
    // result does not rest on the screen's own message alone.
    EXPECT_EQ(FieldStateDigest(*viewer.Field()), viewer.Replay()->Recording().GetFinal()->digest);
    EXPECT_DOUBLE_EQ(App().Time().timeScale, 1.0) << "the App runs at its normal speed again";
}

// The text has a logs array but no replay member. That is not an error: the row is listed as
// usual, the viewer stays unloaded and the notice node is switched on.
TEST_F(BattleLogReplayTest, ALogWithoutAReplayListsItsEntriesAndSaysSo) {
    Read(R"({"logs": [{"time": 1, "type": "CHARA_MOVE", "owner": "me", "value": {}}]})");
    EXPECT_EQ(screen->RowCount(), 1u);
    EXPECT_FALSE(screen->Viewer().Loaded());
    EXPECT_TRUE(Platform::Scenes::Get("BattleLogScene")->FindDeep("Text_NoReplay")->ActiveSelf());
}
