// The published chances of a gacha against what it really draws: 20,000 draws of a gacha with ample
// supply land on every card within four standard deviations of its published chance; a gacha whose gold
// card runs out while players draw publishes 0 % for it from then on and never draws it again; and the
// chances always add up to 100 %.
#include "ServerFixture.h"

#include <cmath>
#include <map>

namespace Tallowmere::Testing {
namespace {

constexpr int kGacha = 9;

struct LineUpEntry {
    int card, rarity, supply; // supply 0: unlimited
};

// A gacha of the test's own at one gacha point a card, and a player with points for everything.
std::string Arrange(TestServer& server, const std::vector<LineUpEntry>& lineUp) {
    std::string token = server.SignUp("odds@example.com");
    server.Sql([&](Server::SqlSession& s) {
        s.Execute("UPDATE users SET gacha_points = 100000000");
        s.Execute("INSERT INTO gachas (gacha_id, name_ja, name_en, cost, event_start, event_end, sort_order, "
                  "created_at, updated_at) VALUES (?, '確率', 'Odds', 1, 0, NULL, 9, 0, 0)",
                  {int64_t{kGacha}});
        int64_t position = 0;
        for (const LineUpEntry& e : lineUp)
            s.Execute(
                "INSERT INTO gacha_entries (gacha_id, position, item_type, item_id, rarity, supply_limit, "
                "supply_remaining) VALUES (?, ?, 1, ?, ?, ?, ?)",
                {int64_t{kGacha}, position++, int64_t{e.card}, int64_t{e.rarity}, int64_t{e.supply},
                 int64_t{e.supply}});
    });
    return token;
}

struct Odds {
    std::map<int, double> card, rarity; // percent
};

Odds Published(TestServer& server, const std::string& token) {
    Answer a = server.Get("/gacha/" + std::to_string(kGacha) + "/odds", token);
    EXPECT_EQ(a.status, 200) << a.body;
    json j = a.Json();
    Odds odds;
    double cards = 0, rarities = 0;
    for (const auto& e : j["items"]) {
        odds.card[e["item_id"].get<int>()] = e["chance"].get<double>();
        cards += e["chance"].get<double>();
    }
    for (const auto& r : j["rarities"]) {
        odds.rarity[r["rarity"].get<int>()] = r["chance"].get<double>();
        rarities += r["chance"].get<double>();
    }
    EXPECT_NEAR(cards, 100.0, 1e-9) << j.dump();
    EXPECT_NEAR(rarities, 100.0, 1e-9) << j.dump();
    return odds;
}

// Draws `tens` draws of ten; the cards drawn, counted.
std::map<int, int> DrawTens(TestServer& server, const std::string& token, int tens) {
    std::map<int, int> drawn;
    for (int i = 0; i < tens; ++i) {
        Answer a = server.Post("/gacha/" + std::to_string(kGacha) + "/10", nullptr, token);
        EXPECT_EQ(a.status, 200) << a.body;
        if (a.status != 200) break;
        for (const auto& e : a.Json())
            ++drawn[e["item_id"].get<int>()];
    }
    return drawn;
}

// Every card's count within four standard deviations of n × its chance.
void ExpectFollowsOdds(const std::map<int, int>& drawn, const Odds& odds, int n) {
    for (const auto& [card, percent] : odds.card) {
        double p = percent / 100.0;
        double expected = n * p, sd = std::sqrt(n * p * (1 - p));
        int got = drawn.count(card) ? drawn.at(card) : 0;
        EXPECT_LE(std::abs(got - expected), 4 * sd + 1e-9)
            << "card " << card << ": " << got << " of " << n << ", published " << percent << " %";
    }
    for (const auto& [card, count] : drawn)
        EXPECT_TRUE(odds.card.count(card)) << "card " << card << " is not in the line-up";
}

TEST(GachaOddsTest, TwentyThousandDrawsFollowThePublishedChances) {
    TestServer server;
    // Weights 550 / 330 / 90 / 25 / 5 of 1000; the supplies never run out within the test.
    std::string token = Arrange(server, {{1, 1, 0},
                                         {2, 1, 0},
                                         {3, 1, 0},
                                         {5, 2, 0},
                                         {12, 2, 100000},
                                         {40, 3, 50000},
                                         {60, 4, 0},
                                         {50, 5, 0}});
    Odds odds = Published(server, token);
    EXPECT_NEAR(odds.rarity[1], 55.0, 1e-9);
    EXPECT_NEAR(odds.rarity[5], 0.5, 1e-9);
    EXPECT_NEAR(odds.card[1], 55.0 / 3, 1e-9);
    EXPECT_NEAR(odds.card[12], 16.5, 1e-9);
    EXPECT_NEAR(odds.card[40], 9.0, 1e-9);

    std::map<int, int> drawn = DrawTens(server, token, 2000);
    ExpectFollowsOdds(drawn, odds, 20000);
    // Ample supply: the chances did not move.
    Odds after = Published(server, token);
    EXPECT_EQ(after.card, odds.card);
}

TEST(GachaOddsTest, AGoldCardThatRunsOutIsPublishedAtZeroAndNeverDrawnAgain) {
    TestServer server;
    std::string token = Arrange(server, {{1, 1, 0}, {2, 1, 0}, {5, 2, 0}, {40, 3, 6}});
    // Only the weights of the rarities on offer count: gold is 90 of 550 + 330 + 90.
    Odds before = Published(server, token);
    EXPECT_NEAR(before.card[40], 9000.0 / 970, 1e-9);

    // Draw until the six gold copies are gone (about 67 draws expected; bounded).
    int drawnGold = 0, tens = 0;
    while (drawnGold < 6 && tens < 500) {
        drawnGold += DrawTens(server, token, 1)[40];
        ++tens;
    }
    ASSERT_EQ(drawnGold, 6) << "after " << tens << " draws of ten";
    json lineUp = server.Get("/gacha/" + std::to_string(kGacha), token).Json();
    EXPECT_EQ(lineUp[3]["supply_remaining"], 0);

    Odds soldOut = Published(server, token);
    EXPECT_EQ(soldOut.card[40], 0.0);
    EXPECT_EQ(soldOut.rarity[3], 0.0);
    // The others share what gold weighed: bronze 550 and silver 330 of 880.
    EXPECT_NEAR(soldOut.rarity[1], 62.5, 1e-9);
    EXPECT_NEAR(soldOut.card[5], 37.5, 1e-9);

    std::map<int, int> after = DrawTens(server, token, 300);
    EXPECT_EQ(after.count(40), 0u);
    ExpectFollowsOdds(after, soldOut, 3000);
    EXPECT_EQ(server.Get("/gacha/" + std::to_string(kGacha), token).Json()[3]["supply_remaining"], 0);
}

TEST(GachaOddsTest, ALineUpWithNothingLeftPublishesZeroEverywhereAndTheOddsOfAMissingGachaAre404) {
    TestServer server;
    std::string token = Arrange(server, {{40, 3, 1}});
    ASSERT_EQ(server.Post("/gacha/9/1", nullptr, token).status, 200);
    Answer odds = server.Get("/gacha/9/odds", token);
    ASSERT_EQ(odds.status, 200);
    EXPECT_EQ(odds.Json()["items"][0]["chance"], 0.0);
    EXPECT_EQ(odds.Json()["rarities"][0]["chance"], 0.0);
    EXPECT_EQ(server.Post("/gacha/9/1", nullptr, token).status, 409);
    Answer missing = server.Get("/gacha/77/odds", token);
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.Message().empty());
}

} // namespace
} // namespace Tallowmere::Testing
