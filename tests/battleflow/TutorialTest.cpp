// The tutorial of a first training battle on the real battle screen layout, driven by keys as a player
// would: each explanation popup opens in order with its picture and text, the turn timer stays at "99"
// while it should, the card selection refuses to be confirmed empty and has no time limit, and after the
// last popup a normal training turn with its running timer follows. Also: the steps that must not
// advance (two moves, a miss), and a training battle sent to the background that goes home quietly.
#include "GameFlowFixture.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/BattleFlowBehaviours.h"
#include "battleflow/BattlePopups.h"
#include "battleflow/TutorialManager.h"
#include "platform/Input.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using Phase = TutorialManager::TutorialPhase;
using Platform::Key;

namespace Tallowmere {
void PrintTo(TutorialManager::TutorialPhase phase, std::ostream* os) {
    *os << "phase " << static_cast<int>(phase);
}
} // namespace Tallowmere

namespace {

class TutorialTest : public GameFlowFixture {
protected:
    // The battle screen from its layout, started as the home screen starts a training battle.
    void OpenScreen(bool tutorial) {
        GameManager& gm = GameManager::Ensure();
        gm.IsTraining = true;
        gm.IsTutorial = tutorial;
        Platform::Node* node = Platform::Templates::Create("GameScene", &App().Root());
        ASSERT_NE(node, nullptr);
        scene = node->GetBehaviour<GameScene>();
        ASSERT_NE(scene, nullptr);
        scene->AutoLoad = false;
        scene->SetRandomXor(&random);
        Frames(1);
        ASSERT_NE(scene->tutorialManager, nullptr);
        cardPopup = scene->popupSelectCard;
        ASSERT_NE(cardPopup, nullptr);
        // Twenty copies of a plain attack card.
        scene->DeckLoaded(std::vector<st_SingleDeckCard>(20, st_SingleDeckCard{1}), 1, 1);
    }
    TutorialManager& Tutorial() { return *Scene().tutorialManager; }
    std::string Word(const std::string& key) { return GameManager::Ensure().Word(key); }
    std::string TimeText() { return Scene().Text_Time->GetText(); }
    std::string StatusText() { return Scene().connectionStatus->GetText(); }

    // A key pressed for one frame, then the frames of a short human pause.
    void Press(Key key) {
        App().Input().KeyDown(key);
        Frames(1);
        App().Input().KeyUp(key);
        Frames(12);
    }
    // Steps until the explanation popup of that step has finished opening (its keys are live then).
    void ExpectPopup(int32_t step, const std::string& textWord) {
        ASSERT_TRUE(RunUntil([&] { return Tutorial().OpenPopupStep() == step; }, 60)) << "popup " << step;
        PopupCommonImage* popup = Tutorial().OpenPopup();
        EXPECT_EQ(popup->ImageThumb->GetSprite().key,
                  "Images/Tutorial/tutorial_" + std::to_string(step) + "_sp");
        EXPECT_EQ(popup->Text_Title->GetText(), Word("tutorial"));
        EXPECT_EQ(popup->TextDescription->GetText(), Word(textWord));
        EXPECT_EQ(popup->GetNode().EffectiveSortingOrder(), 18) << "above every popup of the battle screen";
        Frames(30); // the show clip
    }
    // Confirms the open explanation popup with its key.
    void ConfirmPopup() {
        Press(Key::X);
        EXPECT_EQ(Tutorial().OpenPopup(), nullptr);
    }
    bool RunFor(double seconds) {
        Frames(static_cast<int>(seconds * 60));
        return true;
    }
    // The open zero-card warning of the selection, or nullptr.
    PopupCommon* ZeroCardWarning() {
        for (const auto& child : Cards().GetNode().Children())
            if (auto* popup = child->GetBehaviour<PopupCommon>(); popup && popup->IsShow()) return popup;
        return nullptr;
    }
    // Message popups open anywhere on the screen.
    int OpenMessagePopups() {
        int count = 0;
        std::function<void(Platform::Node&)> walk = [&](Platform::Node& node) {
            if (auto* popup = node.GetBehaviour<PopupCommonBase>(); popup && popup->IsShow()) ++count;
            for (const auto& child : node.Children())
                walk(*child);
        };
        walk(App().Root());
        return count;
    }
    // Moves the keyboard cursor of the selection to its confirm row and confirms.
    void ConfirmSelectionByKeys() {
        Press(Key::Down);
        Press(Key::Down);
        Press(Key::X);
    }
};

} // namespace

