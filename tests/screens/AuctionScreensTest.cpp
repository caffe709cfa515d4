// The auction screens on their real layouts against the real sandbox server: the list with its statuses
// and badges, polling that keeps it fresh and stops with the screen, the detail screen paging through the
// auctions, a bid with its confirmation, a bid the balance cannot cover, a cancel before the start, a
// raise while running, the ended summary, controls kept across polling; and the display rules (ladders,
// the lock after a price update, the countdown, the figures that blink).
#include "EconomyFixture.h"
#include "screens/economy/AuctionDetail.h"
#include "screens/economy/AuctionRules.h"
#include "screens/economy/AuctionScenes.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/Formats.h"

#include <fmt/format.h>

namespace Tallowmere::Testing {
namespace {

using AR = AuctionRequest;
using Platform::Node;
using Status = AR::AuctionStatus;

// Reads the ladder at each whole slider position from 0 to steps, lowest price first. steps counts
// the gaps between prices, so a ladder of n steps yields n + 1 prices, and a ladder without steps
// still yields one.
std::vector<int32_t> Prices(const AuctionRules::Ladder& l) {
    std::vector<int32_t> out;
    for (int v = 0; v <= l.steps; ++v)
        out.push_back(l.Price(static_cast<float>(v)));
    return out;
}

TEST(AuctionRulesTest, LaddersLocksCountdownsAndBlinks) {
    // The ladder is built down from the top price, so the lowest rung is whatever remains: 1000 -
    // 3 * 300 = 100.
    EXPECT_EQ(Prices(AuctionRules::BidLadder(1000, 300)), (std::vector<int32_t>{100, 400, 700, 1000}));
    // When the step divides the price exactly the ladder stops one step above zero; a bid of 0 is
    // not offered.
    EXPECT_EQ(Prices(AuctionRules::BidLadder(900, 300)), (std::vector<int32_t>{300, 600, 900}));
    // A step larger than the price leaves just the price itself.
    EXPECT_EQ(Prices(AuctionRules::BidLadder(250, 300)), (std::vector<int32_t>{250}));
    EXPECT_EQ(Prices(AuctionRules::BidLadder(500, 0)), (std::vector<int32_t>{500})); // no usable step
    // A raise has to beat the bid already made: from 400 in steps of 300 up to 1000, only 700 and
    // 1000 remain, and 400 itself is left out.
    EXPECT_EQ(Prices(AuctionRules::RaiseLadder(1000, 400, 300)), (std::vector<int32_t>{700, 1000}));
    // A bid already at the top leaves a ladder of that single price rather than an empty one.
    EXPECT_EQ(Prices(AuctionRules::RaiseLadder(1000, 1000, 300)), (std::vector<int32_t>{1000}));
    AuctionRules::Ladder l = AuctionRules::BidLadder(1000, 300);
    // Position 0.5 rounds down to step 0 (100) and 1.5 rounds up to step 2 (700); rounding halves
    // upwards would give 400 for the first.
    EXPECT_EQ(l.Price(0.5f), 100); // halves go to the even step
    EXPECT_EQ(l.Price(1.5f), 700);
    EXPECT_EQ(l.Price(9.f), 1000); // kept within the ladder
    EXPECT_EQ(l.Top(), 1000);

    TimePoint t0 = TimeUtil::GetDateTime(kTestStart);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, and the hour is dropped from the text.
    EXPECT_EQ(AuctionRules::Countdown(t0 + std::chrono::seconds(3725), t0), "02:05"); // hours are not shown
    // A target already passed stays at zero instead of counting into negative time.
    EXPECT_EQ(AuctionRules::Countdown(t0, t0 + std::chrono::seconds(3)), "00:00");
    AR::SingleAuction a;
    a.last_price_update_date = t0;
    // The window after a price update includes its start and excludes its end: 9.9 seconds after
    // is inside, exactly 10 is outside, and so is a moment before the update.
    EXPECT_TRUE(AuctionRules::JustUpdated(a, t0 + std::chrono::milliseconds(9900)));
    EXPECT_FALSE(AuctionRules::JustUpdated(a, t0 + std::chrono::seconds(10)));
    EXPECT_FALSE(AuctionRules::JustUpdated(a, t0 - std::chrono::seconds(1)));

    a.total_card_limit = 100;
    // The warning begins at 90 bids of a limit of 100, with 90 itself included.
    for (auto [bids, red] : {std::pair{90, true}, std::pair{89, false}}) {
        a.current_bid_count = bids;
        EXPECT_EQ(AuctionRules::BidsNearFull(a), red) << bids;
    }
    a.current_market_capitals = 10, a.last_market_capitals = 11;
    EXPECT_TRUE(AuctionRules::CapitalFalling(a));

    // One row for each status: the word keys for the status and the price, the price to be shown,
    // and the red part of the colour on a 0 to 255 scale.
    struct Case {
        Status status;
        const char *word, *price;
        int shown;
        int r;
    } cases[] = {{Status::PRE, "auction_status_pre", "auction_start_price", 700, 0},
                 {Status::STARTED, "auction_status_started", "auction_current_price", 500, 255},
                 {Status::CALCULATING, "auction_status_started", "auction_current_price", 500, 255},
                 {Status::ENDED, "auction_status_ended", "auction_end_price", 520, 154}};
    // Three different prices, so that the number shown reveals which field was read: begin_price
    // before the start, current_price while running or calculating, last_price once ended.
    a.begin_price = 700, a.current_price = 500, a.last_price = 520;
    for (const Case& c : cases) {
        a.status = c.status;
        AuctionRules::Look look = AuctionRules::LookOf(a);
        EXPECT_STREQ(look.statusWord, c.word);
        EXPECT_STREQ(look.priceWord, c.price);
        EXPECT_EQ(look.price, c.shown);
        // The look holds colour parts from 0 to 1, so 154 becomes about 0.604; the tolerance of
        // 0.01 covers rounding.
        EXPECT_NEAR(look.color.r, c.r / 255.f, 0.01);
    }
}

// Adds auction helpers to the economy fixture. They talk to the server directly, past the screens,
// so a test can prepare a state before a screen opens and afterwards compare what the screen shows
// with what the server holds.
class AuctionScreensTest : public EconomyScreenTest {
protected:
    json Auctions() { return server.Get("/auction/list", token).Json()["auction_info_list"]; }
    // The first auction with that status (and, when given, that card rarity or worse), from the server.
    json First(int status, std::function<bool(const json&)> also = {}) {
        // The extra condition receives the whole auction entry, so callers can select by price
        // step or start price. Without a match the failure is recorded and a null value returned,
        // and a caller that then reads an id from it as a number gets an exception.
        for (const json& a : Auctions())
            if (a["status"] == status && (!also || also(a))) return a;
        ADD_FAILURE() << "no auction of status " << status;
        return json();
    }
    // A bid placed elsewhere (by this player unless who is given); the answer's status.
    int PlaceBid(int32_t id, const json& price, int quantity, const std::string& who = "") {
        // The price is taken as json so that a field of an auction entry can be passed on
        // unchanged.
        return server
            .Post(fmt::format("/auction/bids/{}", id), {{"price", price}, {"quantity", quantity}},
                  who.empty() ? token : who)
            .status;
    }
    // Free and paid ARK are added up, so the checks hold whichever of the two a bid is paid from.
    double Ark() {
        json b = server.Balance(token);
        return b["free_ark"].get<double>() + b["paid_ark"].get<double>();
    }
    // Counts over the whole log since the server started, so a single result means little; callers
    // compare the counts taken before and after a step.
    int Requests(const std::string& what) {
        std::string log = server.Log();
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    }
    // The auction is selected before the scene opens, and the page is handed over only after the
    // scene has loaded, gone idle and hidden its bid loading sign. The waits record a failure
    // without stopping, so null is returned only when the scene itself did not open.
    AuctionDetailScene* OpenDetail(int32_t id) {
        GM().SelectedAuctionId = id;
        auto* screen = Open<AuctionDetailScene>("AuctionDetailScene");
        if (!screen) return nullptr;
        EXPECT_TRUE(RunUntil([&] { return screen->Loaded(); }));
        EXPECT_TRUE(Idle(screen));
        EXPECT_TRUE(RunUntil([&] { return !screen->Middle()->Bids_Loading->ActiveSelf(); }));
        Frames(2);
        return screen;
    }
    // Detail_2 is the page that Middle() returns, so paths built here and fields read through
    // Middle() concern the same auction.
    static std::string Mid(const std::string& part) { return "AuctionDetailScene/Detail_2/" + part; }
    // Moves the server and the client together; the server's clock takes seconds and the client's
    // milliseconds. If only one moved, the two would disagree on prices and on what has started or
    // ended.
    void SetClocks(int64_t unix) {
        server.Clock().Set(unix);
        Platform::Clock::SetFixedUnixMillis(unix * 1000);
    }
};

TEST_F(AuctionScreensTest, TheListShowsEachStatusAndThePlayersBidsAndPollingStopsWithTheScreen) {
    json running = First(2);
    int32_t runningId = running["auction_item_id"];
    // The player's only bid, so the badge checked in the loop below must appear on this auction
    // and on no other.
    ASSERT_EQ(PlaceBid(runningId, running["current_price"], 1), 200);
    auto* screen = Open<AuctionScene>("AuctionScene");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(RunUntil([&] { return screen->Loaded(); }));
    ASSERT_TRUE(Idle(screen));
    EXPECT_EQ(TextAt("AuctionScene/TextARK"), Formats::Ark(Ark()));
    json list = Auctions();
    ASSERT_EQ(screen->AuctionInfoList.GetAuctionCount(), static_cast<int>(list.size()));
    EXPECT_FALSE(Shown("AuctionScene/Empty"));
    // The list puts two auctions in a row: index 5, for example, is Row_2/Item_1.
    for (size_t i = 0; i < list.size(); ++i) {
        const json& a = list[i];
        SCOPED_TRACE(a.dump());
        std::string cell = fmt::format("AuctionScene/Row_{}/Item_{}", i / 2, i % 2);
        int status = a["status"];
        EXPECT_EQ(TextAt(cell + "/Title/Text_Limit"), Formats::N0(a["total_card_limit"].get<int>()));
        EXPECT_EQ(Shown(cell + "/Other"), status == 2 || status == 4);
        if (status == 1) {
            EXPECT_EQ(TextAt(cell + "/Title/Text_ARK"), AuctionRules::PriceText(a["begin_price"]));
        }
        if (status == 3) {
            EXPECT_FALSE(Shown(cell + "/Other2")); // this player won nothing
        }
        EXPECT_EQ(Shown(cell + "/Noti"), a["auction_item_id"] == runningId);
    }

    // Polling: a bid elsewhere shows after the period.
    int before = Requests("GET /auction/list ->");
    std::string other = server.SignUp("other@example.com");
    ASSERT_EQ(PlaceBid(runningId, running["current_price"], 2, other), 200);
    // The cell is looked up through the screen's own list, since its order decides where the
    // auction is drawn.
    int index = screen->AuctionInfoList.GetIndexFromId(runningId);
    std::string count = fmt::format("AuctionScene/Row_{}/Item_{}/Title/Text_Quantity", index / 2, index % 2);
    // The server already holds three copies in bids, but the cell keeps the 1 from loading until a
    // poll has run; afterwards it shows 1 + 2 = 3.
    EXPECT_EQ(TextAt(count), "1");
    // One poll period counted at 60 frames a second, with a few frames to spare so that the
    // request has gone out.
    Frames(static_cast<int>(AuctionScreenBase::PollSeconds() * 60) + 5);
    ASSERT_TRUE(RunUntil([&] { return TextAt(count) == "3"; }));
    EXPECT_GT(Requests("GET /auction/list ->"), before);

    // Closed, the screen asks nothing more.
    Platform::Scenes::Unload("AuctionScene");
    // These frames let the unloading finish before the count is taken. The three poll periods that
    // follow would reveal a timer that outlived the screen.
    Frames(5);
    int after = Requests("GET /auction/list ->");
    Frames(static_cast<int>(AuctionScreenBase::PollSeconds() * 60) * 3);
    EXPECT_EQ(Requests("GET /auction/list ->"), after);
}

TEST_F(AuctionScreensTest, WithoutAuctionsTheListSaysSo) {
    Sql("DELETE FROM auctions");
    auto* screen = Open<AuctionScene>("AuctionScene");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(RunUntil([&] { return screen->Loaded(); }));
    EXPECT_TRUE(Shown("AuctionScene/Empty"));
}

TEST_F(AuctionScreensTest, TheDetailPagesThroughTheAuctionsAndABidIsConfirmedAndShown) {
    // A running gold auction: 20 ARK steps, up to 5 copies a bid.
    SetClocks(kTestStart + 15); // past the lock after the price update at the full hour
    // Picked after the clocks are set, because the current price depends on the time. The step of
    // 20 is what the prices below are reckoned with.
    json gold = First(2, [](const json& a) { return a["decrease_amount"] == 20; });
    int32_t id = gold["auction_item_id"];
    auto* screen = OpenDetail(id);
    ASSERT_NE(screen, nullptr);
    json list = Auctions();
    int index = screen->AuctionInfoList.GetIndexFromId(id);
    EXPECT_EQ(TextAt("AuctionDetailScene/Count"), fmt::format("{}/{}", index + 1, list.size()));
    // The arrows follow the position in the list: none back from the first auction, none on from
    // the last.
    EXPECT_EQ(Shown("AuctionDetailScene/ButtonPrev"), index > 0);
    EXPECT_EQ(Shown("AuctionDetailScene/ButtonNext"), index + 1 < static_cast<int>(list.size()));
    AuctionDetail* mid = screen->Middle();
    EXPECT_EQ(mid->currentAuction.auction_item_id, id);
    int32_t price = gold["current_price"];
    EXPECT_EQ(mid->_ladder.Top(), price);
    EXPECT_EQ(mid->SliderPrice(), price); // the slider starts at the top
    EXPECT_EQ(TextAt(Mid("Text_Bid_Amount")), Formats::N0(price) + " ARK");
    EXPECT_EQ(mid->Dropdown_Bid_Quantity->options.size(), 5u);
    EXPECT_TRUE(Shown(Mid("Bids_Empty")));

    // Two copies one step below the current price.
    mid->Slider_Bid_Amount->SetValue(mid->Slider_Bid_Amount->maxValue - 1);
    // Options start at one copy, so option 1 means two copies. With a price of 300, say, the
    // slider one step down offers 280, the total is 560 and 440 of the 1000 ARK remain.
    mid->Dropdown_Bid_Quantity->SetValue(1);
    EXPECT_EQ(TextAt(Mid("Text_Bid_Amount")), Formats::N0(price - 20) + " ARK");
    ASSERT_TRUE(Press(Mid("BidButton")));
    ASSERT_TRUE(WaitFor("PopupCommonConfirm/OKButton"));
    // The page counts as busy from the press on, while the confirmation is still open and nothing
    // has been sent.
    EXPECT_TRUE(mid->Busy());
    EXPECT_EQ(TextAt("PopupCommonConfirm/TextDescription"),
              DataManager::Ensure().GetWordDataWithValue("auction_tobid_desc", Formats::N0(price - 20), "2"));
    EXPECT_EQ(TextAt("PopupCommonConfirm/Value1Value"), Formats::N0((price - 20) * 2));
    EXPECT_EQ(TextAt("PopupCommonConfirm/Text_Caution"), Word("auction_tobid_caution"));
    ASSERT_TRUE(Press("PopupCommonConfirm/OKButton"));
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"), Word("auction_tobid_done"));
    // The ARK leaves the balance when the bid is placed, not when the auction ends.
    EXPECT_DOUBLE_EQ(Ark(), 1000 - (price - 20) * 2);
    // The new row appears once the page has fetched its bids again, so it has to be waited for.
    ASSERT_TRUE(RunUntil([&] { return mid->BidRows().size() == 1; }));
    Node* row = mid->BidRows()[0];
    EXPECT_EQ(row->FindDeep<Platform::Text>("Text_Amount")->GetText(), Formats::N0(price - 20) + " ARK");
    EXPECT_EQ(row->FindDeep<Platform::Text>("Text_Quantity")->GetText(), "2");
    // Below the current price, the bid can be raised.
    auto* change = row->FindDeep<Platform::Button>("Button_Cancel");
    // The same button serves two purposes: on a running auction it raises the bid, before the
    // start it cancels it. The label tells which one applies.
    EXPECT_TRUE(change->Interactable());
    EXPECT_EQ(change->FindDeep<Platform::Text>("Text")->GetText(), Word("auction_change_price"));

    // Paging on: the next auction is in the middle.
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    ASSERT_TRUE(RunUntil([&] { return !Shown("PopupCommon"); }));
    // The position depends on the server's list; if this auction is the last one there is no next
    // page to test.
    if (index + 1 < static_cast<int>(list.size())) {
        ASSERT_TRUE(Press("AuctionDetailScene/ButtonNext"));
        // Paging keeps the same middle page object and gives it the next auction, so mid remains
        // valid and now describes a different one.
        EXPECT_EQ(mid->currentAuction.auction_item_id,
                  list[static_cast<size_t>(index + 1)]["auction_item_id"]);
        EXPECT_TRUE(Shown("AuctionDetailScene/ButtonPrev"));
    }
}

TEST_F(AuctionScreensTest, ABidTheBalanceCannotCoverOffersTheArkShopAndSendsNothing) {
    // A start price above the 1000 ARK the player owns makes even a single copy too expensive.
    json legend = First(1, [](const json& a) { return a["begin_price"] > 1000; });
    auto* screen = OpenDetail(legend["auction_item_id"]);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(Press(Mid("BidButton")));
    ASSERT_TRUE(WaitFor("PopupCommonConfirm/OKButton"));
    EXPECT_EQ(TextAt("PopupCommonConfirm/Text_Caution"), ""); // before the start
    // The balance is checked only after the player confirms, so the confirmation appears first
    // even for a bid that cannot be paid.
    ASSERT_TRUE(Press("PopupCommonConfirm/OKButton"));
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"), Word("shop_noark"));
    EXPECT_EQ(TextAt("PopupCommon/Text_OK"), Word("scene_shop_ark"));
    // The server is asked directly, because an empty list on the screen would not prove that no
    // bid arrived.
    EXPECT_TRUE(server.Get(fmt::format("/auction/{}", legend["auction_item_id"].get<int>()), token)
                    .Json()["user_bids"]
                    .empty());
    // The page is released although the popup is still open; if it stayed busy, the player could
    // not go on after this refusal.
    EXPECT_FALSE(screen->Middle()->Busy());
}

TEST_F(AuctionScreensTest, ABidTheServerRefusesShowsItsMessageAndTheScreenCatchesUp) {
    SetClocks(kTestStart + 15);
    json gold = First(2, [](const json& a) { return a["decrease_amount"] == 20; });
    int32_t id = gold["auction_item_id"], price = gold["current_price"];
    auto* screen = OpenDetail(id);
    ASSERT_NE(screen, nullptr);
    // Ten minutes on, the server's price is a step lower than the one the screen offers.
    server.Clock().Set(kTestStart + 615);
    // Only the server's clock was moved, so the page still offers the old price, now 20 above the
    // server's, and the bid is refused for exceeding the current price.
    ASSERT_EQ(screen->Middle()->SliderPrice(), price);
    ExpectError("409");
    ASSERT_TRUE(Press(Mid("BidButton")));
    ASSERT_TRUE(WaitFor("PopupCommonConfirm/OKButton"));
    ASSERT_TRUE(Press("PopupCommonConfirm/OKButton"));
    // Both conditions are awaited, since the popup alone does not show that the page has finished
    // with the bid.
    ASSERT_TRUE(RunUntil([&] { return Shown("PopupCommon/OKButton") && !screen->Middle()->Busy(); }));
    std::string message = TextAt("PopupCommon/TextDescription");
    // rfind with position 0 tests the beginning of the text: the general error line comes first
    // and the server's own message follows it.
    EXPECT_EQ(message.rfind(Word("common_error") + "\n", 0), 0u) << message;
    EXPECT_NE(message.find("現在の価格より高い値では入札できません"), std::string::npos) << message;
    EXPECT_DOUBLE_EQ(Ark(), 1000);
    // The screen reloads what the server holds: the new price.
    EXPECT_TRUE(RunUntil([&] { return screen->Middle()->currentAuction.current_price == price - 20; }));
}

TEST_F(AuctionScreensTest, ABidBeforeTheStartIsCancelledAndItsArkComesBack) {
    // The start price must be within the 1000 ARK balance, or the bid below would not be accepted.
    // The clocks stay where they are, because cancelling needs an auction that has not begun.
    json coming = First(1, [](const json& a) { return a["begin_price"] <= 1000; });
    int32_t id = coming["auction_item_id"];
    ASSERT_EQ(PlaceBid(id, coming["begin_price"], 1), 200);
    auto* screen = OpenDetail(id);
    ASSERT_NE(screen, nullptr);
    AuctionDetail* mid = screen->Middle();
    ASSERT_EQ(mid->BidRows().size(), 1u);
    EXPECT_EQ(TextAt(Mid("Text_BidButton")), Word("auction_tobid_pre"));
    Node* cancel = mid->BidRows()[0]->FindDeep("Button_Cancel");
    EXPECT_EQ(cancel->FindDeep<Platform::Text>("Text")->GetText(), Word("common_cancel"));
    dynamic_cast<Platform::Button*>(cancel)->Click();
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"), Word("auction_tobid_cancel_confirm"));
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    // The question and the notice that follows use the same popup, so waiting for the popup to
    // exist would succeed too early; the change of text is what shows that the bid was cancelled.
    ASSERT_TRUE(
        RunUntil([&] { return TextAt("PopupCommon/TextDescription") == Word("auction_tobid_cancel"); }));
    EXPECT_DOUBLE_EQ(Ark(), 1000);
    EXPECT_TRUE(server.Get(fmt::format("/auction/{}", id), token).Json()["user_bids"].empty());
    EXPECT_TRUE(RunUntil([&] { return mid->BidRows().empty() && Shown(Mid("Bids_Empty")); }));
}

TEST_F(AuctionScreensTest, ARunningBidIsRaisedThroughThePricePopup) {
    SetClocks(kTestStart + 15); // past the lock after the price update at the full hour
    json gold = First(2, [](const json& a) { return a["decrease_amount"] == 20; });
    int32_t id = gold["auction_item_id"], price = gold["current_price"];
    // Two steps below the price, which leaves exactly two raises. With a price of 300 the bid is
    // 260 and the popup offers 280 and 300, a ladder of one step.
    ASSERT_EQ(PlaceBid(id, price - 40, 1), 200);
    auto* screen = OpenDetail(id);
    ASSERT_NE(screen, nullptr);
    AuctionDetail* mid = screen->Middle();
    ASSERT_EQ(mid->BidRows().size(), 1u);
    dynamic_cast<Platform::Button*>(mid->BidRows()[0]->FindDeep("Button_Cancel"))->Click();
    // The price popup is a node of the page and not a scene of its own, so it is given some frames
    // to open instead of being waited for by scene name.
    Frames(15);
    ASSERT_TRUE(Shown(Mid("ChangePricePopup/Body")));
    EXPECT_EQ(TextAt(Mid("Pop_SliderPrice")), Formats::N0(price - 20) + " ARK"); // the smallest raise first
    EXPECT_EQ(mid->_raiseLadder.steps, 1);
    ASSERT_TRUE(Press(Mid("Pop_OK")));
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"),
              DataManager::Ensure().GetWordDataWithValue("auction_bid_changed", Formats::N0(price - 20)));
    json bids = server.Get(fmt::format("/auction/{}", id), token).Json()["user_bids"];
    // Still one bid: the raise changes the existing bid and does not add a second.
    ASSERT_EQ(bids.size(), 1u);
    EXPECT_EQ(bids[0]["price"], price - 20);
    // Only the difference is charged on top of the first bid, so the balance is down by the new
    // price once and not by both prices.
    EXPECT_DOUBLE_EQ(Ark(), 1000 - (price - 20));
}

TEST_F(AuctionScreensTest, AnEndedAuctionSummarisesWhatThePlayerBidWonAndGotBack) {
    // Two bids on an auction that ends within the hour: one at the price, one far below it.
    json soon = First(2, [](const json& a) { return a["decrease_amount"] == 20; });
    int32_t id = soon["auction_item_id"], price = soon["current_price"];
    ASSERT_EQ(PlaceBid(id, price, 1), 200);
    // Far below the price, so that there is a bid to give ARK back for.
    ASSERT_EQ(PlaceBid(id, 20, 1), 200);
    // Both clocks jump past the end before the page opens, so its first load already finds the
    // auction ended.
    SetClocks(kTestStart + 7 * 3600);
    auto* screen = OpenDetail(id);
    ASSERT_NE(screen, nullptr);
    AuctionDetail* mid = screen->Middle();
    ASSERT_EQ(mid->currentAuction.status, Status::ENDED);
    EXPECT_FALSE(Shown(Mid("BidControls")));
    ASSERT_TRUE(RunUntil([&] { return Shown(Mid("EndPanel")); }));
    // The summary is the server's settlement.
    int bided = 0, won = 0, refund = 0;
    // The expected figures are added up from the server's answer, so the test does not depend on
    // how many copies the two bids happen to win.
    json settled = server.Get(fmt::format("/auction/{}", id), token).Json();
    for (const json& b : settled["user_bids"]) {
        bided += b["quantity"].get<int>();
        won += b["success_quantity"].get<int>();
        refund += b["refund"].get<int>();
    }
    ASSERT_EQ(bided, 2);
    // Without a refund the line about returned ARK would not be put to the test.
    ASSERT_GT(refund, 0);
    std::string expected =
        Word("auction_ended") + "\n" +
        DataManager::Ensure().GetWordDataWithValue("auction_bided_status_bided", Formats::N0(bided)) + "\n" +
        DataManager::Ensure().GetWordDataWithValue("auction_bided_status_success", Formats::N0(won)) + "\n" +
        DataManager::Ensure().GetWordDataWithValue("auction_bided_status_return", Formats::N0(refund));
    EXPECT_EQ(TextAt(Mid("Text_EndStatus")), expected);
    EXPECT_EQ(TextAt(Mid("LabelTotalBidCount")), Word("auction_success_total"));
}

TEST_F(AuctionScreensTest, PollingKeepsTheControlsUntilThePriceChanges) {
    json gold = First(2, [](const json& a) { return a["decrease_amount"] == 20; });
    int32_t id = gold["auction_item_id"];
    auto* screen = OpenDetail(id);
    ASSERT_NE(screen, nullptr);
    AuctionDetail* mid = screen->Middle();
    // A position other than the top where the slider starts, so that a reset by polling would be
    // noticed.
    mid->Slider_Bid_Amount->SetValue(1);
    int32_t chosen = mid->SliderPrice();
    // With its own timer stopped, the requests counted below can come only from the calls made
    // here.
    screen->_updateTime = 0; // no poll of its own meanwhile
    int before = Requests("GET /auction/list ->");
    screen->RefreshAuctionList(true);
    screen->RefreshAuctionList(true); // while one is in flight: ignored
    ASSERT_TRUE(RunUntil([&] { return Requests("GET /auction/list ->") > before; }));
    // Time for a second request to reach the log, had the second call sent one; the count must
    // have grown by exactly one.
    Frames(30);
    EXPECT_EQ(Requests("GET /auction/list ->"), before + 1);
    EXPECT_EQ(mid->SliderPrice(), chosen);

    // The price falls a step: the controls are built anew, the slider at the new top.
    SetClocks(kTestStart + 600);
    // Ten minutes after the start the price is 20 lower, so this refresh brings a changed price
    // where the earlier one brought the same.
    screen->RefreshAuctionList(true);
    ASSERT_TRUE(
        RunUntil([&] { return mid->currentAuction.current_price == gold["current_price"].get<int>() - 20; }));
    // The earlier choice is dropped, because it belonged to a ladder whose top price is no longer
    // valid.
    EXPECT_EQ(mid->SliderPrice(), mid->currentAuction.current_price);
}

} // namespace
} // namespace Tallowmere::Testing
