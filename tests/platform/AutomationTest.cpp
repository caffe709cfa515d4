// UI automation: scripts run headless against a small test screen (clicks, typing, keys, waits and
// expectations), a failing step's report and tree dump, bounded waits, script errors, and paths that
// start at the topmost open popup.
#include "platform/Behaviour.h"
#include "platform/FileDrop.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "platform/automation/AutomationTree.h"
#include "platform/automation/PopupTag.h"
#include "platform/automation/ScriptRunner.h"
#include "support/TestSupport.h"

using namespace Tallowmere::Platform;
using namespace Tallowmere::Platform::Automation;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TempDir;

namespace {

// The test screen's behaviour: a counter button, a field echoed into a text, key and press recorders.
class CounterScreen : public Behaviour {
public:
    // Looks up the parts the handlers write to before adding the handlers, since both use the
    // stored pointers.
    void Awake() override {
        count = Require<Text>("Text_Count");
        echo = Require<Text>("Text_Echo");
        Require<Button>("Button_Add")->onClick.Add([this] {
            ++clicks;
            count->SetText(std::to_string(clicks));
        });
        // Counts notifications, not characters, so a test can tell one change per typing from one
        // change per letter.
        Require<InputField>("Input_Name")->onValueChanged.Add([this](const std::string& t) {
            ++changes;
            echo->SetText("Hello " + t);
        });
    }
    void Update() override {
        // GetKey is true on each frame the key is down, so zFrames measures a hold in frames,
        // while GetKeyDown makes enterPresses count separate presses.
        if (App::Current().Input().GetKey(Key::Z)) ++zFrames;
        if (App::Current().Input().GetKeyDown(Key::Enter)) ++enterPresses;
    }
    // Keeps the values in order, so a test sees both that the pause came and that it ended.
    void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
    std::vector<bool> pauses;
    Text* count = nullptr;
    Text* echo = nullptr;
    int clicks = 0, changes = 0, zFrames = 0, enterPresses = 0;
};

// Records how long the pointer stayed down on its node.
class PressTimer : public Behaviour {
public:
    bool HandlesPointer() const override { return true; }
    void OnPointerDown(const PointerEvent&) override { down = App::Current().Time().unscaledTime; }
    // Measured on the unscaled clock, the same one the tests read for elapsed time.
    void OnPointerUp(const PointerEvent&) override { held = App::Current().Time().unscaledTime - down; }
    // The -1 in held means that no press has been released yet, which a press of zero length could
    // not be mistaken for.
    double down = 0, held = -1;
};

// Adds nothing of its own. Being a Behaviour, it can be attached by name from a template, and its
// PopupTag base marks the node as a popup for path lookup and dumps.
class TestPopupTag : public Behaviour, public PopupTag {};

// Fixture that loads CounterScreen as the only screen and runs JSON scripts against it. Tests read
// the results from the runner, from the counters in behaviour, or from the node tree.
class AutomationTest : public HeadlessTest {
protected:
    void SetUp() override {
        // The templates below refer to these behaviours by name, so the names are registered
        // before anything is created from them.
        RegisterBehaviour<CounterScreen>("CounterScreen");
        RegisterBehaviour<PressTimer>("PressTimer");
        RegisterBehaviour<TestPopupTag>("TestPopupTag");
        // Text_Count lies two levels down, under Panel and Row, so the tests can reach it by paths
        // that leave levels out. Button_Add carries a PressTimer and a label child. Inner is
        // itself active but sits under the inactive Hidden.
        Templates::Add("CounterScreen", nlohmann::json::parse(R"({
            "kind": "Image", "color": "#101820", "behaviours": ["CounterScreen"],
            "children": [
                {"name": "Panel", "children": [
                    {"name": "Row", "children": [
                        {"name": "Text_Count", "kind": "Text", "text": "0", "position": [0, 200], "size": [200, 40]}
                    ]}
                ]},
                {"name": "Button_Add", "kind": "Button", "position": [-300, 0], "size": [160, 60],
                 "behaviours": ["PressTimer"],
                 "children": [{"name": "Label", "kind": "Text", "text": "+1"}]},
                {"name": "Input_Name", "kind": "InputField", "position": [200, 0], "size": [300, 50]},
                {"name": "Text_Echo", "kind": "Text", "position": [200, -100], "size": [400, 40]},
                {"name": "Hidden", "active": false, "children": [{"name": "Inner", "kind": "Text"}]}
            ]
        })"));
        // A popup stretched over its parent. The tag on its root makes it an open popup while it
        // is active, and Fill gives the dump an image with a fill value to report.
        Templates::Add("TestPopup", nlohmann::json::parse(R"({
            "kind": "Image", "anchor": "stretch", "color": "#00000080", "behaviours": ["TestPopupTag"],
            "children": [{"name": "Text_Title", "kind": "Text", "text": "first"},
                         {"name": "Fill", "kind": "Image", "fillMethod": "horizontal", "fill": 0.25}]
        })"));
        screen = Scenes::Load("CounterScreen", LoadMode::Single);
        // Points into the loaded screen, so it is valid only as long as that screen is.
        behaviour = screen->GetBehaviour<CounterScreen>();
    }
    // Runs a script given as JSON text; the runner stays for inspection.
    ScriptRunner& Run(const char* json, int maxFrames = 5000) {
        std::string error;
        // A script that does not parse fails the expectation and is replaced by an empty one, so
        // the test goes on without reading an empty result.
        auto steps = ParseScript(nlohmann::json::parse(json), error);
        EXPECT_TRUE(steps) << error;
        // Replaces the previous runner. A reference returned by an earlier Run no longer gives
        // that run's results, so check them before calling Run again.
        runner.emplace(App(), steps ? std::move(*steps) : std::vector<ScriptStep>{});
        // Simulated frames of 1/60 s, so the default limit of 5000 is about 83 s of app time.
        // Reaching the limit fails the test here, apart from any failing step.
        EXPECT_TRUE(runner->Run(1.0 / 60, maxFrames)) << "the script did not finish";
        return *runner;
    }

