// Two battle screens (their event part) in one process, each with its own online battle server, matched
// through the real relay: the room creator is known on both, the initial data crosses and seeds both
// shared generators alike, the ping is answered, moves arrive mirrored, a cut-in freeze holds on both,
// and the opponent's departure ends the battle as a win.
#include "RelayTestSupport.h"
#include "battle/BattleBehaviours.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/GameScene.h"
#include "battleflow/RelayBattleServer.h"
#include "masterdata/DataManager.h"
#include "platform/Clock.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/Xorshift.h"
#include "support/SampleBattleMaster.h"

#include <fstream>
#include <sstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

RankDetail AnyRank(int32_t id) {
    RankDetail r;
    r.RankId = id;
    r.MatchingLowerRank1 = r.MatchingUpperRank1 = 2;
    return r;
}

class RelayBattleScreensTest : public RelayTest {
protected:
    struct Player {
        GameScene* scene = nullptr;
        RelayBattleServer* server = nullptr;
        Xorshift random{uint64_t{1}};
        int enemyGoneReports = 0;
    };

    void SetUp() override {
        RelayTest::SetUp();
        RegisterBattleBehaviours();
        RegisterPopupBehaviours();
        // The screens' own reports (matching, battle begin and end, icons) go to a server that takes them.
        gameApi.StartAsBattleApi();
        GameManager::Settings().baseURI = gameApi.Url();
        GameScene::SetResultDisplay(
            [](GameScene&, EResult, const BattlesRequest::BattleCompleteResponse&) {});
        // The screens read the battle records given to them, card use the store's catalogue and records.
        for (BattleMasterData* m : {static_cast<BattleMasterData*>(&master),
                                    static_cast<BattleMasterData*>(&DataManager::Ensure())}) {
            LoadSampleMaster(*m);
        }
        auto cards = DataManager::Ensure().SetCardsMasterFromJson(Testing::ReadMaster("Cards"),
                                                                  Testing::ReadMaster("CardWord"));
        ASSERT_TRUE(cards) << cards.Error();
    }

    void TearDown() override {
        GameScene::SetResultDisplay(nullptr);
        GameManager::Settings() = ClientSettings{};
        RelayTest::TearDown();
    }

    // A battle screen bound to its online battle server (the absent opponent's reports counted).
    std::unique_ptr<Player> NewPlayer(const std::string& token, const std::string& userId, int32_t chara) {
        auto p = std::make_unique<Player>();
        Node* node = App().Root().Create<Node>("GameScene");
        p->scene = node->AddBehaviour<GameScene>();
        p->scene->SetRandomXor(&p->random);
        EXPECT_TRUE(p->scene->InitBattle(GameModeType::PvP, master));
        p->scene->Player1UserData.Data.UserId = userId;
        p->scene->SetPlayerCharacter(chara, 1);
        p->scene->TurnLengthSec = 1e6f; // frames run far faster than real time while the relay answers
        auto server = std::make_unique<RelayBattleServer>();
        p->server = server.get();
        server->BindTo(*p->scene);
        Player* raw = p.get();
        server->OnEnemyDisconnected = [raw, bound = server->OnEnemyDisconnected] {
            ++raw->enemyGoneReports;
            bound();
        };
        server->SetRelaySettings(Settings(token));
        server->SetRankLookup(AnyRank);
        // Frames run far faster than real time meanwhile: the waiting limits stay out of reach.
        server->SetMatchingTimes(
            {.WaitingTime = 1e6f, .WaitingRetryTimeMin = 1e6f, .WaitingRetryTimeMax = 1e6f});
        server->SetRandomXor(&p->random);
        server->Init(userId, userId, 10);
        p->scene->SetBattleServer(std::move(server));
        return p;
    }

