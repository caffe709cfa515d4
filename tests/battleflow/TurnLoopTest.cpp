// The battle screen's turns: the standby handshake in both orders, the countdown and its rounding, the
// turn texts up to "FINAL TURN" and the end by HP online, training that never ends by turn count, and
// the frozen room.
#include "GameFlowFixture.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/GameEvents.h"
#include "platform/Text.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

// Plays both ends of a battle against one battle screen: the own side confirms its cards, directly
// through CardSelected or through the card selection, and the opponent's side is whatever
// serialized events a test hands to OnEvent. Online, a turn runs only after both a confirm and a
// standby, so the tests supply the two before they touch the clock. Time moves only by stepped
// frames. What the screen raises is read back from the battle server's record, and what it tells
// the API server from the reports.
class TurnLoopTest : public GameFlowFixture {
protected:
    std::string TurnText() { return Scene().Text_Turn->GetText(); }
    std::string TimeText() { return Scene().Text_Time->GetText(); }
};

} // namespace

TEST_F(TurnLoopTest, TheTurnStartsWhenBothSidesAreReadyWhicheverComesFirst) {
    // Whichever half of the handshake comes first must be remembered without starting the turn;
    // the second half then starts it within the same call, which is why no frame is stepped before
    // the checks.
    for (bool standbyFirst : {true, false}) {
        SCOPED_TRACE(standbyFirst ? "the opponent's standby first" : "the own confirm first");
        MakeScene(GameModeType::PvP);
        MatchOnline();
        if (standbyFirst) {
            Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STANDBY), StandbyEvent().Serialize());
            EXPECT_FALSE(Scene().IsTurnStarted());
            Scene().CardSelected({}, Deck(20));
            EXPECT_TRUE(Scene().IsTurnStarted()) << "starts as soon as the own selection is confirmed";
        } else {
            Scene().CardSelected({}, Deck(20));
            EXPECT_FALSE(Scene().IsTurnStarted());
            EXPECT_TRUE(Scene().WaitingStandby);
            Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STANDBY), StandbyEvent().Serialize());
            EXPECT_TRUE(Scene().IsTurnStarted()) << "starts on the standby's arrival";
            EXPECT_FALSE(Scene().WaitingStandby);
        }
        EXPECT_FALSE(Scene().ReceiveStandby);
        EXPECT_FALSE(Scene().GameField->GetPause());
        // The count is 1 in both passes, so the second pass must not see the standby raised in the
        // first.
        EXPECT_EQ(Server().Of(EEventType::SYSTEM_STANDBY).size(), 1u)
            << "the own standby is raised either way";
        Scene().GetNode().Destroy();
        Frames(1);
    }
}

TEST_F(TurnLoopTest, TheCountdownShowsTheRemainingSecondsRoundedHalfToEven) {
    MakeScene(GameModeType::PvP);
    MatchOnline();
    Scene().CardSelected({}, Deck(20));
    Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STANDBY), StandbyEvent().Serialize());
    ASSERT_TRUE(Scene().IsTurnStarted());
    constexpr double dt = 1.0 / 64; // exact in binary, so the remaining times below are exact
    const struct {
        float remaining;
        const char* shown;
    } cases[] = {{2.5f, "2"}, {3.5f, "4"}, {2.4f, "2"}, {2.75f, "3"}, {10.5f, "10"}};
    for (const auto& c : cases) {
        // The clock is set one frame short of the wanted moment, because the stepped frame adds dt
        // before the text is read. For 3.5 the frame lands on exactly 3.5 s left, a tie that goes
        // to the even 4; without the subtraction 3.484 s would be left and the text would be 3.
        // The ties 2.5 and 10.5 go down to 2 and 10.
        Scene().TurnProgressSec = Scene().TurnLengthSec - c.remaining - static_cast<float>(dt);
        Frames(1, dt);
        EXPECT_EQ(TimeText(), c.shown) << c.remaining << " s left";
    }
}

