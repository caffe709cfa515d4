// The developer start of the client (--start free|ranked) against the real sandbox server: nothing
// happens before a player is signed in and the root screen is up; then exactly one matching request of
// the chosen kind reaches the server, the battle's mode is set and the battle screen is asked for.
#include "app/DeveloperStart.h"

#include "E2eSupport.h"
#include "masterdata/DataManager.h"
#include "platform/Scenes.h"
#include "shell/core/GameManager.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class DeveloperStartTest : public HeadlessTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox.Ready());
        GameManager::Settings().baseURI = sandbox.ApiUrl();
        // The screen change is recorded, not made: the battle screen has tests of its own.
        GameManager::Ensure().SetScreenFader([this](const std::string& name) { fadedTo.push_back(name); });
    }
    void TearDown() override {
        GameManager::Ensure().SetScreenFader(nullptr);
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    // Signs the account in as the start screen leaves it: the token stored, the player record installed.
    void SignIn(const Account& account) {
        App().Credentials().Set(GameManager::tokenName, account.token);
        GameManager::Ensure().MyUserData.UserId = account.userId;
    }
    std::vector<std::vector<std::string>> Battles(const Account& who) {
        return sandbox.Query("SELECT mode, state FROM battles WHERE user_id = " + who.userId);
    }

    Sandbox sandbox;
    std::vector<std::string> fadedTo;
};

TEST(DeveloperStartOptionTest, OnlyFreeAndRankedStartABattle) {
    EXPECT_EQ(Client::ParseDeveloperBattle("free"), Client::DeveloperBattle::Free);
    EXPECT_EQ(Client::ParseDeveloperBattle("ranked"), Client::DeveloperBattle::Ranked);
    for (const char* other : {"", "HomeScene", "Free", "rank"})
        EXPECT_EQ(Client::ParseDeveloperBattle(other), Client::DeveloperBattle::None) << other;
}

TEST_F(DeveloperStartTest, EntersTheChosenMatchmakingOnceAfterSignIn) {
    struct Case {
        const char* email;
        Client::DeveloperBattle battle;
        const char* mode;
    } cases[] = {{"free@example.com", Client::DeveloperBattle::Free, "free"},
                 {"ranked@example.com", Client::DeveloperBattle::Ranked, "ranked"}};
    for (const Case& c : cases) {
        Account account = sandbox.NewAccount(c.email);
        GameManager::Ensure().MyUserData = {};
        Client::DeveloperStart* start = Client::InstallDeveloperStart(c.battle);

        // Signed in, but the root screen is not up yet: nothing is sent.
        SignIn(account);
        Frames(30);
        EXPECT_FALSE(start->Requested());
        EXPECT_TRUE(Battles(account).empty());

        Platform::Node* root = App().Root().Create<Platform::Node>("RootScene");
        ASSERT_TRUE(RunUntil([&] { return !Battles(account).empty(); }, 20)) << c.mode;
        // The row is there before the answer reaches the client: wait for the answer, then a while more
        // to see that nothing is asked twice.
        ASSERT_TRUE(RunUntil([&] { return !fadedTo.empty(); }, 20)) << c.mode;
        Frames(30);
        EXPECT_EQ(Battles(account), (std::vector<std::vector<std::string>>{{c.mode, "matching"}}));
        EXPECT_GT(DataManager::Ensure().GetRankCount(), 0) << "the search needs the rank table";
        EXPECT_FALSE(GameManager::Ensure().IsTraining);
        EXPECT_EQ(GameManager::Ensure().IsRankBattle, c.battle == Client::DeveloperBattle::Ranked);
        EXPECT_EQ(fadedTo, std::vector<std::string>{"GameScene"}) << "the battle screen is asked for once";
        fadedTo.clear();
        root->Destroy();
        Frames(1);
    }
}

} // namespace
