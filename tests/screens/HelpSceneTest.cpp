// The help screen on the master data of the real sandbox server: categories and questions that fold and
// unfold, answers with links and pictures, and the search that treats katakana and hiragana alike.
#include "screens/home/HelpScene.h"

#include "HomeSceneFixture.h"
#include "platform/LinkText.h"
#include "platform/Scenes.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

// Builds one help row. The two numbers do different jobs: categoryOrder places the category among
// the others, order places the question inside its category. An empty images argument means the
// answer has no picture files, even if its text holds <img> marks.
HelpDetail Entry(int id, const std::string& category, int categoryOrder, const std::string& summary,
                 const std::string& description, int order, const std::string& images = "") {
    HelpDetail h;
    h.Id = id, h.CategoryName = category, h.CategoryOrder = categoryOrder, h.Summary = summary;
    h.Description = description, h.Order = order, h.Images = images;
    return h;
}

// Adds a help list and lookups to the home fixture, whose SetUp has already brought in the master
// data. Tests that want the small list call OwnHelp before Open, so that the scene is built from
// it.
class HelpSceneTest : public HomeSceneTest {
protected:
    // Loads the help scene and returns its behaviour, or nullptr if it does not appear in time.
    // The pointer belongs to the scene, so take the new one after another Open.
    HelpScene* Open() {
        Scenes::Load(HelpScene::cSceneName, LoadMode::Single);
        HelpScene* scene = nullptr;
        // A missing node and a node without its behaviour both count as not ready yet, so the wait
        // goes on through either state.
        bool ok = RunUntil([&] {
            Node* n = Scenes::Get(HelpScene::cSceneName);
            scene = n ? n->GetBehaviour<HelpScene>() : nullptr;
            return scene != nullptr;
        });
        Frames(3); // the parts measure themselves, then fold
        return ok ? scene : nullptr;
    }
    // A small help list of our own in Japanese.
    void OwnHelp() {
        // The rows are deliberately out of category order: ばとる is 1, カード 2 and 絵 3. Six go in and
        // five can be shown, as row 3 has no answer. Rows 5 and 6 share the same marked text, but
        // row 5 alone names a picture.
        DataManager::Ensure().SetHelp(
            {Entry(1, "カード", 2, "カードの使い方", "カードボタンで使います。", 1),
             Entry(2, "ばとる", 1, "ばとるのきほん", "じかんせいげんは20びょうです。", 1),
             Entry(3, "カード", 2, "あっ", "", 2), // no answer: not shown
             Entry(4, "ばとる", 1, "規約", "規約: {api}/pages/terms と javascript:alert(1)", 2),
             Entry(5, "絵", 3, "絵のある答え", "前<img>後", 1, "Images/Help/help_field"),
             Entry(6, "絵", 3, "絵のない答え", "前<img>後", 2)},
            "ja");
    }
    // Lists the questions the search has left visible, in cache order. It reads the item's own
    // active flag, so a question inside a folded or hidden category still counts when the search
    // kept it.
    std::vector<std::string> Shown(HelpScene& scene) {
        std::vector<std::string> out;
        for (const HelpScene::Cache& c : scene.CacheList)
            if (c.Item->GetNode().ActiveSelf()) out.push_back(c.Item->saveHelpDate.Summary);
        return out;
    }
    // Returns the first item with that exact question, so the questions in a test list must
    // differ. A row that was left out gives nullptr.
    HelpItem* ItemOf(HelpScene& scene, const std::string& summary) {
        for (const HelpScene::Cache& c : scene.CacheList)
            if (c.Item->saveHelpDate.Summary == summary) return c.Item;
        return nullptr;
    }
};

} // namespace

TEST_F(HelpSceneTest, TheSampleHelpShowsEveryCategoryClosedInEitherLanguage) {
    for (const char* lang : {"ja", "en"}) {
        SCOPED_TRACE(lang);
        // The language is switched before the scene loads, so each pass builds the list afresh in
        // that language.
        GM().UseLanguageForRun(lang);
        HelpScene* scene = Open();
        ASSERT_NE(scene, nullptr);
        // Lower bounds leave room for the sample to grow, while the comparison with the help data
        // below fails as soon as one entry is dropped for an empty question or answer.
        EXPECT_GE(scene->CategoryItemList.size(), 6u);
        EXPECT_GE(scene->CacheList.size(), 25u);
        const auto* help = DataManager::Ensure().GetHelpData();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(scene->CacheList.size(), help->size()) << "every sample entry has a question and an answer";
        for (auto& [name, category] : scene->CategoryItemList) {
            EXPECT_FALSE(category->IsOpen()) << name;
            // A preferred height of 0 is the folded state. An open part has -1 instead, which for
            // a layout element means no preference, so the content decides the height.
            EXPECT_FLOAT_EQ(category->Element->preferredHeight, 0) << name;
        }
        EXPECT_EQ(scene->CacheList.front().Item->GetCategoryName(), help->front().CategoryName);
    }
}

