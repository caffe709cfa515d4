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
#include "platform/Clock.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/Xorshift.h"

#include <fstream>
#include <sstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

std::string ReadMaster(const char* name) {
    std::ifstream in(std::filesystem::path(TM_MASTER_DIR) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
        gameApi.Server().Post(R"(/battles/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        gameApi.Server().Get(R"(/users/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"icon_uri": ""})", "application/json");
        });
        gameApi.Start();
        GameManager::Settings().baseURI = gameApi.Url();
        GameScene::SetResultDisplay(
            [](GameScene&, EResult, const BattlesRequest::BattleCompleteResponse&) {});
        auto check = [](const char* name, Result<size_t> r) { ASSERT_TRUE(r) << name << ": " << r.Error(); };
        check("Attacks", master.SetAttacksMasterFromJson(ReadMaster("Attacks")));
        check("Timelines", master.SetTimelinesMasterFromJson(ReadMaster("Timelines")));
        check("SourcePos", master.SetSourcePosMasterFromJson(ReadMaster("SourcePos")));
        check("Debuff", master.SetDebuffMasterFromJson(ReadMaster("Debuff")));
        check("Object", master.SetObjectMasterFromJson(ReadMaster("Object")));
        check("Character", master.SetCharacterMasterFromJson(ReadMaster("Character")));
        check("Common", master.SetCommonMasterFromJson(ReadMaster("Common")));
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

} // namespace
