// The gacha screen on its real layout against the real sandbox server: what it shows of the current gacha,
// a ten-card draw confirmed once, paid at once and revealed one card after another with each rarity's
// colour and sound, a press that skips the reveal to its end, a refusal that gives the points back and
// shows the server's message, the price check before anything is sent, the line-up with its published
// odds, and a server that lists no gacha.
#include "screens/economy/GachaScene.h"

#include "EconomyFixture.h"
#include "api/GachaRequest.h"
#include "platform/Animator.h"
#include "platform/automation/AutomationTree.h"
#include "screens/economy/GachaEffect.h"
#include "screens/economy/PopupGachaList.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/Formats.h"
#include "shell/core/SoundManager.h"

#include <fmt/format.h>
#include <set>

namespace Tallowmere::Testing {
namespace {

using Platform::Animator;
using Platform::Node;

// The helpers pair what the screen shows with what the server holds. SetPoints and Sql change only
// the server's database, so a screen that is already open keeps its old figures until it reads
// them again.
class GachaSceneTest : public EconomyScreenTest {
protected:
    // Opens the gacha screen and waits for its data.
    GachaScene* OpenGacha() {
        GachaScene* screen = Open<GachaScene>("GachaScene");
        if (!screen) return nullptr;
        // The price label is the sign that the gacha has arrived. The number of rows could not
        // serve, since a line-up without silver cards leaves the grid empty for good.
        bool loaded = RunUntil([&] {
            return !screen->Text_Cost1->GetText().empty() && screen->CardListContainer->PendingRows() == 0;
        });
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void.
        // After a timeout the screen is still returned and the test goes on, marked as failed.
        EXPECT_TRUE(loaded) << "the gacha did not load";
        EXPECT_TRUE(Idle(screen));
        return screen;
    }
    // Without a WHERE clause, every account in the sandbox gets the same balance.
    void SetPoints(int points) { Sql("UPDATE users SET gacha_points = ?", {int64_t{points}}); }
    int ServerPoints() { return server.Balance(token)["gacha_points"]; }
    // Counts by name, so that a popup opened twice shows up as 2, which waiting for its button
    // would not reveal.
    int OpenPopups(const std::string& name) {
        int n = 0;
        for (Node* p : Platform::Automation::OpenPopups())
            if (p->Name() == name) ++n;
        return n;
    }
    static Node* Slot(int i) {
        return Platform::Automation::ResolvePath(fmt::format("GachaScene/Slot_{}", i));
    }
    // The state on the animator's first layer: "Default" while the card is still to turn, "Show"
    // from its turn on.
    static std::string SlotClip(int i) { return Slot(i)->GetBehaviour<Animator>()->CurrentState(0).name; }
    // `from` is the length of the played list noted before the action under test, so only later
    // sounds are returned, in playing order.
    std::vector<std::string> PlayedSince(size_t from) {
        std::vector<std::string> clips;
        const auto& played = App().Sound().Played();
        for (size_t i = from; i < played.size(); ++i)
            clips.push_back(played[i].clip);
        return clips;
    }
    // Goes through the screen's own CardSE, so comparisons built on it check which card sounds and
    // when, not which clip belongs to a rarity.
    static std::string RaritySound(int32_t card) {
        return GachaScene::CardSE(DataManager::Ensure().GetCardDetailData(card).Rarity);
    }
};

TEST_F(GachaSceneTest, TheScreenShowsThePointsThePricesTheSilverGridAndTheFeaturedSupply) {
    GachaScene* screen = OpenGacha();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(TextAt("GachaScene/Text_GachaP"), "300");
    EXPECT_EQ(TextAt("GachaScene/Text_Cost1"), "x50");
    EXPECT_EQ(TextAt("GachaScene/Text_Cost10"), "x500");
    EXPECT_EQ(screen->Cost10, 500);
    EXPECT_FALSE(TextAt("GachaScene/Text_GachaName").empty());

    // The grid holds exactly the silver entries of the line-up, in order, four to a row.
    std::vector<int> silver;
    // The rarity comes from the client's card data, looked up by item_id, and the server's order
    // is kept because the comparison below is between ordered lists.
    for (const auto& e : server.Get("/gacha/1", token).Json())
        if (DataManager::Ensure().GetCardDetailData(e["item_id"]).Rarity == CARD_RARITY::SILVER)
            silver.push_back(e["item_id"]);
    // Without this, two empty lists would compare equal and the grid would go unchecked.
    ASSERT_FALSE(silver.empty());
    std::vector<int> shown;
    for (Node* row : screen->CardListContainer->Rows())
        for (auto& cell : row->Children())
            if (cell->ActiveSelf()) shown.push_back(cell->GetBehaviour<CardThumb>()->CardId());
    EXPECT_EQ(shown, silver);
    // Rounds up to whole rows: 8 cards give 11 / 4 = 2 rows, 9 cards give 12 / 4 = 3.
    EXPECT_EQ(screen->CardListContainer->Rows().size(), (silver.size() + 3) / 4);

    // The strip shows the featured cards; the first one has a supply, counted in drawn/limit.
    EXPECT_TRUE(Shown("GachaScene/RecommendWindow"));
    EXPECT_TRUE(Shown("GachaScene/LimitObj"));
    EXPECT_EQ(TextAt("GachaScene/Text_Limit"), "0/30");
}

TEST_F(GachaSceneTest, ATenDrawIsConfirmedOncePaidAtOnceAndRevealedOneCardAfterAnother) {
    SetPoints(1000);
    GachaScene* screen = OpenGacha();
    ASSERT_NE(screen, nullptr);
    // With false the draw asks for confirmation first; the tests that pass true go straight to the
    // draw.
    screen->Draw10(false);
    screen->Draw10(false); // a second press while the first is being confirmed
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_EQ(OpenPopups("PopupCommon"), 1);
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"),
              DataManager::Ensure().GetWordDataWithValue("gacha_draw", "500", "10"));

