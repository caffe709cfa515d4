// The training server's script as the battle screen sees it: the room, the match with the initial data
// in one step, the standby on the fourth step, one more standby per raised turn end, every cut-in
// request granted, and an opponent that never acts.
#include "battleflow/MockServer.h"

#include "GameFlowFixture.h"
#include "battle/MyChara.h"
#include "battleflow/GameEvents.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class MockServerTest : public GameFlowFixture {
protected:
    MockServer& Mock() { return *Scene().GetMockServer(); }
    // The log as "owner:type" lines.
    std::vector<std::string> Log() {
        std::vector<std::string> out;
        for (const auto& e : Scene().battleLogger.GetLog())
            out.push_back(e.owner + ":" + e.type);
        return out;
    }
};

} // namespace

TEST_F(MockServerTest, AnswersAsAPassiveRoomEvenBeforeConnecting) {
    MockServer mock;
    EXPECT_EQ(mock.GetRoomHash(), 0);
    EXPECT_TRUE(mock.IsMatch());
    EXPECT_TRUE(mock.InRoom());
    EXPECT_EQ(mock.GetUserId(), "test-user");
    EXPECT_EQ(mock.GetEnemyId(), "test-user");
    EXPECT_EQ(mock.GetEnemyName(), "Training");
    mock.Init("me", "1", 7);
    EXPECT_EQ(mock.RankId(), 7);
    EXPECT_FALSE(mock.IsFreeze());
    mock.SetFreeze(true);
    EXPECT_TRUE(mock.IsFreeze());
    mock.Update(); // without a scene or a connection: nothing
}

TEST_F(MockServerTest, AfterConnectTheSceneSeesRoomJoinMatchWithDataThenStandbyOnTheFourthStep) {
    MakeScene(GameModeType::Training, {.texts = true, .cardPopup = false});
    Scene()._lockCardSelect = true; // the turn starts at once, so the standby's effect is visible
    Mock().Update();
    EXPECT_FALSE(Scene().PlayerChara1->GetNode().ActiveSelf()) << "nothing before Connect";
    Mock().Connect();

    Mock().Update();
    EXPECT_TRUE(Scene().RoomCreated);
    EXPECT_TRUE(Log().empty());
    Mock().Update();
    EXPECT_TRUE(Scene().PlayerChara1->GetNode().ActiveSelf()) << "joined: the fighter shows";
    EXPECT_EQ(Log(), (std::vector<std::string>{"me:CHARA_MOVE"})) << "its activation puts it on (0, 1)";
    EXPECT_EQ(Scene().PlayerChara1->GetPosition(), (PanelPos{0, 1}));
    Mock().Update();
    EXPECT_EQ(Scene().enemyId, "test-user");
    EXPECT_EQ(Scene().Player2UserData.Data.UserName, "Training");
    EXPECT_EQ(Log(), (std::vector<std::string>{"me:CHARA_MOVE", "me:INITIAL_DATA", "enemy:INITIAL_DATA"}))
        << "the match raises the own data before the opponent's arrives, in one step";
    EXPECT_EQ(Scene().Player2UserData.Data.UserId, "dummy");
    EXPECT_GE(Scene().Player2UserData.CharaId, 1);
    EXPECT_LE(Scene().Player2UserData.CharaId, 3);
    EXPECT_EQ(Scene().Player2UserData.CharaLv, 1);
    EXPECT_FALSE(Scene().ReceivedInitialData) << "training never marks the initial data";
    Mock().Update();
    EXPECT_EQ(Log().back(), "enemy:SYSTEM_STANDBY");
    const size_t entries = Log().size();
    for (int i = 0; i < 5; ++i)
        Mock().Update();
    EXPECT_EQ(Log().size(), entries) << "one standby until a turn end is raised";
}

TEST_F(MockServerTest, EachRaisedTurnEndBringsExactlyOneStandbyOnTheNextStep) {
    MakeScene(GameModeType::Training, {.texts = true, .cardPopup = false});
    Mock().Connect();
    for (int i = 0; i < 4; ++i)
        Mock().Update();
    auto standbys = [this] {
        int n = 0;
        for (const auto& line : Log())
            n += line == "enemy:SYSTEM_STANDBY";
        return n;
    };
    ASSERT_EQ(standbys(), 1);
    Mock().RaiseEvent(EEventType::SYSTEM_TURN_END, EndTurnEvent().Serialize());
    EXPECT_EQ(standbys(), 1) << "not within the raise";
    Mock().Update();
    EXPECT_EQ(standbys(), 2);
    Mock().Update();
    Mock().Update();
    EXPECT_EQ(standbys(), 2);
}

TEST_F(MockServerTest, TheTrainingOpponentNeverActsAndGrantsEveryCutInRequest) {
    MakeScene(GameModeType::Training);
    StartTraining(Deck(20));
    // Everything the client raises in a few turns reaches the mock; the log's enemy entries stay the
    // two of the start (and one standby per turn).
    Cards().DecideCards();
    ASSERT_TRUE(StepUntil([this] { return Scene().IsTurnStarted(); }));
    Scene().PlayerChara1->MoveCharactor(1, 1);
    Scene().PlayerChara1->NormalAttack();
    Frames(120);
    for (const auto& e : Scene().battleLogger.GetLog()) {
        if (e.owner != "enemy") continue;
        EXPECT_TRUE(e.type == "INITIAL_DATA" || e.type == "SYSTEM_STANDBY") << e.type;
    }
    Scene().battleLogger.GetLog().clear();
    Mock().RaiseEvent(EEventType::SYSTEM_CARD_STOP, {2, 1, 10});
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().front(), "enemy:SYSTEM_CARD_STOP_RETURN_SUCCESS")
        << "granted at once, with the same content";
    EXPECT_EQ(Scene().battleLogger.GetLog()[0].value.card_id, 10);
    EXPECT_EQ(Scene().battleLogger.GetLog()[0].value.x, 2);
}
