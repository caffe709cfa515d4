// Screen changes through the screen base and the root screen against a real HTTP server on 127.0.0.1
// that serves the sample master data: the root screen opens the home screen, ChangeHomeScene checks the
// master-data version first, the ARK shop is refused with the web-only notice, and a changed version
// drops the change and reloads everything in the update popup, which then restarts the root screen.
#include "masterdata/DataManager.h"
#include "platform/Scenes.h"
#include "platform/Storage.h"
#include "platform/Templates.h"
#include "shell/PopupUpdate.h"
#include "shell/RootScene.h"
#include "shell/SceneUtils.h"
#include "shell/ShellBehaviours.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::SourceDir;
using Tallowmere::Testing::TestHttpServer;

namespace {

// Adds nothing to SceneUtils. A type of its own lets Content() find the behaviour on a screen
// node, and one registered name can serve both HomeScene and DeckScene.
class ContentScreen : public SceneUtils {};

// Each test begins with the master data loaded and its version known, loads the root screen itself
// and then steps frames until the state it waits for appears. Requests are answered on server
// threads, so the version text that a test and the handler share is guarded by mutex.
class ScreenChangeTest : public HeadlessTest {
protected:
    void SetUp() override {
        auto& s = server.Server();
        // httplib takes ownership of the queue made here and deletes it. A worker stays with its
        // connection until that closes, so 32 of them let parallel downloads go on while other
        // connections sit idle.
        s.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // The capture takes one path segment of word characters, so a table name maps straight to
        // a file name below data/master and can hold neither a slash nor a dot.
        s.Get(R"(/public/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::string name = req.matches[1].str();
            std::string body;
            {
                // Held just for the copy of the version text. The file is read after the lock is
                // released, so parallel requests don't wait for each other's disk access.
                std::lock_guard<std::mutex> lock(mutex);
                if (name == "Version" && !version.empty()) body = version;
            }
            // An empty body falls through to the sample file, so the Version request is answered
            // from disk as well until Publish() has set a text. A file that can't be read gives an
            // empty body, not an error status.
            if (body.empty()) body = ReadFile(SourceDir() / "data" / "master" / name).value_or("");
            res.set_content(body, "application/json");
        });
        s.Get("/",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        server.Start();
        // The settings are static and outlive a test, so they go back to defaults before the two
        // addresses are set.
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server.Url();
        GameManager::Settings().masterDataURI = server.Url();
        FadeManager::Reset();

        RegisterShellBehaviours();
        // The real root screen, also after other tests put stand-ins in its place.
        Templates::LoadDefaults();
        // The order counts, since a template added later takes the place of one with the same
        // name: first the defaults, then the real screens, and last the two small content screens
        // below.
        Templates::LoadDirectory(SourceDir() / "assets" / "ui" / "screens");
        // The templates below list this name under "behaviours", which is how a ContentScreen gets
        // onto their nodes.
        RegisterBehaviour<ContentScreen>("ContentScreen");
        for (const char* name : {"HomeScene", "DeckScene"})
            Templates::Add(name,
                           nlohmann::json::parse(R"({"kind": "Image", "behaviours": ["ContentScreen"]})"));
        // As after the start screen: the data is in and the version known.
        auto& dm = DataManager::Ensure();
        bool loaded = false;
        // The nesting keeps the order: the data is requested once the version answer is in. The
        // last count reported must be 13, the same total the update popup shows as (13/13); with
        // another count loaded stays false and the expectation fails.
        dm.GetMasterVersion({}, [&](bool) { dm.GetMasterData([&](int n) { loaded = n == 13; }, {}); });
        EXPECT_TRUE(RunUntil([&] { return loaded; }));
        GameManager::Ensure().MasterDataLoaded = true;
    }
    void TearDown() override {
        // Puts the static settings and fade state back, so that the next test inherits neither
        // this server's address nor a fade in progress.
        GameManager::Settings() = ClientSettings{};
        FadeManager::Reset();
        HeadlessTest::TearDown();
    }
    // Changes what the Version request answers from now on. The lock is needed because a server
    // thread may be reading the text. An empty body would switch back to the sample file.
    void Publish(const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        version = body;
    }
    // Gives null while the screen isn't loaded and also when its node has no ContentScreen, so it
    // can serve as a wait condition. Use the result directly only after such a wait has succeeded.
    ContentScreen* Content(const std::string& name) {
        Node* n = Scenes::Get(name);
        return n ? n->GetBehaviour<ContentScreen>() : nullptr;
    }
    // A loaded screen alone doesn't mean the change is over: a fade may be running, or a fade-out
    // may be queued and not yet begun. The tests wait for both to end before they ask for the next
    // change.
    bool Idle() { return !FadeManager::IsFading() && !FadeManager::HasPendingFadeOut(); }
    std::string Word(const std::string& key) { return DataManager::Ensure().GetWordData(key); }
    // The topmost open message popup's title, or "".
    std::string PopupTitle() {
        // Overwritten at each hit, so the last shown popup in screen and child order wins. Just
        // the direct children of a screen are looked at, and closed popups are skipped through
        // IsShow().
        std::string title;
        for (Node* screen : Scenes::Loaded())
            for (auto& c : screen->Children())
                if (auto* p = c->GetBehaviour<PopupCommon>(); p && p->IsShow())
                    title = p->Text_Title->GetText();
        return title;
    }

