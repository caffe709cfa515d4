// The log viewer screen: a pasted log lists one row per entry with its date, title and colour by owner;
// text that is not a log shows the error popup and an empty list.
#include "battleflow/BattleLogScene.h"

#include "battleflow/BattleFlowBehaviours.h"
#include "platform/Scenes.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/PopupCommon.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

// Drives the viewer through its own widgets: the text goes into the input field and SetJson reads
// it from there. A fatal failure in SetUp skips the test body, so the tests use screen and field
// without null checks.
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
    void Read(const std::string& text) {
        field->SetText(text);
        screen->SetJson();
        Frames(2);
    }
    // Looks the row up anew on each call, so no pointer from an earlier list is kept. Gives null
    // when Content is missing or i is past its last child.
    Platform::Node* Row(size_t i) {
        Platform::Node* content = Platform::Scenes::Get("BattleLogScene")->FindDeep("Content");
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
    // 1775012400 is 9 hours before 2026-04-01 12:00 UTC, hence 03:00:00, and the fraction .25
    // shows as 250 milliseconds.
    EXPECT_EQ(text(0, "Text_Date")->GetText(), "2026/04/01\n03:00:00.250");
    EXPECT_EQ(text(0, "Text_Title")->GetText(), "CHARA_MOVE") << "an entry read back names its code";
    // The owner decides the colour: "me" gives red, "enemy" gives blue.
    EXPECT_EQ(text(0, "Text_Title")->GetColor(), (Platform::Color{1, 0, 0, 1}));
    EXPECT_EQ(text(1, "Text_Title")->GetColor(), (Platform::Color{0, 75 / 255.f, 1, 1}));
    EXPECT_FLOAT_EQ(Row(0)->Size().y, 95);

    Read(R"({"logs": []})");
    EXPECT_EQ(screen->RowCount(), 0u) << "a new read clears the list";
}

TEST_F(BattleLogSceneTest, TextThatIsNotALogShowsTheErrorPopupAndAnEmptyList) {
    // One row is listed first, so the zero after the bad text shows that a failed read clears the
    // list. The empty value object is accepted.
    Read(R"({"logs": [{"time": 1, "type": "CHARA_MOVE", "owner": "me", "value": {}}]})");
    ASSERT_EQ(screen->RowCount(), 1u);
    Read("not json at all");
    EXPECT_EQ(screen->RowCount(), 0u);
    auto* popup = App().Root().GetBehaviourInChildren<PopupCommon>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Text_Title->GetText(), "エラー");
    EXPECT_EQ(popup->TextDescription->GetText(), "ギョエ〜ッ、エラーが発生したンゴ！");
}
