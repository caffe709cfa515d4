// Gachas over real HTTP: the list and line-ups made from the master cards, draws of 1 and 10 paid in gacha
// points with the "new" marks, rarity weights, supply shared by all players and used up, and refusals that
// change nothing.
#include "ServerFixture.h"

#include <map>
#include <set>

namespace Tallowmere::Testing {
namespace {

std::map<int, int> Cards(TestServer& server, const std::string& token) {
    std::map<int, int> m;
    for (const auto& c : server.Get("/cards", token).Json())
        m[c["card_id"]] = c["quantity"];
    return m;
}

json Holdings(TestServer& server, const std::string& token) {
    return {{"balance", server.Balance(token)}, {"cards", server.Get("/cards", token).Json()}};
}

// A gacha of the test's own: card 40 (gold) with a supply of `supply`, and nothing else.
void AddSmallGacha(TestServer& server, int supply) {
    server.Sql([&](Server::SqlSession& s) {
        s.Execute("INSERT INTO gachas (gacha_id, name_ja, name_en, cost, event_start, event_end, sort_order, "
                  "created_at, updated_at) VALUES (9, '小', 'Small', 10, 0, NULL, 9, 0, 0)");
        s.Execute("INSERT INTO gacha_entries (gacha_id, position, item_type, item_id, rarity, supply_limit, "
                  "supply_remaining) VALUES (9, 0, 1, 40, 3, ?, ?)",
                  {int64_t{supply}, int64_t{supply}});
    });
}

TEST_F(ServerTest, TheGachasAreListedWithTheirLineUpAndSupply) {
    std::string token = server.SignUp("look@example.com");
    json list = server.Get("/gacha", token).Json();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["gacha_id"], 1); // the limited one first: the screen shows the first
    EXPECT_EQ(list[0]["gacha_cost"], 50);
    EXPECT_NE(list[0]["event_end"], "");
    EXPECT_EQ(list[1]["gacha_id"], 2);
    EXPECT_EQ(list[1]["gacha_cost"], 30);
    EXPECT_EQ(list[1]["event_end"], "");

    json limited = server.Get("/gacha/1", token).Json();
    std::map<int, json> byCard;
    for (const auto& e : limited)
        byCard[e["item_id"]] = e;
    ASSERT_TRUE(byCard.count(51)); // the limited legend card, with a supply
    EXPECT_EQ(byCard[51]["supply_limit"], 10);
    EXPECT_EQ(byCard[51]["supply_remaining"], 10);
    EXPECT_EQ(byCard[1]["supply_limit"], 0); // a regular card without
    json standard = server.Get("/gacha/2", token).Json();
    EXPECT_EQ(standard.size(), 17u); // every card but the limited one
    for (const auto& e : standard)
        EXPECT_NE(e["item_id"], 51);
    EXPECT_EQ(server.Get("/gacha/77", token).status, 404);

    // After its event the limited gacha is gone from the list and takes no draws.
    server.Clock().Advance(40 * 24 * 3600);
    token = server.SignIn("look@example.com");
    list = server.Get("/gacha", token).Json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["gacha_id"], 2);
    json before = Holdings(server, token);
    Answer closed = server.Post("/gacha/1/1", nullptr, token);
    EXPECT_EQ(closed.status, 409);
    EXPECT_FALSE(closed.Message().empty());
    EXPECT_EQ(Holdings(server, token), before);
}

