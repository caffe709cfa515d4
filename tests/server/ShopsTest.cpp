// Items and shops over real HTTP: buying within sale periods and purchase limits, using items, converting
// spare bronze cards, ARK packs paid through the sandbox gateway, the purchase histories, and that ARK
// comes from free lots before paid ones. Every refusal answers 4xx with a message and changes nothing.
#include "ServerFixture.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace Tallowmere::Testing {
namespace {

// In seconds, the unit in which the server clock is advanced.
constexpr int64_t kDay = 24 * 3600;

// Adds both kinds of ARK, so a check on what a purchase cost does not depend on which kind paid
// for it.
double Ark(const json& balance) {
    return balance["free_ark"].get<double>() + balance["paid_ark"].get<double>();
}

// Expects the detail of one shop, not the list of shops. Goods that are not on offer give a null
// json, which is how the tests see that a sale has gone.
json ShopItem(const json& shop, int shopItemId) {
    for (const auto& i : shop["shop_items"])
        if (i["shop_item_id"] == shopItemId) return i;
    return nullptr;
}

// Asks the server afresh on each call. An item missing from the list counts as 0, so a used-up
// item gives the same result whether its row is dropped or kept at zero.
int ItemCount(TestServer& server, const std::string& token, int itemId) {
    for (const auto& i : server.Get("/items/list", token).Json())
        if (i["item_id"] == itemId) return i["quantity"];
    return 0;
}

// Everything a refused purchase must leave as it was.
json Holdings(TestServer& server, const std::string& token) {
    // The four answers are compared as whole JSON values, so a change in any field, row or order
    // shows up, not just a changed total.
    return {{"balance", server.Balance(token)},
            {"items", server.Get("/items/list", token).Json()},
            {"cards", server.Get("/cards", token).Json()},
            {"history", server.Get("/shops/history/item", token).Json()}};
}

TEST_F(ServerTest, TheShopsListOpenShopsWithTheirGoodsPeriodsAndLimits) {
    std::string token = server.SignUp("browse@example.com");
    json shops = server.Get("/shops", token).Json();
    // Guards the indexing of the first two shops below.
    ASSERT_GE(shops.size(), 2u);
    EXPECT_EQ(shops[0]["shop_id"], 1); // the screen shows the first one
    EXPECT_FALSE(shops[0].contains("end_date"));
    EXPECT_EQ(shops[1]["shop_id"], 2);
    EXPECT_TRUE(shops[1].contains("end_date"));

    Answer detail = server.Get("/shops/1", token);
    ASSERT_EQ(detail.status, 200) << detail.body;
    // Goods and items have separate ids: the number passed here is the shop_item_id, while item_id
    // says what the buyer receives. Goods 1 and goods 2 both deliver item 1, singly for 50 or five
    // for 200.
    json potion = ShopItem(detail.Json(), 1);
    EXPECT_EQ(potion["item_id"], 1);
    EXPECT_EQ(potion["price"], 50);
    // An offer without a limit or an end leaves the key out altogether, so the check is for the
    // key and not for a null value.
    EXPECT_FALSE(potion.contains("purchase_limit"));
    EXPECT_FALSE(potion.contains("end_date"));
    EXPECT_NE(potion["icon_uri"].get<std::string>().find("/items/icons/1.png"), std::string::npos);
    json limited = ShopItem(detail.Json(), 3);
    EXPECT_EQ(limited["purchase_limit"], 3);
    EXPECT_EQ(limited["purchased"], 0);
    EXPECT_TRUE(ShopItem(detail.Json(), 5).contains("end_date")); // the week's sale

    Answer icon = server.Get("/items/icons/1.png");
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.contentType, "image/png");

    // A week later the sale is over and gone from the shop; a month later the limited shop too.
    server.Clock().Advance(8 * kDay);
    token = server.SignIn("browse@example.com"); // the token of a week ago has expired
    EXPECT_TRUE(ShopItem(server.Get("/shops/1", token).Json(), 5).is_null());
    // Advances add up, so this is day 38 after the start. Shop 2 has ended by then and is gone
    // from the list and from its own address; shop 1, which has no end date, remains.
    server.Clock().Advance(30 * kDay);
    token = server.SignIn("browse@example.com");
    EXPECT_EQ(server.Get("/shops", token).Json().size(), 1u);
    EXPECT_EQ(server.Get("/shops/2", token).status, 404);
}

