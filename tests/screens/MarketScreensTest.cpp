// The market and the purchase histories on their real layouts against the real sandbox server: the
// auction badge, the tiles (the ARK shop's web-only notice, one tile at a time), converting every spare
// bronze card to ARK after the confirmation, and the three histories with their tabs.
#include "EconomyFixture.h"
#include "platform/Animator.h"
#include "screens/economy/MarketScenes.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/Formats.h"

#include <fmt/format.h>

namespace Tallowmere::Testing {
namespace {

using Platform::Node;

class MarketScreensTest : public EconomyScreenTest {
protected:
    // Waits until the badge check is over, so a test can read the badge straight away. Returns
    // null if the scene did not open; callers must assert on it, since gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    MarketScene* OpenMarket() {
        auto* screen = Open<MarketScene>("MarketScene");
        if (screen) {
            EXPECT_TRUE(RunUntil([&] { return screen->BadgeChecked(); }));
        }
        return screen;
    }
    // Invokes the tile's short press directly, without a pointer or a raycast, so whether the
    // press counts is left to the market's own handling. The tile must hold a "Button" with a
    // ClickEvent.
    void Tap(Node* tile) { tile->FindDeep("Button")->GetBehaviour<ClickEvent>()->m_shortPress.Invoke(); }
    // Asks the server on each call, free and paid ARK together, so it can be held against what the
    // client shows.
    double Ark() {
        json b = server.Balance(token);
        return b["free_ark"].get<double>() + b["paid_ark"].get<double>();
    }
};

// Without new rounds planned, auctions that have all ended stay ended.
class QuietMarketTest : public EconomyScreenTest {
protected:
    // The rule is passed to the base fixture's constructor, so it is set before the test body
    // runs.
    QuietMarketTest() : EconomyScreenTest([](Server::GameRules& r) { r.auctionRoundSeconds = 0; }) {}
};

TEST_F(MarketScreensTest, TheBadgeShowsWhileAnAuctionIsOpenAndTheTilesTakeOnePressAtATime) {
    MarketScene* market = OpenMarket();
    ASSERT_NE(market, nullptr);
    EXPECT_TRUE(Shown("MarketScene/AuctionBadge"));
    EXPECT_EQ(TextAt("MarketScene/TextARK"), "1,000");

    // The ARK shop is offered only by the web edition.
    Tap(market->ARKShop);
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"), Word("warning_webonly"));
    // The notice must not leave the market locked, or the tap on the next tile would be ignored.
    EXPECT_FALSE(market->_selected);
    ASSERT_TRUE(Press("PopupCommon/OKButton"));

    Tap(market->ItemShop);
    // Checked with no wait after the tap: the lock and the "Push" state are set within the press
    // itself.
    EXPECT_TRUE(market->_selected);
    EXPECT_EQ(market->ItemShop->GetBehaviour<Platform::Animator>()->CurrentState(0).name, "Push");
    Tap(market->Gacha); // within the 0.3 seconds: nothing
    EXPECT_NE(market->Gacha->GetBehaviour<Platform::Animator>()->CurrentState(0).name, "Push");
}

TEST_F(QuietMarketTest, WithEveryAuctionEndedTheBadgeStaysHidden) {
    // Puts every auction's start, end and result far in the past, before the scene opens and
    // checks them.
    Sql("UPDATE auctions SET start_at = 0, end_at = 1, result_at = 2");
    auto* market = Open<MarketScene>("MarketScene");
    ASSERT_NE(market, nullptr);
    // Without this wait a hidden badge would prove nothing, as the check might still be running.
    ASSERT_TRUE(RunUntil([&] { return market->BadgeChecked(); }));
    EXPECT_FALSE(Shown("MarketScene/AuctionBadge"));
}

TEST_F(MarketScreensTest, EverySpareBronzeCardIsConvertedAfterTheConfirmation) {
    // Read before converting, because the offer is empty afterwards; the expected text and balance
    // are both worked out from it.
    json offer = server.Get("/shops/convert", token).Json();
    int cards = offer["total_cards"];
    // With no spare cards the market shows an error instead of the confirmation, as the end of
    // this test checks.
    ASSERT_GT(cards, 0);
    MarketScene* market = OpenMarket();
    ASSERT_NE(market, nullptr);
    Tap(market->SaleBronze);
    EXPECT_TRUE(market->_selected);
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_FALSE(market->_selected); // back once the tile has run its action
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"),
              DataManager::Ensure().GetWordDataWithValue("scene_market_bronze_desc", std::to_string(cards),
                                                         Formats::Ark(offer["total_ark"].get<double>())));
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    // The result appears under the same popup name as the confirmation, so the wait is for its
    // text and not for the popup.
    ASSERT_TRUE(RunUntil(
        [&] { return TextAt("PopupCommon/TextDescription") == Word("scene_market_bronze_desc_done"); }));
    EXPECT_DOUBLE_EQ(Ark(), 1000 + offer["total_ark"].get<double>());
    // The server's balance is already right here; the label on screen may follow some frames
    // later.
    EXPECT_TRUE(RunUntil([&] { return TextAt("MarketScene/TextARK") == Formats::Ark(Ark()); }));
    EXPECT_EQ(server.Get("/shops/convert", token).Json()["total_cards"], 0);
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    Frames(30);