    // Noted before the press, so that the start sound of the draw falls into the compared range.
    size_t sounds = App().Sound().Played().size();
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    EXPECT_EQ(TextAt("GachaScene/Text_GachaP"), "500"); // paid before the answer
    ASSERT_TRUE(RunUntil([&] { return screen->Drawing(); }));
    ASSERT_EQ(screen->LastDrawn.size(), 10u);
    // StopDraw is true while the cards are being revealed and falls at the end of the reveal,
    // whereas Drawing stays true until the result is closed.
    EXPECT_TRUE(screen->StopDraw());

    // 40 frames (0.67 s) in: the first card has turned, the last has not.
    Frames(40);
    EXPECT_EQ(SlotClip(0), "Show");
    EXPECT_EQ(SlotClip(9), "Default");
    ASSERT_TRUE(RunUntil([&] { return !screen->StopDraw(); }, 10));

    // Eleven clips in all: the start sound once, then one for each card in slot order.
    std::vector<std::string> expected = {SoundManager::Ensure().SE_GACHA_START};
    for (int i = 0; i < 10; ++i) {
        const auto& drawn = screen->LastDrawn[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(SlotClip(i), "Show");
        auto* thumb = Slot(i)->FindDeep("CardThumb")->GetBehaviour<CardThumb>();
        EXPECT_EQ(thumb->CardId(), drawn.item_id);
        EXPECT_EQ(thumb->GetNew(), drawn.item_new);
        CARD_RARITY rarity = DataManager::Ensure().GetCardDetailData(drawn.item_id).Rarity;
        auto* effect = Slot(i)->FindDeep("Effect")->GetBehaviour<GachaEffect>();
        EXPECT_EQ(effect->Effect0->ActiveSelf(), rarity != CARD_RARITY::BRONZE);
        Platform::Color c = effect->Effect1->GetColor(), want = GachaEffect::ColorOf(rarity);
        EXPECT_NEAR(c.r, want.r, 0.01);
        EXPECT_NEAR(c.g, want.g, 0.01);
        expected.push_back(RaritySound(drawn.item_id));
    }
    EXPECT_EQ(PlayedSince(sounds), expected);
    // The points shown are the server's.
    EXPECT_TRUE(RunUntil([&] { return TextAt("GachaScene/Text_GachaP") == "500"; }));
    EXPECT_EQ(ServerPoints(), 500);

    // Closing reloads the screen; a new draw can start.
    ASSERT_TRUE(Press("GachaScene/MultipleClose"));
    // Drawing must be over right after the press, while the popup's body is given further frames
    // to disappear.
    EXPECT_FALSE(screen->Drawing());
    EXPECT_TRUE(RunUntil([&] { return !Shown("GachaScene/MultiplePopup/Body"); }));
}

TEST_F(GachaSceneTest, APressDuringTheRevealSkipsToItsEndWithOneSound) {
    SetPoints(1000);
    GachaScene* screen = OpenGacha();
    ASSERT_NE(screen, nullptr);
    screen->Draw10(true);
    ASSERT_TRUE(RunUntil([&] { return screen->Drawing(); }));
    ASSERT_TRUE(Idle(screen));
    // The skip means something only while the reveal runs; had it already ended, the checks below
    // would prove nothing.
    ASSERT_TRUE(screen->StopDraw()); // still revealing
    // Taken after the draw has started, so the start sound is left out and the skip's own sound is
    // the only one expected.
    size_t sounds = App().Sound().Played().size();
    ASSERT_TRUE(Press("GachaScene/MultipleSkip"));
    Frames(3);
    EXPECT_FALSE(screen->StopDraw());
    EXPECT_FALSE(Shown("GachaScene/MultipleSkip"));
    // The skip plays the sound of the highest rarity among the ten, compared by enum value: with
    // values 1, 1 and 3 drawn, it is the clip for 3.
    int best = 0;
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(Slot(i)->FindDeep("CardThumb")->ActiveSelf()) << i;
        best = std::max(
            best, static_cast<int>(DataManager::Ensure()
                                       .GetCardDetailData(screen->LastDrawn[static_cast<size_t>(i)].item_id)
                                       .Rarity));
    }
    EXPECT_EQ(PlayedSince(sounds),
              std::vector<std::string>{GachaScene::CardSE(static_cast<CARD_RARITY>(best))});
    // Nothing more sounds afterwards.
    Frames(90);
    // The 90 frames leave time for sounds of the interrupted reveal to come through; the count
    // must stay at one.
    EXPECT_EQ(PlayedSince(sounds).size(), 1u);
}

TEST_F(GachaSceneTest, ARefusedDrawGivesThePointsBackAndShowsTheServersMessage) {
    GachaScene* screen = OpenGacha();
    ASSERT_NE(screen, nullptr);
    // This has to come after the screen has loaded. It still believes in 300 points, so its own
    // price check passes and the request reaches the server; set earlier, the draw would be
    // refused on the client.
    SetPoints(0); // spent elsewhere since the screen loaded
    ExpectError("409");
    screen->Draw1(true);
    // 300 - 50: the price is taken off the label at once, before the server's refusal is known.
    EXPECT_EQ(TextAt("GachaScene/Text_GachaP"), "250");
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_FALSE(screen->Drawing());
    EXPECT_FALSE(screen->StopDraw());
    std::string message = TextAt("PopupCommon/TextDescription");
    // rfind with position 0 tests for a prefix: the client's general error line comes first, then
    // the server's text on the next line.
    EXPECT_EQ(message.rfind(Word("common_errormsg") + "\n", 0), 0u) << message;
    EXPECT_NE(message.find("ガチャポイントが足りません"), std::string::npos) << message;
    // The label ends at the server's current balance, 0, and not at the 300 shown before the draw.
    EXPECT_TRUE(RunUntil([&] { return TextAt("GachaScene/Text_GachaP") == "0"; }));
    EXPECT_EQ(ServerPoints(), 0);
}

TEST_F(GachaSceneTest, TooFewPointsAreRefusedBeforeAnythingIsSentAndExactlyThePriceDraws) {
    // One point below the price of 50; the second half of the test uses exactly 50, so both sides
    // of the limit are covered.
    SetPoints(49);
    GachaScene* screen = OpenGacha();
    ASSERT_NE(screen, nullptr);
    screen->Draw1(true);
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"), Word("gacha_draw_lack"));
    // Further draws are held off while the message is open, and pressing OK lets them through
    // again.
    EXPECT_TRUE(screen->StopDraw());
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    EXPECT_FALSE(screen->StopDraw());
    EXPECT_EQ(TextAt("GachaScene/Text_GachaP"), "49");
    EXPECT_EQ(ServerPoints(), 49);

    SetPoints(50);
    // The database change alone does not reach the open screen, which would go on refusing with
    // its 49 points.
    screen->RefreshData();
    ASSERT_TRUE(RunUntil([&] { return TextAt("GachaScene/Text_GachaP") == "50"; }));
    screen->Draw1(true);
    // Drawing without StopDraw means that the card is revealed and its result still open.
    ASSERT_TRUE(RunUntil([&] { return screen->Drawing() && !screen->StopDraw(); }));
    EXPECT_EQ(ServerPoints(), 0);
    EXPECT_EQ(TextAt("GachaScene/Text_GachaP"), "0");
    EXPECT_EQ(screen->SingleCardThumb->TextName->GetText(),
              DataManager::Ensure().GetCardDetailData(screen->LastDrawn[0].item_id).Name());
}

TEST_F(GachaSceneTest, TheLineUpShowsThePublishedOddsWithSoldOutEntriesInRed) {
    // A limited entry that sold out: it is published at 0 %.
    Sql("UPDATE gacha_entries SET supply_remaining = 0 WHERE gacha_id = 1 AND position = "
        "(SELECT MIN(position) FROM gacha_entries WHERE gacha_id = 1 AND supply_limit > 0)");
    GachaScene* screen = OpenGacha();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(Press("GachaScene/Button_List"));
    ASSERT_TRUE(WaitFor("PopupGachaList/OKButton"));
    auto* popup = At("PopupGachaList")->GetBehaviour<PopupGachaList>();
    json odds = server.Get("/gacha/1/odds", token).Json();
    auto rows = popup->DeckListContainer->Rows();
    ASSERT_EQ(rows.size(), odds["items"].size());
    // These flags prove that both kinds of entry occurred, since a branch that is never entered
    // would pass unnoticed.
    bool sawSoldOut = false, sawUnlimited = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const json& item = odds["items"][i];
        auto* limit = rows[i]->FindDeep<Platform::Text>("Text_Limit");
        auto* chance = rows[i]->FindDeep<Platform::Text>("Text_Chance");
        EXPECT_EQ(chance->GetText(), Formats::Percent(item["chance"].get<double>()));
        // A limit of 0 means unlimited, and such an entry has no counter. It is tested first
        // because its supply_remaining can be 0 too, which would look like sold out.
        if (item["supply_limit"] == 0) {
            sawUnlimited = true;
            EXPECT_FALSE(limit->ActiveSelf());
        } else if (item["supply_remaining"] == 0) {
            sawSoldOut = true;
            EXPECT_EQ(chance->GetText(), "0.00%");
            // The counter shows drawn/limit, so a sold-out entry has the limit on both sides:
            // 30/30 for a limit of 30.
            EXPECT_EQ(limit->GetText(),
                      fmt::format("{}/{}", item["supply_limit"].get<int>(), item["supply_limit"].get<int>()));
            EXPECT_EQ(limit->GetColor().g, 0.f);
        }
        Platform::Color bg = rows[i]->FindDeep("Button")->GetColor();
        // Rows alternate between two shades, 77 / 255 = 0.302 for even and 63 / 255 = 0.247 for
        // odd ones, further apart than the tolerance of 0.01.
        EXPECT_NEAR(bg.r, (i % 2 == 0 ? 77 : 63) / 255.f, 0.01);
    }
    EXPECT_TRUE(sawSoldOut);
    EXPECT_TRUE(sawUnlimited);
    for (const auto& r : odds["rarities"]) {
        std::string slot = fmt::format("PopupGachaList/Rarity_{}", r["rarity"].get<int>());
        EXPECT_TRUE(Shown(slot));
        EXPECT_EQ(TextAt(slot + "/Text_Chance"), Formats::Percent(r["chance"].get<double>()));
    }
}

