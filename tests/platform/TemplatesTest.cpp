// Templates and screens: building node trees from layouts, nested templates, behaviours by name, and
// loading screens single or additive.
#include "platform/Templates.h"

#include "platform/Animator.h"
#include "platform/Behaviour.h"
#include "platform/Layout.h"
#include "platform/Scenes.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "support/TestSupport.h"

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Registers a small set of JSON layouts, builds node trees from them and compares the trees with
// the layout text. Greeter shows the order a build keeps: Configure takes the parameters, then
// Awake looks up the Label child and writes the greeting into it. Templates are held statically,
// outside the fixture, so SetUp fills them afresh and TearDown clears them. Later tests add or
// replace layouts and build again, in places both through the compiled form and through the direct
// walk over the JSON.
class Greeter : public Behaviour {
public:
    std::string greeting;
    Text* label = nullptr;
    void Configure(const nlohmann::json& p) override { greeting = p.value("greeting", ""); }
    void Awake() override {
        label = Require<Text>("Label");
        if (label) label->SetText(greeting);
    }
};

class TemplatesTest : public HeadlessTest {
protected:
    // Clearing first makes this repeatable: a test may call it again midway to get the original
    // layouts back.
    void SetUp() override {
        Templates::Clear();
        RegisterBehaviour<Greeter>("Greeter");
        Templates::Add("Badge", nlohmann::json::parse(R"({
            "kind": "Image", "size": [40, 40], "color": "#FF0000",
            "children": [{"name": "Label", "kind": "Text", "text": "!", "fontSize": 20}]
        })"));
        // One layout covers a behaviour with a parameter, an animator clip, a child of its own and
        // a nested template whose position is given by the including entry. The name Label occurs
        // twice, directly below Card and inside Badge.
        Templates::Add("Card", nlohmann::json::parse(R"({
            "kind": "Button", "size": [200, 300], "anchor": "top_left", "position": [10, -10],
            "behaviours": [{"type": "Greeter", "greeting": "こんにちは"}],
            "animator": {"clips": [{"name": "Show", "length": 0.1,
                                    "tracks": [{"path": "Label", "property": "alpha", "keys": [[0, 0], [0.1, 1]]}]}]},
            "children": [
                {"name": "Label", "kind": "Text", "align": "upper_left"},
                {"name": "Corner", "template": "Badge", "position": [80, 130]}
            ]
        })"));
        Templates::Add("TestScreen", nlohmann::json::parse(R"({"kind": "Image", "color": "#000000"})"));
        Templates::Add("Overlay", nlohmann::json::parse(R"({"kind": "Node"})"));
    }
    void TearDown() override {
        Templates::Clear();
        HeadlessTest::TearDown();
    }
};

} // namespace

TEST_F(TemplatesTest, BuildsTheTreeWithKindsPropertiesAndNestedTemplates) {
    Node* card = Templates::Create("Card", &App().Root());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->Name(), "Card");
    EXPECT_EQ(card->Kind(), NodeKind::Button);
    // The anchor name top_left sets anchor and pivot alike to (0, 1), as y grows upwards.
    EXPECT_EQ(card->AnchorMin(), (Vec2{0, 1}));
    EXPECT_EQ(card->Pivot(), (Vec2{0, 1}));
    EXPECT_EQ(card->SizeDelta(), (Vec2{200, 300}));
    Node* corner = card->Find("Corner");
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->Kind(), NodeKind::Image);
    // Corner states neither kind nor colour, so both come from Badge; six digits without alpha
    // give an opaque colour.
    EXPECT_EQ(corner->GetColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(corner->AnchoredPosition().x, 80);
    EXPECT_EQ(card->Find<Text>("Corner/Label")->GetText(), "!");
}

TEST_F(TemplatesTest, BehavioursAreConfiguredAndWakeWithTheWholeTreeBuilt) {
    Node* card = Templates::Create("Card", &App().Root());
    auto* g = card->GetBehaviour<Greeter>();
    ASSERT_NE(g, nullptr);
    // Awake found this node through Require although the layout lists behaviours before children,
    // so waking has to wait until the children exist.
    EXPECT_EQ(g->label, card->Find("Label"));
    EXPECT_EQ(g->label->GetText(), "こんにちは");
    auto* anim = card->GetBehaviour<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_TRUE(anim->HasClip("Show"));
}

TEST_F(TemplatesTest, AMissingRequiredPartIsAnErrorAtBuildTime) {
    // There are no children here, so Awake's lookup finds nothing and Greeter skips its null
    // label.
    Templates::Add("Broken", nlohmann::json::parse(R"({"behaviours": [{"type": "Greeter"}]})"));
    ExpectError("required part 'Label' is missing");
    Templates::Create("Broken", &App().Root());
}

