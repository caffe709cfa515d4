/*
 * Builds headless battle screens whose raised events are recorded and, once a peer scene is set,
 * carried to it on demand. RaiseEvent keeps each event, Deliver hands the waiting ones to the
 * peer's OnEvent, and MakeLinkedPair joins two scenes that way. SetUp has to run before
 * MakeClient, since it prepares the local HTTP server and the master data that the scenes are
 * built with.
 */
#include "BattleFlowFixture.h"

#include "battle/BattleBehaviours.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/GameEvents.h"
#include "masterdata/DataManager.h"
#include "platform/Node.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "support/TestSupport.h"

#include <fstream>
#include <sstream>

namespace Tallowmere::Testing {

void RecordingServer::RaiseEvent(EEventType type, const CustomEventContent& content) {
    sent.push_back({static_cast<uint8_t>(type), content});
    // Queued only while a peer is set, so events raised before the link stay in sent and are not
    // carried later.
    if (peer) queued_.push_back({static_cast<uint8_t>(type), content});
}

std::vector<std::string> RecordingServer::Names() const {
    std::vector<std::string> out;
    for (const auto& e : sent)
        out.push_back(EventTypeName(static_cast<EEventType>(e.code)));
    return out;
}

std::vector<CustomEventContent> RecordingServer::Of(EEventType type) const {
    std::vector<CustomEventContent> out;
    for (const auto& e : sent)
        if (e.code == static_cast<uint8_t>(type)) out.push_back(e.content);
    return out;
}

size_t RecordingServer::Deliver() {
    // The queue is moved out first: an event raised on this server while the peer handles one
    // lands in queued_ for the next call, and the vector being walked does not change.
    auto events = std::move(queued_);
    queued_.clear();
    for (const auto& e : events)
        if (peer) peer->OnEvent(e.code, e.content);
    return events.size();
}

void BattleFlowFixture::SetUp() {
    auto empty = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    };
    api.Server().Get(".*", empty);
    api.Server().Post(".*", empty);
    api.Server().Delete(".*", empty);
    api.Start();
    GameManager::Settings() = ClientSettings{};
    GameManager::Settings().baseURI = api.Url();
    RegisterPopupBehaviours(); // the screen base makes its loading popup
    RegisterBattleBehaviours();
    LoadSampleMaster(master);
    // Granted cards are looked up in the catalogue.
    auto cards = DataManager::Ensure().SetCardsMasterFromJson(Testing::ReadMaster("Cards"),
                                                              Testing::ReadMaster("CardWord"));
    ASSERT_TRUE(cards) << cards.Error();
}

void BattleFlowFixture::TearDown() {
    // The settings are shared between tests, and baseURI still points at this fixture's own
    // server, which ends with the fixture.
    GameManager::Settings() = ClientSettings{};
    HeadlessTest::TearDown();
}

std::unique_ptr<BattleFlowFixture::Client> BattleFlowFixture::MakeClient(GameModeType mode) {
    auto c = std::make_unique<Client>();
    Platform::Node* node = App().Root().Create<Platform::Node>("GameScene");
    c->scene = node->AddBehaviour<GameScene>();
    // Each client has its own generator seeded with 1, so two clients start on the same random
    // sequence and the draws of one do not advance the other.
    c->scene->SetRandomXor(&c->random);
    EXPECT_TRUE(c->scene->InitBattle(mode, master));
    auto server = std::make_unique<RecordingServer>();
    // The raw pointer is taken before the move, after which the local server is null.
    c->server = server.get();
    c->scene->SetBattleServer(std::move(server));
    c->scene->SetPlayerCharacter(1, 1);
    c->scene->OnJoinedRoom();
    // No peer exists yet, so the opponent's data is fed in by hand; "enemy-1" matches the
    // recording server's default enemyId.
    c->scene->OnEvent(static_cast<uint8_t>(EEventType::INITIAL_DATA),
                      InitializeDataEvent("enemy-1", 2, 1, 0, 1, 100).Serialize());
    c->scene->PlayerChara2->GetNode().SetActive(true);
    c->scene->SetTurnStarted(true);
    c->server->Clear();
    c->scene->battleLogger.GetLog().clear();
    return c;
}

void BattleFlowFixture::MakeLinkedPair(int32_t turnMax) {
    a = MakeClient();
    b = MakeClient();
    // The peers are crossed only after both clients are built, so nothing raised during their
    // set-up reaches the other side.
    a->server->peer = b->scene;
    b->server->peer = a->scene;
    for (Client* c : {a.get(), b.get()}) {
        c->scene->TurnMax = turnMax;
        c->scene->stateSync = StateSync{};
    }
    a->scene->OnCreatedRoom();
    a->scene->OnMatch();
    b->scene->OnMatch();
    // Runs until both queues are empty, so replies to the match events have arrived too before the
    // test goes on.
    Carry();
}

// Without c the event goes to client, which the test must have assigned first.
void BattleFlowFixture::Receive(EEventType type, const CustomEventContent& content, Client* c) {
    (c ? c : client.get())->scene->OnEvent(static_cast<uint8_t>(type), content);
}

} // namespace Tallowmere::Testing