TEST_F(TurnLoopTest, OnlineTheLastTurnIsTheFinalTurnAndItsTimerEndsTheBattleByHP) {
    Store().CommonParams.TurnTime = 30;
    Store().CommonParams.MaxTurnCount = 3;
    MakeScene(GameModeType::PvP);
    MatchOnline();
    EXPECT_EQ(TurnText(), "TURN 1");
    std::vector<std::string> texts;
    for (int turn = 1; turn <= 3; ++turn) {
        ASSERT_TRUE(RunUntil([this] { return Cards().IsOpen(); })) << "turn " << turn;
        Cards().DecideCards();
        Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STANDBY), StandbyEvent().Serialize());
        ASSERT_TRUE(Scene().IsTurnStarted()) << "turn " << turn;
        texts.push_back(TurnText());
        // Lowered only once the last turn runs, and not to 0: a fallen fighter would end the
        // battle by itself, and the timer would no longer be what decides it.
        if (turn == 3) Scene().PlayerChara2->SetHP(100, -1);
        // Turns 1 and 2 leave this wait when the turn stops. The last one may instead stop in the
        // wait for the opponent, when FinalStateWait is no longer negative. The limit of 31 * 60
        // frames is one second more than the 30 s turn at 60 frames a second.
        ASSERT_TRUE(StepUntil(
            [this] { return !Scene().IsTurnStarted() || Scene().GameEnded || Scene().FinalStateWait >= 0; },
            31 * 60));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"TURN 1", "TURN 2", "FINAL TURN"}));
    // The last turn ran out here first: the result waits for the opponent's end of it, which follows
    // its last HP, and is decided then by HP.
    EXPECT_EQ(Server().Of(EEventType::SYSTEM_TURN_END).size(), 3u);
    EXPECT_FALSE(Scene().GameEnded);
    EXPECT_TRUE(Scene().GameField->GetPause());
    Frames(30);
    EXPECT_FALSE(Scene().GameEnded);
    Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_TURN_END), EndTurnEvent().Serialize());
    Frames(1);
    EXPECT_TRUE(Scene().GameEnded);
    EXPECT_EQ(Scene().BattleResult, EResult::WIN) << "own HP above the opponent's 100";
    EXPECT_EQ(Server().Of(EEventType::SYSTEM_TURN_END).size(), 3u) << "nothing is raised after the end";
    ASSERT_TRUE(RunUntil([this] { return !Reports("/battles/complete").empty(); }));
    auto report = Reports("/battles/complete").front();
    EXPECT_EQ(report["valid"], 1);
    EXPECT_EQ(report["victory"], 1);
    EXPECT_EQ(report["disconnected"], 0);
}

TEST_F(TurnLoopTest, TheOpponentsTurnEndEndsARunningTurnWithoutRaisingOne) {
    MakeScene(GameModeType::PvP);
    MatchOnline();
    Scene().CardSelected({}, Deck(20));
    Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STANDBY), StandbyEvent().Serialize());
    Frames(30);
    // Arrives half a second into the turn, long before the timer could end it. The opponent has
    // already closed this turn, so an end raised in answer would be one too many.
    Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_TURN_END), EndTurnEvent().Serialize());
    EXPECT_FALSE(Scene().IsTurnStarted());
    EXPECT_EQ(Scene().CurrentTurn, 2);
    EXPECT_EQ(TurnText(), "TURN 2");
    EXPECT_TRUE(Server().Of(EEventType::SYSTEM_TURN_END).empty());
    // No frame has run since the event, so a selection still on its way to being open counts too.
    EXPECT_TRUE(Cards().IsOpen() || Cards().IsShow()) << "the next selection opens";
}