    Node* screen = nullptr;
    CounterScreen* behaviour = nullptr;
    // Optional because a runner is built from its steps, which exist only once a test calls Run.
    std::optional<ScriptRunner> runner;
};

} // namespace

// Covers the ways a path can match: a direct child, a part deeper down with its parents left out
// (Text_Count), and one with only some named (Panel/Text_Count). For expect_active, a part under
// an inactive parent and a part that does not exist both count as not active.
TEST_F(AutomationTest, AScriptClicksTypesAndChecksTexts) {
    auto& r = Run(R"([
        {"wait_for": "CounterScreen/Button_Add"},
        {"click": "CounterScreen/Button_Add"},
        {"click": "CounterScreen/Label", "comment": "a label passes the press to its button"},
        {"expect_text": "CounterScreen/Text_Count", "equals": "2"},
        {"type": "CounterScreen/Input_Name", "text": "Alice"},
        {"expect_text": "CounterScreen/Text_Echo", "equals": "Hello Alice"},
        {"expect_text": "CounterScreen/Input_Name", "contains": "lic"},
        {"type": "CounterScreen/Input_Name", "text": "ボブ"},
        {"expect_text": "CounterScreen/Text_Echo", "not_equals": "Hello Alice"},
        {"expect_text": "CounterScreen/Panel/Text_Count", "equals": "2"},
        {"expect_active": "CounterScreen/Inner", "is": false},
        {"expect_active": "CounterScreen/Nowhere", "is": false},
        {"expect_active": "CounterScreen/Row", "is": true}
    ])");
    EXPECT_TRUE(r.Passed()) << r.Failure();
    EXPECT_EQ(behaviour->clicks, 2);
    // Two type steps give two changes, although "Alice" alone has five letters.
    EXPECT_EQ(behaviour->changes, 2) << "each typing fires the change handler once";
    EXPECT_EQ(screen->Find<InputField>("Input_Name")->GetText(), "ボブ") << "typing replaces the text";
}

