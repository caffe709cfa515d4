// The colour-blind field in the window (under Xvfb): a panel of each side drawn with the setting off and
// on. With it on, both sides' panels carry their pattern (the picture changes inside each panel), and the
// danger marks of the two attackers differ in shape as well. The shots are written next to the test's
// data folder as colour_blind_off.png and colour_blind_on.png.
#include "SdlTestSupport.h"
#include "battle/BattleBehaviours.h"
#include "battle/SingleField.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "shell/core/DisplaySettings.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::WindowTest;

namespace {

class SdlColourBlindFieldTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        Open();
        RegisterBattleBehaviours();
        Templates::Add("FieldScreen", nlohmann::json::parse(R"({"kind": "Image", "color": "#101018"})"));
        screen = Scenes::Load("FieldScreen", LoadMode::Single);
    }
    // A panel of the side at that position, 100 px to the battle unit.
    SingleField* Panel(FIELD_OWNER owner, Vec2 at) {
        Node* node = Templates::Create("SingleField", screen);
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        node->SetAnchoredPosition(at);
        node->SetScale({100, 100});
        auto* panel = node->GetBehaviour<SingleField>();
        panel->SetDefaultFieldOwner(owner);
        panel->Show(0);
        return panel;
    }
    // Pixels that differ between two shots inside a node's rectangle.
    int Differing(const Picture& a, const Picture& b, Node& node) {
        SDL_Rect r = Backend().CurrentViewport().ToOutputRect(node.WorldRect());
        int n = 0;
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, a.height); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, a.width); ++x) {
                const size_t i =
                    (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 4;
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d += std::abs(a.rgba[i + c] - b.rgba[i + c]);
                n += d > 60;
            }
        return n;
    }
    Node* screen = nullptr;
};

} // namespace

TEST_F(SdlColourBlindFieldTest, BothSidesShowTheirPatternAndTheDangerMarksDifferByShape) {
    SingleField* own = Panel(FIELD_OWNER::OWN, {-300, 0});
    SingleField* enemy = Panel(FIELD_OWNER::ENEMY, {300, 0});
    ASSERT_TRUE(own && enemy);
    SingleField* ownThreat = Panel(FIELD_OWNER::OWN, {-300, -250});
    SingleField* enemyStruck = Panel(FIELD_OWNER::ENEMY, {300, -250});
    ownThreat->SetDamageType(DAMAGE_TYPE::ENEMY);
    enemyStruck->SetDamageType(DAMAGE_TYPE::OWN);
    Frames(30); // the panels' appearance runs out
    auto off = Capture();
    ASSERT_TRUE(off);

    SetColourBlindField(true);
    Frames(2);
    auto on = Capture();
    ASSERT_TRUE(on);
    EXPECT_TRUE(off->SavePng(data_ / "colour_blind_off.png"));
    EXPECT_TRUE(on->SavePng(data_ / "colour_blind_on.png"));

    const int area = 220 * 200;
    const std::pair<SingleField*, const char*> panels[] = {
        {own, "own"}, {enemy, "enemy"}, {ownThreat, "own, threatened"}, {enemyStruck, "enemy, struck"}};
    for (auto [panel, name] : panels)
        EXPECT_GT(Differing(*off, *on, panel->GetNode()), area / 20)
            << name << ": its marks show in the picture";
    // The patterns are not the same picture on the two sides.
    EXPECT_TRUE(own->OwnPattern->ActiveSelf());
    EXPECT_TRUE(enemy->EnemyPattern->ActiveSelf());
    EXPECT_TRUE(ownThreat->ThreatShape->ActiveSelf());
    EXPECT_TRUE(enemyStruck->StrikeShape->ActiveSelf());
}
