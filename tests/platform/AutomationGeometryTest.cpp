// Where automation says a part is drawn: the dump's rectangles on the logical screen (anchors, pivots,
// scale, rotation, nested parents) against values worked out by hand, the text sizes and the texts cut by
// their box or a clipping parent, parts scrolled out of a scroll view, and the steps expect_inside and
// expect_not_covered with their reports.
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "platform/automation/AutomationTree.h"
#include "platform/automation/ScriptRunner.h"
#include "support/TestSupport.h"

#include <functional>

using namespace Tallowmere::Platform;
using namespace Tallowmere::Platform::Automation;
using Tallowmere::Testing::HeadlessTest;

namespace {

// The screen is 1280 x 720; its centre (640, 360). Headless text: half-width characters 0.55 em, full-width
// 1 em, lines 1.25 em.
const char* const kGeometryScreen = R"({
    "kind": "Node",
    "children": [
        {"name": "Corner", "kind": "Image", "anchor": "top_right", "position": [-10, -20], "size": [200, 100]},
        {"name": "Scaled", "kind": "Image", "pivot": [0, 0], "position": [40, -60], "size": [100, 50], "scale": 2},
        {"name": "Rotated", "kind": "Image", "position": [300, -200], "size": [100, 20], "rotation": 90},
        {"name": "Parent", "position": [-300, 100], "size": [400, 200], "scale": 0.5, "children": [
            {"name": "Child", "anchor": "bottom_left", "position": [20, 10], "size": [100, 40]},
            {"name": "Stretched", "anchor": "stretch", "inset": 10}
        ]},
        {"name": "Text_Short", "kind": "Text", "text": "ABC", "fontSize": 20, "position": [-400, -250],
         "size": [200, 40]},
        {"name": "Text_Long", "kind": "Text", "text": "ABCDEFGHIJ", "fontSize": 20, "wrap": false,
         "position": [-400, -300], "size": [60, 40]},
        {"name": "Text_Tall", "kind": "Text", "text": "あいうえおかきくけこ", "fontSize": 20,
         "position": [0, -300], "size": [100, 30]},
        {"name": "Text_Scaled", "kind": "Text", "text": "AB", "fontSize": 20, "scale": 2,
         "position": [200, -300], "size": [100, 40]},
        {"name": "Text_Empty", "kind": "Text", "text": "", "size": [10, 10], "position": [300, 300]},
        {"name": "List", "kind": "ScrollView", "size": [300, 200], "inertia": false, "children": [
            {"name": "Viewport", "anchor": "stretch", "clip": true, "children": [
                {"name": "Content", "anchor": "stretch_top", "size": [0, 1200], "children": [
                    {"name": "Row_0", "kind": "Image", "anchor": "top", "position": [0, -50], "size": [280, 80]},
                    {"name": "Row_Edge", "kind": "Text", "text": "Edge", "anchor": "top", "position": [0, -170],
                     "size": [280, 40]},
                    {"name": "Row_9", "kind": "Image", "anchor": "top", "position": [0, -1100], "size": [280, 80],
                     "children": [{"name": "Row_9_Label", "kind": "Text", "text": "nine", "anchor": "stretch"}]}
                ]}
            ]}
        ]},
        {"name": "Offscreen", "kind": "Image", "position": [700, 0], "size": [100, 100]},
        {"name": "Button_Under", "kind": "Button", "position": [-500, 250], "size": [120, 60],
         "children": [{"name": "Label", "kind": "Text", "text": "OK"}]},
        {"name": "Cover", "kind": "Image", "position": [-500, 250], "size": [40, 40]},
        {"name": "Button_Glass", "kind": "Button", "position": [-300, 250], "size": [120, 60]},
        {"name": "Glass", "kind": "Image", "alpha": 0.5, "raycast": false, "position": [-300, 250], "size": [40, 40]},
        {"name": "Button_Blocked", "kind": "Button", "position": [-100, 250], "size": [120, 60]},
        {"name": "Blocker", "kind": "Image", "alpha": 0, "position": [-100, 250], "size": [40, 40]}
    ]
})";

