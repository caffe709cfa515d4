// Card sending over real HTTP: the serial-numbered copies that can be sent, the fee and receiver look-ups,
// a copy moving to another player with its serial number for a fee in ARK, both histories, and the
// refusals (a copy not owned, a bronze copy, a copy a deck needs, an unknown receiver, oneself, too little
// ARK), which change nothing.
#include "ServerFixture.h"

#include <map>
#include <set>

namespace Tallowmere::Testing {
namespace {

// The profile gives user_id as text, while the sending and history answers compared below give it
// as a number, hence the conversion.
int64_t UserId(TestServer& server, const std::string& token) {
    return std::stoll(server.Me(token)["user_id"].get<std::string>());
}

// A snapshot of what a sending could alter for one player: ARK, card quantities, the sendable
// copies and both histories. Comparing two snapshots shows whether a refused request left a trace.
json Holdings(TestServer& server, const std::string& token) {
    return {{"balance", server.Balance(token)},
            {"cards", server.Get("/cards", token).Json()},
            {"serials", server.Get("/cards/send", token).Json()},
            {"sent", server.Get("/cards/history/send", token).Json()},
            {"received", server.Get("/cards/history/receive", token).Json()}};
}

// Each test starts with Alice owning two copies of card 40 and Bob owning none. The copies sit in
// gold in listing order, serial number 1 first.
class CardSendingTest : public ::testing::Test {
protected:
    void SetUp() override {
        alice = server.SignUp("alice@example.com");
        bob = server.SignUp("bob@example.com");
        aliceId = UserId(server, alice);
        bobId = UserId(server, bob);
        // Two copies of card 40 (gold) for Alice from a gacha of the test's own.
        server.Sql([](Server::SqlSession& s) {
            s.Execute(
                "INSERT INTO gachas (gacha_id, name_ja, name_en, cost, event_start, sort_order, created_at, "
                "updated_at) VALUES (9, '金', 'Gold', 10, 0, 9, 0, 0)");
            // Card 40 is the only entry of gacha 9, so a draw can give nothing else and the
            // outcome does not depend on chance.
            s.Execute("INSERT INTO gacha_entries (gacha_id, position, item_id, rarity) VALUES (9, 0, 40, 3)");
        });
        ASSERT_EQ(server.Post("/gacha/9/1", nullptr, alice).status, 200);
        ASSERT_EQ(server.Post("/gacha/9/1", nullptr, alice).status, 200);
        for (const auto& c : server.Get("/cards/send", alice).Json())
            if (c["card_id"] == 40) gold.push_back(c);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use gold[0]
        // and gold[1] without checking the size again.
        ASSERT_EQ(gold.size(), 2u);
    }

    // The unique_id picks out one copy and is what the sending paths take; the card_id is shared
    // by all copies of a card.
    std::string Copy(const json& serial) const { return std::to_string(serial["unique_id"].get<int64_t>()); }

