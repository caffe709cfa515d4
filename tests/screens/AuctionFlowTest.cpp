// Auctions and the market end to end: the real client, headless, runs the automation scripts of scripts/
// against the real sandbox server (its own process) with an auction schedule the test sets in the
// server's database. Two players bid on a running auction, one the current price for both copies, one a
// lower price; after the end the first has won both copies and the second is refused and refunded, both
// see it in the ended view and in the won-auction history, and the ARK moves as the server's history says.
// And every spare bronze card sold from the market: the ARK gained is the server's rate times the cards,
// and the collection no longer holds them.
#include "EconomyFlowFixture.h"
#include "screens/widgets/Formats.h"

#include <chrono>
#include <ctime>
#include <thread>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class AuctionFlowTest : public EconomyFlowTest {
protected:
    // One running auction of a gold card: 2 copies, 2 a bid, from 300 ARK down 10 every 10 minutes, and a
    // hidden one far ahead that keeps the schedule from planning more rounds.
    int64_t ScheduleOneAuction() {
        int gold = 0;
        auto text = Platform::ReadFile(SourceDir() / "data" / "master" / "Cards");
        for (const json& c : json::parse(text.value_or("[]"), nullptr, false))
            if (c.value("Rarity", 0) == 3 && gold == 0) gold = c.value("CardId", 0);
        EXPECT_GT(gold, 0);
        card = gold;
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        // The planned ones out of sight (their ids stay taken: settlements are kept by id).
        Sql("UPDATE auctions SET result_at = 0, settled = 1");
        Sql("INSERT INTO auctions (card_id, round, bid_limit, total_card_limit, begin_price, "
            "decrease_amount, "
            "duration, start_at, end_at, result_at, last_update_at, settled) VALUES (" +
            std::to_string(gold) + ", 999, 1, 1, 100, 10, 600, " + std::to_string(now + 30 * 86400) + ", " +
            std::to_string(now + 30 * 86400 + 1) + ", 0, 0, 1)");
        Sql("INSERT INTO auctions (card_id, round, bid_limit, total_card_limit, begin_price, "
            "decrease_amount, "
            "duration, start_at, end_at, result_at, last_update_at) VALUES (" +
            std::to_string(gold) + ", 1, 2, 2, 300, 10, 600, " + std::to_string(now - 30) + ", " +
            std::to_string(now + 3600) + ", " + std::to_string(now + 4200) + ", " + std::to_string(now - 30) +
            ")");
        json list = Get("/auction/list")["auction_info_list"];
        EXPECT_EQ(list.size(), 1u) << list.dump();
        return list.empty() ? 0 : list[0]["auction_item_id"].get<int64_t>();
    }
    int card = 0;
};