TEST_F(AutomationTest, KeysHoldsWaitsAndLongPressesLastTheirTime) {
    auto& r = Run(R"([
        {"key": "enter"},
        {"hold": "Z", "seconds": 0.5},
        {"wait": 0.25},
        {"long_press": "CounterScreen/Button_Add", "seconds": 0.8}
    ])");
    EXPECT_TRUE(r.Passed()) << r.Failure();
    EXPECT_EQ(behaviour->enterPresses, 1);
    // 0.5 s at 60 frames a second is 30 frames. One either way is allowed for the frames on which
    // the key goes down and up.
    EXPECT_NEAR(behaviour->zFrames, 30, 1);
    // The tolerance is one and a half frames, 0.025 s.
    EXPECT_NEAR(screen->FindDeep("Button_Add")->GetBehaviour<PressTimer>()->held, 0.8, 1.5 / 60);
    // The three timed steps add up to 1.55 s and run one after another. The 0.1 s of slack leaves
    // room for the key step and the frames between steps.
    EXPECT_NEAR(App().Time().unscaledTime, 0.5 + 0.25 + 0.8, 0.1);
}

TEST_F(AutomationTest, APauseStepSendsTheApplicationToTheBackgroundAndBack) {
    // The wait between the two pause steps has to finish while the application is paused, so the
    // script's own clock must go on in the background.
    auto& r = Run(R"([{"pause": true}, {"wait": 0.1}, {"pause": false}])");
    EXPECT_TRUE(r.Passed()) << r.Failure();
    EXPECT_EQ(behaviour->pauses, (std::vector<bool>{true, false}));
    EXPECT_FALSE(App().ApplicationPaused());
}

TEST_F(AutomationTest, ADropFileStepReportsTheFileToTheListenersAsAFileAddress) {
    FileDropListener listener;
    std::vector<std::string> urls;
    listener.Listen([&](const std::string& url) { urls.push_back(url); });
    auto& r = Run(R"([{"drop_file": "/tmp/the icon.png"}])");
    EXPECT_TRUE(r.Passed()) << r.Failure();
    EXPECT_EQ(urls, (std::vector<std::string>{"file:///tmp/the%20icon.png"}));
    listener.Stop();
    // Drops the file straight through the app, without a script, after the listener has stopped.
    App().DropFile("/tmp/again.png");
    EXPECT_EQ(urls.size(), 1u) << "a stopped listener hears no more";
}

TEST_F(AutomationTest, AFailingStepStopsTheScriptWithOneLineAndTheTree) {
    auto& r = Run(R"([
        {"click": "CounterScreen/Button_Add"},
        {"expect_text": "CounterScreen/Text_Count", "equals": "5"},
        {"click": "CounterScreen/Button_Add"}
    ])");
    EXPECT_FALSE(r.Passed());
    // Steps are counted from 1. The step is printed with its keys sorted, so "equals" comes before
    // "expect_text" although the script has them the other way round.
    EXPECT_EQ(r.Failure(),
              R"(step 2 {"equals":"5","expect_text":"CounterScreen/Text_Count"}: the text is "1" )"
              R"(and does not equal "5")");
    EXPECT_EQ(r.Failure().find('\n'), std::string::npos);
    // The first click ran and the third step did not, so the count stays at 1.
    EXPECT_EQ(behaviour->clicks, 1) << "nothing runs after the failing step";
    const auto& dump = r.FailureDump();
    // One entry for the one loaded screen, as no popup is open. The ASSERT keeps the lines below
    // from indexing an empty dump.
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0]["name"], "CounterScreen");
    // The name has to come first in each printed node. With sorted keys "children" would come
    // before it.
    EXPECT_EQ(dump[0].begin().key(), "name");
}

