// The desync check and the replay recordings of a battle over the real relay (the shipped relay and
// sandbox server as processes, two battle screens in this process): ten honest turns of moves, shots,
// steals, objects and breaks, in which every turn end's digests are compared and none differs; a change
// one client makes to its own side without raising it, which the other client finds at the next turn
// end; and the recordings both screens keep, which play back to the state each battle ended in.
//
// With TM_UPDATE_GOLDEN=1 the honest battle's two recordings become the golden replays of
// tests/golden/replays/ (the replay test of the simulator plays them back on every run).
#include "RelayScreensFixture.h"
#include "battle/BattleBehaviours.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/StateDigest.h"
#include "battleflow/BattleLogStore.h"
#include "battleflow/BattleRecording.h"
#include "battleflow/BattleReplay.h"
#include "battleflow/GameScene.h"
#include "battleflow/RelayBattleServer.h"
#include "platform/Node.h"
#include "platform/Templates.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/Xorshift.h"
#include "support/SampleBattleMaster.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

class RelayStateCheckTest : public RelayScreensTest {
protected:
    void SetUp() override {
        RelayScreensTest::SetUp();
        if (HasFatalFailure()) return;
        a = NewPlayer("alba@example.com", 1);
        b = NewPlayer("bram@example.com", 2);
        a->server->Connect();
        ASSERT_TRUE(RunUntil([&] { return a->server->InRoom(); }, 20));
        b->server->Connect();
        ASSERT_TRUE(
            RunUntil([&] { return a->scene->ReceivedInitialData && b->scene->ReceivedInitialData; }, 20));
        ASSERT_TRUE(Quiet()) << a->scene->stateSync.Sent() << " " << b->scene->stateSync.Received() << " / "
                             << b->scene->stateSync.Sent() << " " << a->scene->stateSync.Received();
    }

    std::unique_ptr<Player> NewPlayer(const std::string& email, int32_t chara) {
        auto p = RelayScreensTest::NewPlayer(email, chara, 1);
        p->scene->TurnMax = 100; // the turns end by hand
        return p;
    }

    // Every event each side sent has arrived at the other.
    bool Quiet() {
        return RunUntil(
            [&] {
                return a->scene->stateSync.Sent() == b->scene->stateSync.Received() &&
                       b->scene->stateSync.Sent() == a->scene->stateSync.Received();
            },
            20);
    }
    void Play(int frames) {
        Frames(frames);
        ASSERT_TRUE(Quiet());
    }
    void Launch(Player& p, int attackId) {
        p.scene->GameField->AddAttackQueue(attackId, CARD_ATTRIBUTE::RED, 0);
    }

    // One turn of play (with `fight`, shots and cards of both; else only a's moves, so that b raises
    // nothing around the turn end); then a's timer runs out and b ends its turn on a's turn end, each
    // raising its digest, which the other receives and compares when it had seen everything sent to it
    // (a shot still flying at b when a ends its turn makes b raise after a's digest: that turn is not
    // compared on b).
    void Turn(int n, bool fight = true) {
        const int seenA = a->scene->stateSync.DigestsReceived(),
                  seenB = b->scene->stateSync.DigestsReceived();
        a->scene->SetTurnStarted(true);
        b->scene->SetTurnStarted(true);
        a->scene->PlayerChara1->MoveCharactor(n % 3, 1);
        if (fight) b->scene->PlayerChara1->MoveCharactor((n + 1) % 3, 1);
        Play(10);
        if (fight) {
            a->scene->NormalAttack(0, 0);
            const int cards[] = {121, 128, 106, 101, 160, 109, 150, 130, 108, 127};
            Launch(n % 2 ? *a : *b, cards[n % 10]);
        }
        Play(150);
        a->scene->EndTurn();
        a->scene->RaiseTurnEnd();
        ASSERT_TRUE(RunUntil(
            [&] {
                return a->scene->stateSync.DigestsReceived() == seenA + 1 &&
                       b->scene->stateSync.DigestsReceived() == seenB + 1;
            },
            20))
            << "turn " << n << ": both digests arrived";
        Play(20); // the card selection's pause
    }

