// The end of a battle: the result by HP when a fighter falls (a draw on equal HP), the forced results
// of disconnections and the application pause, the no-contest rule of the first selection, the report
// the API server receives, and a second end that changes nothing.
#include "GameFlowFixture.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/StateDigest.h"
#include "battleflow/GameEvents.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class ShowResultTest : public GameFlowFixture {
protected:
    // The next report after `before` ones.
    nlohmann::json Report(size_t before) {
        EXPECT_TRUE(RunUntil([&] { return Reports("/battles/complete").size() > before; }));
        auto all = Reports("/battles/complete");
        return all.size() > before ? all.back() : nlohmann::json::object();
    }
    // Matched online, the first turn running.
    void RunFirstTurn() {
        MakeScene(GameModeType::PvP);
        MatchOnline();
        ASSERT_TRUE(RunUntil([this] { return Cards().IsOpen(); }));
        Cards().DecideCards();
        Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STANDBY), StandbyEvent().Serialize());
        ASSERT_TRUE(Scene().IsTurnStarted());
    }
};

} // namespace

TEST_F(ShowResultTest, AFallenFighterEndsTheBattleByHPInTheNextStatusCheck) {
    const struct {
        int own, enemy;
        EResult result;
    } cases[] = {
        {0, 0, EResult::DRAW},
        {0, 300, EResult::LOSE},
        {300, 0, EResult::WIN},
        {0, 1, EResult::LOSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.own) + " against " + std::to_string(c.enemy));
        RunFirstTurn();
        const size_t before = Reports("/battles/complete").size();
        Scene().PlayerChara1->SetHP(c.own, -1);
        Scene().PlayerChara2->SetHP(c.enemy, -1);
        Frames(1);
        if (c.enemy > 0) {
            // Its own fighter fell here: the opponent's last hits may still be on their way, so the
            // result waits for the opponent's digest of the turn.
            EXPECT_FALSE(Scene().GameEnded);
            EXPECT_TRUE(Scene().GameField->GetPause());
            Frames(30);
            EXPECT_FALSE(Scene().GameEnded);
            const uint32_t digest = SideStateDigest(*Scene().GameField, PlayerSide::ENEMY);
            Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STATE_DIGEST),
                            StateDigestEvent(Scene().CurrentTurn, digest, 0).Serialize());
            Frames(1);
        }
        EXPECT_TRUE(Scene().GameEnded);
        EXPECT_EQ(Scene().BattleResult, c.result);
        EXPECT_TRUE(Scene().GameField->GetPause());
        auto report = Report(before);
        EXPECT_EQ(report["valid"], 1);
        EXPECT_EQ(report["victory"], c.result == EResult::WIN ? 1 : 0);
        EXPECT_EQ(report["disconnected"], 0);
        EXPECT_TRUE(report["logs"].is_array());
        EXPECT_TRUE(report["fps_log"].contains("average"));
        Scene().GetNode().Destroy();
        Frames(1);
    }
}