TEST_F(AutomationTest, APasswordFieldShowsOnlyItsMaskToScriptsDumpsAndFailures) {
    // Set on the live field before the script runs, so the typing already goes into a password
    // field.
    screen->Find<InputField>("Input_Name")->contentType = ContentType::Password;
    Tallowmere::Testing::TempDir dir;
    const std::string file = (dir / "dump.json").string();
    // Put together at run time because the dump goes into a temporary directory. The last step
    // compares with the very text that was typed and must still fail, since scripts see the mask.
    std::string script = R"([{"type": "CounterScreen/Input_Name", "text": "s3cret"}, {"dump": ")" + file +
                         R"("}, {"expect_text": "CounterScreen/Input_Name", "equals": "s3cret"}])";
    auto& r = Run(script.c_str());
    EXPECT_FALSE(r.Passed());
    // Six asterisks for the six characters of "s3cret".
    EXPECT_NE(r.Failure().find("the text is \"******\""), std::string::npos) << r.Failure();
    // Checks the failure's tree and the file written by the dump step alike. A file that cannot be
    // read becomes an empty string, which then fails the search for the mask.
    for (const std::string& dump : {r.FailureDump().dump(), ReadFile(file).value_or("")}) {
        // (the test screen itself echoes the field into another text: "Hello s3cret")
        EXPECT_EQ(dump.find("\"s3cret\""), std::string::npos);
        // Searching with the quotes included matches only a whole value, so the echoed "Hello
        // s3cret" does not count as a leak of the field.
        EXPECT_NE(dump.find("\"******\""), std::string::npos);
    }
}

TEST_F(AutomationTest, WaitsGiveUpAfterTheirTimeout) {
    struct Case {
        const char* script;
        const char* failure;
    };
    // The first three cases wait for something that never comes and name the timeout in their
    // report. The last two reach a node of the wrong kind and set no timeout.
    Case cases[] = {
        {R"([{"wait_for": "CounterScreen/Missing", "timeout": 0.5}])",
         "'CounterScreen' has no part named 'Missing' after 0.5 s"},
        {R"([{"wait_for": "CounterScreen/Hidden", "timeout": 0.5}])", "the node is not active after 0.5 s"},
        {R"([{"click": "OtherScreen/Button", "timeout": 0.5}])",
         "no loaded screen or open popup is named 'OtherScreen' after 0.5 s"},
        {R"([{"type": "CounterScreen/Text_Echo", "text": "x"}])", "the node is a Text, not an input field"},
        {R"([{"expect_text": "CounterScreen/Button_Add", "equals": "x"}])",
         "the node is a Button, not a text or an input field"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.script);
        // Taken anew for each case, because the app's clock runs on from one script to the next.
        double start = App().Time().unscaledTime;
        auto& r = Run(c.script);
        EXPECT_FALSE(r.Passed());
        EXPECT_NE(r.Failure().find(c.failure), std::string::npos) << r.Failure();
        // The longest timeout is 0.5 s, which leaves 0.1 s, or six frames, for the steps around
        // it.
        EXPECT_LT(App().Time().unscaledTime - start, 0.6);
    }
}

TEST_F(AutomationTest, ExpectationsWithATimeoutWaitForWhatComesLaterAndGiveUpAtIt) {
    // The count changes 0.3 s into the script, as an answer under way would change it.
    behaviour->Tasks().RunDelayed(0.3, [this] { behaviour->count->SetText("7"); });
    // The first step keeps checking until the text turns to "7" at 0.3 s, well within its 2 s. The
    // second step's condition already holds when it starts.
    auto& later = Run(R"([{"expect_text": "CounterScreen/Text_Count", "equals": "7", "timeout": 2},
                          {"expect_active": "CounterScreen/Hidden", "is": false, "timeout": 1}])");
    EXPECT_TRUE(later.Passed()) << later.Failure();

    double start = App().Time().unscaledTime;
    // Nothing changes the text after "7", so this step can end only through its timeout.
    auto& never = Run(R"([{"expect_text": "CounterScreen/Text_Count", "equals": "8", "timeout": 0.5}])");
    EXPECT_FALSE(never.Passed());
    EXPECT_NE(never.Failure().find("does not equal \"8\""), std::string::npos) << never.Failure();
    // Together with the failure above, this shows that the step used its full 0.5 s before giving
    // up.
    EXPECT_GE(App().Time().unscaledTime - start, 0.5);
    auto& now = Run(R"([{"expect_text": "CounterScreen/Text_Count", "equals": "8"}])");
    EXPECT_FALSE(now.Passed()); // without a timeout it checks at once
}

