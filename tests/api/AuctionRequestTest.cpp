// The auction and purchase-history families. Against the real sandbox server: a player lists the
// auctions, bids on a running one, places, raises and withdraws a bid before a start, is refused with the
// server's message, and reads the histories of an item bought and a lot won. Against canned answers: the
// forms the decoders accept and refuse, the container lookups, and the paths and bodies sent.
#include "api/AuctionRequest.h"

#include "ShopFixture.h"
#include "api/MarketHistoryRequest.h"

#include <map>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

using AR = AuctionRequest;
using MH = MarketHistoryRequest;

class AuctionRequestTest : public SandboxClientTest {
protected:
    // A failed request is reported by the expectation and yields an empty list, so that the
    // caller's own checks fail instead of reading a missing value.
    AR::AuctionListResponse List() {
        Outcome<AR::AuctionListResponse> list;
        AR::GetAuctionList(list.OnSuccess(), list.OnError());
        Await(list);
        EXPECT_TRUE(list.value);
        return list.value.value_or(AR::AuctionListResponse{});
    }
    // The callable gets the same Done that is awaited here, so the handlers it takes from it end
    // the wait. The copy returned holds the counted successes and the errors.
    Done Run(std::function<void(Done&)> call) {
        Done done;
        call(done);
        Await(done);
        return done;
    }
    // Free and paid ARK are added up, so the checks do not depend on which of the two the server
    // takes first.
    double Ark(const std::string& token) {
        json b = server.Balance(token);
        return b["free_ark"].get<double>() + b["paid_ark"].get<double>();
    }
};

TEST_F(AuctionRequestTest, APlayerListsBidsRaisesAndWithdrawsThroughTheServer) {
    std::string token = SignUp("bidder@example.com");
    AR::AuctionListResponse list = List();
    std::map<AR::AuctionStatus, int> statuses;
    for (const auto& a : list.AuctionInfoList.All())
        ++statuses[a.status];
    // The counts of started and ended auctions are exact, while those to come only have a lower
    // bound.
    EXPECT_EQ(statuses[AR::AuctionStatus::STARTED], 4);
    EXPECT_EQ(statuses[AR::AuctionStatus::ENDED], 4);
    EXPECT_GE(statuses[AR::AuctionStatus::PRE], 4);
    // Before a start: a bid one step below the start price, raised to it, then withdrawn in full.
    const AR::SingleAuction* coming = nullptr; // the cheapest one to come
    for (const auto& a : list.AuctionInfoList.All())
        if (a.status == AR::AuctionStatus::PRE && (!coming || a.begin_price < coming->begin_price))
            coming = &a;
    ASSERT_NE(coming, nullptr);
    int32_t id = coming->auction_item_id, top = coming->begin_price, step = coming->decrease_amount;
    // These two checks keep the bids below valid: top - step must be positive, and top must be
    // payable from the new player's 1000 ARK.
    ASSERT_GT(top, step);
    ASSERT_LE(top, 1000);
    Run([&](Done& d) { AR::SendBid(id, top - step, 1, d.OnSuccess(), d.OnError()); });
    // The bid's amount is held at once. With a start price of 720 and a step of 20, the bid is 700
    // and 300 remain.
    EXPECT_DOUBLE_EQ(Ark(token), 1000 - (top - step));
    Outcome<AR::BidsDetailsContainer> placed;
    AR::GetBidsList(id, placed.OnSuccess(), placed.OnError());
    Await(placed);
    ASSERT_TRUE(placed.value && placed.value->GetBidCount() == 1);
    // The success handler of a bid receives no id, so it has to be read from the player's bids
    // before the bid can be changed or deleted.
    int32_t bidId = placed.value->All()[0].bids_id;
    Done raised = Run([&](Done& d) { AR::SendBidChange(id, bidId, top, d.OnSuccess(), d.OnError()); });
    EXPECT_EQ(raised.successes, 1);
    // Raising replaces the held amount instead of adding to it: in the same example 280 remain,
    // the 1000 less 720.
    EXPECT_DOUBLE_EQ(Ark(token), 1000 - top);
    Done withdrawn = Run([&](Done& d) { AR::DeleteBid(id, bidId, d.OnSuccess(), d.OnError()); });
    EXPECT_EQ(withdrawn.successes, 1);
    EXPECT_DOUBLE_EQ(Ark(token), 1000);

    const AR::SingleAuction* running = list.AuctionInfoList.GetSingleAuction(7);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->current_price, 600);
    EXPECT_EQ(running->decrease_amount, 20);
    EXPECT_EQ(running->auction_start, TimeUtil::GetDateTime(kTestStart - 3600));
    // The zero before the bid gives meaning to the count of 1 expected after it.
    EXPECT_EQ(list.BidsList.GetBidCount(7), 0);

    // A bid at the current price holds its ARK and shows in the summary and in the player's bids.
    Done bid = Run([](Done& d) { AR::SendBid(7, 600, 1, d.OnSuccess(), d.OnError()); });
    EXPECT_EQ(bid.successes, 1);
    EXPECT_DOUBLE_EQ(Ark(token), 400);
    EXPECT_EQ(List().BidsList.GetBidCount(7), 1);
    Outcome<AR::BidsDetailsContainer> mine;
    AR::GetBidsList(7, mine.OnSuccess(), mine.OnError());
    Await(mine);
    ASSERT_TRUE(mine.value);
    ASSERT_EQ(mine.value->GetBidCount(), 1);
    EXPECT_EQ(mine.value->All()[0].price, 600);
    EXPECT_EQ(mine.value->All()[0].status, AR::BidStatus::BIDDING);

    // Refusals reach only the error handler, with the server's message; nothing is held.
    ExpectError("409");
    // 620 is one step of 20 above the current price of 600. The balance afterwards must still be
    // the 400 left by the accepted bid.
    Done above = Run([](Done& d) { AR::SendBid(7, 620, 1, d.OnSuccess(), d.OnError()); });
    EXPECT_EQ(above.successes, 0);
    ASSERT_EQ(above.errors.size(), 1u);
    EXPECT_EQ(above.errors[0].ResponseCode, 409);
    EXPECT_FALSE(above.errors[0].Response.empty());
    EXPECT_DOUBLE_EQ(Ark(token), 400);
}

