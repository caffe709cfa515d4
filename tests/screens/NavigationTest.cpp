// Where the client leads: which templates are screens, the targets declared by code and by the layouts'
// "sceneButtons" (leading back names none), and the check that reports a target naming no screen; with
// the client's own screens registered, its own targets all exist.
#include "shell/Navigation.h"

#include "app/ClientBehaviours.h"
#include "platform/Behaviour.h"
#include "platform/Templates.h"
#include "support/TestSupport.h"

#include <algorithm>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

class PlainBehaviour : public Behaviour {};

class NavigationTest : public HeadlessTest {
protected:
    void SetUp() override {
        Client::RegisterClientBehaviours();
        RegisterBehaviour<PlainBehaviour>("MapScene");
        RegisterBehaviour<PlainBehaviour>("LoneScene");
        RegisterBehaviour<PlainBehaviour>("MapRow");
        Templates::Add("MapScene", nlohmann::json::parse(R"({"behaviours": [{"type": "MapScene",
            "sceneButtons": {"Button_Back": "@back", "Button_Lone": "LoneScene"}}],
            "children": [{"name": "Panel", "behaviours": [{"type": "MapRow",
                "sceneButtons": {"Button_Far": "FarScene"}}]}]})"));
        Templates::Add("LoneScene", nlohmann::json::parse(R"({"behaviours": ["LoneScene"]})"));
        Templates::Add("MapRow", nlohmann::json::parse(R"({"behaviours": ["MapRow"]})"));
        Templates::Add("UnboundScene", nlohmann::json::parse(R"({"kind": "Node"})"));
    }
    void TearDown() override {
        Navigation::ClearDeclared();
        Templates::Clear(); // the layouts of the assets come back without this test's
        HeadlessTest::TearDown();
    }
    // This test's targets (from its two screens), as "from -> screen", sorted.
    static std::vector<std::string> Ours(const std::vector<Navigation::Target>& targets) {
        std::vector<std::string> out;
        for (auto& t : targets)
            if (t.from.rfind("MapScene/", 0) == 0 || t.from.rfind("LoneScene/", 0) == 0)
                out.push_back(t.from + " -> " + t.screen);
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

TEST_F(NavigationTest, AScreenIsASceneTemplateCarryingTheBehaviourOfItsName) {
    struct Case {
        const char* name;
        bool screen;
    } cases[] = {
        {"MapScene", true},      {"LoneScene", true},
        {"HomeScene", true},     {"MapRow", false}, // its behaviour is its name, but it is no screen
        {"UnboundScene", false},                    // a layout without its behaviour
        {"FarScene", false},                        // no layout
        {"PopupCommon", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(Navigation::IsScreen(c.name), c.screen) << c.name;
    auto screens = Navigation::Screens();
    EXPECT_EQ(std::count(screens.begin(), screens.end(), "MapScene"), 1);
    EXPECT_EQ(std::count(screens.begin(), screens.end(), "MapRow"), 0);
}

TEST_F(NavigationTest, TargetsComeFromCodeAndLayoutsAndTheCheckNamesEachMissingOne) {
    Navigation::Declare("LoneScene/Button_Map", "MapScene");
    Navigation::Declare("LoneScene/Button_Map", "MapScene");
    Navigation::Declare("LoneScene/Button_Shop", "ShopScene");
    EXPECT_EQ(
        Ours(Navigation::Targets()),
        (std::vector<std::string>{"LoneScene/Button_Map -> MapScene", "LoneScene/Button_Shop -> ShopScene",
                                  "MapScene/Button_Far -> FarScene", "MapScene/Button_Lone -> LoneScene"}));
    EXPECT_EQ(
        Ours(Navigation::MissingTargets()),
        (std::vector<std::string>{"LoneScene/Button_Shop -> ShopScene", "MapScene/Button_Far -> FarScene"}));
    ExpectError("LoneScene/Button_Shop leads to the screen 'ShopScene', which does not exist");
    ExpectError("MapScene/Button_Far leads to the screen 'FarScene', which does not exist");
    EXPECT_FALSE(Navigation::CheckTargets());
    EXPECT_EQ(Navigation::MissingTargets().size(), 2u) << "the client's own targets all exist";

    Templates::Add("MapScene", nlohmann::json::parse(R"({"behaviours": ["MapScene"]})"));
    Navigation::ClearDeclared();
    Client::RegisterClientBehaviours(); // the client's declarations again
    Navigation::Declare("LoneScene/Button_Map", "MapScene");
    EXPECT_TRUE(Navigation::CheckTargets());
}
