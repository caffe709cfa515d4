// Auctions over real HTTP: the schedule made at first start (ended, running and coming auctions), the
// falling price, bids that hold ARK, raises and cancels, and the settlement with its successful copies,
// refunds, cards and history. Refusals answer 4xx with a message and change nothing.
//
// The fixture's auction cards are 40 (gold), 50, 51 (legend) and 60 (platinum); the first start plans a
// round of two every four hours from 13 hours ago: auctions 1-4 have ended, 5-8 run (7 and 8 began an
// hour ago), 9 and up are still to come.
#include "ServerFixture.h"

#include <map>

namespace Tallowmere::Testing {
namespace {

constexpr int64_t kMinute = 60, kHour = 3600;

json Auctions(TestServer& server, const std::string& token) {
    return server.Get("/auction/list", token).Json();
}

json AuctionById(TestServer& server, const std::string& token, int id) {
    json list = Auctions(server, token);
    for (const auto& a : list["auction_info_list"])
        if (a["auction_item_id"] == id) return a;
    return nullptr;
}

double Ark(TestServer& server, const std::string& token) {
    json b = server.Balance(token);
    return b["free_ark"].get<double>() + b["paid_ark"].get<double>();
}

int Copies(TestServer& server, const std::string& token, int card) {
    for (const auto& c : server.Get("/cards", token).Json())
        if (c["card_id"] == card) return c["quantity"];
    return 0;
}

json Bid(int price, int quantity) {
    return {{"price", price}, {"quantity", quantity}};
}

TEST_F(ServerTest, TheFirstStartPlansEndedRunningAndComingAuctions) {
    std::string token = server.SignUp("watch@example.com");
    json list = Auctions(server, token);
    ASSERT_TRUE(list["user_info_list"].is_array());
    std::map<int, int> statuses;
    for (const auto& a : list["auction_info_list"])
        ++statuses[a["status"].get<int>()];
    EXPECT_EQ(statuses[2], 4);
    EXPECT_GE(statuses[1], 4);
    EXPECT_EQ(statuses[3], 4);
    EXPECT_EQ(list["auction_info_list"][0]["status"], 2); // running ones first

    // Auction 7 (card 40, from 720 down by 20 every 10 minutes) began an hour ago: six steps down.
    json a = AuctionById(server, token, 7);
    ASSERT_FALSE(a.is_null());
    EXPECT_EQ(a["card_id"], 40);
    EXPECT_EQ(a["begin_price"], 720);
    EXPECT_EQ(a["decrease_amount"], 20);
    EXPECT_EQ(a["duration"], 600);
    EXPECT_EQ(a["current_price"], 600);
    EXPECT_EQ(a["last_price"], 620);
    EXPECT_EQ(a["auction_start"], "2026-04-01T02:00:00Z");
    EXPECT_EQ(a["last_price_update_date"], "2026-04-01T03:00:00Z");
    EXPECT_EQ(a["price_update_date"], "2026-04-01T03:10:00Z");
    EXPECT_EQ(a["total_card_limit"], 20);
    EXPECT_EQ(a["bid_limit"], 5);

    server.Clock().Advance(10 * kMinute);
    a = AuctionById(server, token, 7);
    EXPECT_EQ(a["current_price"], 580);
    EXPECT_EQ(a["price_update_date"], "2026-04-01T03:20:00Z");

    // Planned ahead: past the last round more come, and the ended ones leave the list after two days.
    server.Clock().Advance(3 * 24 * kHour);
    token = server.SignIn("watch@example.com");
    list = Auctions(server, token);
    statuses.clear();
    for (const auto& x : list["auction_info_list"])
        ++statuses[x["status"].get<int>()];
    EXPECT_GE(statuses[1], 2);
    EXPECT_GE(statuses[2], 2);
    for (const auto& x : list["auction_info_list"])
        EXPECT_GT(x["auction_item_id"].get<int>(), 14);
}

TEST_F(ServerTest, BidsHoldTheirArkAndAreCheckedAgainstTheCurrentPrice) {
    std::string token = server.SignUp("bidder@example.com");
    Answer placed = server.Post("/auction/bids/7", Bid(600, 1), token);
    ASSERT_EQ(placed.status, 200) << placed.body;
    EXPECT_DOUBLE_EQ(Ark(server, token), 400);
    ASSERT_EQ(server.Post("/auction/bids/7", Bid(200, 1), token).status, 200); // a lower step waits
    EXPECT_DOUBLE_EQ(Ark(server, token), 200);

    json mine = server.Get("/auction/7", token).Json()["user_bids"];
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0]["price"], 600);
    EXPECT_EQ(mine[0]["quantity"], 1);
    EXPECT_EQ(mine[0]["status"], 1);
    json summary = Auctions(server, token)["user_info_list"];
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0], (json{{"auction_item_id", 7}, {"bidding_count", 2}, {"success_count", 0}}));
    json a = AuctionById(server, token, 7);
    EXPECT_EQ(a["total_bid_count"], 2);
    EXPECT_EQ(a["current_bid_count"], 1); // copies bid for at the current price
    EXPECT_EQ(a["current_market_capitals"], 600);

    int low = mine[1]["bids_id"];
    struct Case {
        const char* what;
        std::string method, path;
        json body;
        int status;
    } cases[] = {
        {"above the current price", "POST", "/auction/bids/7", Bid(620, 1), 409},
        {"off the price steps", "POST", "/auction/bids/7", Bid(590, 1), 400},
        {"more copies than a bid may ask for", "POST", "/auction/bids/7", Bid(100, 6), 400},
        {"no copies", "POST", "/auction/bids/7", Bid(100, 0), 400},
        {"not enough ARK", "POST", "/auction/bids/7", Bid(600, 1), 409},
        {"an ended auction", "POST", "/auction/bids/3", Bid(20, 1), 409},
        {"an unknown auction", "POST", "/auction/bids/999", Bid(20, 1), 404},
        {"a price as text", "POST", "/auction/bids/7", json{{"price", "600"}, {"quantity", 1}}, 400},
        {"raise above the current price", "PUT", "/auction/bids/7/" + std::to_string(low),
         json{{"price", 620}}, 409},
        {"raise that lowers", "PUT", "/auction/bids/7/" + std::to_string(low), json{{"price", 180}}, 409},
        {"raise beyond the ARK held", "PUT", "/auction/bids/7/" + std::to_string(low), json{{"price", 600}},
         409},
        {"raise of a bid on another auction", "PUT", "/auction/bids/8/" + std::to_string(low),
         json{{"price", 600}}, 404},
        {"cancel after the start", "DELETE", "/auction/bids/7/" + std::to_string(low), nullptr, 409},
    };
    auto state = [&] {
        return json{{"ark", Ark(server, token)}, {"bids", server.Get("/auction/7", token).Json()}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json before = state();
        Answer r = server.Send(c.method, c.path, c.body.is_null() ? "" : c.body.dump(), token);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_FALSE(r.Message().empty());
        EXPECT_EQ(state(), before);
    }

    // A raise holds the difference: 200 → 380 takes 180 more.
    Answer raised = server.Put("/auction/bids/7/" + std::to_string(low), {{"price", 380}}, token);
    ASSERT_EQ(raised.status, 200) << raised.body;
    EXPECT_EQ(raised.Json()["bid"]["price"], 380);
    EXPECT_DOUBLE_EQ(Ark(server, token), 20);
}