TEST_F(AuctionRequestTest, TheHistoriesListAnItemBoughtAndALotWon) {
    std::string token = SignUp("winner@example.com");
    // A new player's empty history has to arrive as a success with an empty list, not as an error.
    Outcome<std::vector<MH::MarketItemHistroy>> none;
    MH::GetItemHistory(none.OnSuccess(), none.OnError());
    Await(none);
    ASSERT_TRUE(none.value);
    EXPECT_TRUE(none.value->empty());

    // The purchase and the bid are posted straight to the server, so the client code exercised
    // here is that of the histories. Both must come before the clock moves on, as the bid needs a
    // running auction.
    ASSERT_EQ(server.Post("/shops/1/2", nullptr, token).status, 200);
    ASSERT_EQ(server.Post("/auction/bids/7", {{"price", 600}, {"quantity", 1}}, token).status, 200);
    server.Clock().Advance(6 * 3600); // auction 7 has ended and is settled

    Outcome<std::vector<MH::MarketItemHistroy>> items;
    MH::GetItemHistory(items.OnSuccess(), items.OnError());
    Await(items);
    ASSERT_TRUE(items.value);
    ASSERT_EQ(items.value->size(), 1u);
    EXPECT_EQ((*items.value)[0].shop_item_id, 2);
    EXPECT_FALSE((*items.value)[0].name.empty());

    Outcome<std::vector<MH::MarketAuctionHistory>> won;
    MH::GetAuctionHistory(won.OnSuccess(), won.OnError());
    Await(won);
    ASSERT_TRUE(won.value);
    ASSERT_EQ(won.value->size(), 1u);
    EXPECT_EQ((*won.value)[0].card_id, 40);
    EXPECT_EQ((*won.value)[0].success_quantity, 1);
    EXPECT_GT((*won.value)[0].price, 0);

    Outcome<std::vector<MH::MarketARKHistroy>> packs;
    MH::GetARKHistory(packs.OnSuccess(), packs.OnError());
    Await(packs);
    ASSERT_TRUE(packs.value);
    // Neither the shop purchase nor the won lot may show up among the ARK purchases.
    EXPECT_TRUE(packs.value->empty());
}