// Group is called on plain rows, with no scene opened. The rows come out as a1, then b1 and b2: A
// has category order 1 and B has 2, and B's own rows are turned round by their order. C lacks a
// question and D lacks an answer, so neither category is created.
TEST_F(HelpSceneTest, CategoriesKeepTheOrderOfTheirFirstEntryAndEmptyEntriesAreLeftOut) {
    std::vector<HelpDetail> help = {Entry(1, "B", 2, "b2", "x", 2), Entry(2, "A", 1, "a1", "x", 1),
                                    Entry(3, "B", 2, "b1", "x", 1), Entry(4, "C", 2, "", "x", 1),
                                    Entry(5, "D", 3, "d", "", 1)};
    auto groups = HelpScene::Group(help);
    ASSERT_EQ(groups.size(), 2u) << "C and D have nothing to show";
    EXPECT_EQ(groups[0].first, "A");
    EXPECT_EQ(groups[1].first, "B");
    ASSERT_EQ(groups[1].second.size(), 2u);
    EXPECT_EQ(groups[1].second[0].Summary, "b1");
    EXPECT_EQ(groups[1].second[1].Summary, "b2");
}

TEST_F(HelpSceneTest, SearchTreatsKatakanaAndHiraganaAlike) {
    OwnHelp();
    HelpScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    // The words also reach the category name: 規約 has no ばとる in its question or answer, yet バトル
    // must find it through its category. An empty search shows the five answered rows, and an
    // unknown word shows none.
    struct Case {
        const char* typed;
        std::vector<std::string> shown;
    } cases[] = {
        {"バトル", {"ばとるのきほん", "規約"}}, // katakana finds hiragana
        {"かーど", {"カードの使い方"}},         // and the reverse
        {"カ ー\u3000ド", {"カードの使い方"}},  // blanks and ideographic blanks go
        {"", {"カードの使い方", "ばとるのきほん", "規約", "絵のある答え", "絵のない答え"}},
        {"存在しない言葉", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        scene->SearchInputField->SetText(c.typed);
        Frames(2);
        std::vector<std::string> shown = Shown(*scene), expected = c.shown;
        // Both lists are sorted because this test is about which questions remain, not their
        // order; the scene puts ばとる before カード, the table does not.
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        // A category whose entries all miss is hidden.
        for (auto& [name, category] : scene->CategoryItemList) {
            // The items' own flags are read rather than their state in the hierarchy. Otherwise
            // hiding a category would make its items look hidden too, and the comparison would
            // prove nothing.
            bool any = false;
            for (HelpItem* i : category->Items())
                any = any || i->GetNode().ActiveSelf();
            EXPECT_EQ(category->GetNode().ActiveSelf(), any) << name;
        }
    }
    // No frame runs between setting and reading, so the cleaning has to happen while the text is
    // being set.
    scene->SearchInputField->SetText("カ ー");
    EXPECT_EQ(scene->SearchInputField->GetText(), "カー") << "the cleaned text is put back";
    // Clearing must also undo the filter left by カー, again without waiting for a frame: all five
    // answered questions are back.
    scene->ClearSearchForm();
    EXPECT_EQ(scene->SearchInputField->GetText(), "");
    EXPECT_EQ(Shown(*scene).size(), 5u);
}

TEST_F(HelpSceneTest, CategoriesAndQuestionsFoldAndUnfold) {
    OwnHelp();
    HelpScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    HelpCategoryItem* category = scene->CategoryItemList.at("ばとる");
    // The category holds two questions, ばとるのきほん and 規約, which gives 2 * 65 + 15 = 145.
    EXPECT_FLOAT_EQ(category->defaultHeight, 2 * 65 + 15);
    category->Switch();
    // Switch only starts the movement, so the test waits for the final -1 and then gives the
    // layout two frames before it measures the node.
    ASSERT_TRUE(RunUntil([&] { return category->Element->preferredHeight == -1; }));
    Frames(2);
    EXPECT_GT(category->GetNode().Size().y, 64 + 2 * 60) << "both questions show";

    HelpItem* item = ItemOf(*scene, "ばとるのきほん");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsOpen());
    // The item needs its full height as the target for unfolding, and has to know it although it
    // starts folded inside a folded category.
    EXPECT_GT(item->defaultHeight, 0) << "measured before it folded";
    item->Switch();
    ASSERT_TRUE(RunUntil([&] { return item->Element->preferredHeight == -1; }));
    Frames(2);
    EXPECT_TRUE(item->IsOpen());
    item->Switch();
    // Folding must end at exactly 0, not merely near it, for the item and then for its category.
    ASSERT_TRUE(RunUntil([&] { return item->Element->preferredHeight == 0; }));
    category->Switch();
    ASSERT_TRUE(RunUntil([&] { return category->Element->preferredHeight == 0; }));
}

