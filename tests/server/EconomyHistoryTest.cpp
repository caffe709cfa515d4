// The economy's books over real HTTP: after purchases, a payment, draws, bids with a raise, a cancel and
// a settlement, a conversion and a sending (and the starter set before them), every ARK lot holds exactly
// what its moves say, and the history rows add up to the balances: nothing was created or lost on the way.
#include "ServerFixture.h"

namespace Tallowmere::Testing {
namespace {

TEST_F(ServerTest, EveryChangeOfHoldingsIsInTheHistoryAndAddsUp) {
    std::string alice = server.SignUp("alice@example.com"), bob = server.SignUp("bob@example.com");
    int64_t aliceId = std::stoll(server.Me(alice)["user_id"].get<std::string>());
    int64_t starterCopies = 0;
    for (const auto& c : server.Get("/cards", alice).Json())
        starterCopies += c["quantity"].get<int64_t>();
    std::string key = server.Post("/shops/ark/2", nullptr, alice).Json()["payment_key"];
    ASSERT_EQ(server.Post("/payments/capture", {{"payment_key", key}}).status, 200);
    ASSERT_EQ(server.Post("/shops/1/2", nullptr, alice).status, 200);
    ASSERT_EQ(server.Post("/shops/1/4", nullptr, alice).status, 200);
    ASSERT_EQ(server.Put("/items/3", nullptr, alice).status, 200);
    ASSERT_EQ(server.Post("/gacha/2/10", nullptr, alice).status, 200);
    ASSERT_EQ(server.Delete("/shops/convert", alice).status, 200);
    Answer early = server.Post("/auction/bids/10", {{"price", 300}, {"quantity", 1}}, alice);
    ASSERT_EQ(early.status, 200);
    ASSERT_EQ(
        server.Delete("/auction/bids/10/" + std::to_string(early.Json()["bid"]["bids_id"].get<int>()), alice)
            .status,
        200);
    ASSERT_EQ(server.Post("/auction/bids/10", {{"price", 500}, {"quantity", 1}}, alice).status, 200);
    Answer low = server.Post("/auction/bids/7", {{"price", 100}, {"quantity", 2}}, alice);
    ASSERT_EQ(low.status, 200);
    ASSERT_EQ(server
                  .Put("/auction/bids/7/" + std::to_string(low.Json()["bid"]["bids_id"].get<int>()),
                       {{"price", 200}}, alice)
                  .status,
              200);
    std::string gold;
    for (const auto& c : server.Get("/cards/send", alice).Json())
        if (gold.empty() && c["card_id"] != 5 && c["card_id"] != 12 && c["card_id"] != 22 &&
            c["card_id"] != 32)
            gold = std::to_string(c["unique_id"].get<int64_t>());
    if (!gold.empty()) {
        std::string to = server.Me(bob)["user_id"];
        server.Post("/cards/send/" + gold + "/" + to, json::object(),
                    alice); // may be refused: still in the books
    }
    server.Clock().Advance(12 * 3600); // both auctions settle
    json balance = server.Balance(alice);

    server.ExpectBooksBalance();
    server.Sql([&](Server::SqlSession& s) {
        // The starter set is a grant in the books like the others.
        auto starter = s.QueryOne("SELECT free_ark, gacha_points, cards FROM economy_history WHERE user_id = "
                                  "? AND action = 'starter'",
                                  {aliceId});
        ASSERT_TRUE(starter);
        EXPECT_EQ(starter->Real(0), 1000);
        EXPECT_EQ(starter->Int(1), 300);
        EXPECT_EQ(starter->Int(2), starterCopies);
        auto totals =
            s.QueryOne("SELECT SUM(free_ark), SUM(paid_ark), SUM(gacha_points) FROM economy_history "
                       "WHERE user_id = ?",
                       {aliceId});
        EXPECT_NEAR(totals->Real(0), balance["free_ark"].get<double>(), 1e-9);
        EXPECT_NEAR(totals->Real(1), balance["paid_ark"].get<double>(), 1e-9);
        EXPECT_EQ(totals->Int(2), balance["gacha_points"].get<int64_t>());
        EXPECT_GT(s.QueryInt("SELECT COUNT(*) FROM economy_history WHERE user_id = ?", {aliceId}), 8);
    });
}

} // namespace
} // namespace Tallowmere::Testing