// One complete auction that the decoder accepts, without current_price. The refused forms further
// down are made from it by changing one field each, so it has to stay valid.
constexpr const char* kAuction =
    R"({"auction_item_id":9,"card_id":40,"bid_limit":5,"auction_start":"2026-04-01T02:00:00Z",)"
    R"("auction_result_end":"2026-04-01T08:10:00Z","duration":600,"decrease_amount":20,"begin_price":720,)"
    R"("price_update_date":"2026-04-01T03:10:00Z","last_price_update_date":"2026-04-01T03:00:00Z","status":2})";

TEST(AuctionRecordsTest, AnswerFormsAndLookups) {
    // Two summaries for the same auction 9 show that the two lookups follow different rules: the
    // bid count is 3 and not 3 + 7, while the successes add up to 1 + 2.
    auto list = AR::DecodeAuctionList(
        std::string(R"({"auction_info_list":[)") + kAuction +
        R"(],"user_info_list":[{"auction_item_id":9,"bidding_count":3,"success_count":1},)"
        R"({"auction_item_id":9,"bidding_count":7,"success_count":2}]})");
    ASSERT_TRUE(list) << list.Error();
    const AR::SingleAuction& a = list->AuctionInfoList.GetSingleAuctionFromIndex(0);
    EXPECT_EQ(a.current_price, 0); // optional figures left out are 0
    EXPECT_EQ(a.begin_price, 720);
    EXPECT_EQ(a.status, AR::AuctionStatus::STARTED);
    // 1775012400 is 2026-04-01T03:00:00Z; 600 seconds later is the 03:10 of kAuction.
    EXPECT_EQ(a.price_update_date, TimeUtil::GetDateTime(1775012400 + 600));
    EXPECT_EQ(list->BidsList.GetBidCount(9), 3);        // the first summary
    EXPECT_EQ(list->BidsList.GetBidSuccessCount(9), 3); // the sum
    EXPECT_EQ(list->BidsList.GetBidCount(1), 0);
    EXPECT_EQ(list->AuctionInfoList.GetCardId(9), 40);
    EXPECT_EQ(list->AuctionInfoList.GetCardId(8), -1);
    EXPECT_EQ(list->AuctionInfoList.GetSingleAuction(8), nullptr);

    // A list that is null counts as empty, whereas a missing "user_info_list" key is refused
    // below.
    auto empty = AR::DecodeAuctionList(R"({"auction_info_list":null,"user_info_list":null})");
    ASSERT_TRUE(empty) << empty.Error();
    EXPECT_EQ(empty->AuctionInfoList.GetAuctionCount(), 0);

    AR::AuctionContainer three;
    for (int32_t id : {4, 6, 9})
        three.AddSingleAuction({.auction_item_id = id});
    EXPECT_EQ(three.GetIndexFromId(9), 2);
    // 5 lies between two stored ids, so only an exact match may give an index.
    EXPECT_EQ(three.GetIndexFromId(5), -1);

    AR::BidsDetailsContainer bids;
    bids.AddSingleBid({.auction_item_id = 9, .quantity = 2, .refund = 40, .success_quantity = 1});
    // The bid on auction 3 lies between the two on 9 and must not enter their sums: quantity 2 +
    // 3, successes 1 + 3, refund 40 + 0. GetBids counts bids, not quantities, hence 2.
    bids.AddSingleBid({.auction_item_id = 3, .quantity = 4});
    bids.AddSingleBid({.auction_item_id = 9, .quantity = 3, .refund = 0, .success_quantity = 3});
    EXPECT_EQ(bids.GetBidedCount(9), 5);
    EXPECT_EQ(bids.GetBidSuccessCount(9), 4);
    EXPECT_EQ(bids.GetBidRefundCount(9), 40);
    EXPECT_EQ(bids.GetBids(9).size(), 2u);
    EXPECT_EQ(bids.GetBids(7).size(), 0u);

    auto history = MH::DecodeAuctionHistory("[]");
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->empty());
    // An empty body and a JSON null both stand for a history without entries.
    for (const char* nothing : {"", "null"}) {
        SCOPED_TRACE(nothing);
        auto h = MH::DecodeARKHistory(nothing);
        ASSERT_TRUE(h) << h.Error();
        EXPECT_TRUE(h->empty());
    }

    // Wraps an auction in an otherwise valid answer, so that a refusal can only come from the
    // auction itself.
    auto listOf = [](const json& auction) {
        return json{{"auction_info_list", json::array({auction})}, {"user_info_list", json::array()}}.dump();
    };
    // The other two are copied from withoutStart before its key is erased, so each of the three
    // differs from kAuction in one field only.
    json withoutStart = json::parse(kAuction), strangeStatus = withoutStart, priceAsText = withoutStart;
    withoutStart.erase("auction_start");
    strangeStatus["status"] = 7;
    priceAsText["begin_price"] = "720";
    struct Refused {
        const char* what;
        std::string body;
    } refused[] = {
        {"without auction_start", listOf(withoutStart)},
        {"an unknown status", listOf(strangeStatus)},
        {"a price as text", listOf(priceAsText)},
        {"without user_info_list", std::string(R"({"auction_info_list":[]})")},
        {"a list that is not one", std::string(R"({"auction_info_list":3,"user_info_list":[]})")},
        {"not an object", std::string("[]")},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(AR::DecodeAuctionList(r.body).Ok());
    }
    EXPECT_FALSE(AR::DecodeBidsList("{}").Ok()); // "user_bids" must be there
    EXPECT_TRUE(AR::DecodeBidsList(R"({"user_bids":null})").Ok());
    EXPECT_FALSE(MH::DecodeItemHistory(R"([{"purchase_id":1}])").Ok());
}

