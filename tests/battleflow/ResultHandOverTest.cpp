// The hand-over from the battle screen to the result popup: a battle that ends shows the popup of its
// kind with the report's figures, counts to its end, and a ranked battle still shows its result when the
// season cannot be asked for.
#include "GameFlowFixture.h"
#include "battle/EnemyChara.h"
#include "battle/MyChara.h"
#include "battleflow/GameEvents.h"
#include "battleflow/PopupResult.h"
#include "battleflow/PopupResultHandOver.h"
#include "platform/Text.h"
#include "shell/core/GameManager.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class ResultHandOverTest : public GameFlowFixture {
protected:
    void SetUp() override {
        GameFlowFixture::SetUp();
        ResultHandOver::Install();
    }
    void TearDown() override {
        GameScene::SetResultDisplay(nullptr);
        GameManager::Ensure().IsRankBattle = false;
        GameFlowFixture::TearDown();
    }
    // An online battle whose opponent falls in the first turn.
    void WinOnline() {
        MakeScene(GameModeType::PvP);
        MatchOnline();
        ASSERT_TRUE(StepUntil([this] { return Cards().IsOpen(); }));
        Cards().DecideCards();
        Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STANDBY), StandbyEvent().Serialize());
        Scene().PlayerChara2->SetHP(0, -1);
        Frames(1);
        ASSERT_TRUE(Scene().GameEnded);
    }
    PopupResult* Popup(const char* name) {
        Platform::Node* n = Scene().GetNode().Find(name);
        return n ? n->GetBehaviour<PopupResult>() : nullptr;
    }
    std::string TextOf(PopupResult* popup, const char* name) {
        auto* t = popup->GetNode().FindDeep<Platform::Text>(name);
        return t ? t->GetText() : "<missing>";
    }
};

} // namespace

TEST_F(ResultHandOverTest, AFreeBattleShowsTheFreePopupWithTheReport) {
    WinOnline();
    PopupResult* popup = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (popup = Popup("PopupResultFree")) && popup->IsShow(); }));
    EXPECT_EQ(Popup("PopupResultRank"), nullptr);
    EXPECT_FALSE(popup->_rank);
    EXPECT_EQ(popup->_result, EResult::WIN);
    EXPECT_EQ(popup->_Player2HP, 0);
    EXPECT_EQ(popup->_Player1HP, Scene().PlayerChara1->GetHP());
    EXPECT_EQ(TextOf(popup, "Player1Name"), "Tester");
    EXPECT_EQ(TextOf(popup, "Text_Stone"), "300");
    ASSERT_TRUE(RunUntil([&] { return popup->DisplayComplete(); }, 60));
    EXPECT_EQ(TextOf(popup, "Text_Stone"), "310");
    EXPECT_EQ(TextOf(popup, "Text_AddExp"), "+100");
    EXPECT_TRUE(Scene()._fpsPopup) << "the frame-rate check runs after the display";
}

TEST_F(ResultHandOverTest, ARankedBattleShowsItsResultAlsoWhenTheSeasonIsUnknown) {
    GameManager::Ensure().IsRankBattle = true;
    ExpectError("404");
    WinOnline();
    PopupResult* popup = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (popup = Popup("PopupResultRank")) && popup->IsShow(); }));
    EXPECT_TRUE(popup->_rank);
    ASSERT_TRUE(RunUntil([&] { return popup->DisplayComplete(); }, 60));
    EXPECT_EQ(TextOf(popup, "Text_Ranking"), "---");
}