TEST_F(ServerTest, BuyingTakesTheArkGivesTheGoodsAndIsRecorded) {
    std::string token = server.SignUp("buyer@example.com");
    // The amounts below count down from these 1000 starter ARK: 200 for the potions leaves 800,
    // and 400 for the gacha points leaves 400.
    ASSERT_DOUBLE_EQ(Ark(server.Balance(token)), 1000);

    Answer bought = server.Post("/shops/1/2", nullptr, token); // five potions for 200
    ASSERT_EQ(bought.status, 200) << bought.body;
    EXPECT_DOUBLE_EQ(Ark(bought.Json()["draw_points"]), 800);
    EXPECT_DOUBLE_EQ(Ark(server.Balance(token)), 800);
    EXPECT_EQ(ItemCount(server, token, 1), 5);

    // Only the difference is checked, so the test does not depend on how many gacha points a new
    // account starts with.
    int gachaBefore = server.Balance(token)["gacha_points"];
    ASSERT_EQ(server.Post("/shops/2/7", nullptr, token).status, 200); // 500 gacha points for 400
    EXPECT_EQ(server.Balance(token)["gacha_points"].get<int>(), gachaBefore + 500);
    EXPECT_DOUBLE_EQ(Ark(server.Balance(token)), 400);

    json history = server.Get("/shops/history/item", token).Json();
    ASSERT_EQ(history.size(), 2u);
    // The clock has not moved between the two purchases, so both carry the same created_at and the
    // order cannot rest on that time alone.
    EXPECT_EQ(history[0]["shop_item_id"], 7); // newest first
    EXPECT_EQ(history[1]["shop_item_id"], 2);
    EXPECT_EQ(history[1]["item_id"], 1);
    EXPECT_EQ(history[1]["quantity"], 5);
    EXPECT_EQ(history[1]["price"], 200);
    EXPECT_EQ(history[1]["name"], "バトルポイント回復薬 ×5");
    EXPECT_EQ(history[1]["created_at"], "2026-04-01T03:00:00Z");

    // The expiring lot shows what is left of the starter ARK.
    json lots = server.Get("/users/me/profile", token).Json()["expiration_history"]["free_ark"];
    // Both purchases drew on the same lot, which shrinks in place from 1000 to 400 instead of
    // being split.
    ASSERT_EQ(lots.size(), 1u);
    EXPECT_DOUBLE_EQ(lots[0]["quantity"].get<double>(), 400);
}

TEST_F(ServerTest, PurchasesAreRefusedPastTheLimitAfterTheSaleAndWithoutEnoughArk) {
    std::string token = server.SignUp("limits@example.com");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(server.Post("/shops/1/3", nullptr, token).status, 200); // limit 3, 150 each
    EXPECT_EQ(ShopItem(server.Get("/shops/1", token).Json(), 3)["purchased"], 3);
    // Three purchases at 150 took 450 of the 1000.
    ASSERT_DOUBLE_EQ(Ark(server.Balance(token)), 550);

    // One refused purchase. A positive advance moves the clock by that many seconds before the
    // request. The clock is not turned back between cases, so the one that moves it has to stay
    // last or the others would run after the sale as well.
    struct Case {
        const char* what;
        std::string path;
        int status;
        int64_t advance = 0;
    } cases[] = {
        {"limit reached", "/shops/1/3", 409},         {"unknown goods", "/shops/1/999", 404},
        {"goods of another shop", "/shops/2/1", 404}, {"unknown shop", "/shops/77/1", 404},
        {"not enough ARK", "/shops/1/2", 409}, // 200 with 150 left
        {"sale over", "/shops/1/5", 409, 8 * kDay},
    };
    // Eight potions at 50 bring 550 down to 150 before the cases start. That is too little for
    // goods 2 at 200 but exactly the price of goods 3, so the refusal of goods 3 comes from its
    // limit and not from a lack of ARK.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(server.Post("/shops/1/1", nullptr, token).status, 200);
    ASSERT_DOUBLE_EQ(Ark(server.Balance(token)), 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight days outlast the access token. The new sign-in has to come before the snapshot,
        // which already uses the token.
        if (c.advance > 0) {
            server.Clock().Advance(c.advance);
            token = server.SignIn("limits@example.com");
        }
        json before = Holdings(server, token);
        Answer a = server.Post(c.path, nullptr, token);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_FALSE(a.Message().empty());
        EXPECT_EQ(Holdings(server, token), before);
    }
}