TEST_F(AuctionFlowTest, TheTopBidderWinsTheCopiesTheOtherIsRefundedAndBothSeeIt) {
    int64_t id = ScheduleOneAuction();
    ASSERT_GT(id, 0);
    std::string rival = SecondPlayer("rival@example.com", "ともしび", "client2");

    ClientRun top = Run("auction_bid_top.json");
    ASSERT_EQ(top.exitCode, 0) << Explain(top);
    ClientRun low = RunAs("client2", "auction_bid_low.json");
    ASSERT_EQ(low.exitCode, 0) << Explain(low);
    json rivalBids = GetAs(rival, "/auction/" + std::to_string(id))["user_bids"];
    ASSERT_EQ(rivalBids.size(), 1u);
    int lowPrice = rivalBids[0]["price"];
    EXPECT_LT(lowPrice, 300);
    EXPECT_DOUBLE_EQ(Ark(), 400);
    EXPECT_DOUBLE_EQ(ArkOf(rival), 1000 - lowPrice);

    // The bidding closes and the results come.
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    Sql("UPDATE auctions SET end_at = " + std::to_string(now - 20) +
        ", result_at = " + std::to_string(now - 10) + " WHERE id = " + std::to_string(id));
    // The server's upkeep finds an edit of its database within a minute; the results are in once the
    // bids are no longer open.
    auto settled = [&] {
        json bids = Get("/auction/" + std::to_string(id))["user_bids"];
        return !bids.empty() && bids[0].value("status", 1) != 1;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (!settled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(settled()) << "the auction was not settled";
    ClientRun heroEnded = Run("auction_ended.json");
    ASSERT_EQ(heroEnded.exitCode, 0) << Explain(heroEnded);
    json heroList = Dump("ended_list.json"), heroDetail = Dump("ended_detail.json"),
         heroWon = Dump("won_history.json");
    ClientRun rivalEnded = RunAs("client2", "auction_ended.json");
    ASSERT_EQ(rivalEnded.exitCode, 0) << Explain(rivalEnded);
    json rivalList = Dump("ended_list.json"), rivalDetail = Dump("ended_detail.json"),
         rivalWon = Dump("won_history.json");

    // The server's word: both copies to the first player at 300, the other bid refunded in full.
    json won = Get("/shops/history/auction");
    ASSERT_EQ(won.size(), 1u);
    EXPECT_EQ(won[0]["success_quantity"], 2);
    EXPECT_EQ(won[0]["card_id"], card);
    EXPECT_EQ(won[0]["price"], 600);
    EXPECT_DOUBLE_EQ(Ark(), 1000 - won[0]["price"].get<double>());
    EXPECT_TRUE(GetAs(rival, "/shops/history/auction").empty());
    EXPECT_DOUBLE_EQ(ArkOf(rival), 1000);
    // Every ARK move of the auction is a row of the server's economy history.
    auto moved = [&](const std::string& who) {
        std::string user = GetAs(who, "/users/me")["user_id"];
        return SqlNumber("SELECT SUM(free_ark + paid_ark) FROM economy_history WHERE user_id = " + user +
                         " AND action LIKE 'auction%'");
    };
    EXPECT_DOUBLE_EQ(moved(token), -600);
    EXPECT_DOUBLE_EQ(moved(rival), 0);
    EXPECT_DOUBLE_EQ(SqlNumber("SELECT COUNT(*) FROM economy_history WHERE action = 'auction_settle'"), 2);
    int copies = 0;
    for (const json& c : Get("/cards"))
        if (c["card_id"] == card) copies = c["quantity"];
    EXPECT_GE(copies, 2);

    // What each saw.
    const json* heroRow = NodeIn(heroList, "Item_0");
    ASSERT_NE(heroRow, nullptr);
    EXPECT_EQ(TextIn(*NodeIn(*heroRow, "Other2"), "Text"), "2枚落札しました");
    EXPECT_FALSE(NodeIn(*NodeIn(rivalList, "Item_0"), "Other2")->value("active", true));
    EXPECT_EQ(TextIn(heroDetail, "Text_EndStatus"), "このオークションは終了しました。\n入札: 2枚\n落札: 2枚");
    EXPECT_EQ(TextIn(rivalDetail, "Text_EndStatus"),
              "このオークションは終了しました。\n入札: 1枚\n落札: 0枚\n返金: " + std::to_string(lowPrice) +
                  "枚分");
    EXPECT_EQ(TextIn(heroWon, "Text_Name"), CardNames()[card]);
    EXPECT_EQ(TextIn(heroWon, "Text_Quantity"), "2");
    EXPECT_EQ(TextIn(heroWon, "Text_Price"), "600 ARK");
    // The rival's list holds only the hidden sample row.
    int rows = 0;
    for (const json& r : NodeIn(rivalWon, "Content")->value("children", json::array()))
        if (r.value("active", false)) ++rows;
    EXPECT_EQ(rows, 0);
}

TEST_F(EconomyFlowTest, EverySpareBronzeCardIsSoldForTheServersRate) {
    json offer = Get("/shops/convert");
    int cards = offer["total_cards"];
    ASSERT_GT(cards, 0);
    double before = Ark();
    ClientRun r = Run("market_bronze.json");
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    EXPECT_EQ(TextIn(Dump("bronze_offer.json"), "TextDescription"),
              "ブロンズカード" + std::to_string(cards) + "枚を" +
                  Formats::Ark(offer["total_ark"].get<double>()) + " ARKで売却しますか？");
    // 0.5 free ARK a card, the sandbox server's rate.
    EXPECT_DOUBLE_EQ(Ark() - before, 0.5 * cards);
    EXPECT_DOUBLE_EQ(offer["total_ark"].get<double>(), 0.5 * cards);
    EXPECT_EQ(Get("/shops/convert")["total_cards"], 0);
    // What is left of each bronze card is what the decks need.
    std::map<int, int> inDecks;
    json decks = Get("/decks");
    for (const auto& [key, deck] : decks.items()) {
        std::map<int, int> n;
        for (const json& c : Get("/decks/" + std::to_string(deck["deck_id"].get<int>())))
            ++n[c.value("card_id", 0)];
        for (auto [cardId, k] : n)
            inDecks[cardId] = std::max(inDecks[cardId], k);
    }
    std::set<int> bronze;
    auto text = Platform::ReadFile(SourceDir() / "data" / "master" / "Cards");
    for (const json& c : json::parse(text.value_or("[]"), nullptr, false))
        if (c.value("Rarity", 0) == 1) bronze.insert(c.value("CardId", 0));
    for (const json& c : Get("/cards")) {
        if (bronze.count(c["card_id"])) {
            EXPECT_EQ(c["quantity"], inDecks[c["card_id"]]) << c.dump();
        }
    }
}

} // namespace