TEST_F(AutomationTest, AClickWaitsWhileSomethingCoversTheNode) {
    // Anchored to all four corners of the screen and sorted above the other parts, so it lies over
    // the button.
    auto* cover = screen->Create<Image>("Cover");
    cover->SetAnchors({0, 0}, {1, 1});
    cover->SetSortingOrder(100);
    // Removes the cover while the script is running. The click step sets no timeout of its own and
    // has to outlast these 0.5 s.
    App().GlobalTasks().RunDelayed(0.5, [cover] { cover->Destroy(); });
    auto& r = Run(R"([{"click": "CounterScreen/Button_Add"}])");
    EXPECT_TRUE(r.Passed()) << r.Failure();
    EXPECT_EQ(behaviour->clicks, 1);
    // Compares with the app's clock itself, not a difference, so it relies on the test starting at
    // about time 0.
    EXPECT_GE(App().Time().unscaledTime, 0.5);

    // The same kind of cover, but nothing removes it, so the click has to give up after 0.2 s and
    // name what is in the way.
    auto* stays = screen->Create<Image>("Curtain");
    stays->SetAnchors({0, 0}, {1, 1});
    stays->SetSortingOrder(100);
    auto& failed = Run(R"([{"click": "CounterScreen/Button_Add", "timeout": 0.2}])");
    EXPECT_NE(failed.Failure().find("is covered by 'CounterScreen/Curtain' after 0.2 s"), std::string::npos)
        << failed.Failure();
    // Still the one click from the first script: a click that timed out never reached the button.
    EXPECT_EQ(behaviour->clicks, 1);
}

TEST_F(AutomationTest, PathsStartAtTheTopmostOpenPopupOfThatName) {
    // Two popups of the same name under one parent; the one created later counts as the topmost.
    auto* below = Templates::Create("TestPopup", screen);
    auto* above = Templates::Create("TestPopup", screen);
    above->Find<Text>("Text_Title")->SetText("second");
    EXPECT_EQ(ResolvePath("TestPopup/Text_Title"), above->Find("Text_Title"));
    // An inactive popup does not count as open, so the same path now leads to the one below.
    above->SetActive(false);
    EXPECT_EQ(ResolvePath("TestPopup/Text_Title"), below->Find("Text_Title"));
    std::string why;
    // A path that cannot be resolved gives nullptr, and the reason goes into the optional second
    // argument, which the calls above leave out.
    EXPECT_EQ(ResolvePath("", &why), nullptr);
    EXPECT_EQ(why, "the path is empty");
}

TEST_F(AutomationTest, TheDumpListsScreensThenOpenPopupsWithTheKeysThatApply) {
    // Created as a child of the screen, yet the dump has to list it as an entry of its own after
    // the screen and leave it out of the screen's children.
    Templates::Create("TestPopup", screen);
    TempDir dir;
    auto file = (dir / "tree.json").string();
    auto& r = Run(("[{\"dump\": \"" + file + "\"}]").c_str());
    ASSERT_TRUE(r.Passed()) << r.Failure();
    auto text = ReadFile(file);
    ASSERT_TRUE(text);
    auto dump = nlohmann::json::parse(*text);
    ASSERT_EQ(dump.size(), 2u);
    EXPECT_EQ(dump[0]["name"], "CounterScreen");
    EXPECT_EQ(dump[1]["name"], "TestPopup");
    for (auto& child : dump[0]["children"])
        EXPECT_NE(child["name"], "TestPopup") << "an open popup is listed once, on its own";
    auto find = [](const nlohmann::json& root, const std::string& name) {
        return Tallowmere::Testing::FindInDump(root, name);
    };
    auto* button = find(dump[0], "Button_Add");
    // Stops the test before a null pointer is read when the part is not in the dump.
    ASSERT_TRUE(button);
    EXPECT_EQ((*button)["interactable"], true);
    // The template gives the button no colour, so this is the default: opaque white, written with
    // its alpha as the last two digits.
    EXPECT_EQ((*button)["color"], "#FFFFFFFF");
    EXPECT_FALSE(button->contains("text"));
    EXPECT_FALSE(button->contains("fill"));
    // Inactive nodes stay in the dump, marked with "active": false, so a reader can see that the
    // part exists but is switched off.
    auto* hidden = find(dump[0], "Hidden");
    ASSERT_TRUE(hidden);
    EXPECT_EQ((*hidden)["active"], false);
    EXPECT_FALSE(hidden->contains("color")) << "a plain node has no colour";
    EXPECT_FALSE(hidden->contains("interactable"));
    EXPECT_EQ((*find(dump[1], "Text_Title"))["text"], "first");
    EXPECT_FLOAT_EQ((*find(dump[1], "Fill"))["fill"].get<float>(), 0.25f);
}