TEST_F(ServerTest, DrawsCostGachaPointsAndMarkCardsNotOwnedBefore) {
    std::string token = server.SignUp("draw@example.com");
    ASSERT_EQ(server.Balance(token)["gacha_points"], 300);
    std::map<int, int> before = Cards(server, token);

    Answer ten = server.Post("/gacha/2/10", nullptr, token); // 30 × 10: all the points
    ASSERT_EQ(ten.status, 200) << ten.body;
    ASSERT_EQ(ten.Json().size(), 10u);
    EXPECT_EQ(server.Balance(token)["gacha_points"], 0);
    std::map<int, int> drawn;
    std::set<int> seen;
    for (const auto& e : ten.Json()) {
        int card = e["item_id"];
        EXPECT_EQ(e["item_type"], 1);
        // New only for the first copy of a card the player had none of.
        EXPECT_EQ(e["item_new"].get<bool>(), before[card] == 0 && !seen.count(card)) << card;
        seen.insert(card);
        ++drawn[card];
    }
    std::map<int, int> after = Cards(server, token);
    for (auto [card, n] : drawn)
        EXPECT_EQ(after[card], before[card] + n) << card;

    json still = Holdings(server, token);
    Answer broke = server.Post("/gacha/2/1", nullptr, token);
    EXPECT_EQ(broke.status, 409);
    EXPECT_FALSE(broke.Message().empty());
    EXPECT_EQ(Holdings(server, token), still);
    for (const char* path : {"/gacha/2/5", "/gacha/2/0", "/gacha/77/1"}) {
        SCOPED_TRACE(path);
        Answer a = server.Post(path, nullptr, token);
        EXPECT_GE(a.status, 400);
        EXPECT_LT(a.status, 500);
        EXPECT_FALSE(a.Message().empty());
    }
}

TEST(ServerGachaTest, PointsExactlyEqualToTheCostAllowTheDraw) {
    TestServer server([](Server::ServerConfig&, Server::GameRules& rules) { rules.starterGachaPoints = 30; });
    std::string token = server.SignUp("exact@example.com");
    Answer one = server.Post("/gacha/2/1", nullptr, token);
    ASSERT_EQ(one.status, 200) << one.body;
    EXPECT_EQ(one.Json().size(), 1u);
    EXPECT_EQ(server.Balance(token)["gacha_points"], 0);
}

TEST(ServerGachaTest, TheRarityWeightsDecideWhatIsDrawn) {
    // Only silver weighs anything: every draw is a silver card of the line-up.
    TestServer server([](Server::ServerConfig&, Server::GameRules& rules) {
        for (int& w : rules.gachaWeights)
            w = 0;
        rules.gachaWeights[2] = 1;
        rules.starterGachaPoints = 600;
    });
    std::string token = server.SignUp("silver@example.com");
    const std::set<int> silver = {5, 12, 22, 32};
    for (int round = 0; round < 2; ++round) {
        Answer ten = server.Post("/gacha/2/10", nullptr, token);
        ASSERT_EQ(ten.status, 200) << ten.body;
        for (const auto& e : ten.Json())
            EXPECT_TRUE(silver.count(e["item_id"].get<int>())) << e.dump();
    }
}

TEST(ServerGachaTest, SupplyIsSharedUsedUpAndNeverOverdrawn) {
    TestServer server(
        [](Server::ServerConfig&, Server::GameRules& rules) { rules.starterGachaPoints = 1000; });
    std::string alice = server.SignUp("alice@example.com"), bob = server.SignUp("bob@example.com");
    AddSmallGacha(server, 3);

    // Ten cannot be filled from three: refused whole.
    json before = Holdings(server, alice);
    Answer ten = server.Post("/gacha/9/10", nullptr, alice);
    EXPECT_EQ(ten.status, 409);
    EXPECT_FALSE(ten.Message().empty());
    EXPECT_EQ(Holdings(server, alice), before);
    EXPECT_EQ(server.Get("/gacha/9", alice).Json()[0]["supply_remaining"], 3);

    Answer first = server.Post("/gacha/9/1", nullptr, alice);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.Json()[0]["item_id"], 40);
    EXPECT_EQ(first.Json()[0]["item_new"], true);
    Answer second = server.Post("/gacha/9/1", nullptr, alice);
    EXPECT_EQ(second.Json()[0]["item_new"], false);
    ASSERT_EQ(server.Post("/gacha/9/1", nullptr, bob).status, 200);
    json entry = server.Get("/gacha/9", bob).Json()[0];
    EXPECT_EQ(entry["supply_limit"], 3);
    EXPECT_EQ(entry["supply_remaining"], 0);

    json bobBefore = Holdings(server, bob);
    EXPECT_EQ(server.Post("/gacha/9/1", nullptr, bob).status, 409);
    EXPECT_EQ(Holdings(server, bob), bobBefore);
    EXPECT_EQ(Cards(server, alice)[40], 2);
    EXPECT_EQ(Cards(server, bob)[40], 1);
    EXPECT_EQ(server.Balance(alice)["gacha_points"], 980);
}

} // namespace
} // namespace Tallowmere::Testing