    // Two screens matched through the relay, their initial data exchanged.
    std::pair<std::unique_ptr<Player>, std::unique_ptr<Player>> Matched() {
        auto a = NewPlayer("tok-a", "user-a", 1);
        a->server->Connect();
        EXPECT_TRUE(RunUntil([&] { return a->scene->RoomCreated && a->server->InRoom(); }));
        auto b = NewPlayer("tok-b", "user-b", 2);
        b->server->Connect();
        EXPECT_TRUE(RunUntil([&] {
            return a->scene->ReceivedInitialData && b->scene->ReceivedInitialData &&
                   a->scene->BattleStartedSent && b->scene->BattleStartedSent && a->scene->TimeLag != 0.05 &&
                   b->scene->TimeLag != 0.05; // the pongs are back
        }));
        return {std::move(a), std::move(b)};
    }
    static bool Logged(const Player& p, const char* type, const char* owner) {
        for (const auto& entry : p.scene->battleLogger.GetLog())
            if (entry.type == type && entry.owner == owner) return true;
        return false;
    }

    TestHttpServer gameApi;
    BattleMasterData master;
};

TEST_F(RelayBattleScreensTest, MatchedScreensShareTheirSeedFightMirroredAndTheOneLeftWins) {
    auto a = NewPlayer("tok-a", "user-a", 1);
    a->server->Connect();
    ASSERT_TRUE(RunUntil([&] { return a->scene->RoomCreated && a->server->InRoom(); }));
    for (int i = 0; i < 7; ++i)
        a->random.Next(); // the two generators differ until the match seeds them
    auto b = NewPlayer("tok-b", "user-b", 2);
    b->server->Connect();

    ASSERT_TRUE(RunUntil([&] { return a->scene->ReceivedInitialData && b->scene->ReceivedInitialData; }));
    EXPECT_TRUE(a->scene->RoomCreated);
    EXPECT_FALSE(b->scene->RoomCreated) << "only the room's creator decides races and seeds";
    EXPECT_EQ(a->scene->enemyId, "user-b");
    EXPECT_EQ(b->scene->enemyId, "user-a");
    EXPECT_EQ(a->scene->Player2UserData.CharaId, 2);
    EXPECT_EQ(b->scene->Player2UserData.CharaId, 1);
    EXPECT_EQ(b->scene->Player2UserData.Data.UserId, "user-a");
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(a->random.Next(), b->random.Next()) << "draw " << i;
    // The ping is answered by the other screen and comes back.
    ASSERT_TRUE(RunUntil([&] { return a->scene->TimeLag != 0.05 && b->scene->TimeLag != 0.05; }));

    // A turn: the field is live on both; a's fighter moves and b sees it mirrored.
    a->scene->SetTurnStarted(true);
    b->scene->SetTurnStarted(true);
    ASSERT_TRUE(a->scene->PlayerChara1->MoveCharactor(1, 2));
    ASSERT_TRUE(RunUntil([&] { return b->scene->PlayerChara2->GetPosition() == PanelPos{4, 2}; }));

    // The freeze flag set by one screen's server holds for both.
    b->server->SetFreeze(true);
    ASSERT_TRUE(RunUntil([&] { return a->server->IsFreeze(); }));
    b->server->SetFreeze(false);
    ASSERT_TRUE(RunUntil([&] { return !a->server->IsFreeze(); }));

    // b leaves: a reports the absence on its next frames and wins.
    b->scene->GetBattleServer()->Disconnect();
    ASSERT_TRUE(RunUntil([&] { return a->scene->GameEnded; }));
    EXPECT_EQ(a->scene->BattleResult, EResult::WIN);
    EXPECT_TRUE(a->scene->EnemyDisconnected);
    const size_t logged = a->scene->battleLogger.GetLog().size();
    Frames(3);
    EXPECT_GE(a->enemyGoneReports, 4) << "reported every frame; the screen acts on the first";
    EXPECT_EQ(a->scene->battleLogger.GetLog().size(), logged) << "nothing more is logged after the result";
}

// Card 10 plays a cut-in skill from the third turn on.
constexpr int32_t kCutinCard = 10;