    // Nothing left: said so, and no confirmation.
    market->OnSaleBronze();
    ASSERT_TRUE(RunUntil(
        [&] { return TextAt("PopupCommon/TextDescription") == Word("scene_market_bronze_desc_err"); }));
    EXPECT_EQ(TextAt("PopupCommon/Text_OK"), "OK");
}

TEST_F(MarketScreensTest, TheThreeHistoriesListWhatWasBoughtAndWon) {
    ASSERT_EQ(server.Post("/shops/1/1", nullptr, token).status, 200); // a potion, 50 ARK
    // This only opens the payment. The capture below, with the key from this answer, completes it,
    // and the history then has one row.
    Answer open = server.Post("/shops/ark/3", nullptr, token);        // 1000 ARK
    ASSERT_EQ(open.status, 200);
    ASSERT_EQ(server.Post("/payments/capture", {{"payment_key", open.Json()["payment_key"]}}).status, 200);
    json packs = server.Get("/shops/ark", token).Json();

    auto* history = Open<MarketHistoryScene>("MarketHistoryScene");
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !history->IsLoading(); }));
    EXPECT_EQ(history->Shown(), MarketHistoryScene::Tab::ARK);
    EXPECT_FALSE(history->ButtonARKShop->Interactable());
    EXPECT_NEAR(history->ButtonARKShop->GetColor().g, 96 / 255.f, 0.01);
    auto rows = history->Rows();
    ASSERT_EQ(rows.size(), 1u);
    auto text = [](Node* row, const char* name) { return row->FindDeep<Platform::Text>(name)->GetText(); };
    EXPECT_EQ(text(rows[0], "Text_Name"), "有償ARK");
    EXPECT_EQ(text(rows[0], "Text_Quantity"), "1,000 ARK");
    // The price is taken from the server's own history, so a change of price in the shop data does
    // not break the test.
    EXPECT_EQ(text(rows[0], "Text_Price"),
              Formats::N0(server.Get("/shops/history/ark", token).Json()[0]["price"].get<int>()) + " 円");

    // Another tab empties the list before its rows arrive.
    history->RefreshItemShop();
    // No frame has run since the tab changed, so the call itself must have emptied the list. The
    // row pointers fetched earlier are not used again; they are fetched anew after loading.
    EXPECT_TRUE(history->Rows().empty());
    EXPECT_TRUE(Shown("MarketHistoryScene/Loading"));
    EXPECT_TRUE(history->ButtonARKShop->Interactable());
    ASSERT_TRUE(RunUntil([&] { return !history->IsLoading(); }));
    rows = history->Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text(rows[0], "Text_Name"), "バトルポイント回復薬");
    EXPECT_EQ(text(rows[0], "Text_Quantity"), "1");
    EXPECT_EQ(text(rows[0], "Text_Price"), "50 ARK");

    history->RefreshAuction();
    ASSERT_TRUE(RunUntil([&] { return !history->IsLoading(); }));
    // This player has won no auction. Each change of tab starts with an empty list, so this only
    // means something once loading is over.
    EXPECT_TRUE(history->Rows().empty());
    EXPECT_FALSE(Shown("MarketHistoryScene/ListSample"));
}

} // namespace
} // namespace Tallowmere::Testing