TEST_F(ServerTest, BidsBeforeTheStartCanBeCancelledInFull) {
    std::string token = server.SignUp("early@example.com");
    json pre = AuctionById(server, token, 10); // card 60, from 1800 by 50, starts in three hours
    ASSERT_EQ(pre["status"], 1);
    EXPECT_EQ(pre["current_price"], 1800);
    EXPECT_EQ(server.Post("/auction/bids/10", Bid(1850, 1), token).status, 409); // above the start price
    Answer placed = server.Post("/auction/bids/10", Bid(300, 2), token);
    ASSERT_EQ(placed.status, 200) << placed.body;
    EXPECT_DOUBLE_EQ(Ark(server, token), 400);
    int id = placed.Json()["bid"]["bids_id"];

    // The bid id comes again in the body; one that disagrees is refused.
    Answer wrong =
        server.Send("DELETE", "/auction/bids/10/" + std::to_string(id), R"({"bids_id": 12345})", token);
    EXPECT_EQ(wrong.status, 400);
    EXPECT_DOUBLE_EQ(Ark(server, token), 400);
    Answer cancelled =
        server.Send("DELETE", "/auction/bids/10/" + std::to_string(id), json{{"bids_id", id}}.dump(), token);
    ASSERT_EQ(cancelled.status, 200) << cancelled.body;
    EXPECT_DOUBLE_EQ(Ark(server, token), 1000);
    EXPECT_TRUE(server.Get("/auction/10", token).Json()["user_bids"].empty());
    EXPECT_TRUE(Auctions(server, token)["user_info_list"].empty());
    EXPECT_EQ(server.Send("DELETE", "/auction/bids/10/" + std::to_string(id), "", token).status, 404); // gone
    EXPECT_DOUBLE_EQ(Ark(server, token), 1000);
}