TEST_F(ServerTest, ItemOneGivesBackABattlePointAndCannotBeWasted) {
    std::string token = server.SignUp("potion@example.com");
    // The API gives the id as text, while the query below binds it as a number.
    int64_t me = std::stoll(server.Me(token)["user_id"].get<std::string>());
    ASSERT_EQ(server.Post("/shops/1/1", nullptr, token).status, 200);
    ASSERT_EQ(server.Post("/shops/1/4", nullptr, token).status, 200); // a pouch of gacha points

    // Battle points full: the potion stays.
    Answer full = server.Put("/items/1", nullptr, token);
    EXPECT_EQ(full.status, 409);
    EXPECT_FALSE(full.Message().empty());
    EXPECT_EQ(ItemCount(server, token, 1), 1);

    // Empties the battle points directly in the database. The next point is due 1200 seconds after
    // the start and the clock stands still, so the single point seen afterwards can only come from
    // the potion.
    server.Sql([&](Server::SqlSession& s) {
        s.Execute("UPDATE users SET battle_points = 0, bp_next_at = ? WHERE id = ?", {kTestStart + 1200, me});
    });
    Answer used = server.Put("/items/1", nullptr, token);
    ASSERT_EQ(used.status, 200) << used.body;
    EXPECT_EQ(used.Json()["play_points"]["battle_points"], 1);
    EXPECT_EQ(server.Me(token)["play_points"]["battle_points"], 1);
    EXPECT_EQ(ItemCount(server, token, 1), 0);
    // An item the server knows but the player has run out of is a 409; an id that does not exist,
    // as 99 below, is a 404.
    EXPECT_EQ(server.Put("/items/1", nullptr, token).status, 409); // none left
    EXPECT_EQ(server.Me(token)["play_points"]["battle_points"], 1);
    EXPECT_EQ(server.Put("/items/99", nullptr, token).status, 404);

    int points = server.Balance(token)["gacha_points"];
    ASSERT_EQ(server.Put("/items/3", nullptr, token).status, 200);
    EXPECT_EQ(server.Balance(token)["gacha_points"].get<int>(), points + 100);
    EXPECT_EQ(ItemCount(server, token, 3), 0);
}

TEST_F(ServerTest, BronzeConversionTakesOnlySpareCopiesAndGivesFreeArk) {
    std::string token = server.SignUp("bronze@example.com");
    // For each card, the largest number of copies that any single deck uses. Decks share copies,
    // so the numbers are not summed: two copies in one deck and three in another need three, not
    // five.
    auto deckNeeds = [&] {
        std::map<int, int> most;
        // Kept in a named variable because items() only refers to the object; called on a
        // temporary, it could be left pointing at a destroyed value during the loop.
        json decks = server.Get("/decks", token).Json();
        for (const auto& [id, deck] : decks.items()) {
            // Counted per deck, with one entry in the deck's answer for each copy, and merged into
            // the maximum only once the deck is complete.
            std::map<int, int> here;
            for (const auto& c : server.Get("/decks/" + id, token).Json())
                ++here[c["card_id"].get<int>()];
            for (auto [card, n] : here)
                most[card] = std::max(most[card], n);
        }
        return most;
    };
    std::map<int, int> owned;
    for (const auto& c : server.Get("/cards", token).Json())
        owned[c["card_id"]] = c["quantity"];
    // The fixture's bronze cards.
    const std::set<int> bronze = {1, 2, 3, 4, 10, 11, 20, 21, 30, 31};
    int spare = 0;
    std::map<int, int> needs = deckNeeds();
    // With five copies owned and three needed, two are spare. For a card in no deck, needs[card]
    // inserts 0, so every copy of it counts as spare.
    for (auto [card, n] : owned)
        if (bronze.count(card)) spare += n - needs[card];
    // With nothing to spare, the conversion would be refused and the checks below would have
    // nothing to show.
    ASSERT_GT(spare, 0);

    // GET only previews what DELETE on the same path then carries out, so the two have to agree.
    // Each spare card is worth half an ARK: seven would give 3.5.
    json confirm = server.Get("/shops/convert", token).Json();
    EXPECT_EQ(confirm["total_cards"], spare);
    EXPECT_DOUBLE_EQ(confirm["total_ark"].get<double>(), spare * 0.5);

    Answer done = server.Delete("/shops/convert", token);
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_DOUBLE_EQ(server.Balance(token)["free_ark"].get<double>(), 1000 + spare * 0.5);
    std::map<int, int> after;
    for (const auto& c : server.Get("/cards", token).Json())
        after[c["card_id"]] = c["quantity"];
    for (auto [card, n] : owned) {
        SCOPED_TRACE(card);
        // A bronze card that no deck needs may vanish from the card list; after[card] then gives
        // 0, which is what is expected of it. Cards that are not bronze keep their full number,
        // spare or not.
        EXPECT_EQ(after[card], bronze.count(card) ? needs[card] : n); // decks keep their cards
    }
    EXPECT_EQ(server.Get("/shops/convert", token).Json()["total_cards"], 0);
    json before = Holdings(server, token);
    Answer again = server.Delete("/shops/convert", token);
    EXPECT_EQ(again.status, 409);
    EXPECT_FALSE(again.Message().empty());
    EXPECT_EQ(Holdings(server, token), before);
}

