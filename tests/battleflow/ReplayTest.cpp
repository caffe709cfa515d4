// Replays of recorded battles: two battle screens carried to each other play four turns of moves, shots,
// steals, breaks, objects and status effects; each stores its log with the recording; played back on a
// fresh field, each recording reaches every own digest of its turn ends and ends in the state its battle
// ended in. The stored logs are the last 20, newest first; a recording reads back as it was written, and
// one that is not well formed is refused with the reason.
#include "BattleFlowFixture.h"
#include "battle/BattleBehaviours.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/StateDigest.h"
#include "battleflow/BattleLogStore.h"
#include "battleflow/BattleRecording.h"
#include "battleflow/BattleReplay.h"
#include "platform/Node.h"
#include "platform/Templates.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class ReplayTest : public BattleFlowFixture {
protected:
    void SetUp() override {
        BattleFlowFixture::SetUp();
        MakeLinkedPair(20);
    }
    void Play(int frames) {
        for (int f = 0; f < frames; ++f) {
            Step();
            Carry();
        }
    }
    void Launch(Client& c, int attackId) {
        c.scene->GameField->AddAttackQueue(attackId, CARD_ATTRIBUTE::RED, 0);
    }
    // A turn: both running, the given play, then a's timer runs out; then the card selection's pause.
    void Turn(const std::function<void()>& play) {
        a->scene->SetTurnStarted(true);
        b->scene->SetTurnStarted(true);
        play();
        a->scene->EndTurn();
        a->scene->RaiseTurnEnd();
        Carry();
        Play(20);
    }
    // Plays the recording back on a fresh field; the field.
    FieldManager* Replay(BattleReplay& replay) {
        Platform::Node* node = Platform::Templates::Create("BattleField", &App().Root());
        FieldManager* field = node ? node->GetBehaviour<FieldManager>() : nullptr;
        EXPECT_NE(field, nullptr);
        if (!field) return nullptr;
        std::string why;
        EXPECT_TRUE(replay.Start(*field, &why)) << why;
        replay.PlayToEnd([&](double seconds) { Frames(1, seconds); });
        return field;
    }
};

} // namespace

TEST_F(ReplayTest, EachRecordedSidePlaysBackToTheStateItsBattleEndedIn) {
    Turn([&] {
        a->scene->PlayerChara1->MoveCharactor(1, 1);
        b->scene->PlayerChara1->MoveCharactor(1, 1);
        Play(10);
        a->scene->NormalAttack(0, 0);
        Launch(*b, 121); // steals two random panels
        Play(90);
    });
    Turn([&] {
        Launch(*a, 128); // a wall ahead
        Launch(*b, 106); // an object on the opponent's front
        Play(60);
        b->scene->PlayerChara1->MoveCharactor(1, 0);
        Launch(*a, 101); // a shot that may burn
        Play(90);
    });
    Turn([&] {
        Launch(*a, 160); // a bomb thrown ahead, which breaks three seconds later
        Launch(*b, 109); // breaks panels
        Play(240);
        Launch(*b, 150); // gives its own front column away
        Play(60);
    });
    Turn([&] {
        a->scene->PlayerChara1->MoveCharactor(0, 2);
        Launch(*b, 130);
        Launch(*a, 108); // a recovery
        Play(120);
    });
    a->scene->StoreBattleLog(EResult::WIN);
    b->scene->StoreBattleLog(EResult::LOSE);
    const uint32_t liveA = FieldStateDigest(*a->scene->GameField),
                   liveB = FieldStateDigest(*b->scene->GameField);
    EXPECT_EQ(a->scene->stateSync.MismatchCount(), 0);
    EXPECT_EQ(b->scene->stateSync.MismatchCount(), 0);

    auto stored = BattleLogStore::List();
    ASSERT_EQ(stored.size(), 2u);
    a->scene->GetNode().Destroy();
    b->scene->GetNode().Destroy();
    Frames(1);
    // Newest first: b's log, then a's.
    const uint32_t live[] = {liveB, liveA};
    for (size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i].file.filename().string());
        auto text = BattleLogStore::Read(stored[i].file);
        ASSERT_TRUE(text);
        auto doc = nlohmann::json::parse(*text);
        ASSERT_TRUE(doc.contains("logs")) << "the entries of today's log stay";
        auto recording = BattleRecording::FromJson(doc["replay"]);
        ASSERT_TRUE(recording) << recording.Error();
        ASSERT_TRUE(recording->GetFinal());
        EXPECT_EQ(recording->GetFinal()->digest, live[i]);
        EXPECT_GT(recording->Entries().size(), 50u);
        BattleReplay replay(master, *recording);
        FieldManager* field = Replay(replay);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(replay.TurnEnds(), 4);
        EXPECT_EQ(replay.Departures(), 0) << "every own digest of a turn end is reached";
        EXPECT_EQ(replay.Skipped(), 0);
        EXPECT_EQ(FieldStateDigest(*field), recording->GetFinal()->digest);
        field->GetNode().Destroy();
        Frames(1);
    }
}