TEST_F(HelpSceneTest, AnAnswerShowsItsPicturesWhereTheMarksAreAndLoadsThemWhenOpened) {
    OwnHelp();
    HelpScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    HelpItem* with = ItemOf(*scene, "絵のある答え");
    HelpItem* without = ItemOf(*scene, "絵のない答え");
    ASSERT_TRUE(with && without);
    // The answer 前<img>後 is cut at the mark into two texts, with one picture for the one file
    // named. Without a file the text is still cut in two, but no picture is made.
    ASSERT_EQ(with->AnswerTexts().size(), 2u);
    EXPECT_EQ(with->AnswerTexts()[0]->GetText(), "前");
    EXPECT_EQ(with->AnswerTexts()[1]->GetText(), "後");
    ASSERT_EQ(with->AnswerPictures().size(), 1u);
    // The picture sits between the two texts.
    Node* parent = with->AnswerPictures()[0]->Parent();
    // Sibling positions can be compared only under one parent, which is why the shared parent is
    // checked as well.
    EXPECT_LT(with->AnswerTexts()[0]->SiblingIndex(), with->AnswerPictures()[0]->SiblingIndex());
    EXPECT_LT(with->AnswerPictures()[0]->SiblingIndex(), with->AnswerTexts()[1]->SiblingIndex());
    EXPECT_EQ(with->AnswerTexts()[0]->Parent(), parent);
    EXPECT_EQ(without->AnswerTexts().size(), 2u);
    EXPECT_TRUE(without->AnswerPictures().empty());

    EXPECT_FALSE(with->AnswerPictures()[0]->GetSprite().picture) << "fetched the first time it opens";
    // The category is opened first and the question after it. The picture arrives some frames
    // later, hence the wait for it.
    scene->CategoryItemList.at("絵")->Switch();
    with->Switch();
    ASSERT_TRUE(RunUntil([&] { return with->AnswerPictures()[0]->GetSprite().picture != nullptr; }));
    EXPECT_FLOAT_EQ(with->AnswerPictures()[0]->GetBehaviour<LayoutElement>()->minWidth, 800);
}

TEST_F(HelpSceneTest, ALinkInAnAnswerOpensThroughTheSafeLinkRule) {
    OwnHelp();
    HelpScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    HelpItem* item = ItemOf(*scene, "規約");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->AnswerTexts().size(), 1u);
    Text* answer = item->AnswerTexts()[0];
    auto* links = answer->GetBehaviour<LinkText>();
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->Links().size(), 1u) << "only web addresses are links";
    // The {api} mark in the answer must have become the base address of the server this test runs
    // against. The javascript: text beside it stays plain text.
    const std::string url = GameManager::baseURI() + "/pages/terms";
    EXPECT_EQ(links->Links()[0].url, url);
    EXPECT_NE(answer->GetText().find("<color="), std::string::npos) << "the link shows in its colour";

    // Category and question both have to be open and laid out before a point on the link can be
    // looked up.
    scene->CategoryItemList.at("ばとる")->Switch();
    item->Switch();
    ASSERT_TRUE(RunUntil([&] { return item->Element->preferredHeight == -1; }));
    Frames(3);
    // A point on the link, found on the laid-out text, pressed like a player would.
    Rect r = answer->LocalRect();
    // Scans the text from its top edge downwards in steps of 4, starting 2 inside the border, and
    // stops at the first point LinkAt accepts. If none does, onLink stays empty and the test ends
    // there.
    std::optional<Vec2> onLink;
    for (float y = r.YMax() - 2; y > r.y && !onLink; y -= 4)
        for (float x = r.x + 2; x < r.XMax() && !onLink; x += 4)
            if (links->LinkAt({x, y})) onLink = Vec2{x, y};
    ASSERT_TRUE(onLink);
    // LinkAt works in the text's local coordinates, while touches are given in world coordinates.
    Vec2 at = answer->LocalToWorld(*onLink);
    App().Input().TouchDown(0, at, true);
    App().Input().TouchUp(0, at, true);
    Frames(2);
    // Comparing the whole list also proves that one press opens the address once.
    EXPECT_EQ(App().OpenedUrls(), std::vector<std::string>{url});
}