// Auction 10 made small: from 300 by 50, three copies. Alice bids 300 × 2 and Bob 250 × 2 before the
// start, Carol 200 × 1. The first update finds two copies wanted at 300 and lowers the price to 250; Carol
// raises to 250 there; the next update finds five wanted and the price stays. At the end every copy costs
// 250: Alice gets 2, Bob (earlier than Carol at 250) the last one, Carol none.
TEST_F(ServerTest, TheSettlementSellsAtTheFinalPriceAndGivesBackTheRest) {
    std::string alice = server.SignUp("alice@example.com"), bob = server.SignUp("bob@example.com"),
                carol = server.SignUp("carol@example.com");
    server.Sql([](Server::SqlSession& s) {
        s.Execute("UPDATE auctions SET begin_price = 300, decrease_amount = 50, total_card_limit = 3 WHERE "
                  "id = 10");
    });
    json a = AuctionById(server, alice, 10);
    const int64_t start = kTestStart + 3 * kHour; // 06:00
    ASSERT_EQ(a["auction_start"], "2026-04-01T06:00:00Z");
    ASSERT_EQ(server.Post("/auction/bids/10", Bid(300, 2), alice).status, 200);
    ASSERT_EQ(server.Post("/auction/bids/10", Bid(250, 2), bob).status, 200);
    Answer c = server.Post("/auction/bids/10", Bid(200, 1), carol);
    ASSERT_EQ(c.status, 200);
    int carolBid = c.Json()["bid"]["bids_id"];

    server.Clock().Set(start + 10 * kMinute);
    a = AuctionById(server, alice, 10);
    EXPECT_EQ(a["status"], 2);
    EXPECT_EQ(a["current_price"], 250);
    EXPECT_EQ(a["last_bid_count"], 2);
    EXPECT_EQ(a["last_market_capitals"], 600);
    ASSERT_EQ(server.Put("/auction/bids/10/" + std::to_string(carolBid), {{"price", 250}}, carol).status,
              200);
    EXPECT_DOUBLE_EQ(Ark(server, carol), 750);

    server.Clock().Set(start + 20 * kMinute);
    a = AuctionById(server, alice, 10);
    EXPECT_EQ(a["current_price"], 250); // five wanted for three: the price stays
    EXPECT_EQ(a["current_bid_count"], 5);
    EXPECT_EQ(a["total_bid_count"], 5);

    // Bidding closes after six hours; the results come ten minutes later.
    server.Clock().Set(start + 6 * kHour);
    EXPECT_EQ(AuctionById(server, alice, 10)["status"], 4);
    EXPECT_EQ(server.Post("/auction/bids/10", Bid(250, 1), alice).status, 409);
    EXPECT_DOUBLE_EQ(Ark(server, alice), 400);

    server.Clock().Set(start + 6 * kHour + 10 * kMinute);
    // The player record alone brings the settlement in.
    EXPECT_DOUBLE_EQ(Ark(server, alice), 500);  // 600 held, 500 paid
    EXPECT_DOUBLE_EQ(Ark(server, bob), 750);    // 500 held, 250 paid
    EXPECT_DOUBLE_EQ(Ark(server, carol), 1000); // all back
    EXPECT_EQ(Copies(server, alice, 60), 2);
    EXPECT_EQ(Copies(server, bob, 60), 1);
    EXPECT_EQ(Copies(server, carol, 60), 0);

    json mine = server.Get("/auction/10", alice).Json()["user_bids"];
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["status"], 2);
    EXPECT_EQ(mine[0]["success_quantity"], 2);
    EXPECT_EQ(mine[0]["refund"], 100);
    json theirs = server.Get("/auction/10", carol).Json()["user_bids"];
    EXPECT_EQ(theirs[0]["status"], 3);
    EXPECT_EQ(theirs[0]["refund"], 250);
    a = AuctionById(server, bob, 10);
    EXPECT_EQ(a["status"], 3);
    EXPECT_EQ(a["last_price"], 250);
    EXPECT_EQ(a["total_success_count"], 3);
    json summary = Auctions(server, bob)["user_info_list"];
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0], (json{{"auction_item_id", 10}, {"bidding_count", 2}, {"success_count", 1}}));

    json history = server.Get("/shops/history/auction", alice).Json();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], (json{{"success_quantity", 2},
                                {"price", 500},
                                {"card_id", 60},
                                {"updated_at", "2026-04-01T12:10:00Z"}}));
    EXPECT_TRUE(server.Get("/shops/history/auction", carol).Json().empty());
    // Settled once: looking again changes nothing.
    EXPECT_DOUBLE_EQ(Ark(server, alice), 500);
    EXPECT_EQ(Copies(server, alice, 60), 2);
}

} // namespace
} // namespace Tallowmere::Testing
