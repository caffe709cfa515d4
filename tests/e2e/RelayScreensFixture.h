#pragma once
// Two battle screens (their event part, in this process) against the shipped sandbox server and relay
// running as processes: players signed up on the server, screens whose relay client reaches the relay
// with each player's token, and the server's rank table for the matching. Both screens share this
// process's one credential store, so their own reports would all carry one player's token: they go to a
// server that takes them, and a test reports to the sandbox for each player itself.
#include "E2eSupport.h"
#include "battle/BattleBehaviours.h"
#include "battleflow/GameScene.h"
#include "battleflow/RelayBattleServer.h"
#include "platform/Node.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/Xorshift.h"
#include "support/SampleBattleMaster.h"
#include "support/TestSupport.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Tallowmere::Testing {

class RelayScreensTest : public HeadlessTest {
protected:
    struct Player {
        Account account;
        int32_t rankId = 0; // the server's rank of the player when it signed up
        GameScene* scene = nullptr;
        RelayBattleServer* server = nullptr;
        Xorshift random{uint64_t{3}};
    };

    void SetUp() override {
        ASSERT_TRUE(sandbox.Ready());
        RegisterBattleBehaviours();
        RegisterPopupBehaviours();
        screensApi.StartAsBattleApi();
        GameManager::Settings().baseURI = screensApi.Url();
        GameScene::SetResultDisplay(
            [](GameScene&, EResult, const BattlesRequest::BattleCompleteResponse&) {});
        LoadSampleMaster(master);
    }

    void TearDown() override {
        GameScene::SetResultDisplay(nullptr);
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }

    // The server's rank table, as the master-data store reads it.
    void LoadRanks(const Account& who) {
        auto [status, body] = sandbox.Call("GET", "/battles/ranks", who);
        ASSERT_EQ(status, 200) << body;
        for (const nlohmann::json& r : nlohmann::json::parse(body)) {
            RankDetail rank(r);
            ranks[rank.RankId] = rank;
        }
        ASSERT_FALSE(ranks.empty());
    }

    // A new player on the server with a PvP battle screen of that character, its turns long enough that
    // only a test ends them (frames run far faster than real time while the relay answers), and its relay
    // client set up with the waiting limits out of reach; `matchRank` is the rank it matches with.
    std::unique_ptr<Player> NewPlayer(const std::string& email, int32_t chara,
                                      std::optional<int32_t> matchRank = {}) {
        auto p = std::make_unique<Player>();
        p->account = sandbox.NewAccount(email);
        auto [status, body] = sandbox.Call("GET", "/users/me", p->account);
        EXPECT_EQ(status, 200) << body;
        p->rankId = nlohmann::json::parse(body)["matchmaking_points"].value("rank_id", 0);
        if (ranks.empty()) LoadRanks(p->account);

        Platform::Node* node = App().Root().Create<Platform::Node>("GameScene");
        p->scene = node->AddBehaviour<GameScene>();
        p->scene->SetRandomXor(&p->random);
        EXPECT_TRUE(p->scene->InitBattle(GameModeType::PvP, master));
        p->scene->Player1UserData.Data.UserId = p->account.userId;
        p->scene->Player1UserData.Data.UserName = email.substr(0, email.find('@'));
        p->scene->SetPlayerCharacter(chara, 1);
        p->scene->TurnLengthSec = 1e6f;
        auto server = std::make_unique<RelayBattleServer>();
        p->server = server.get();
        server->BindTo(*p->scene);
        Platform::RelaySettings relay;
        relay.host = "127.0.0.1";
        relay.port = sandbox.RelayPort();
        relay.appId = Sandbox::kAppId;
        relay.token = p->account.token;
        server->SetRelaySettings(relay);
        server->SetRankLookup([this](int32_t id) {
            auto it = ranks.find(id);
            return it == ranks.end() ? RankDetail{} : it->second;
        });
        server->SetMatchingTimes(
            {.WaitingTime = 1e6f, .WaitingRetryTimeMin = 1e6f, .WaitingRetryTimeMax = 1e6f});
        server->SetRandomXor(&p->random);
        server->Init(email, p->account.userId, matchRank.value_or(p->rankId));
        p->scene->SetBattleServer(std::move(server));
        return p;
    }

    Sandbox sandbox;
    TestHttpServer screensApi;
    BattleMasterData master;
    std::map<int32_t, RankDetail> ranks;
};

} // namespace Tallowmere::Testing
