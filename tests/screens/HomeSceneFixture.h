#pragma once
// The home screen against the real sandbox server (in this process, with the game's own master set and
// a fresh data folder): the master data downloaded as the start screen does, a new player signed in, the
// screen loaded, and helpers to press its buttons and find its popups.
#include "HomeWidgetsFixture.h"
#include "MasterDownload.h"
#include "ServerFixture.h"
#include "platform/Clock.h"
#include "screens/home/HomeScene.h"
#include "shell/ShellBehaviours.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"

#include <string>

namespace Tallowmere::Testing {

class HomeSceneTest : public HeadlessTest {
protected:
    explicit HomeSceneTest(std::filesystem::path masterDir = SourceDir() / "data" / "master")
        : server([masterDir](Server::ServerConfig& config, Server::GameRules&) {
              config.masterDir = masterDir;
              config.threads = 32; // the master documents are fetched side by side
          }) {}

    void SetUp() override {
        RegisterShellBehaviours();
        RegisterHomeBehaviours();
        ASSERT_TRUE(PrepareClientAfterStart(
            server.Url(), kTestStart,
            [this](const std::function<bool()>& pred, double timeout) { return RunUntil(pred, timeout); }));
        // The start screen for logout and failures.
        if (!Platform::Templates::Has(GameManager::cInitialScene))
            Platform::Templates::Add(GameManager::cInitialScene,
                                     nlohmann::json::parse(R"({"kind": "Image"})"));
    }
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        FadeManager::Reset();
        HeadlessTest::TearDown();
    }

    // Signs a new player up and opens the home screen; true once it shows the player.
    bool OpenHome(const std::string& mail) {
        token = server.SignUp(mail);
        App().Credentials().Set(GameManager::tokenName, token);
        return Reopen();
    }
    // Signs a new player up who is past the first-time setup (its token stored); the player's row id.
    int64_t SignUpPastSetup(const std::string& mail) {
        token = server.SignUp(mail);
        int64_t id = 0;
        server.Sql([&](Server::SqlSession& s) {
            s.Execute("UPDATE users SET first_login = 0", {});
            id = s.QueryInt("SELECT id FROM users ORDER BY id DESC LIMIT 1");
        });
        App().Credentials().Set(GameManager::tokenName, token);
        return id;
    }
    bool Reopen() {
        Platform::Scenes::Load(HomeScene::cSceneName, Platform::LoadMode::Single);
        return RunUntil([&] {
            home = HomeScene::Current();
            return home && home->UserName && !home->UserName->GetText().empty() && !FadeManager::IsFading();
        });
    }
    Platform::Node* Screen() { return Platform::Scenes::Get(HomeScene::cSceneName); }
    // The newest open node of that name on the screen (a popup's root carries its template's name).
    Platform::Node* Find(const std::string& name) {
        Platform::Node* screen = Screen();
        if (!screen) return nullptr;
        Platform::Node* found = nullptr;
        std::function<void(Platform::Node*)> walk = [&](Platform::Node* n) {
            for (auto& c : n->Children()) {
                if (c->IsDestroyed()) continue;
                if (c->Name() == name && c->ActiveInHierarchy()) found = c.get();
                walk(c.get());
            }
        };
        walk(screen);
        return found;
    }
    // Waits for a popup of that name to be open and its show clip over.
    Platform::Node* WaitFor(const std::string& name, double timeout = 20) {
        Platform::Node* n = nullptr;
        bool ok = RunUntil(
            [&] {
                n = Find(name);
                return n != nullptr;
            },
            timeout);
        if (!ok) return nullptr;
        Frames(20);
        return Find(name);
    }
    // Presses the named button below root.
    bool Press(Platform::Node* root, const std::string& button) {
        Platform::Node* b = root ? root->FindDeep(button) : nullptr;
        if (!b) return false;
        Platform::Vec2 p = b->WorldRect().Center();
        App().Input().TouchDown(0, p, true);
        App().Input().TouchUp(0, p, true);
        Frames(2);
        return true;
    }
    std::string TextOf(const std::string& name) {
        auto* t = Screen() ? Screen()->FindDeep<Platform::Text>(name) : nullptr;
        return t ? t->GetText() : "<missing " + name + ">";
    }
    nlohmann::json Me() { return server.Me(token); }
    void SetBattlePoints(int points, int64_t nextAt) {
        server.Sql([&](Server::SqlSession& s) {
            s.Execute("UPDATE users SET battle_points = ?, bp_next_at = ?", {int64_t{points}, nextAt});
        });
    }
    GameManager& GM() { return GameManager::Ensure(); }

    TestServer server;
    std::string token;
    HomeScene* home = nullptr;
};

} // namespace Tallowmere::Testing
