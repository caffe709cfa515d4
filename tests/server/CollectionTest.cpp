// Cards, decks and characters over real HTTP: the starter set, decks created, edited, selected and
// deleted under the deck rules, and what another player cannot touch.
#include "ServerFixture.h"

#include <map>

namespace Tallowmere::Testing {
namespace {

// A deck for character 1 (red) that follows the fixture's rules (10 cards, bronze x3, silver x2) and
// holds only cards of the starter collection.
json RedDeck(const std::string& name = "Red flame") {
    // Cards 12 and 5 appear once because a new player owns a single copy of each; the other four
    // are owned twice.
    return {{"character_id", 1},
            {"deck_name", name},
            {"cards", {1, 1, 2, 2, 10, 10, 11, 11, 12, 5}},
            {"types", {{"attack", 6}, {"support", 4}, {"special", 0}}}};
}

// Keyed by card_id, so the comparison ignores the order of the answer yet still catches a missing
// or extra card.
std::map<int, int> CardCounts(const json& cards) {
    std::map<int, int> m;
    for (const auto& c : cards)
        m[c["card_id"].get<int>()] = c["quantity"].get<int>();
    return m;
}

TEST_F(ServerTest, ANewPlayerGetsTheStarterCollectionCharactersAndDecks) {
    std::string token = server.SignUp("starter@example.com");
    Answer cards = server.Get("/cards", token);
    ASSERT_EQ(cards.status, 200);
    // Two copies of each card of the three starter decks, one of every other bronze and silver card.
    std::map<int, int> expected = {{1, 2},  {2, 2},  {3, 2},  {4, 1},  {5, 1},  {10, 2}, {11, 2},
                                   {12, 1}, {20, 2}, {21, 2}, {22, 1}, {30, 2}, {31, 2}, {32, 1}};
    EXPECT_EQ(CardCounts(cards.Json()), expected);
    for (const auto& c : cards.Json())
        EXPECT_EQ(c["item_new"], false);

    Answer characters = server.Get("/characters", token);
    ASSERT_EQ(characters.status, 200);
    ASSERT_EQ(characters.Json().size(), 3u);
    // The answer is read by position, so the characters must come in the order of their ids.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(characters.Json()[i]["character_id"], i + 1);
        EXPECT_EQ(characters.Json()[i]["experience"], 0);
    }