TEST_F(TutorialTest, TheTutorialWalksThroughEveryStepAndHandsOverToNormalTraining) {
    OpenScreen(true);
    ASSERT_TRUE(Tutorial().IsEnabled());

    // START: the switches are set, the status line says so; nothing opens for two seconds.
    ASSERT_TRUE(StepUntil([this] { return Scene().enemyId != "empty"; }, 120)) << "the mock's match";
    Frames(2);
    EXPECT_TRUE(Scene()._lockCardSelect);
    EXPECT_TRUE(Scene()._stopTimeLimit);
    EXPECT_TRUE(Cards()._StopNoCard);
    EXPECT_TRUE(Cards()._TimeInfinity);
    EXPECT_EQ(StatusText(), Word("tutorial"));
    EXPECT_FALSE(Cards().IsShow()) << "the initial data does not open the start popup in the tutorial";
    EXPECT_EQ(Tutorial().OpenPopupStep(), -1);

    // 1. Moving. The popup, then turn 1 starts at once (card selection is locked) with its timer frozen.
    ExpectPopup(0, "tutorial_move_sp");
    EXPECT_FALSE(Scene().IsTurnStarted());
    ConfirmPopup();
    ASSERT_TRUE(RunUntil([this] { return Scene().IsTurnStarted(); }, 30));
    EXPECT_FALSE(Cards().IsShow()) << "no card selection before the first turn";
    EXPECT_EQ(StatusText(), Word("tutorial_status_move_sp"));
    RunFor(Scene().TurnLengthSec + 5);
    EXPECT_TRUE(Scene().IsTurnStarted()) << "the frozen turn does not run out";
    EXPECT_EQ(TimeText(), "99");
    EXPECT_EQ(Scene().TurnProgressSec, 0.f);

    Press(Key::Right);
    Press(Key::Up);
    RunFor(5);
    EXPECT_EQ(Tutorial().Phase(), Phase::INGAME_MOVE) << "two moves never advance the step";
    Press(Key::Down); // back on row 1, the opponent's row
    EXPECT_EQ(Scene().PlayerChara1->GetPosition(), (PanelPos{1, 1}));
    RunFor(2);
    EXPECT_EQ(Tutorial().Phase(), Phase::INGAME_MOVE) << "the third move starts a three-second wait";

    // 2. Attacking: the turn ended without a card selection; the popup; the turn starts again.
    ExpectPopup(1, "tutorial_attack_sp");
    EXPECT_FALSE(Scene().IsTurnStarted());
    EXPECT_FALSE(Cards().IsShow()) << "card selection stays locked at this turn end";
    ConfirmPopup();
    ASSERT_TRUE(RunUntil([this] { return Scene().IsTurnStarted(); }, 30));
    EXPECT_EQ(Scene().Text_Turn->GetText(), "TURN 2");
    EXPECT_EQ(StatusText(), Word("tutorial_status_attack_sp"));
    RunFor(5);
    EXPECT_EQ(Tutorial().Phase(), Phase::INGAME_ATTACK) << "no hit, no progress";
    EXPECT_EQ(TimeText(), "99");
    const int32_t hpBefore = Scene().PlayerChara2->GetHP();
    Press(Key::Z);
    ASSERT_TRUE(RunUntil([&] { return Scene().PlayerChara2->GetHP() < hpBefore; }, 30)) << "the shot hits";

    // 3. Picking cards: the selection opens with the keyboard off while the popup explains it.
    ExpectPopup(2, "tutorial_selectcard_sp");
    EXPECT_TRUE(Cards().IsShow());
    EXPECT_FALSE(Cards()._KeyControl);
    ConfirmPopup();
    EXPECT_TRUE(Cards()._KeyControl) << "keys again once the popup is confirmed";
    ASSERT_TRUE(RunUntil([this] { return Cards().IsOpen(); }, 30));
    RunFor(Cards().TimeLimit + 5);
    EXPECT_TRUE(Cards().IsOpen()) << "no time limit in the tutorial";
    EXPECT_EQ(Cards().GetCurrentTime(), 0.f);

    // An empty confirmation is refused with the warning; its key returns to the selection.
    ConfirmSelectionByKeys();
    PopupCommon* warning = ZeroCardWarning();
    ASSERT_NE(warning, nullptr) << "confirming no card is refused";
    EXPECT_EQ(warning->TextDescription->GetText(), Word("tutorial_zerocard"));
    EXPECT_GT(warning->GetNode().EffectiveSortingOrder(), Cards().GetNode().EffectiveSortingOrder())
        << "the warning is drawn above the selection";
    EXPECT_FALSE(Scene().IsTurnStarted());
    Press(Key::Z);
    EXPECT_EQ(ZeroCardWarning(), nullptr);
    EXPECT_TRUE(Cards().IsOpen());

    // One card picked (the cursor's first slot), then confirmed.
    Press(Key::Up);
    Press(Key::Up);
    Press(Key::X);
    ASSERT_EQ(Cards().SelectedCards.size(), 1u);
    ConfirmSelectionByKeys();

    // 4. Using the card: the turn stops for the popup, then runs until the card is used.
    ExpectPopup(3, "tutorial_card_sp");
    EXPECT_FALSE(Scene().IsTurnStarted());
    EXPECT_EQ(Scene().SelectedCards.size(), 1u);
    ConfirmPopup();
    EXPECT_TRUE(Scene().IsTurnStarted());
    EXPECT_EQ(StatusText(), Word("tutorial_status_card_sp"));
    Press(Key::X);
    ASSERT_TRUE(RunUntil([this] { return Scene().SelectedCards.empty(); }, 30)) << "the card is used";

    // 5. The end: the final popup; a second after it the turn ends and a normal selection opens.
    ExpectPopup(4, "tutorial_final_sp");
    EXPECT_FALSE(Scene().IsTurnStarted());
    ConfirmPopup();
    ASSERT_TRUE(RunUntil([this] { return Tutorial().Phase() == Phase::END; }, 30));
    EXPECT_FALSE(Scene().connectionStatus->IsShown()) << "the status line goes";
    EXPECT_FALSE(Scene()._stopTimeLimit);
    EXPECT_FALSE(Cards()._StopNoCard);
    EXPECT_FALSE(Cards()._TimeInfinity);
    ASSERT_TRUE(RunUntil([this] { return Cards().IsOpen(); }, 30));
    RunFor(2);
    EXPECT_GT(Cards().GetCurrentTime(), 1.f) << "the selection's time limit runs again";

    // An ordinary training turn: an empty confirmation is accepted and the timer counts down.
    ConfirmSelectionByKeys();
    ASSERT_TRUE(RunUntil([this] { return Scene().IsTurnStarted(); }, 30));
    RunFor(3);
    EXPECT_NE(TimeText(), "99");
    EXPECT_GT(Scene().TurnProgressSec, 2.f);
    EXPECT_TRUE(RunUntil([this] { return Cards().IsOpen(); }, 60))
        << "the turn runs out into the next selection";
    EXPECT_EQ(Tutorial().OpenPopupStep(), -1) << "no more explanations";
    EXPECT_TRUE(Reports("/battles/complete").empty());
}

