// The master data republished while a player is on the home screen: the next change of screen finds the
// new version, the update popup reloads all thirteen documents and goes, its notice shows above it, and
// pressing the notice brings the player back to a fresh home screen.
#include "HomeSceneFixture.h"
#include "platform/Storage.h"
#include "shell/PopupUpdate.h"
#include "shell/RootScene.h"
#include "shell/core/PopupCommon.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

// A copy of the sample set that the test may republish (made before the server starts).
struct MasterCopy {
    TempDir dir;
    MasterCopy() {
        std::filesystem::copy(SourceDir() / "data" / "master", dir.Path(),
                              std::filesystem::copy_options::recursive);
    }
};

class MasterRepublishTest : private MasterCopy, public HomeSceneTest {
protected:
    MasterRepublishTest() : HomeSceneTest(MasterCopy::dir.Path()) {}
    void Republish() {
        auto version = nlohmann::json::parse(ReadFile(MasterCopy::dir / "Version").value_or("{}"));
        version["UpdateDate"] = version.value("UpdateDate", 0) + 1;
        ASSERT_TRUE(WriteFileAtomically(MasterCopy::dir / "Version", version.dump()));
    }
    template <class P>
    P* Open() {
        std::vector<P*> found;
        App().Root().GetBehavioursInChildren<P>(found);
        for (P* p : found)
            if (p->IsShow() && !p->GetNode().IsDestroyed()) return p;
        return nullptr;
    }
};

} // namespace

TEST_F(MasterRepublishTest, TheUpdatePopupReloadsGoesAndItsNoticeLeadsBackHome) {
    ASSERT_TRUE(OpenHome("republish@example.com"));
    Republish();
    home->ChangeScene("RankingScene");

    PopupUpdate* update = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (update = Open<PopupUpdate>()) != nullptr; }));
    Ref<Node> updateNode(&update->GetNode());
    const int updateOrder = update->GetNode().EffectiveSortingOrder();
    PopupCommon* notice = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (notice = Open<PopupCommon>()) != nullptr; }, 30));
    EXPECT_EQ(notice->Text_Title->GetText(), DataManager::Ensure().GetWordData("common_masterdata_done"));
    EXPECT_GT(notice->GetNode().EffectiveSortingOrder(), updateOrder) << "the notice shows above the popup";
    ASSERT_TRUE(RunUntil([&] { return !updateNode; })) << "the update popup goes when its work is done";

    // The notice takes the press: nothing covers its button.
    ASSERT_TRUE(RunUntil([&] { return !notice->AnimationIsPlaying; }));
    Node* hit = App().Events().Raycast(App().Root(), notice->OKButton->WorldRect().Center());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == notice->OKButton || hit->IsDescendantOf(notice->OKButton)) << hit->PathFromRoot();
    Ref<Node> oldHome(&home->GetNode());
    ASSERT_TRUE(Press(&notice->GetNode(), "OKButton"));
    ASSERT_TRUE(RunUntil(
        [&] {
            HomeScene* now = HomeScene::Current();
            return !oldHome && now && RootScene::Find() && !now->UserName->GetText().empty() &&
                   !FadeManager::IsFading();
        },
        30))
        << "a fresh home screen";
    EXPECT_TRUE(GM().MasterDataLoaded);
}
