// An online battle through the shipped programs: the sandbox server and the relay run as processes, the
// relay identifies both players through the server, and two battle screens (their event part, in this
// process) are matched, exchange their initial data with equal seeds, fight; one leaves and the other
// wins; both reports reach the server's database.
#include "RelayScreensFixture.h"
#include "battle/BattleBehaviours.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/GameScene.h"
#include "battleflow/RelayBattleServer.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/Xorshift.h"
#include "support/SampleBattleMaster.h"
#include "support/TestSupport.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

class OnlineMatchTest : public RelayScreensTest {
protected:
    // The screen's battle-begin report: the opponent and the room's hash as decimal text.
    void ReportBegin(Player& p) {
        nlohmann::json body = {{"opponent_id", p.scene->enemyId},
                               {"room_id", std::to_string(p.server->GetRoomHash())}};
        auto [status, answer] = sandbox.Call("POST", "/battles/begin", p.account, body.dump());
        EXPECT_EQ(status, 200) << answer;
    }

    // The screen's result report with its battle log.
    void ReportResult(Player& p) {
        nlohmann::json body = {{"valid", 1},
                               {"disconnected", p.scene->EnemyDisconnected ? 1 : 0},
                               {"victory", p.scene->BattleResult == EResult::WIN ? 1 : 0},
                               {"delay_time", p.scene->TimeLag},
                               {"fps_log", {{"max", 60}, {"min", 60}, {"average", 60}}},
                               {"logs", nlohmann::json::parse(p.scene->battleLogger.ToJson())["logs"]}};
        auto [status, answer] = sandbox.Call("POST", "/battles/complete", p.account, body.dump());
        EXPECT_EQ(status, 200) << answer;
    }
};

TEST_F(OnlineMatchTest, TwoPlayersAreMatchedFightAndTheOneWhoStaysWins) {
    auto a = NewPlayer("alice@example.com", 1);
    auto b = NewPlayer("bob@example.com", 2);
    ASSERT_FALSE(a->account.userId.empty());
    for (Player* p : {a.get(), b.get()}) {
        auto [status, body] = sandbox.Call("POST", "/battles/matching/free", p->account);
        ASSERT_EQ(status, 200) << body;
    }

    a->server->Connect();
    ASSERT_TRUE(RunUntil([&] { return a->server->InRoom(); }, 20));
    b->server->Connect();
    ASSERT_TRUE(RunUntil([&] { return a->scene->ReceivedInitialData && b->scene->ReceivedInitialData; }, 20));
    // The relay took both identities from the server.
    EXPECT_EQ(a->scene->enemyId, b->account.userId);
    EXPECT_EQ(b->scene->enemyId, a->account.userId);
    EXPECT_FALSE(a->server->GetEnemyName().empty());
    EXPECT_EQ(a->server->GetRoomHash(), b->server->GetRoomHash());
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(a->random.Next(), b->random.Next()) << "the shared generators differ at draw " << i;
    ReportBegin(*a);
    ReportBegin(*b);

    // A turn: b's fighter moves, a's fighter attacks.
    a->scene->SetTurnStarted(true);
    b->scene->SetTurnStarted(true);
    ASSERT_TRUE(b->scene->PlayerChara1->MoveCharactor(1, 0));
    a->scene->NormalAttack(0, 0);
    ASSERT_TRUE(RunUntil([&] { return a->scene->PlayerChara2->GetPosition() == PanelPos{4, 0}; }, 20));
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const auto& entry : b->scene->battleLogger.GetLog())
                if (entry.type == "CHARA_ATTACK" && entry.owner == "enemy") return true;
            return false;
        },
        20));

    // b leaves; a sees the empty room and wins.
    b->server->Disconnect();
    ASSERT_TRUE(RunUntil([&] { return a->scene->GameEnded; }, 20));
    EXPECT_EQ(a->scene->BattleResult, EResult::WIN);
    b->scene->ShowResult(false, EResult::LOSE); // what the screen does when it leaves after the match
    ReportResult(*a);
    ReportResult(*b);

    auto rows = sandbox.Query("SELECT user_id, state, mode, opponent_id, room_id, result, disconnected FROM "
                              "battles ORDER BY user_id");
    ASSERT_EQ(rows.size(), 2u);
    const std::string room = std::to_string(a->server->GetRoomHash());
    EXPECT_EQ(rows[0], (std::vector<std::string>{a->account.userId, "complete", "free", b->account.userId,
                                                 room, "win", "1"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{b->account.userId, "complete", "free", a->account.userId,
                                                 room, "loss", "0"}));
    auto logs = sandbox.Query("SELECT COUNT(*) FROM battle_logs WHERE logs LIKE '%CHARA_MOVE%'");
    EXPECT_EQ(logs[0][0], "2") << "both logs hold b's move, as its own and as the opponent's";
}

} // namespace
