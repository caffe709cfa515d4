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
    void SetUp() override {
        Templates::Clear();
        RegisterBehaviour<Greeter>("Greeter");
        Templates::Add("Badge", nlohmann::json::parse(R"({
            "kind": "Image", "size": [40, 40], "color": "#FF0000",
            "children": [{"name": "Label", "kind": "Text", "text": "!", "fontSize": 20}]
        })"));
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
    EXPECT_EQ(card->AnchorMin(), (Vec2{0, 1}));
    EXPECT_EQ(card->Pivot(), (Vec2{0, 1}));
    EXPECT_EQ(card->SizeDelta(), (Vec2{200, 300}));
    Node* corner = card->Find("Corner");
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->Kind(), NodeKind::Image);
    EXPECT_EQ(corner->GetColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(corner->AnchoredPosition().x, 80);
    EXPECT_EQ(card->Find<Text>("Corner/Label")->GetText(), "!");
}

TEST_F(TemplatesTest, BehavioursAreConfiguredAndWakeWithTheWholeTreeBuilt) {
    Node* card = Templates::Create("Card", &App().Root());
    auto* g = card->GetBehaviour<Greeter>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->label, card->Find("Label"));
    EXPECT_EQ(g->label->GetText(), "こんにちは");
    auto* anim = card->GetBehaviour<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_TRUE(anim->HasClip("Show"));
}

TEST_F(TemplatesTest, AMissingRequiredPartIsAnErrorAtBuildTime) {
    Templates::Add("Broken", nlohmann::json::parse(R"({"behaviours": [{"type": "Greeter"}]})"));
    ExpectError("required part 'Label' is missing");
    Templates::Create("Broken", &App().Root());
}

TEST_F(TemplatesTest, UnknownNamesAreErrorsNotCrashes) {
    Templates::Add("Odd", nlohmann::json::parse(R"({"kind": "Gizmo", "behaviours": ["Nope"]})"));
    ExpectError("unknown node kind 'Gizmo'");
    ExpectError("unknown behaviour 'Nope'");
    ExpectError("template 'Missing' not found");
    EXPECT_NE(Templates::Create("Odd", &App().Root()), nullptr);
    EXPECT_EQ(Templates::Create("Missing", &App().Root()), nullptr);
}

TEST_F(TemplatesTest, SingleLoadReplacesScreensAndKeepsThePersistentNode) {
    Node* keep = App().Persistent().Create("Manager");
    Scenes::Load("TestScreen", LoadMode::Single);
    Scenes::Load("Overlay", LoadMode::Additive);
    EXPECT_EQ(Scenes::Loaded().size(), 2u);
    Scenes::Load("TestScreen", LoadMode::Single);
    Frames(1);
    ASSERT_EQ(Scenes::Loaded().size(), 1u);
    EXPECT_EQ(Scenes::Loaded()[0]->Name(), "TestScreen");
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
    EXPECT_FLOAT_EQ(list->Size().y, 5 + 40 + 10 + 60 + 5);
    Rect a = list->Find("A")->WorldRect(), b = list->Find("B")->WorldRect();
    EXPECT_FLOAT_EQ(a.YMax(), 720 - 5);
    EXPECT_FLOAT_EQ(b.YMax(), a.y - 10);
}