TEST_F(ServerTest, ArkPacksArePaidThroughTheGatewayOnce) {
    std::string token = server.SignUp("payer@example.com");
    json packs = server.Get("/shops/ark", token).Json();
    ASSERT_GE(packs.size(), 3u);
    EXPECT_EQ(packs[1]["ark_shop_id"], 2);
    EXPECT_EQ(packs[1]["quantity"], 500);
    EXPECT_EQ(packs[1]["price"], 600);

    // Opening a payment only hands out a key. The ARK and the history entry come with the capture.
    Answer opened = server.Post("/shops/ark/2", nullptr, token);
    ASSERT_EQ(opened.status, 200) << opened.body;
    std::string key = opened.Json()["payment_key"];
    ASSERT_FALSE(key.empty());
    // The payment requests carry no access token; the key alone picks the payment.
    EXPECT_EQ(server.Post("/payments/status", {{"payment_key", key}}).Json()["state"], "open");
    EXPECT_DOUBLE_EQ(server.Balance(token)["paid_ark"].get<double>(), 0); // nothing before the payment
    EXPECT_TRUE(server.Get("/shops/history/ark", token).Json().empty());

    // Separates the opening from the capture. The history and the lot below show 03:01:00, so they
    // are dated by the capture and not by the opening at 03:00:00.
    server.Clock().Advance(60);
    Answer paid = server.Post("/payments/capture", {{"payment_key", key}});
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(paid.Json()["state"], "paid");
    EXPECT_DOUBLE_EQ(server.Balance(token)["paid_ark"].get<double>(), 500);
    EXPECT_EQ(server.Post("/payments/capture", {{"payment_key", key}}).status, 409); // once only
    EXPECT_DOUBLE_EQ(server.Balance(token)["paid_ark"].get<double>(), 500);

    json history = server.Get("/shops/history/ark", token).Json();
    ASSERT_EQ(history.size(), 1u);
    // The whole object is compared, so an additional field in the entry would fail as well.
    EXPECT_EQ(history[0], (json{{"quantity", 500}, {"price", 600}, {"created_at", "2026-04-01T03:01:00Z"}}));
    json lots = server.Get("/users/me/profile", token).Json()["expiration_history"]["paid_ark"];
    ASSERT_EQ(lots.size(), 1u);
    EXPECT_EQ(lots[0]["ark_type"], 2);
    EXPECT_EQ(lots[0]["purchased_at"], "2026-04-01T03:01:00Z");

    // A cancelled payment and one that lapsed give nothing.
    std::string cancelled = server.Post("/shops/ark/1", nullptr, token).Json()["payment_key"];
    EXPECT_EQ(server.Post("/payments/cancel", {{"payment_key", cancelled}}).Json()["state"], "cancelled");
    EXPECT_EQ(server.Post("/payments/capture", {{"payment_key", cancelled}}).status, 409);
    std::string lapsed = server.Post("/shops/ark/1", nullptr, token).Json()["payment_key"];
    // Two hours are enough for the open payment to lapse, yet the player's token is still accepted
    // below.
    server.Clock().Advance(2 * 3600);
    EXPECT_EQ(server.Post("/payments/status", {{"payment_key", lapsed}}).Json()["state"], "expired");
    EXPECT_EQ(server.Post("/payments/capture", {{"payment_key", lapsed}}).status, 409);
    // A key that belongs to no payment is a 404, unlike the cancelled and lapsed payments above,
    // which are known and answer 409.
    EXPECT_EQ(server.Post("/payments/status", {{"payment_key", std::string(43, 'A')}}).status, 404);
    EXPECT_EQ(server.Post("/shops/ark/99", nullptr, token).status, 404);
    EXPECT_DOUBLE_EQ(server.Balance(token)["paid_ark"].get<double>(), 500);
    EXPECT_EQ(server.Get("/shops/history/ark", token).Json().size(), 1u);
}

