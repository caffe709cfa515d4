// The desync check of two battle screens carried to each other: at every turn end each raises the digest
// of its own side and the other compares it with its view of that side. An honest battle of ten turns
// finds no mismatch; a change one side makes without its event is found at the next turn end, and only
// then; a digest that had not seen everything the receiver sent is not compared.
#include "BattleFlowFixture.h"
#include "GameFlowFixture.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/StateDigest.h"
#include "battleflow/GameEvents.h"
#include "platform/Templates.h"
#include "shell/core/GameManager.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class StateCheckTest : public BattleFlowFixture {
protected:
    void SetUp() override {
        BattleFlowFixture::SetUp();
        a = MakeClient();
        b = MakeClient();
        a->server->peer = b->scene;
        b->server->peer = a->scene;
        for (Client* c : {a.get(), b.get()})
            c->scene->TurnMax = 20; // ten turns and more before the last turn ends the battle
        // What the fixture's set-up received by hand no peer sent.
        a->scene->stateSync = StateSync{};
        b->scene->stateSync = StateSync{};
        a->scene->OnCreatedRoom();
        a->scene->OnMatch();
        b->scene->OnMatch();
        Carry();
    }
    void Carry() {
        while (a->server->Deliver() + b->server->Deliver() > 0) {
        }
    }
    // One turn: both running, some play carried both ways, then a's timer runs out.
    void Turn(int n) {
        a->scene->SetTurnStarted(true);
        b->scene->SetTurnStarted(true);
        // Both on row 1, so a's shot reaches b's fighter.
        a->scene->PlayerChara1->MoveCharactor(n % 2, 1);
        b->scene->PlayerChara1->MoveCharactor((n + 1) % 3, 1);
        a->scene->NormalAttack(0, 0);
        for (int f = 0; f < 40; ++f) {
            Step();
            Carry();
        }
        a->scene->EndTurn();
        a->scene->RaiseTurnEnd();
        Carry();
    }
    std::unique_ptr<Client> a, b;
};

} // namespace

TEST_F(StateCheckTest, AnHonestBattleOfTenTurnsHasNoMismatch) {
    for (int n = 1; n <= 10; ++n)
        Turn(n);
    for (Client* c : {a.get(), b.get()}) {
        EXPECT_EQ(c->scene->stateSync.MismatchCount(), 0);
        EXPECT_EQ(c->scene->stateSync.Compared(), 10) << "every turn end's digest was compared";
        EXPECT_TRUE(c->scene->battleLogger.StateMismatches().empty());
    }
    EXPECT_LT(a->scene->PlayerChara2->GetHP(), a->scene->PlayerChara2->GetMaxHP()) << "the battle had hits";
}

TEST_F(StateCheckTest, AChangeWithoutItsEventIsFoundAtTheNextTurnEnd) {
    ExpectWarning("the two clients' states differ after turn 2");
    Turn(1);
    // a's fighter loses HP that a never raises.
    a->scene->PlayerChara1->SetMaxHP(a->scene->PlayerChara1->GetHP() - 40);
    Step();
    Carry();
    EXPECT_EQ(b->scene->stateSync.MismatchCount(), 0) << "nothing is compared between turn ends";
    Turn(2);
    ASSERT_EQ(b->scene->stateSync.MismatchCount(), 1);
    EXPECT_EQ(b->scene->stateSync.Mismatches()[0].turn, 2);
    EXPECT_EQ(b->scene->battleLogger.StateMismatches().size(), 1u);
    EXPECT_EQ(a->scene->stateSync.MismatchCount(), 0) << "b's side is as a sees it";
    EXPECT_FALSE(b->scene->GameEnded) << "nothing else changes";
}

TEST_F(StateCheckTest, ADigestThatHadNotSeenTheReceiversLastEventsIsNotCompared) {
    a->scene->SetTurnStarted(true);
    b->scene->SetTurnStarted(true);
    // b moves and a ends its turn before b's move has arrived.
    ASSERT_TRUE(b->scene->PlayerChara1->MoveCharactor(1, 1));
    a->scene->EndTurn();
    Carry();
    EXPECT_EQ(b->scene->stateSync.Compared(), 0);
    EXPECT_EQ(b->scene->stateSync.MismatchCount(), 0);
    // A code this client does not know is dropped without a word, but counted.
    const int32_t before = a->scene->stateSync.Received();
    a->scene->OnEvent(uint8_t{42}, {1, 2});
    EXPECT_EQ(a->scene->stateSync.Received(), before + 1);
}

namespace {

class StateCheckScreenTest : public GameFlowFixture {};

} // namespace

// On the battle screen's own layout the turn panel shows the mark once a mismatch is found, and not before.
TEST_F(StateCheckScreenTest, TheTurnPanelMarksAMismatch) {
    ExpectWarning("the two clients' states differ after turn 3");
    GameManager::Ensure().IsTraining = false;
    Platform::Node* node = Platform::Templates::Create("GameScene", &App().Root());
    ASSERT_NE(node, nullptr);
    GameScene* screen = node->GetBehaviour<GameScene>();
    screen->AutoLoad = false;
    screen->SetRandomXor(&random);
    auto recording = std::make_unique<RecordingServer>();
    RecordingServer* relay = recording.get();
    screen->SetBattleServer(std::move(recording));
    Frames(1);
    ASSERT_NE(screen->DesyncMarker, nullptr);
    screen->SetPlayerCharacter(1, 1);
    screen->OnJoinedRoom();
    screen->OnMatch();
    screen->OnEvent(static_cast<uint8_t>(EEventType::INITIAL_DATA),
                    InitializeDataEvent("2", 2, 1, 0, 1, 100).Serialize());
    EXPECT_FALSE(screen->DesyncMarker->ActiveSelf());
    const uint32_t truth = SideStateDigest(*screen->GameField, PlayerSide::ENEMY);
    screen->OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STATE_DIGEST),
                    {2, static_cast<int32_t>(truth), screen->stateSync.Sent()});
    EXPECT_FALSE(screen->DesyncMarker->ActiveSelf()) << "the same digest";
    screen->OnEvent(static_cast<uint8_t>(EEventType::SYSTEM_STATE_DIGEST),
                    {3, static_cast<int32_t>(truth + 1), screen->stateSync.Sent()});
    EXPECT_TRUE(screen->DesyncMarker->ActiveSelf());
    EXPECT_FALSE(relay->sent.empty());
}
