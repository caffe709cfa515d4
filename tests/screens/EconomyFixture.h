#pragma once
// The economy screens against the real sandbox server (in this process, on a free port of 127.0.0.1, with
// the game's own master set and a fresh data folder): the master data downloaded as the start screen does,
// a new player signed in, a screen loaded, and helpers to press its parts, read its texts and arrange the
// server's state.
#include "MasterDownload.h"
#include "ServerFixture.h"
#include "masterdata/DataManager.h"
#include "platform/Clock.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "platform/automation/AutomationTree.h"
#include "screens/economy/EconomyBehaviours.h"
#include "shell/SceneUtils.h"
#include "shell/ShellBehaviours.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupLoading.h"
#include "support/TestSupport.h"

#include <string>

namespace Tallowmere::Testing {

class EconomyScreenTest : public HeadlessTest {
protected:
    explicit EconomyScreenTest(std::function<void(Server::GameRules&)> rules = {})
        : server([rules](Server::ServerConfig& config, Server::GameRules& r) {
              config.masterDir = SourceDir() / "data" / "master";
              config.threads = 32; // the master documents are fetched side by side
              config.tokenLifetime = 365LL * 24 * 3600;
              if (rules) rules(r);
          }) {}

    void SetUp() override {
        RegisterShellBehaviours();
        RegisterEconomyBehaviours();
        ASSERT_TRUE(PrepareClientAfterStart(
            server.Url(), kTestStart,
            [this](const std::function<bool()>& pred, double timeout) { return RunUntil(pred, timeout); }));
        App().Network().SetCaFile(server.Api().CertificateFile()); // the icons come over TLS
        token = server.SignUp("player@example.com");
        App().Credentials().Set(GameManager::tokenName, token);
    }
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        FadeManager::Reset();
        HeadlessTest::TearDown();
    }

    // Loads a screen by itself and returns its behaviour once it has run its first frame.
    template <class S>
    S* Open(const std::string& name) {
        Platform::Node* node = Platform::Scenes::Load(name, Platform::LoadMode::Single);
        S* screen = node ? node->GetBehaviour<S>() : nullptr;
        EXPECT_NE(screen, nullptr) << name;
        Frames(2);
        return screen;
    }
    // Waits until the screen's loading popup has gone (it takes presses while it hides).
    bool Idle(const SceneUtils* screen) {
        return RunUntil([&] { return !screen->Loading || !screen->Loading->GetNode().ActiveInHierarchy(); });
    }
    // The node at an automation path ("GachaScene/Text_GachaP", "PopupCommon/OKButton"), or nullptr.
    Platform::Node* At(const std::string& path) { return Platform::Automation::ResolvePath(path); }
    bool Shown(const std::string& path) {
        Platform::Node* n = At(path);
        return n && n->ActiveInHierarchy();
    }
    std::string TextAt(const std::string& path) {
        auto* t = dynamic_cast<Platform::Text*>(At(path));
        return t ? t->GetText() : "<no text at " + path + ">";
    }
    // Waits until the node at path is shown, then lets its popup's show clip end.
    bool WaitFor(const std::string& path, double timeout = 20) {
        bool ok = RunUntil([&] { return Shown(path); }, timeout);
        if (ok) Frames(20);
        return ok;
    }
    // A press on the node's centre through the UI event system (mouse: a short press).
    bool Press(const std::string& path) {
        Platform::Node* n = At(path);
        if (!n || !n->ActiveInHierarchy()) {
            ADD_FAILURE() << "nothing to press at " << path;
            return false;
        }
        Platform::Vec2 p = n->WorldRect().Center();
        App().Input().TouchDown(0, p, true);
        Frames(1);
        App().Input().TouchUp(0, p, true);
        Frames(2);
        return true;
    }
    std::string Word(const std::string& key) { return DataManager::Ensure().GetWordData(key); }
    void Sql(const std::string& statement, std::vector<Server::SqlValue> values = {}) {
        server.Sql([&](Server::SqlSession& s) { s.Execute(statement, values); });
    }
    GameManager& GM() { return GameManager::Ensure(); }

    TestServer server;
    std::string token;
};

} // namespace Tallowmere::Testing
