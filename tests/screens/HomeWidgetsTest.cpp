// The home widgets on their real layouts: the rank panel at the lowest, a middle and the highest rank
// (names, points, bars, the marker kept inside the bar), the featured strip's rotation with one to four
// cards, the reward views by kind, the rewards popup and the use-item popup.
#include "HomeWidgetsFixture.h"
#include "screens/home/PopupBonus.h"
#include "screens/home/PopupUseItem.h"
#include "screens/home/RankingWindow.h"
#include "screens/widgets/ItemThumb.h"
#include "screens/widgets/RecommendList.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

// A missing text node gives a placeholder holding its name instead of a null pointer, so the
// comparison in the calling test fails with a readable message and the remaining checks still run.
std::string TextOf(Node* root, const std::string& name) {
    auto* t = root->FindDeep<Text>(name);
    return t ? t->GetText() : "<missing " + name + ">";
}

// One panel serves every row in order, so a later row also proves that what an earlier rank left
// behind is replaced. The expected fill is the share of the current rank's span: 175 points
// between 100 and 250 give (175 - 100) / (250 - 100) = 0.5, and 40 between 0 and 100 give 0.4.
TEST_F(HomeWidgetsTest, TheRankPanelShowsNeighboursPointsAndBarsFromTheLowestToTheHighestRank) {
    auto* panel = Make<RankingWindow>("RankingWindow");
    ASSERT_NE(panel, nullptr);
    Node& root = panel->GetNode();
    Node* nextBox = root.FindDeep("NextPointBox");
    struct Case {
        // A ranking of 0 stands for no place yet and is expected as "---" rather than as a number.
        int rank, points, ranking;
        std::string name, prevName, nextName;
        int prevPoint, nextPoint;
        bool prevBar, nextBox;
        float fill;
        std::string ranking_text;
    } cases[] = {
        {1, 40, 0, "ブロンズ", "", "シルバー", 0, 100, false, true, 0.4f, "---"},
        {2, 175, 12, "シルバー", "ブロンズ", "ゴールド", 100, 250, true, true, 0.5f, "12"},
        // The last rank: no next box, the next points are the player's own, the bar is full.
        {3, 480, 1, "ゴールド", "シルバー", "", 250, 480, true, false, 1.0f, "1"},
        {3, 250, 1, "ゴールド", "シルバー", "", 250, 250, true, false, 1.0f, "1"},
    };
    for (const Case& c : cases) {
        // Rank and points make one number that tells the rows apart in a failure: rank 2 with 175
        // points is traced as 2175.
        SCOPED_TRACE(c.rank * 1000 + c.points);
        panel->SetRankId(c.rank, c.points, c.ranking);
        Frames(1);
        EXPECT_EQ(TextOf(&root, "RankNameText"), c.name);
        EXPECT_EQ(TextOf(&root, "PrevRankNameText"), c.prevName);
        EXPECT_EQ(TextOf(&root, "NextRankNameText"), c.nextName);
        EXPECT_EQ(panel->PrevPoint, c.prevPoint);
        EXPECT_EQ(panel->NextPoint, c.nextPoint);
        // The lower bound is checked even at the lowest rank, where it reads "0P" although the bar
        // before it is hidden.
        EXPECT_EQ(TextOf(&root, "PrevPointText"), std::to_string(c.prevPoint) + "P");
        EXPECT_EQ(TextOf(&root, "CurrentPointText"), std::to_string(c.points) + "P");
        EXPECT_EQ(panel->PrevProgress->ActiveSelf(), c.prevBar);
        EXPECT_EQ(nextBox->ActiveSelf(), c.nextBox);
        // The last row has 250 as both lower and upper bound, a span of zero. The bar must then be
        // full, not the outcome of dividing by zero.
        EXPECT_FLOAT_EQ(panel->CurrentProgress->FillAmount(), c.fill);
        EXPECT_EQ(TextOf(&root, "CurrentRankingText"), c.ranking_text);
        EXPECT_EQ(panel->RankIcon->GetSprite().key, "Images/RankIcons/Rank_" + std::to_string(c.rank));
    }
}