TEST_F(RelayBattleScreensTest, ACutInRaceWithinTheCreatorsTimeLagPlaysExactlyOneCardOnBothClients) {
    auto [a, b] = Matched();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->scene->RoomCreated) << "a decides the races";
    ASSERT_TRUE(master.GetAttackData(DataManager::Ensure().GetCardDetailData(kCutinCard).AttackId).Cutin);
    for (Player* p : {a.get(), b.get()}) {
        p->scene->CurrentTurn = 3;
        p->scene->SetTurnStarted(true);
    }
    int ownWins = 0, opponentWins = 0;
    for (int race = 0; race < 24 && (ownWins == 0 || opponentWins == 0); ++race) {
        a->scene->SelectedCards = {{kCutinCard}, {1}};
        b->scene->SelectedCards = {{kCutinCard}, {1}};
        a->scene->battleLogger.GetLog().clear();
        b->scene->battleLogger.GetLog().clear();
        // Both fire; the creator waits out its time lag, within which b's request arrives.
        a->scene->TimeLag = 1e6;
        a->scene->RaiseCardAttack(0, 1);
        b->scene->RaiseCardAttack(0, 1);
        ASSERT_TRUE(a->scene->WaitUseCutinCard);
        ASSERT_TRUE(b->scene->InCutinCardAnim) << "b asked and waits for the answer";
        ASSERT_TRUE(RunUntil([&] { return a->scene->CutinCardPoolEnemyExist; }));
        a->scene->TimeLag = 0; // the lag is over: the coin decides on a's next frame
        ASSERT_TRUE(RunUntil([&] {
            for (Player* p : {a.get(), b.get()})
                if (p->scene->InCutinCardAnim || p->scene->CARDSKILLLOCK || p->scene->WaitUseCutinCard ||
                    p->server->IsFreeze() ||
                    (!Logged(*p, "SYSTEM_CARD_SKILL", "enemy") && !Logged(*p, "SYSTEM_CARD_SKILL", "me")))
                    return false;
            return true;
        })) << "race "
            << race;
        const bool aPlayed = a->scene->SelectedCards.size() == 1;
        const bool bPlayed = b->scene->SelectedCards.size() == 1;
        ASSERT_NE(aPlayed, bPlayed) << "exactly one card plays (race " << race << ")";
        Player& winner = aPlayed ? *a : *b;
        Player& loser = aPlayed ? *b : *a;
        EXPECT_TRUE(Logged(winner, "SYSTEM_CARD_SKILL", "me"));
        EXPECT_TRUE(Logged(loser, "SYSTEM_CARD_SKILL", "enemy")) << "the loser shows the winner's card";
        EXPECT_FALSE(Logged(loser, "SYSTEM_CARD_SKILL", "me"));
        EXPECT_EQ(loser.scene->SelectedCards.front().CardId, kCutinCard) << "the loser keeps its card";
        (aPlayed ? ownWins : opponentWins) += 1;
        Frames(2);
    }
    EXPECT_GT(ownWins, 0) << "the creator's own card never won the coin";
    EXPECT_GT(opponentWins, 0) << "the opponent's card never won the coin";
}

TEST_F(RelayBattleScreensTest, TheOpponentsCutInCardAloneIsGrantedOnTheCreatorsNextFrame) {
    auto [a, b] = Matched();
    ASSERT_TRUE(a && b);
    for (Player* p : {a.get(), b.get()}) {
        p->scene->CurrentTurn = 3;
        p->scene->SetTurnStarted(true);
    }
    b->scene->SelectedCards = {{kCutinCard}};
    b->scene->RaiseCardAttack(0, 1);
    ASSERT_TRUE(RunUntil([&] { return b->scene->SelectedCards.empty(); }))
        << "b's card was granted and played";
    ASSERT_TRUE(
        RunUntil([&] { return Logged(*a, "SYSTEM_CARD_SKILL", "enemy") && !a->scene->InCutinCardAnim; }));
    EXPECT_FALSE(a->scene->CARDSKILLLOCK);
    EXPECT_FALSE(b->scene->CARDSKILLLOCK);
    ASSERT_TRUE(RunUntil([&] { return !a->server->IsFreeze() && !b->server->IsFreeze(); }));
}

} // namespace