    TestServer server;
    std::string alice, bob;
    int64_t aliceId = 0, bobId = 0;
    std::vector<json> gold;
};

TEST_F(CardSendingTest, ACopyMovesWithItsSerialNumberForTheFee) {
    for (const auto& c : server.Get("/cards/send", alice).Json()) // no bronze card among them
        EXPECT_FALSE(std::set<int>({1, 2, 3, 4, 10, 11, 20, 21, 30, 31}).count(c["card_id"].get<int>()));
    EXPECT_EQ(gold[0]["serial_number"], 1);
    EXPECT_EQ(gold[1]["serial_number"], 2);

    json fee = server.Get("/cards/send/" + Copy(gold[0]), alice).Json();
    EXPECT_EQ(fee["card_data"]["card_id"], 40);
    EXPECT_DOUBLE_EQ(fee["card_data"]["send_fee"].get<double>(), 50);
    // Bob, who has drawn nothing, also holds 1000 free ARK, so the two draws in SetUp took none of
    // it.
    EXPECT_DOUBLE_EQ(fee["card_data"]["free_ark"].get<double>(), 1000);
    EXPECT_DOUBLE_EQ(fee["card_data"]["paid_ark"].get<double>(), 0);
    json look = server.Get("/cards/send/" + Copy(gold[0]) + "/" + std::to_string(bobId), alice).Json();
    EXPECT_EQ(look["user"]["user_id"], bobId);
    EXPECT_EQ(look["user"]["display_name"], "Player" + std::to_string(bobId));
    EXPECT_FALSE(look["user"]["icon_uri"].get<std::string>().empty());

    // The history entry below is expected at 03:00:05, five seconds past the clock's start.
    // Another advance before the sending would shift that time.
    server.Clock().Advance(5);
    Answer sent = server.Post("/cards/send/" + Copy(gold[0]) + "/" + std::to_string(bobId),
                              {{"target_id", bobId}}, alice);
    ASSERT_EQ(sent.status, 200) << sent.body;
    // 1000 less the fee of 50. The fee and receiver look-ups made before must therefore be free of
    // charge. Bob's balance stays at 1000, so the fee does not go to the receiver.
    EXPECT_DOUBLE_EQ(server.Balance(alice)["free_ark"].get<double>(), 950);
    EXPECT_DOUBLE_EQ(server.Balance(bob)["free_ark"].get<double>(), 1000);

    json bobSerials = server.Get("/cards/send", bob).Json();
    bool arrived = false;
    // Matching on unique_id shows that the same copy changed hands; a new copy of card 40 made for
    // Bob would have another id.
    for (const auto& c : bobSerials)
        if (c["unique_id"] == gold[0]["unique_id"]) {
            arrived = true;
            EXPECT_EQ(c["serial_number"], 1);
            EXPECT_EQ(c["card_id"], 40);
        }
    EXPECT_TRUE(arrived);
    for (const auto& c : server.Get("/cards", bob).Json())
        if (c["card_id"] == 40) {
            EXPECT_EQ(c["quantity"], 1);
            // A received card is marked as new, unlike the cards of the starter collection.
            EXPECT_EQ(c["item_new"], true);
        }
    // Starts at 0, so a card missing from the list also fails the check. Of Alice's two copies,
    // one must be left.
    int aliceGold = 0;
    for (const auto& c : server.Get("/cards", alice).Json())
        if (c["card_id"] == 40) aliceGold = c["quantity"];
    EXPECT_EQ(aliceGold, 1);

    json out = server.Get("/cards/history/send", alice).Json();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["card_id"], 40);
    EXPECT_EQ(out[0]["user_id"], aliceId);
    EXPECT_EQ(out[0]["created_at"], "2026-04-01T03:00:05Z");
    EXPECT_EQ(out[0]["target"]["user_id"], bobId);
    EXPECT_EQ(out[0]["target"]["display_name"], "Player" + std::to_string(bobId));
    json in = server.Get("/cards/history/receive", bob).Json();
    ASSERT_EQ(in.size(), 1u);
    // Both histories show the same entry under one history_id. Only the target differs: it names
    // the other player, so Bob for Alice and Alice for Bob.
    EXPECT_EQ(in[0]["history_id"], out[0]["history_id"]);
    EXPECT_EQ(in[0]["target"]["user_id"], aliceId);
    EXPECT_TRUE(server.Get("/cards/history/receive", alice).Json().empty());
    EXPECT_TRUE(server.Get("/cards/history/send", bob).Json().empty());
}

// First hands gold[1] to Bob, which gives the cases a copy Alice no longer owns. That leaves her
// 950 ARK, enough for another fee, so none of the table's refusals comes from a lack of ARK.
TEST_F(CardSendingTest, RefusedSendingsChangeNothing) {
    // Without the body the path says it all.
    ASSERT_EQ(
        server.Post("/cards/send/" + Copy(gold[1]) + "/" + std::to_string(bobId), nullptr, alice).status,
        200);
    std::string bronze, inDeck;
    // Bronze copies are not listed under /cards/send, so the id of one has to come from the table
    // itself.
    server.Sql([&](Server::SqlSession& s) {
        bronze = std::to_string(s.QueryInt(
            "SELECT unique_id FROM card_copies WHERE user_id = ? AND card_id = 1 LIMIT 1", {aliceId}));
    });
    // A deck of Alice's with her only copy of the silver card 12.
    Answer deck = server.Post("/decks",
                              {{"character_id", 1},
                               {"deck_name", "Red flame"},
                               {"cards", {1, 1, 2, 2, 10, 10, 11, 11, 12, 5}},
                               {"types", {{"attack", 6}, {"support", 4}, {"special", 0}}}},
                              alice);
    ASSERT_EQ(deck.status, 201) << deck.body;
    // The copy of card 12 is still listed although the deck uses it; the refusal comes only when
    // it is sent.
    for (const auto& c : server.Get("/cards/send", alice).Json())
        if (c["card_id"] == 12) inDeck = Copy(c);
    ASSERT_FALSE(inDeck.empty());
    const std::string to = "/" + std::to_string(bobId);
    const std::string theirs = Copy(gold[1]); // Bob's now

    // A null body is sent as an empty one and json::object() as {}. An empty message means that
    // the answer needs some message but its wording is not checked.
    struct Case {
        const char* what;
        std::string method, path;
        json body;
        int status;
        std::string message;
    } cases[] = {
        {"a copy not owned", "POST", "/cards/send/" + theirs + to, json::object(), 404, ""},
        {"fee of a copy not owned", "GET", "/cards/send/" + theirs, nullptr, 404, ""},
        {"an unknown copy", "GET", "/cards/send/999999", nullptr, 404, ""},
        {"a bronze copy", "POST", "/cards/send/" + bronze + to, json::object(), 409, ""},
        {"a copy a deck needs", "POST", "/cards/send/" + inDeck + to, json::object(), 409, ""},
        {"an unknown receiver", "POST", "/cards/send/" + Copy(gold[0]) + "/999999", json::object(), 404,
         "ユーザーが見つかりませんでした。"},
        {"an unknown receiver looked up", "GET", "/cards/send/" + Copy(gold[0]) + "/999999", nullptr, 404,
         "ユーザーが見つかりませんでした。"},
        {"oneself", "POST", "/cards/send/" + Copy(gold[0]) + "/" + std::to_string(aliceId), json::object(),
         409, ""},
        {"a target that disagrees with the path", "POST", "/cards/send/" + Copy(gold[0]) + to,
         json{{"target_id", aliceId}}, 400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a change is reported under the case that caused it and does
        // not fail the later ones too.
        json before = Holdings(server, alice), bobBefore = Holdings(server, bob);
        Answer a = server.Send(c.method, c.path, c.body.is_null() ? "" : c.body.dump(), alice);
        EXPECT_EQ(a.status, c.status) << a.body;
        if (c.message.empty())
            EXPECT_FALSE(a.Message().empty());
        else
            EXPECT_EQ(a.Message(), c.message);
        EXPECT_EQ(Holdings(server, alice), before);
        EXPECT_EQ(Holdings(server, bob), bobBefore);
    }

    // Too little ARK for the fee.
    server.Sql([&](Server::SqlSession& s) {
        // 40 is less than the fee of 50. The snapshot must follow this update, or the update
        // itself would count as a change.
        s.Execute("UPDATE ark_lots SET quantity = 40 WHERE user_id = ?", {aliceId});
    });
    json before = Holdings(server, alice);
    // Alice owns gold[0] and Bob can receive it, as the first test shows, so the balance is the
    // one thing left to refuse.
    Answer poor = server.Post("/cards/send/" + Copy(gold[0]) + to, json::object(), alice);
    EXPECT_EQ(poor.status, 409);
    EXPECT_FALSE(poor.Message().empty());
    EXPECT_EQ(Holdings(server, alice), before);
}

} // namespace
} // namespace Tallowmere::Testing