    // Plays a stored recording back on a fresh field; its final digest.
    uint32_t Replay(const BattleRecording& recording, int* departures) {
        Node* node = Templates::Create("BattleField", &App().Root());
        FieldManager* field = node ? node->GetBehaviour<FieldManager>() : nullptr;
        EXPECT_NE(field, nullptr);
        if (!field) return 0;
        BattleReplay replay(master, recording);
        std::string why;
        EXPECT_TRUE(replay.Start(*field, &why)) << why;
        replay.PlayToEnd([&](double seconds) { Frames(1, seconds); });
        *departures = replay.Departures();
        const uint32_t digest = FieldStateDigest(*field);
        node->Destroy();
        Frames(1);
        return digest;
    }

    std::unique_ptr<Player> a, b;
};

} // namespace

TEST_F(RelayStateCheckTest, TenHonestTurnsFindNoMismatchAndTheirRecordingsPlayBack) {
    for (int n = 1; n <= 10; ++n)
        Turn(n);
    for (Player* p : {a.get(), b.get()}) {
        EXPECT_EQ(p->scene->stateSync.MismatchCount(), 0);
        EXPECT_EQ(p->scene->stateSync.DigestsReceived(), 10);
        EXPECT_GE(p->scene->stateSync.Compared(), 6) << "most turn ends are compared";
        EXPECT_FALSE(p->scene->DesyncMarker && p->scene->DesyncMarker->ActiveSelf());
    }
    a->scene->StoreBattleLog(a->scene->ResultByHP());
    b->scene->StoreBattleLog(b->scene->ResultByHP());
    a->server->Disconnect();
    b->server->Disconnect();
    a->scene->GetNode().Destroy();
    b->scene->GetNode().Destroy();
    Frames(2);

    const char* update = std::getenv("TM_UPDATE_GOLDEN");
    const auto golden = SourceDir() / "tests" / "golden" / "replays";
    auto stored = BattleLogStore::List();
    ASSERT_EQ(stored.size(), 2u);
    for (size_t i = 0; i < stored.size(); ++i) {
        auto text = BattleLogStore::Read(stored[i].file);
        ASSERT_TRUE(text);
        auto recording = BattleRecording::FromJson(nlohmann::json::parse(*text)["replay"]);
        ASSERT_TRUE(recording) << recording.Error();
        ASSERT_TRUE(recording->GetFinal());
        int departures = -1;
        EXPECT_EQ(Replay(*recording, &departures), recording->GetFinal()->digest) << stored[i].file;
        EXPECT_EQ(departures, 0);
        if (update && std::string(update) == "1") {
            std::filesystem::create_directories(golden);
            std::ofstream(golden / ("relay_ten_turns_" + std::string(i == 0 ? "b" : "a") + ".json"),
                          std::ios::binary)
                << nlohmann::json::parse(*text).dump(1) << '\n';
        }
    }
}

TEST_F(RelayStateCheckTest, AChangeWithoutItsEventIsFoundOnTheOtherSideAtTheNextTurnEnd) {
    ExpectWarning("the two clients' states differ after turn 2");
    Turn(1, false);
    // a's fighter loses HP that a never raises.
    a->scene->PlayerChara1->SetMaxHP(a->scene->PlayerChara1->GetHP() - 40);
    Play(30);
    EXPECT_EQ(b->scene->stateSync.MismatchCount(), 0) << "found only at a turn end";
    Turn(2, false);
    ASSERT_EQ(b->scene->stateSync.MismatchCount(), 1);
    EXPECT_EQ(b->scene->stateSync.Mismatches()[0].turn, 2);
    ASSERT_EQ(b->scene->battleLogger.StateMismatches().size(), 1u);
    const auto& kept = b->scene->battleLogger.StateMismatches()[0];
    EXPECT_NE(kept.reported, kept.own) << "the log keeps a's own digest beside b's";
    EXPECT_EQ(a->scene->stateSync.MismatchCount(), 0);
    EXPECT_FALSE(b->scene->GameEnded) << "nothing else changes";
}