// Rank 1 spans 0 to 100 points, so the three rows put the fill at the left end, the middle and the
// right end of the bar.
TEST_F(HomeWidgetsTest, TheRankMarkerStaysInsideTheBarAndItsArrowPointsAtTheFill) {
    auto* panel = Make<RankingWindow>("RankingWindow");
    ASSERT_NE(panel, nullptr);
    Frames(1);
    Node* marker = panel->CurrentPointNode;
    Node* arrow = panel->CurrentPointArrowNode;
    // The bar is measured once, before the loop, while the marker and arrow are measured again
    // after every SetRankId because they are what moves.
    Rect bar = panel->CurrentProgress->WorldRect();
    float w = marker->WorldRect().w;
    struct Case {
        int points;
        float fill;
    } cases[] = {{0, 0}, {50, 0.5f}, {100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        panel->SetRankId(1, c.points, 0);
        Rect m = marker->WorldRect();
        EXPECT_GE(m.x, bar.x - 0.01f);
        EXPECT_LE(m.XMax(), bar.XMax() + 0.01f);
        // The arrow has to meet the end of the fill at both extremes too, where the marker itself
        // is held back by the bar's edge.
        float tip = bar.x + bar.w * c.fill;
        EXPECT_NEAR(arrow->WorldRect().Center().x, tip, 0.01f);
        // Centring on the fill can be asked of the marker in the middle alone: at 0 or 100 points
        // a centred marker would stick out of the bar by half its width.
        if (c.fill == 0.5f) {
            EXPECT_NEAR(m.Center().x, tip, 0.01f) << "not clamped in the middle";
        }
    }
    // A marker without width would pass the bounds checks above even if it were never held back,
    // so its width must be real.
    EXPECT_GT(w, 0);
}

// After a number of slides, thumb i shows the card at (slides + i) modulo the number of cards.
// Four cards after three slides give indexes 3, 0 and 1, which are cards 14, 11 and 12.
TEST_F(HomeWidgetsTest, TheFeaturedStripMovesOnByOneCardEachSlide) {
    struct Case {
        std::vector<int32_t> cards;
        int slides;
        std::vector<int32_t> shown;
    } cases[] = {
        {{11}, 3, {11, 11, 11}}, // one card never slides
        {{11, 12}, 1, {12, 11, 12}},     {{11, 12}, 2, {11, 12, 11}},
        {{11, 12, 13}, 1, {12, 13, 11}}, {{11, 12, 13, 14}, 3, {14, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cards) + " x" + std::to_string(c.slides));
        auto* strip = Make<RecommendList>("RecommendList");
        ASSERT_NE(strip, nullptr);
        std::vector<int32_t> changes;
        // Set before Init so that the report of the first card is counted as well. The callback
        // keeps a reference to a vector of this iteration, which is why the strip is destroyed
        // before the loop body ends.
        strip->SetChangeCallback([&](int32_t id) { changes.push_back(id); });
        strip->Init(c.cards);
        EXPECT_EQ(strip->ThumbCardId(0), c.cards[0]);
        ASSERT_EQ(strip->Counters.size(), c.cards.size());
        EXPECT_EQ(strip->Counters[0]->Name(), "Count_" + std::to_string(c.cards[0]));
        // Each slide starts after 6 seconds and lasts its clip.
        for (int s = 0; s < c.slides; ++s)
            Run(RecommendList::NextTime + 0.5);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(strip->ThumbCardId(i), c.shown[static_cast<size_t>(i)]) << "thumb " << i;
        // The single-card row still waits through three intervals, but expects no slide and so
        // just the one initial change.
        int expectedSlides = c.cards.size() < 2 ? 0 : c.slides;
        EXPECT_EQ(changes.size(), static_cast<size_t>(1 + expectedSlides));
        // A dot counts as lit when its red channel is above one half; the lit one must be the
        // current card's and the others must be dark.
        for (size_t d = 0; d < strip->Counters.size(); ++d)
            EXPECT_EQ(strip->Counters[d]->GetColor().r > 0.5f, static_cast<int>(d) == strip->CurrentIndex());
        strip->GetNode().Destroy();
        Frames(1);
    }
}

TEST_F(HomeWidgetsTest, AnEmptyStripIsHiddenAndANewListStartsOver) {
    auto* strip = Make<RecommendList>("RecommendList");
    ASSERT_NE(strip, nullptr);
    strip->Init({11, 12, 13});
    Run(RecommendList::NextTime + 0.5);
    EXPECT_EQ(strip->CurrentIndex(), 1);
    // The second list arrives after a slide has moved the index to 1, so an index of 0 afterwards
    // shows that Init resets it.
    strip->Init({13, 14});
    Frames(1);
    EXPECT_EQ(strip->CurrentIndex(), 0);
    // Dots left over from the first list would make this 3 + 2 = 5.
    EXPECT_EQ(strip->CountList->ChildCount(), 2u) << "the old dots are gone";
    strip->Init({});
    EXPECT_FALSE(strip->GetNode().ActiveSelf());
}

// Types 3 and 4 get their name and picture from the type alone, as their rows pass an empty name
// and id 0. Type 2 uses the reward's own name and its id for the picture, type 1 goes to the
// nested card view, and the unknown type 9 shows neither.
TEST_F(HomeWidgetsTest, RewardViewsShowEachKind) {
    struct Case {
        int type, id, quantity;
        std::string name;
        bool item, card;
        std::string nameText, quantityText, picture;
    } cases[] = {
        {3, 0, 5, "", true, false, "魔石", "x5", "Images/Items/item_stone"},
        {4, 0, 300, "", true, false, "ARK", "x300", "Images/Items/item_ark"},
        {2, 3, 2, "巻物", true, false, "巻物", "x2", "Images/Items/item_3"},
        {1, 12, 2, "", false, true, "", "", ""},
        {9, 1, 1, "", false, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* view = Make<ItemThumb>("ItemThumb");
        ASSERT_NE(view, nullptr);
        view->SetItem(RewardView{c.name, c.type, c.id, c.quantity, ""});
        Frames(2); // the item's icon download (no address) settles
        EXPECT_EQ(view->ThumbItem->ActiveSelf(), c.item);
        EXPECT_EQ(view->ThumbCard->GetNode().ActiveSelf(), c.card);
        if (c.item) {
            EXPECT_EQ(view->Text_Name->GetText(), c.nameText);
            EXPECT_EQ(view->Text_Quantity->GetText(), c.quantityText);
            EXPECT_EQ(view->Thumb->GetSprite().key, c.picture);
            EXPECT_TRUE(view->Thumb->ActiveSelf());
        }
        // A card's quantity appears in the card view's own text, not in the item text checked
        // above.
        if (c.card) {
            EXPECT_EQ(view->ThumbCard->Thumb->GetSprite().key, "Images/Cards/card_12");
            EXPECT_EQ(view->ThumbCard->Text_Quantity->GetText(), "x2");
        }
        EXPECT_FALSE(view->IsDisabled());
        view->SetSelected(true);
        EXPECT_TRUE(view->IsSelected());
        EXPECT_TRUE(view->Selected->ActiveSelf());
    }
}

TEST_F(HomeWidgetsTest, TheRewardsPopupGrowsWithItsRewardsAndRunsItsCloseHandlerOnce) {
    auto* popup = PopupBonus::Create(screen);
    ASSERT_NE(popup, nullptr);
    // Measured before Show, as the height to compare with once the rewards are in.
    float emptyPanel = popup->Panel->Size().y;
    std::vector<RewardView> rewards;
    // Quantities run from 1 to 6, so "x6" on the last view also confirms that the views keep the
    // order of the rewards.
    for (int i = 0; i < 6; ++i)
        rewards.push_back(RewardView{"", 3, 0, i + 1, ""});
    int closed = 0;
    popup->Show("報酬", rewards, [&] { ++closed; });
    Run(0.3);
    ASSERT_EQ(popup->Views().size(), 6u);
    EXPECT_EQ(popup->Text_Title->GetText(), "報酬");
    EXPECT_EQ(popup->Views()[5]->Text_Quantity->GetText(), "x6");
    // Two rows of rewards: taller than the one-row content it was made with.
    EXPECT_GT(popup->Panel->Size().y, emptyPanel)
        << popup->Content->Size().y << " " << popup->Content->ChildCount();
    // The reference is taken while the popup is alive, since the popup pointer must not be used
    // once the node is gone; the reference then reads as null.
    Ref<Node> node(&popup->GetNode());
    Tap(popup->OKButton);
    // This has to come before the next Run, after which the popup no longer exists.
    popup->OK(); // a second press while it hides
    Run(0.3);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(node.Get(), nullptr) << "removed after hiding";
}

TEST_F(HomeWidgetsTest, TheUseItemPopupShowsTheItemAndOnlyOkUsesIt) {
    // The 1 leads to the picture item_1 and the 3 to the owned quantity in the text.
    ShopRecords::SingleItem potion{1, 3, "", "BP回復薬", "BPを1回復します。"};
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        auto* popup = PopupUseItem::Create(screen);
        ASSERT_NE(popup, nullptr);
        int used = 0;
        popup->Show("ランクバトル", "使いますか？", potion, [&] { ++used; });
        Run(0.3);
        EXPECT_EQ(popup->TextTitle->GetText(), "ランクバトル");
        EXPECT_EQ(popup->TextName->GetText(), "BP回復薬");
        EXPECT_EQ(popup->TextDescription->GetText(), "BPを1回復します。");
        EXPECT_EQ(popup->TextQuantity->GetText(), "所持数: 3");
        EXPECT_EQ(popup->TextBottom->GetText(), "使いますか？");
        EXPECT_EQ(popup->Thumb->GetSprite().key, "Images/Items/item_1");
        Ref<Node> node(&popup->GetNode());
        // Both buttons must remove the popup, but the handler may run for OK alone.
        Tap(ok ? popup->OKButton : popup->NGButton);
        Run(0.3);
        EXPECT_EQ(used, ok ? 1 : 0);
        EXPECT_EQ(node.Get(), nullptr);
    }
}

} // namespace