    TestHttpServer server;
    std::mutex mutex;
    std::string version;
};

} // namespace

TEST_F(ScreenChangeTest, TheRootScreenOpensHomeAndChangesGoThroughTheVersionCheck) {
    Scenes::Load(RootScene::cName, LoadMode::Single);
    ASSERT_TRUE(RunUntil([&] { return Content("HomeScene") && Idle(); }));
    RootScene* root = RootScene::Find();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->CurrentSceneName, "HomeScene");
    EXPECT_EQ(Content("HomeScene")->GetLastSceneName(), "") << "right after the first change";

    Content("HomeScene")->ChangeHomeScene("DeckScene");
    ASSERT_TRUE(RunUntil([&] { return Content("DeckScene") && Idle(); }));
    // The wait above ends on the new screen and the fades and says nothing about the old one, so
    // two more frames let the unload of HomeScene take effect.
    Frames(2);
    EXPECT_FALSE(Scenes::IsLoaded("HomeScene")) << "the previous content screen is unloaded";
    EXPECT_EQ(Content("DeckScene")->GetLastSceneName(), "HomeScene");
}

TEST_F(ScreenChangeTest, TheArkShopIsRefusedWithTheWebOnlyNotice) {
    Scenes::Load(RootScene::cName, LoadMode::Single);
    ASSERT_TRUE(RunUntil([&] { return Content("HomeScene") && Idle(); }));
    // Counted once home is open and idle, so the comparison at the end sees nothing but requests
    // caused by the refused change.
    size_t before = server.Requests().size();
    Content("HomeScene")->ChangeHomeScene(SceneUtils::cARKShopScene);
    // That no request is sent can't be waited for. Thirty frames give an unwanted version check or
    // screen change time to show itself.
    Frames(30);
    EXPECT_EQ(PopupTitle(), Word("scene_shop_ark"));
    EXPECT_EQ(RootScene::Find()->CurrentSceneName, "HomeScene");
    EXPECT_EQ(server.Requests().size(), before) << "not even the version is checked";
}

TEST_F(ScreenChangeTest, AChangedVersionDropsTheChangeAndReloadsEverything) {
    Scenes::Load(RootScene::cName, LoadMode::Single);
    ASSERT_TRUE(RunUntil([&] { return Content("HomeScene") && Idle(); }));
    // Published after the fixture has loaded the sample version, so the check made by the next
    // change finds a different number.
    Publish(R"({"UpdateDate": 2099010101})");
    Content("HomeScene")->ChangeHomeScene("DeckScene");

    PopupUpdate* update = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        Node* home = Scenes::Get("HomeScene");
        // The popup is looked for below HomeScene, the screen that asked for the change. The
        // pointer is read while that screen is still loaded and not after the restart further
        // down.
        update = home ? home->GetBehaviourInChildren<PopupUpdate>() : nullptr;
        return update != nullptr;
    }));
    // The title turns to the done text when the reload has ended. Waiting for it first means the
    // bar and the counter are read in their final state, 1 and 13 of 13.
    ASSERT_TRUE(RunUntil([&] { return PopupTitle() == Word("common_masterdata_done"); }));
    EXPECT_EQ(update->Progress->FillAmount(), 1.f);
    EXPECT_EQ(update->Text_State->GetText(), Word("common_loading") + "(13/13)");
    EXPECT_FALSE(Scenes::IsLoaded("DeckScene")) << "the requested change is dropped";
    EXPECT_EQ(DataManager::Ensure().masterVersion, 2099010101);

    // Its button restarts the root screen, which opens home again.
    Node* home = Scenes::Get("HomeScene");
    PopupCommon* done = nullptr;
    // The same search as in PopupTitle(), limited to home, but it keeps the popup itself because
    // its button has to be pressed.
    for (auto& c : home->Children())
        if (auto* p = c->GetBehaviour<PopupCommon>(); p && p->IsShow()) done = p;
    ASSERT_NE(done, nullptr);
    // The old and the new root share one name, and home being open and idle is already true before
    // the restart. The reference turning empty is what shows that the old root is gone and the
    // wait is looking at the new one.
    Ref<Node> oldRoot(Scenes::Get(RootScene::cName));
    done->OK();
    ASSERT_TRUE(RunUntil([&] { return !oldRoot && Content("HomeScene") && Idle(); }));
    // The new root has opened a single content screen, so it has no previous name; one carried
    // over from the old root would fail here.
    EXPECT_EQ(RootScene::Find()->GetLastSceneName(), "");
}