class AuctionWireTest : public CannedAnswerTest {};

TEST_F(AuctionWireTest, BidsSendTheirBodiesAndTheBidIdTravelsTwiceOnDelete) {
    Serve("{}");
    int done = 0;
    auto count = [&] { ++done; };
    AR::SendBid(9, 700, 2, count, {});
    AR::SendBidChange(9, 31, 720, count, {});
    AR::DeleteBid(9, 31, count, {});
    // Waits for all three successes, as the answers need not come in the order of the calls. The
    // error handlers are empty, so a failed request shows here as a count that stays below 3.
    ASSERT_TRUE(RunUntil([&] { return done == 3; }));
    // Keyed by method and path, which makes the checks independent of the order in which the
    // requests arrived.
    std::map<std::string, json> sent;
    for (const auto& r : Requests()) {
        // With exceptions off, a body that is not JSON becomes a discarded value and fails the
        // comparison below instead of throwing.
        sent[r.call] = json::parse(r.body, nullptr, false);
        EXPECT_EQ(r.authorization, "Bearer token");
    }
    EXPECT_EQ(sent["POST /auction/bids/9"], (json{{"price", 700}, {"quantity", 2}}));
    EXPECT_EQ(sent["PUT /auction/bids/9/31"], (json{{"price", 720}}));
    // The delete carries the bid's id in its path and in its body, while the change above has it
    // in the path only.
    EXPECT_EQ(sent["DELETE /auction/bids/9/31"], (json{{"bids_id", 31}}));
}

TEST_F(AuctionWireTest, AnEmptyHistoryStillCallsTheSuccessHandlerAndABadAnswerReachesTheErrorHandler) {
    Serve("[]");
    Outcome<std::vector<MH::MarketARKHistroy>> packs;
    MH::GetARKHistory(packs.OnSuccess(), packs.OnError());
    ASSERT_TRUE(RunUntil([&] { return packs.Done(); }));
    EXPECT_EQ(packs.successes, 1);
    EXPECT_TRUE(packs.value && packs.value->empty());

    ExpectError("応答を読み取れません (HTTP 200)");
    // Well-formed JSON with status 200, but the auction lacks required fields such as
    // auction_start. The failure thus arises in decoding, and the error keeps the code 200.
    Serve(R"({"auction_info_list":[{"auction_item_id":1}],"user_info_list":[]})");
    Outcome<AR::AuctionListResponse> list;
    AR::GetAuctionList(list.OnSuccess(), list.OnError());
    ASSERT_TRUE(RunUntil([&] { return list.Done(); }));
    // Two more frames give a wrong second handler call the chance to show up in the counts.
    Frames(2);
    EXPECT_EQ(list.successes, 0);
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0].ResponseCode, 200);
    EXPECT_FALSE(list.errors[0].Response.empty());
}

} // namespace