TEST(ServerShopsTest, TooManyOpenPaymentsAreRefusedWithoutAKey) {
    // Needs rules of its own, so it builds its server here instead of using the fixture's.
    TestServer server([](Server::ServerConfig&, Server::GameRules& rules) { rules.maxOpenPayments = 2; });
    std::string token = server.SignUp("eager@example.com");
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(
            server.Post("/shops/ark/1", nullptr, token).Json()["payment_key"].get<std::string>().empty());
    Answer refused = server.Post("/shops/ark/1", nullptr, token);
    // This refusal is not a 4xx: it arrives as a 200 with an empty payment_key, a result_code and
    // a message. A caller therefore has to look at the key and not at the status alone.
    ASSERT_EQ(refused.status, 200);
    EXPECT_EQ(refused.Json()["payment_key"], "");
    EXPECT_FALSE(refused.Json()["result_code"].get<std::string>().empty());
    EXPECT_FALSE(refused.Json()["message"].get<std::string>().empty());
}

TEST_F(ServerTest, ArkIsSpentFromFreeLotsBeforePaidOnes) {
    std::string token = server.SignUp("lots@example.com");
    std::string key = server.Post("/shops/ark/3", nullptr, token).Json()["payment_key"]; // 1000 paid
    ASSERT_EQ(server.Post("/payments/capture", {{"payment_key", key}}).status, 200);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(server.Post("/shops/1/3", nullptr, token).status, 200); // 300 of the 1000 free
    // The paid lot is untouched as long as the free one can cover the price.
    EXPECT_DOUBLE_EQ(server.Balance(token)["free_ark"].get<double>(), 700);
    EXPECT_DOUBLE_EQ(server.Balance(token)["paid_ark"].get<double>(), 1000);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(server.Post("/shops/1/2", nullptr, token).status, 200); // 800: the free 700, then 100 paid
    EXPECT_DOUBLE_EQ(server.Balance(token)["free_ark"].get<double>(), 0);
    EXPECT_DOUBLE_EQ(server.Balance(token)["paid_ark"].get<double>(), 900);
    json lots = server.Get("/users/me/profile", token).Json()["expiration_history"];
    EXPECT_TRUE(lots["free_ark"].empty()); // a spent lot is no longer listed
    ASSERT_EQ(lots["paid_ark"].size(), 1u);
    EXPECT_DOUBLE_EQ(lots["paid_ark"][0]["quantity"].get<double>(), 900);

    // An expired lot is no longer spendable.
    server.Clock().Advance(181 * kDay);
    token = server.SignIn("lots@example.com");
    // The 900 left were all paid ARK, so a balance of zero shows that paid lots expire too.
    EXPECT_DOUBLE_EQ(Ark(server.Balance(token)), 0);
    EXPECT_EQ(server.Post("/shops/1/1", nullptr, token).status, 409);
}

// Purchases racing each other are served one after another: exactly as many succeed as the ARK pays for,
// and the balance never goes below zero.
TEST_F(ServerTest, RacingPurchasesNeverSpendMoreThanTheBalance) {
    std::string token = server.SignUp("racer@example.com");
    // The threads only count, and the checks run on the main thread after the join. "other"
    // collects missing answers and unexpected statuses, so a dropped request cannot pass for a
    // refusal.
    std::atomic<int> bought{0}, refused{0}, other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            // Each thread has a client of its own, because the requests of TestServer go through
            // the single client it holds.
            httplib::Client client("127.0.0.1", server.Port());
            // Purchases wait for one another on the server, so the last in the queue may need a
            // while to be answered.
            client.set_read_timeout(30, 0);
            httplib::Headers headers{{"Authorization", "Bearer " + token}};
            for (int i = 0; i < 5; ++i) {
                auto r = client.Post("/shops/1/1", headers, "", "application/json");
                if (r && r->status == 200)
                    ++bought;
                else if (r && r->status == 409)
                    ++refused;
                else
                    ++other;
            }
        });
    // The threads hold references to the counters, the token and the server, so they must finish
    // before the results are read and before those locals go out of scope.
    for (auto& t : threads)
        t.join();
    // Six threads with five purchases each make 30 requests. 1000 ARK pays for 20 of them, which
    // leaves 10 to be refused.
    EXPECT_EQ(bought.load(), 20); // 1000 ARK at 50 each
    EXPECT_EQ(refused.load(), 10);
    EXPECT_EQ(other.load(), 0);
    EXPECT_DOUBLE_EQ(Ark(server.Balance(token)), 0);
    // Items, history and ARK must all tell of the same 20 purchases, so none was carried out by
    // halves.
    EXPECT_EQ(ItemCount(server, token, 1), 20);
    EXPECT_EQ(server.Get("/shops/history/item", token).Json().size(), 20u);
}

} // namespace
} // namespace Tallowmere::Testing