TEST(BattleRecordingTest, ARecordingReadsBackAsItWasWrittenAndAMalformedOneIsRefused) {
    BattleRecording rec;
    rec.Begin("ranked", true, {3, 3}, {"u1", "Alice", 1, 3, 600});
    rec.SetSeed(457);
    rec.SetEnemy({"u2", "Bob", 2, 1, 540});
    rec.Frame(0.016, false);
    rec.Record(BattleLogger::OWNER::ME, 1, {1, 2});
    rec.Frame(0.016, true);
    rec.Record(BattleLogger::OWNER::ENEMY, 17, {1.5});
    rec.Record(BattleLogger::OWNER::ENEMY, 19, {0.25f});
    rec.Record(BattleLogger::OWNER::ME, 0, {"u1", 1, 3, 457, 1, 0});
    auto back = BattleRecording::FromJson(rec.ToJson());
    ASSERT_TRUE(back) << back.Error();
    EXPECT_EQ(back->Entries(), rec.Entries());
    EXPECT_EQ(back->Me(), rec.Me());
    EXPECT_EQ(back->Enemy(), rec.Enemy());
    EXPECT_EQ(back->Seed(), 457);
    EXPECT_TRUE(back->RoomCreator());
    EXPECT_EQ(back->Frames(), 2);
    EXPECT_EQ(back->ToJson(), rec.ToJson());

    const struct {
        const char* what;
        std::function<void(nlohmann::json&)> spoil;
        const char* reason;
    } cases[] = {
        {"no entries", [](nlohmann::json& j) { j.erase("entries"); }, "\"entries\" is missing"},
        {"an unknown owner", [](nlohmann::json& j) { j["entries"][0]["o"] = "them"; }, "\"o\" must be"},
        {"a double without its kind", [](nlohmann::json& j) { j["entries"][2]["v"] = {1.5}; },
         "content element 0"},
        {"frames going back", [](nlohmann::json& j) { j["entries"][2]["f"] = 0; },
         "\"f\" must be an integer"},
        {"another version", [](nlohmann::json& j) { j["version"] = 2; }, "\"version\""},
        {"a field of no panels",
         [](nlohmann::json& j) {
             j["field"] = {0, 3};
         },
         "replay.field"},
    };
    for (const auto& c : cases) {
        nlohmann::json j = rec.ToJson();
        c.spoil(j);
        auto read = BattleRecording::FromJson(j);
        ASSERT_FALSE(read) << c.what;
        EXPECT_NE(read.Error().find(c.reason), std::string::npos) << c.what << ": " << read.Error();
    }
}

TEST_F(ReplayTest, TheDeviceKeepsTheLastTwentyBattles) {
    for (int i = 0; i < 23; ++i) {
        nlohmann::json doc = {{"logs", nlohmann::json::array()},
                              {"replay", {{"started_at", std::to_string(i)}, {"frames", i}}}};
        ASSERT_TRUE(BattleLogStore::Save(doc));
    }
    auto stored = BattleLogStore::List();
    ASSERT_EQ(stored.size(), BattleLogStore::kKept);
    EXPECT_EQ(stored.front().frames, 22) << "newest first";
    EXPECT_EQ(stored.back().frames, 3) << "the three oldest are gone";
}