TEST_F(TemplatesTest, UnknownNamesAreErrorsNotCrashes) {
    Templates::Add("Odd", nlohmann::json::parse(R"({"kind": "Gizmo", "behaviours": ["Nope"]})"));
    ExpectError("unknown node kind 'Gizmo'");
    ExpectError("unknown behaviour 'Nope'");
    ExpectError("template 'Missing' not found");
    // An unknown kind or behaviour still yields a node, while an unknown template yields null.
    EXPECT_NE(Templates::Create("Odd", &App().Root()), nullptr);
    EXPECT_EQ(Templates::Create("Missing", &App().Root()), nullptr);
}

TEST_F(TemplatesTest, SingleLoadReplacesScreensAndKeepsThePersistentNode) {
    Node* keep = App().Persistent().Create("Manager");
    Scenes::Load("TestScreen", LoadMode::Single);
    Scenes::Load("Overlay", LoadMode::Additive);
    EXPECT_EQ(Scenes::Loaded().size(), 2u);
    Scenes::Load("TestScreen", LoadMode::Single);
    // The second single load has two screens to replace, TestScreen and Overlay; the frame lets
    // that finish before they are counted.
    Frames(1);
    ASSERT_EQ(Scenes::Loaded().size(), 1u);
    EXPECT_EQ(Scenes::Loaded()[0]->Name(), "TestScreen");
    // Comparing pointers shows that the node itself stayed, not a new one of the same name.
    EXPECT_EQ(App().Persistent().Find("Manager"), keep);
    Scenes::Unload("TestScreen");
    Frames(1);
    EXPECT_TRUE(Scenes::Loaded().empty());
}

TEST_F(TemplatesTest, ScreensFillTheScreen) {
    Node* s = Scenes::Load("TestScreen", LoadMode::Single);
    EXPECT_EQ(s->Size(), App().ScreenSize());
    EXPECT_EQ(s->WorldRect(), (Rect{0, 0, 1280, 720}));
}

TEST_F(TemplatesTest, LayoutGroupStacksRowsAndTheFitterSizesTheContent) {
    Templates::Add("List", nlohmann::json::parse(R"({
        "size": [300, 0], "anchor": "top", "position": [0, 0],
        "behaviours": [{"type": "LayoutGroup", "direction": "vertical", "spacing": 10, "padding": 5},
                       {"type": "ContentSizeFitter", "fitHeight": true}],
        "children": [
            {"name": "A", "size": [100, 40]},
            {"name": "Hidden", "size": [100, 500], "active": false},
            {"name": "B", "size": [100, 60]}
        ]
    })"));
    Node* list = Templates::Create("List", &App().Root());
    Frames(1);
    // Padding, A, spacing, B and padding make 120; the inactive child adds neither its 500 nor a
    // second spacing.
    EXPECT_FLOAT_EQ(list->Size().y, 5 + 40 + 10 + 60 + 5);
    Rect a = list->Find("A")->WorldRect(), b = list->Find("B")->WorldRect();
    // The list hangs from the top edge at 720: A spans 715 down to 675, and B's top lies 10 lower
    // at 665.
    EXPECT_FLOAT_EQ(a.YMax(), 720 - 5);
    EXPECT_FLOAT_EQ(b.YMax(), a.y - 10);
}

// Templates are decoded once and built from that afterwards: what replaces a template, or a template that
// another one includes, must show in the next build; errors of a layout come with every build.
TEST_F(TemplatesTest, ABuildAfterAReplacementSeesTheNewLayout) {
    struct Case {
        const char* replaced;
        const char* layout;
        const char* path; // below the built Card
        float expectedX;
    };
    // The first case replaces Card itself, the second only Badge, which Card includes. Dot exists
    // just in the new Badge, so finding it at x = 9 shows that the compiled Card did not keep the
    // old Badge inside.
    const Case cases[] = {
        {"Card", R"({"kind": "Node", "children": [{"name": "Corner", "position": [7, 0]}]})", "Corner", 7},
        {"Badge",
         R"({"kind": "Image", "position": [3, 0], "children": [{"name": "Dot", "position": [9, 0]}]})",
         "Corner/Dot", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaced);
        // Restores both layouts, or the Card replaced by the first case would no longer include
        // Badge in the second.
        SetUp();
        ASSERT_NE(Templates::Create("Card", &App().Root()), nullptr); // compiled now
        Templates::Add(c.replaced, nlohmann::json::parse(c.layout));
        auto card = Templates::CreateDetached("Card");
        ASSERT_NE(card, nullptr);
        Node* part = card->FindPath(c.path);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->AnchoredPosition().x, c.expectedX);
    }
    // Cleared templates are gone, compiled or not.
    Templates::Clear();
    ExpectError("template 'Card' not found");
    EXPECT_EQ(Templates::CreateDetached("Card"), nullptr);
}