class AutomationGeometryTest : public HeadlessTest {
protected:
    void SetUp() override {
        Templates::Add("GeoScreen", nlohmann::json::parse(kGeometryScreen));
        screen = Scenes::Load("GeoScreen", LoadMode::Single);
        ASSERT_NE(screen, nullptr);
    }
    // The dump of the named node (searched in the dump of the whole screen).
    nlohmann::json Dumped(const std::string& name) {
        nlohmann::json dump = DumpNode(*screen, true);
        auto* found = Tallowmere::Testing::FindInDump(dump, name);
        EXPECT_TRUE(found) << name;
        return found ? *found : nlohmann::json();
    }
    ScriptRunner& Run(const char* json) {
        std::string error;
        auto steps = ParseScript(nlohmann::json::parse(json), error);
        EXPECT_TRUE(steps) << error;
        runner.emplace(App(), steps ? std::move(*steps) : std::vector<ScriptStep>{});
        EXPECT_TRUE(runner->Run(1.0 / 60, 600)) << "the script did not finish";
        return *runner;
    }
    Node* screen = nullptr;
    std::optional<ScriptRunner> runner;
};

nlohmann::json Four(float x, float y, float w, float h) {
    return nlohmann::json::array({x, y, w, h});
}

} // namespace

TEST_F(AutomationGeometryTest, RectanglesFollowAnchorsPivotsScaleRotationAndParents) {
    struct Case {
        const char* name;
        nlohmann::json rect;
    } cases[] = {
        {"GeoScreen", Four(0, 0, 1280, 720)},
        // top right corner 10 in and 20 down, the pivot at the corner
        {"Corner", Four(1070, 600, 200, 100)},
        // pivot (680, 300) at its lower left, twice its size
        {"Scaled", Four(680, 300, 200, 100)},
        // turned on its pivot (940, 160): 20 wide, 100 high
        {"Rotated", Four(930, 110, 20, 100)},
        // the parent's pivot at (340, 460), half size: its lower left (240, 410)
        {"Parent", Four(240, 410, 200, 100)},
        // (20, 10) from the parent's lower left, halved
        {"Child", Four(250, 415, 50, 20)},
        // the parent's rectangle 10 in on every side, halved
        {"Stretched", Four(245, 415, 190, 90)},
        // the scroll view's viewport at the centre, its content hanging from the viewport's top (460)
        {"Viewport", Four(490, 260, 300, 200)},
        {"Row_0", Four(500, 330, 280, 80)},
        {"Row_9", Four(500, -720, 280, 80)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = Dumped(c.name);
        ASSERT_TRUE(node.contains("rect"));
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(node["rect"][i].get<double>(), c.rect[i].get<double>(), 0.01) << "index " << i;
    }
}

TEST_F(AutomationGeometryTest, ATextTellsTheSizeItNeedsAndWhetherItsBoxOrAClippingParentCutsIt) {
    struct Case {
        const char* name;
        float width, height; // of the laid-out text, on the screen
        bool clipped;
        bool visible = true;
    } cases[] = {
        {"Text_Short", 33, 20, false},          // three half-width letters of 20, one line
        {"Text_Long", 110, 20, true},           // ten letters in a box 60 wide, no wrapping
        {"Text_Tall", 100, 45, true},           // ten ideographs wrap to two lines in a box 30 high
        {"Text_Scaled", 44, 40, false},         // twice "AB" on the screen, fitting its box
        {"Row_Edge", 4 * 0.55f * 24, 24, true}, // fits its box, but the viewport cuts its lower part
        {"Row_9_Label", 4 * 0.55f * 24, 24, true, false}, // scrolled out of the viewport
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = Dumped(c.name);
        ASSERT_TRUE(node.contains("text_size"));
        EXPECT_NEAR(node["text_size"][0].get<double>(), c.width, 0.01);
        EXPECT_NEAR(node["text_size"][1].get<double>(), c.height, 0.01);
        EXPECT_EQ(node.value("clipped", false), c.clipped);
        EXPECT_EQ(node.value("visible", true), c.visible);
    }
    auto empty = Dumped("Text_Empty");
    EXPECT_EQ(empty["text_size"], nlohmann::json::array({0, 0}));
    EXPECT_FALSE(empty.contains("clipped"));
    EXPECT_FALSE(Dumped("Corner").contains("text_size")) << "only texts carry a text size";
}

TEST_F(AutomationGeometryTest, APartScrolledOutOfAScrollViewIsNotVisibleUntilItIsScrolledIn) {
    EXPECT_FALSE(Dumped("Row_0").contains("visible"));
    EXPECT_FALSE(Dumped("Row_Edge").contains("visible")) << "partly shown";
    EXPECT_EQ(Dumped("Row_9")["visible"], false);
    EXPECT_EQ(Dumped("Row_9_Label")["visible"], false) << "its children are hidden with it";
    EXPECT_FALSE(Dumped("Offscreen").contains("visible")) << "only clipping parents hide";

    screen->FindDeep<ScrollView>("List")->SetVerticalNormalizedPosition(0);
    auto row = Dumped("Row_9");
    EXPECT_FALSE(row.contains("visible"));
    EXPECT_NEAR(row["rect"][1].get<double>(), 280, 0.01) << "the content moved up by 1000";
    EXPECT_EQ(Dumped("Row_0")["visible"], false);
}

TEST_F(AutomationGeometryTest, ExpectInsideComparesRectanglesWithAnotherPartOrTheScreen) {
    EXPECT_TRUE(Run(R"([{"expect_inside": "GeoScreen/Row_0", "in": "GeoScreen/List"},
                        {"expect_inside": "GeoScreen/Child", "in": "GeoScreen/Parent"},
                        {"expect_inside": "GeoScreen/Corner"}])")
                    .Passed())
        << runner->Failure();

    struct Case {
        const char* script;
        const char* failure;
    } cases[] = {
        {R"([{"expect_inside": "GeoScreen/Row_9", "in": "GeoScreen/List"}])",
         "step 1 {\"expect_inside\":\"GeoScreen/Row_9\",\"in\":\"GeoScreen/List\"}: its rect "
         "[500.0,-720.0,280.0,80.0] is not inside 'GeoScreen/List' [490.0,260.0,300.0,200.0]"},
        {R"([{"expect_inside": "GeoScreen/Offscreen"}])",
         "its rect [1290.0,310.0,100.0,100.0] is not inside the screen [0.0,0.0,1280.0,720.0]"},
        {R"([{"expect_inside": "GeoScreen/Nothing"}])", "'GeoScreen' has no part named 'Nothing'"},
        {R"([{"expect_inside": "GeoScreen/Row_0", "in": "GeoScreen/Nothing"}])",
         "'in': 'GeoScreen' has no part named 'Nothing'"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto& r = Run(c.script);
        EXPECT_FALSE(r.Passed());
        EXPECT_NE(r.Failure().find(c.failure), std::string::npos) << r.Failure();
        EXPECT_FALSE(r.FailureDump().empty()) << "a failure comes with the tree";
    }
    screen->FindDeep("Row_0")->SetActive(false);
    EXPECT_NE(Run(R"([{"expect_inside": "GeoScreen/Row_0"}])").Failure().find("the node is not active"),
              std::string::npos);
}

TEST_F(AutomationGeometryTest, ExpectNotCoveredLooksForPartsThatHideOrTakeTheCentre) {
    struct Case {
        const char* path;
        const char* failure; // nullptr: passes
    } cases[] = {
        {"GeoScreen/Button_Under", "its centre (140, 610) is covered by 'GeoScreen/Cover'"},
        {"GeoScreen/Button_Glass", nullptr}, // half transparent and not taking the pointer
        {"GeoScreen/Button_Blocked", "its centre (540, 610) is covered by 'GeoScreen/Blocker'"}, // invisible
        {"GeoScreen/Row_0", nullptr},
        {"GeoScreen/Row_9", "its centre (640, -680) lies outside what its clipping parents show"},
        {"GeoScreen/Label", "covered by 'GeoScreen/Cover'"}, // its button does not cover it, the image does
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto& r = Run(("[{\"expect_not_covered\": \"" + std::string(c.path) + "\"}]").c_str());
        if (!c.failure) {
            EXPECT_TRUE(r.Passed()) << r.Failure();
            continue;
        }
        EXPECT_FALSE(r.Passed());
        EXPECT_NE(r.Failure().find(c.failure), std::string::npos) << r.Failure();
    }
    screen->FindDeep("Cover")->SetActive(false);
    EXPECT_TRUE(Run(R"([{"expect_not_covered": "GeoScreen/Button_Under"}])").Passed()) << runner->Failure();
}