TEST_F(TurnLoopTest, TrainingRunsTurnAfterTurnWithoutFinalTurnAndRevivesTheOpponent) {
    Store().CommonParams.TurnTime = 2;
    // The loop plays four turns against a limit of two, so turns 2 to 4 would show a different
    // text or end the battle if training obeyed the limit.
    Store().CommonParams.MaxTurnCount = 2;
    MakeScene(GameModeType::Training);
    StartTraining(Deck(20));
    for (int turn = 1; turn <= 4; ++turn) {
        ASSERT_TRUE(RunUntil([this] { return Cards().IsOpen(); })) << "turn " << turn;
        EXPECT_EQ(TurnText(), "TURN " + std::to_string(turn));
        Cards().DecideCards();
        // No standby is handed in here: in training it comes from the mock server's opponent, so
        // the start is waited for.
        ASSERT_TRUE(StepUntil([this] { return Scene().IsTurnStarted(); })) << "turn " << turn;
        Scene().PlayerChara2->SetHP(0, -1);
        Frames(1);
        EXPECT_EQ(Scene().PlayerChara2->GetHP(), Scene().PlayerChara2->GetMaxHP()) << "never stays at 0";
        ASSERT_TRUE(StepUntil([this] { return !Scene().IsTurnStarted(); }, 4 * 60));
    }
    EXPECT_FALSE(Scene().GameEnded);
}

TEST_F(TurnLoopTest, WhileTheRoomIsFrozenTheCountdownStopsAndTheFieldPauses) {
    MakeScene(GameModeType::PvP);
    MatchOnline();
    Scene().CardSelected({}, Deck(20));
    Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STANDBY), StandbyEvent().Serialize());
    Frames(10);
    Server().freeze = true;
    Frames(1);
    // Read after one frozen frame, so the screen has had a frame to see the freeze and the 60
    // frames that follow must add exactly nothing.
    const float progress = Scene().TurnProgressSec;
    Frames(60);
    EXPECT_EQ(Scene().TurnProgressSec, progress);
    EXPECT_TRUE(Scene().GameField->GetPause());
    Server().freeze = false;
    Frames(2);
    EXPECT_GT(Scene().TurnProgressSec, progress);
    EXPECT_FALSE(Scene().GameField->GetPause());
}

TEST_F(TurnLoopTest, AStoppedTimeLimitShows99AndTimeDoesNotPass) {
    MakeScene(GameModeType::PvP);
    MatchOnline();
    Scene().SetStopTimeLimit(true);
    // Starts the turn directly, without confirm or standby, after the limit is stopped. Two
    // seconds of frames then leave the progress at exactly 0.
    Scene().StartTurn();
    Frames(120);
    EXPECT_EQ(TimeText(), "99");
    EXPECT_EQ(Scene().TurnProgressSec, 0);
}

// The opponent's first data can arrive before this client's own notice of the match: the API server
// hears of the battle once the opponent is known, with its id, and not with a placeholder before.
TEST_F(TurnLoopTest, TheBattleBeginsOnTheApiServerWithTheOpponentWhicheverComesFirst) {
    for (bool dataFirst : {false, true}) {
        SCOPED_TRACE(dataFirst ? "data before the match" : "match before the data");
        MakeScene(GameModeType::PvP);
        // Reports of the first pass are still counted in the second, so each pass looks for growth
        // over this number and not for a first report.
        const size_t before = Reports("/battles/begin").size();
        Scene().OnJoinedRoom();
        auto data = [this] {
            Scene().OnEvent(static_cast<uint8_t>(EEventType::INITIAL_DATA),
                            InitializeDataEvent("2", 2, 1, 0, 1, 100).Serialize());
        };
        if (dataFirst) {
            const std::string opponent = Server().enemyId;
            Server().enemyId = ""; // the relay has not told who joined yet
            data();
            // Gives a report sent too early the time to arrive; checking at once could miss it.
            Frames(10);
            EXPECT_EQ(Reports("/battles/begin").size(), before) << "the opponent is not known yet";
            // The id has to be back before OnMatch, since the report that follows must carry it.
            Server().enemyId = opponent;
            Scene().OnMatch();
        } else {
            Scene().OnMatch();
            data();
        }
        ASSERT_TRUE(RunUntil([&] { return Reports("/battles/begin").size() > before; }));
        const nlohmann::json begin = Reports("/battles/begin").back();
        EXPECT_EQ(begin.value("opponent_id", ""), Server().enemyId);
        EXPECT_TRUE(Scene().BattleStartedSent);
    }
}