TEST_F(AutomationTest, AScreenshotWithoutAWindowIsSkippedWithANote) {
    // The headless app has no window to capture. The skipped step leaves one note and does not
    // count as a failure, and the step after it still runs.
    auto& r =
        Run(R"([{"screenshot": "shot.png"}, {"expect_text": "CounterScreen/Text_Count", "equals": "0"}])");
    EXPECT_TRUE(r.Passed()) << r.Failure();
    ASSERT_EQ(r.Notes().size(), 1u);
    EXPECT_NE(r.Notes()[0].find("skipped"), std::string::npos);
}

TEST_F(AutomationTest, ScriptsThatAreNotScriptsAreRefusedWithTheStepNamed) {
    struct Case {
        const char* script;
        const char* error;
    };
    // Each error is a fragment searched for in the message. The cases go from a wrong overall
    // shape, through steps with no kind or two kinds, to missing, mistyped or unknown arguments. A
    // misspelt key such as 'timout' is refused, not ignored, so a typing error cannot quietly
    // change what a step does.
    Case cases[] = {
        {R"({"click": "A"})", "a script is a JSON array of steps"},
        {R"([{"click": "A/B"}, 3])", "step 2 3: a step is a JSON object"},
        {R"([{"press": "A"}])", "no step kind"},
        {R"([{"click": "A", "wait": 1}])", "'click' and 'wait' in one step"},
        {R"([{"click": ""}])", "'click' takes a non-empty text"},
        {R"([{"click": "A", "timout": 2}])", "'timout' does not belong to a 'click' step"},
        {R"([{"wait_for": "A", "timeout": -1}])", "'timeout' takes a number of seconds"},
        {R"([{"key": "Q"}])", "'key' takes a key name"},
        {R"([{"hold": "Z"}])", "'hold' needs \"seconds\""},
        {R"([{"type": "A"}])", "'type' needs \"text\""},
        {R"([{"expect_text": "A"}])", "needs one of \"equals\", \"contains\", \"not_equals\""},
        {R"([{"expect_text": "A", "equals": "x", "contains": "y"}])", "needs one of"},
        {R"([{"expect_active": "A", "is": "yes"}])", "'expect_active' needs \"is\": true or false"},
        {R"([{"wait": "1"}])", "'wait' takes a number of seconds"},
        {R"([{"pause": "yes"}])", "'pause' takes true or false"},
        {R"([{"expect_inside": "A", "in": 3}])", "'in' takes the path of the node it lies in"},
        {R"([{"expect_not_covered": "A", "in": "B"}])",
         "'in' does not belong to a 'expect_not_covered' step"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        // Each script is valid JSON, so the refusal comes from ParseScript, which returns an empty
        // result and fills error.
        EXPECT_FALSE(ParseScript(nlohmann::json::parse(c.script), error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    TempDir dir;
    // Nothing has been written to the new directory, so reading fails before there is any script
    // to parse.
    EXPECT_FALSE(LoadScript(dir / "missing.json", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}