TEST_F(TemplatesTest, LayoutErrorsAreLoggedAtEveryBuild) {
    Templates::Add("Faulty", nlohmann::json::parse(R"({"kind": "Text", "color": "#12", "anchor": "middle",
        "align": "sideways", "behaviours": ["Nope"]})"));
    for (int build = 1; build <= 2; ++build) {
        ASSERT_NE(Templates::CreateDetached("Faulty"), nullptr);
        for (const char* error : {"bad colour \"#12\"", "unknown anchor 'middle'",
                                  "unknown text alignment 'sideways'", "unknown behaviour 'Nope'"}) {
            // The log keeps the lines of earlier builds, so each error has to be found once after
            // the first build and twice after the second; one reported only while compiling would
            // stay at one.
            size_t seen = 0;
            for (const auto& r : LogLines().Records())
                if (r.level == Log::Level::Error && r.text.find(error) != std::string::npos) ++seen;
            EXPECT_EQ(seen, static_cast<size_t>(build)) << error;
        }
    }
    for (const char* error : {"bad colour", "unknown anchor", "unknown text alignment", "unknown behaviour"})
        ExpectError(error);
}

// Numbers no int holds would have no value as an int property: a layout holds them to ±1e9.
TEST_F(TemplatesTest, NumbersFarBeyondAnySizeAreHeldToABillion) {
    ExpectWarning("layout 'Huge': numbers beyond ±1e9 are taken as ±1e9");
    // As sorting orders 6.7e126 and 9000000000 both become 1000000000, the font size -3e40 becomes
    // -1e9, and 12 passes unchanged.
    Templates::Add("Huge",
                   nlohmann::json::parse(R"({"kind": "Text", "sortingOrder": 6.7e126, "fontSize": -3e40,
        "children": [{"kind": "Node", "sortingOrder": 9000000000}, {"kind": "Node", "sortingOrder": 12}]})"));
    // The compiled form and the walk over the stored JSON must hold the numbers alike.
    for (bool compiled : {true, false}) {
        auto node = compiled ? Templates::CreateDetached("Huge")
                             : Templates::BuildWalkingJson(*Templates::Layout("Huge"), "Huge");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->SortingOrder(), 1000000000);
        EXPECT_FLOAT_EQ(static_cast<Text&>(*node).FontSize(), -1e9f);
        EXPECT_EQ(node->Children().at(0)->SortingOrder(), 1000000000);
        EXPECT_EQ(node->Children().at(1)->SortingOrder(), 12) << "numbers within the bound stay";
    }
}

TEST_F(TemplatesTest, AValueOfTheWrongTypeFailsTheBuildEveryTime) {
    ExpectError("layout 'Wrong' cannot be built: [json.exception.type_error.302] type must be number");
    ExpectError("layout 'Nested' cannot be built: [json.exception.type_error.302] type must be string");
    Templates::Add("Wrong", nlohmann::json::parse(R"({"kind": "Text", "fontSize": "large"})"));
    // Nested names Base before Base is added, which works because includes are resolved at build
    // time and not in Add.
    Templates::Add("Nested", nlohmann::json::parse(R"({"children": [{"template": "Base", "name": {}}]})"));
    Templates::Add("Base", nlohmann::json::parse(R"({"kind": "Text"})"));
    Node holder("Holder");
    // The second round makes sure that a failed build leaves nothing behind that lets the next one
    // pass.
    for (int build = 0; build < 2; ++build) {
        EXPECT_EQ(Templates::CreateDetached("Wrong"), nullptr);
        EXPECT_EQ(Templates::Create("Nested", &holder), nullptr);
        EXPECT_EQ(Templates::BuildWalkingJson(*Templates::Layout("Wrong"), "Wrong"), nullptr);
        // The type error ends a build midway, so the building state has to be reset on that path
        // too.
        EXPECT_FALSE(App::BuildingTemplates());
    }
    // A failed Create must not leave a half-built node under its parent.
    EXPECT_TRUE(holder.Children().empty());
    // The same value on a kind that does not read it is no fault.
    Templates::Add("Ignored", nlohmann::json::parse(R"({"kind": "Image", "fontSize": "large"})"));
    EXPECT_NE(Templates::CreateDetached("Ignored"), nullptr);
}