TEST_F(ShowResultTest, DisconnectionsAndThePauseForceTheirResults) {
    const struct {
        const char* what;
        // Takes the scene as a parameter because each case runs on a new one, which does not exist
        // yet when the table is built.
        std::function<void(GameScene&)> act;
        EResult result;
        // Marks that the opponent went away; the three cases in which this client drops out report
        // 0.
        int disconnected;
    } cases[] = {
        {"the opponent left", [](GameScene& s) { s.OnEnemyDisconnected(); }, EResult::WIN, 1},
        {"this client left", [](GameScene& s) { s.OnLeftRoom(); }, EResult::LOSE, 0},
        {"the connection broke", [](GameScene& s) { s.OnDisconnected("timeout"); }, EResult::LOSE, 0},
        {"the application paused", [](GameScene& s) { s.OnApplicationPause(true); }, EResult::LOSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunFirstTurn();
        const size_t before = Reports("/battles/complete").size();
        // The result is there when the call returns, with no frame stepped, unlike a fall in HP,
        // which waits for the status check.
        c.act(Scene());
        EXPECT_TRUE(Scene().GameEnded);
        EXPECT_EQ(Scene().BattleResult, c.result);
        ASSERT_TRUE(RunUntil([&] { return Reports("/battles/complete").size() > before; }));
        auto report = Reports("/battles/complete").back();
        EXPECT_EQ(report["valid"], 1);
        EXPECT_EQ(report["disconnected"], c.disconnected);
        EXPECT_EQ(report["victory"], c.result == EResult::WIN ? 1 : 0);
        Scene().GetNode().Destroy();
        Frames(1);
    }
}

TEST_F(ShowResultTest, LeavingDuringTheFirstSelectionsFirstTenSecondsIsNoContest) {
    for (double seconds : {6.0, 12.0}) {
        SCOPED_TRACE(std::to_string(seconds) + " s into the selection");
        MakeScene(GameModeType::PvP);
        MatchOnline();
        ASSERT_TRUE(RunUntil([this] { return Cards().IsOpen(); }));
        const size_t before = Reports("/battles/complete").size();
        Frames(static_cast<int>(seconds * 60));
        ASSERT_TRUE(Cards().IsOpen());
        Scene().OnEnemyDisconnected();
        ASSERT_TRUE(RunUntil([&] { return Reports("/battles/complete").size() > before; }));
        auto report = Reports("/battles/complete").back();
        if (seconds < 10) {
            EXPECT_TRUE(Scene().NoContest);
            EXPECT_EQ(report["valid"], 0) << "an invalid battle, not a win";
            EXPECT_EQ(report["disconnected"], 1);
            EXPECT_EQ(report["victory"], 1);
        } else {
            EXPECT_FALSE(Scene().NoContest);
            EXPECT_EQ(report["valid"], 1);
            EXPECT_EQ(report["victory"], 1);
        }
        EXPECT_FALSE(Cards().IsOpen()) << "the selection is cancelled";
        Scene().GetNode().Destroy();
        Frames(1);
    }
}

TEST_F(ShowResultTest, AfterTheEndNothingIsRaisedAndASecondEndIsIgnored) {
    RunFirstTurn();
    Scene().ShowResult(false, EResult::LOSE);
    ASSERT_TRUE(RunUntil([this] { return !Reports("/battles/complete").empty(); }));
    // Drops what was sent up to the end of the battle, so the empty list below speaks only of what
    // came after it.
    Server().Clear();
    // Asks for the opposite result, so a second end that got through would show in BattleResult.
    Scene().ShowResult(true, EResult::WIN);
    Scene().PlayerChara1->MoveCharactor(1, 1);
    Scene().RaiseTurnEnd();
    // Leaves time for a delayed message or a second report to turn up before their absence is
    // checked.
    Frames(30);
    EXPECT_EQ(Scene().BattleResult, EResult::LOSE);
    EXPECT_TRUE(Server().sent.empty());
    EXPECT_EQ(Reports("/battles/complete").size(), 1u);
}

TEST_F(ShowResultTest, ARefusedReportShowsTheErrorPopup) {
    // Set before the battle ends, since the answer to the report is what has to fail. The refused
    // report is still recorded, so the test can wait for it first and then for the popup that
    // follows.
    completeStatus = 409;
    ExpectError("409");
    RunFirstTurn();
    Scene().ShowResult(false, EResult::NONE);
    ASSERT_TRUE(RunUntil([this] { return !Reports("/battles/complete").empty(); }));
    ASSERT_TRUE(RunUntil([this] { return Scene().GetNode().FindDeep("PopupCommon") != nullptr; }));
}

// The report says which result this client decided and at how many turn ends the two clients' states
// differed (the battle log keeps both digests of each).
TEST_F(ShowResultTest, TheReportCarriesTheResultAndTheCountOfStateMismatches) {
    ExpectWarning("the two clients' states differ after turn 1");
    RunFirstTurn();
    // The opponent's digest of its side, made after everything this client sent, but not what this
    // client holds of that side.
    const int32_t sent = Scene().stateSync.Sent();
    Scene().OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STATE_DIGEST), {1, 12345, sent});
    ASSERT_EQ(Scene().stateSync.MismatchCount(), 1);
    const size_t before = Reports("/battles/complete").size();
    Scene().PlayerChara2->SetHP(0, -1);
    Frames(1);
    auto report = Report(before);
    EXPECT_EQ(report["result"], static_cast<int>(EResult::WIN));
    EXPECT_EQ(report["desync_count"], 1);
    const auto& mismatches = Scene().battleLogger.StateMismatches();
    ASSERT_EQ(mismatches.size(), 1u);
    EXPECT_EQ(mismatches[0].turn, 1);
    EXPECT_EQ(mismatches[0].reported, 12345u);
    EXPECT_NE(mismatches[0].own, 12345u);
}

// A fallen fighter whose opponent never sends its digest of the turn: the result comes anyway, judged
// on what was heard, once the bounded wait is over.
TEST_F(ShowResultTest, AFallenFightersResultWaitsForASilentOpponentOnlyBoundedTime) {
    RunFirstTurn();
    Scene().PlayerChara1->SetHP(0, -1);
    Frames(1);
    ASSERT_FALSE(Scene().GameEnded);
    ASSERT_TRUE(RunUntil([&] { return Scene().GameEnded; }, GameScene::cFinalStateWaitMax + 2));
    EXPECT_EQ(Scene().BattleResult, EResult::LOSE);
}

// The server keeps a ranked report waiting for the opponent's: the screen sends the same report again
// until it is settled, and only then shows the result.
TEST_F(ShowResultTest, AWaitingReportIsSentAgainUntilItIsSettled) {
    settlements = {"pending", "pending", "agreed"};
    std::vector<std::string> shown;
    GameScene::SetResultDisplay([&](GameScene&, EResult, const BattlesRequest::BattleCompleteResponse& r) {
        shown.push_back(r.settlement);
    });
    RunFirstTurn();
    Scene().PlayerChara2->SetHP(0, -1);
    ASSERT_TRUE(RunUntil([&] { return !shown.empty(); }, 60));
    GameScene::SetResultDisplay(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"agreed"});
    auto reports = Reports("/battles/complete");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], reports[2]) << "the same report every time";
}