TEST_F(GachaSceneTest, ALineUpWithoutSilverCardsOrFeaturedSupplyShowsAnEmptyGridAndNoCounter) {
    // Makes every entry unlimited, which leaves the featured cards without a supply to count.
    Sql("UPDATE gacha_entries SET supply_limit = 0, supply_remaining = 0");
    Sql("DELETE FROM gacha_entries WHERE gacha_id = 1 AND rarity = 2");
    GachaScene* screen = OpenGacha();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->CardListContainer->Rows().empty());
    EXPECT_FALSE(Shown("GachaScene/LimitObj"));
}

TEST_F(GachaSceneTest, WithoutAnOpenGachaTheScreenSaysSoAndOffersNoDraw) {
    Sql("UPDATE gachas SET event_end = 1");
    // Opened directly, because OpenGacha waits for the price of a gacha, and none is open here.
    GachaScene* screen = Open<GachaScene>("GachaScene");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Shown("GachaScene/NoGacha"); }));
    EXPECT_FALSE(screen->Button_Draw1->Interactable());
    // Calls the draw past the buttons: even then nothing may start, neither a held draw nor a
    // popup.
    screen->Draw10(true);
    EXPECT_FALSE(screen->StopDraw());
    EXPECT_EQ(OpenPopups("PopupCommon"), 0);
}

} // namespace
} // namespace Tallowmere::Testing
