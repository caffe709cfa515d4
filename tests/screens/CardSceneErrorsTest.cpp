// The card screen when its requests fail, in process against a real HTTP server on 127.0.0.1: the
// collection or the sendable copies refused show the screen's own popup ("所有カード", the server's
// message) whose "再接続" loads the list again, and no loading popup is left covering the screen.
#include "masterdata/DataManager.h"
#include "platform/Scenes.h"
#include "platform/Storage.h"
#include "platform/Templates.h"
#include "platform/automation/AutomationTree.h"
#include "screens/collection/CollectionScreens.h"
#include "shell/ShellBehaviours.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "support/TestSupport.h"

#include <mutex>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::SourceDir;
using Tallowmere::Testing::TestHttpServer;

namespace {

// Runs the card screen against two routes whose answers a test can change while the server is up.
// SetUp prepares the settings, the stored token, the behaviours, the templates and the card
// master, so a test only has to choose its answers and load the scene.
class CardSceneErrorsTest : public HeadlessTest {
protected:
    void SetUp() override {
        auto answer = [this](const std::string& path) {
            return [this, path](const httplib::Request&, httplib::Response& res) {
                std::lock_guard<std::mutex> lock(mutex);
                // Looked up at request time, so Answer() affects the next request without
                // registering the route again. A path with no answer yet would get an entry with
                // status 0, so both paths are set before the scene loads.
                auto& [status, body] = answers[path];
                res.status = status;
                res.set_content(body, "application/json");
            };
        };
        server.Server().Get("/cards", answer("/cards"));
        server.Server().Get("/cards/send", answer("/cards/send"));
        server.Start();
        // The settings are global to the process: they start from defaults here and are reset in
        // TearDown, so this server's address does not reach the next test.
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server.Url();
        GameManager::Ensure();
        App().Credentials().Set(GameManager::tokenName, "token-1");
        RegisterShellBehaviours();
        RegisterCollectionBehaviours();
        Templates::LoadDefaults();
        Templates::LoadDirectory(SourceDir() / "assets" / "ui" / "screens");
        auto master = [](const char* name) {
            return ReadFile(SourceDir() / "data" / "master" / name).value_or("");
        };
        ASSERT_TRUE(DataManager::Ensure().SetCardsMasterFromJson(master("Cards"), master("CardWord")));
    }
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    void Answer(const std::string& path, int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex);
        answers[path] = {status, std::move(body)};
    }
    size_t Requests(const std::string& path) {
        size_t n = 0;
        for (auto& r : server.Requests())
            if (r.path == path) ++n;
        return n;
    }
    static PopupCommon* ErrorPopup() {
        // Resolved anew on each call and null while no such popup is open, which is why waits test
        // the pointer before IsShow().
        Node* n = Automation::ResolvePath("PopupCommon");
        return n ? n->GetBehaviour<PopupCommon>() : nullptr;
    }
    static bool LoadingShown() {
        for (Node* p : Automation::OpenPopups())
            if (p->GetBehaviour<PopupLoading>()) return true;
        return false;
    }

    TestHttpServer server;
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> answers;
};

// Refuses one of the two requests at a time while the other succeeds, and expects the same popup
// and the same recovery in both cases.
TEST_F(CardSceneErrorsTest, ARefusedRequestShowsTheScreensPopupAndRetryLoadsAgain) {
    struct Case {
        const char* what;
        int cardsStatus, serialsStatus;
    } cases[] = {{"the collection refused", 500, 200}, {"the sendable copies refused", 200, 500}};
    for (const Case& c : cases) {
        Answer("/cards", c.cardsStatus,
               c.cardsStatus == 200 ? R"([{"card_id": 1, "quantity": 2, "item_new": false}])"
                                    : R"({"message": "カードを読み込めません。"})");
        Answer("/cards/send", c.serialsStatus,
               c.serialsStatus == 200 ? "[]" : R"({"message": "カードを読み込めません。"})");
        ExpectError("500");
        // The server's request log grows across both cases, so counts are relative. The first case
        // starts at 0 and ends at 2, one request for the load and one for the retry; the second
        // goes from 2 to 4.
        size_t before = Requests("/cards");
        ASSERT_NE(Scenes::Load("CardScene", LoadMode::Single), nullptr);
        ASSERT_TRUE(RunUntil([&] { return ErrorPopup() && ErrorPopup()->IsShow(); })) << c.what;
        PopupCommon* popup = ErrorPopup();
        EXPECT_EQ(popup->Text_Title->GetText(), "所有カード") << c.what;
        EXPECT_EQ(popup->TextDescription->GetText(), "エラーが発生しました。\nカードを読み込めません。")
            << c.what;
        EXPECT_EQ(popup->Text_OK->GetText(), "再接続");
        EXPECT_EQ(popup->Text_NG->GetText(), "キャンセル");
        // Some frames pass first, so that a loading popup that opens late or fails to close would
        // be seen.
        Frames(30);
        EXPECT_FALSE(LoadingShown()) << c.what;

        // Retry: the list is asked for again, and this time everything arrives.
        Answer("/cards", 200, R"([{"card_id": 1, "quantity": 2, "item_new": false}])");
        Answer("/cards/send", 200, "[]");
        // Both answers are replaced before this press, because it is what sends the requests
        // again.
        popup->OK();
        ASSERT_TRUE(RunUntil([&] { return Requests("/cards") == before + 2 && !LoadingShown(); })) << c.what;
        Frames(30);
        EXPECT_EQ(ErrorPopup(), nullptr) << c.what;
        auto* scene = Scenes::Get("CardScene")->GetBehaviour<CardScene>();
        // One card with quantity 2 is what the /cards body holds, so the reload has filled the
        // scene's own list and not merely closed the popup.
        ASSERT_EQ(scene->Cards.size(), 1u);
        EXPECT_EQ(scene->Cards[0].Quantity, 2);
    }
}

} // namespace