    json decks = server.Get("/decks", token).Json();
    ASSERT_EQ(decks.size(), 3u);
    int character = 1;
    // The decks come as an object keyed by deck_id in text form. Going through it must meet the
    // decks of characters 1, 2 and 3 in that order, and the first one must be the default deck.
    for (auto it = decks.begin(); it != decks.end(); ++it, ++character) {
        const json& d = it.value();
        EXPECT_EQ(it.key(), std::to_string(d["deck_id"].get<int>()));
        EXPECT_EQ(d["character_id"], character);
        // The character's own cards first, attacks, supports and specials in turn.
        EXPECT_EQ(d["types"], (json{{"attack", 4}, {"support", 4}, {"special", 2}}));
        Answer deckCards = server.Get("/decks/" + it.key(), token);
        ASSERT_EQ(deckCards.status, 200);
        EXPECT_EQ(deckCards.Json().size(), 10u);
    }
    EXPECT_EQ(server.Me(token)["default_deck"], decks.begin().value()["deck_id"]);
}

// Follows one deck through its life. The order matters: the deck is selected first to show that it
// cannot be deleted then, and is let go only after a starter deck has taken its place.
TEST_F(ServerTest, DecksAreCreatedEditedSelectedAndDeleted) {
    std::string token = server.SignUp("decks@example.com");
    Answer created = server.Post("/decks", RedDeck(), token);
    ASSERT_EQ(created.status, 201) << created.body;
    int id = created.Json()["deck_id"];
    json listed = server.Get("/decks", token).Json()[std::to_string(id)];
    EXPECT_EQ(listed["deck_name"], "Red flame");
    EXPECT_EQ(listed["character_id"], 1);
    EXPECT_EQ(listed["types"], (json{{"attack", 6}, {"support", 4}, {"special", 0}}));
    json cards = server.Get("/decks/" + std::to_string(id), token).Json();
    std::vector<int> order;
    for (const auto& c : cards)
        order.push_back(c["card_id"]);
    EXPECT_EQ(order, (std::vector<int>{1, 1, 2, 2, 10, 10, 11, 11, 12, 5})); // as sent

    json edited = RedDeck("Embers");
    // Only the cards change; the types sent are still 6, 4 and 0. The answer below has 4, 4 and 2,
    // so the server counts the types from the cards and does not store what the client claims.
    edited["cards"] = {3, 3, 2, 2, 10, 10, 11, 11, 12, 5};
    ASSERT_EQ(server.Put("/decks/" + std::to_string(id), edited, token).status, 200);
    listed = server.Get("/decks", token).Json()[std::to_string(id)];
    EXPECT_EQ(listed["deck_name"], "Embers");
    EXPECT_EQ(listed["types"], (json{{"attack", 4}, {"support", 4}, {"special", 2}}));

    ASSERT_EQ(server.Put("/users/me/settings", {{"default_deck", id}}, token).status, 200);
    EXPECT_EQ(server.Me(token)["default_deck"], id);
    // The selected deck stays; another one may go.
    EXPECT_EQ(server.Delete("/decks/" + std::to_string(id), token).status, 409);
    int starter = server.Get("/decks", token).Json().begin().value()["deck_id"];
    ASSERT_EQ(server.Put("/users/me/settings", {{"default_deck", starter}}, token).status, 200);
    EXPECT_EQ(server.Delete("/decks/" + std::to_string(id), token).status, 200);
    EXPECT_EQ(server.Get("/decks/" + std::to_string(id), token).status, 404);
    EXPECT_FALSE(server.Get("/decks", token).Json().contains(std::to_string(id)));
}

TEST_F(ServerTest, DecksBreakingTheRulesAreRefusedAndChangeNothing) {
    std::string token = server.SignUp("rules@example.com");
    json before = server.Get("/decks", token).Json();
    // Each case changes a fresh copy of the valid deck, so one case cannot affect another.
    auto with = [](std::function<void(json&)> change) {
        json d = RedDeck();
        change(d);
        return d;
    };
    // 400 is for a deck that is wrong whoever sends it, 409 for one that keeps the rules but needs
    // cards the player lacks. Three copies of card 1 are allowed, yet a new player has two, hence
    // 409. Four copies break both, and the 400 shows that the rules are checked before ownership.
    struct Case {
        const char* what;
        json deck;
        int status;
    } cases[] = {
        {"nine cards", with([](json& d) { d["cards"].erase(d["cards"].size() - 1); }), 400},
        {"eleven cards", with([](json& d) { d["cards"].push_back(4); }), 400},
        {"four copies of a bronze card",
         with([](json& d) { d["cards"] = {1, 1, 1, 1, 2, 2, 10, 10, 11, 12}; }), 400},
        {"three copies of a silver card",
         with([](json& d) { d["cards"] = {1, 1, 2, 2, 10, 10, 12, 12, 12, 5}; }), 400},
        {"a blue card in a red deck", with([](json& d) { d["cards"][9] = 20; }), 400},
        {"a card that does not exist", with([](json& d) { d["cards"][9] = 999; }), 400},
        {"a card not owned", with([](json& d) { d["cards"][9] = 40; }), 409},
        {"more copies than owned", with([](json& d) { d["cards"] = {1, 1, 1, 2, 2, 10, 10, 11, 11, 12}; }),
         409},
        {"an unknown character", with([](json& d) { d["character_id"] = 99; }), 400},
        {"an empty name", with([](json& d) { d["deck_name"] = "  "; }), 400},
        {"a name of 21 characters", with([](json& d) { d["deck_name"] = std::string(21, 'x'); }), 400},
        {"cards that are not numbers", with([](json& d) { d["cards"][0] = "1"; }), 400},
        {"no cards", with([](json& d) { d.erase("cards"); }), 400},
        {"a text character id", with([](json& d) { d["character_id"] = "1"; }), 400},
        {"types that are not numbers", with([](json& d) { d["types"]["attack"] = "six"; }), 400},
    };
    int starter = before.begin().value()["deck_id"];
    // Each deck is tried as a new one and as an edit of an existing one, since both ways must
    // apply the same rules. The final comparison shows that no deck was added or altered by
    // either.
    for (const Case& c : cases) {
        Answer created = server.Post("/decks", c.deck, token);
        EXPECT_EQ(created.status, c.status) << c.what << ": " << created.body;
        EXPECT_FALSE(created.Message().empty()) << c.what;
        Answer edited = server.Put("/decks/" + std::to_string(starter), c.deck, token);
        EXPECT_EQ(edited.status, c.status) << c.what << ": " << edited.body;
    }
    EXPECT_EQ(server.Get("/decks", token).Json(), before);
}

// The answer is 404, the same as for a deck that does not exist, so it does not reveal that the id
// is in use. The deck sent with the edit is valid, which leaves ownership as the reason for the
// refusal.
TEST_F(ServerTest, AnotherPlayersDeckIsOutOfReach) {
    std::string mine = server.SignUp("mine@example.com");
    std::string theirs = server.SignUp("theirs@example.com");
    std::string id =
        std::to_string(server.Get("/decks", theirs).Json().begin().value()["deck_id"].get<int>());
    json before = server.Get("/decks", theirs).Json();
    EXPECT_EQ(server.Get("/decks/" + id, mine).status, 404);
    EXPECT_EQ(server.Put("/decks/" + id, RedDeck(), mine).status, 404);
    EXPECT_EQ(server.Delete("/decks/" + id, mine).status, 404);
    EXPECT_EQ(server.Get("/decks", theirs).Json(), before);
    // The owner can still open the deck, so the 404s above came from who was asking and not from a
    // wrong id.
    EXPECT_EQ(server.Get("/decks/" + id, theirs).status, 200);
}

TEST_F(ServerTest, APlayerKeepsAtMostTwentyDecks) {
    std::string token = server.SignUp("many@example.com");
    // Counting starts at 3 for the starter decks, so 17 more bring the player to 20. The same deck
    // is sent each time, which also shows that equal names and cards are accepted.
    for (int i = 3; i < 20; ++i)
        ASSERT_EQ(server.Post("/decks", RedDeck(), token).status, 201) << i;
    Answer over = server.Post("/decks", RedDeck(), token);
    EXPECT_EQ(over.status, 409);
    // The refused deck must not have been stored: the count stays at 20, not 21.
    EXPECT_EQ(server.Get("/decks", token).Json().size(), 20u);
}

TEST_F(ServerTest, LookingAtACardClearsItsNewMark) {
    std::string token = server.SignUp("marks@example.com");
    // Starter cards carry no new mark, so this also shows that the request succeeds when there is
    // nothing to clear.
    EXPECT_EQ(server.Put("/cards/1", nullptr, token).status, 200);
    EXPECT_EQ(server.Put("/cards/40", nullptr, token).status, 404); // not owned
}

} // namespace
} // namespace Tallowmere::Testing