// A training battle without the tutorial: the manager stays off and the usual start popup and card
// selection open as soon as the opponent's data arrives.
TEST_F(TutorialTest, WithoutTheTutorialTrainingStartsWithTheCardSelection) {
    OpenScreen(false);
    EXPECT_FALSE(Tutorial().IsEnabled());
    ASSERT_TRUE(StepUntil([this] { return Cards().IsOpen(); }, 120));
    EXPECT_FALSE(Scene()._lockCardSelect);
    EXPECT_FALSE(Cards()._TimeInfinity);
    RunFor(3);
    EXPECT_EQ(Tutorial().Phase(), Phase::START);
    EXPECT_EQ(Tutorial().OpenPopupStep(), -1);
}

// Sent to the background after the match, a training battle ends without a report and goes home; no
// error popup opens.
TEST_F(TutorialTest, APausedTrainingBattleGoesHomeQuietly) {
    for (bool tutorial : {false, true}) {
        SCOPED_TRACE(tutorial ? "in the tutorial" : "plain training");
        OpenScreen(tutorial);
        ASSERT_TRUE(StepUntil([this] { return Scene().enemyId != "empty"; }, 120));
        App().SetApplicationPaused(true);
        Frames(1);
        App().SetApplicationPaused(false);
        EXPECT_TRUE(Scene().GameEnded);
        EXPECT_TRUE(
            StepUntil([] { return FadeManager::IsFadeOut() || FadeManager::HasPendingFadeOut(); }, 120))
            << "it goes home";
        EXPECT_EQ(FadeManager::NextScene(), "RootScene");
        EXPECT_EQ(OpenMessagePopups(), 0) << "no error popup";
        EXPECT_TRUE(Reports("/battles/complete").empty()) << "training sends no battle report";
        Scene().GetNode().Destroy();
        FadeManager::Reset();
        Frames(1);
    }
}
