#pragma once
// Shared pieces of the battle-flow tests: the sample master data, a battle server that records what the
// scene raises (and can carry it to another scene, as the relay does), and a fixture that builds battle
// screens headless on the real field layout.
#include "battleflow/GameScene.h"
#include "battleflow/IBattleServer.h"
#include "masterdata/BattleMasterData.h"
#include "net/RelayProtocol.h"
#include "shell/core/Xorshift.h"
#include "support/SampleBattleMaster.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace Tallowmere::Testing {

class RecordingServer : public IBattleServer {
public:
    std::vector<Platform::RelayEvent> sent;
    bool inRoom = true;
    bool match = true;
    bool freeze = false;
    std::string userId = "me-1", enemyId = "enemy-1", enemyName = "Rival";
    // When set, every raised event also reaches this scene's online entry (after the raise returns:
    // Deliver() carries what is queued).
    GameScene* peer = nullptr;

    void Init(const std::string&, const std::string&, int32_t) override {}
    void Connect() override {}
    int32_t GetRoomHash() const override { return 7; }
    void Disconnect() override { inRoom = false; }
    bool InRoom() const override { return inRoom; }
    std::string GetUserId() const override { return userId; }
    std::string GetEnemyId() const override { return enemyId; }
    std::string GetEnemyName() const override { return enemyName; }
    bool IsMatch() const override { return match; }
    void RaiseEvent(EEventType type, const CustomEventContent& content) override;
    void SetFreeze(bool f) override { freeze = f; }
    bool IsFreeze() const override { return freeze; }

    // The names of the raised codes, in order; and forgetting them.
    std::vector<std::string> Names() const;
    // The raised events of one code.
    std::vector<CustomEventContent> Of(EEventType type) const;
    void Clear() {
        sent.clear();
        queued_.clear();
    }
    // Hands the events raised since the last call to the peer; the number handed over.
    size_t Deliver();

private:
    std::vector<Platform::RelayEvent> queued_;
};

class BattleFlowFixture : public HeadlessTest {
protected:
    static constexpr double kDt = 1.0 / 60;

    struct Client {
        GameScene* scene = nullptr;
        RecordingServer* server = nullptr;
        Xorshift random{uint64_t{1}};
    };

    void SetUp() override;
    void TearDown() override;
    // A battle screen in that mode: the local fighter with character 1 at level 1 shown on (0, 1), the
    // opponent's INITIAL_DATA (character 2, level 1) applied and its fighter shown on (5, 1), a running
    // turn. What the set-up raised and logged is forgotten.
    std::unique_ptr<Client> MakeClient(GameModeType mode = GameModeType::PvP);
    // A received event on the online entry of `c` (the first client when none is given).
    void Receive(EEventType type, const CustomEventContent& content, Client* c = nullptr);
    void Step(int frames = 1) { Frames(frames, kDt); }

    // Two battle screens carried to each other by their recording servers, matched in the room a made,
    // for turnMax turns; what the fixture's set-up received by hand no peer sent, so both forget it.
    void MakeLinkedPair(int32_t turnMax);
    // Hands what each raised to the other until nothing is left.
    void Carry() {
        while (a->server->Deliver() + b->server->Deliver() > 0) {
        }
    }

    GameScene& Scene() { return *client->scene; }
    RecordingServer& Server() { return *client->server; }

    BattleMasterData master;
    // Answers every request of the screen with an empty object (the battle-begin report, icons).
    TestHttpServer api;
    std::unique_ptr<Client> client; // made by tests that need one (MakeClient)
    std::unique_ptr<Client> a, b;   // made by MakeLinkedPair
};

} // namespace Tallowmere::Testing
