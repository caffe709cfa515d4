// Bad requests over real HTTP: each is answered with a 4xx status and the {"message": ...} envelope, the
// server stays up, and nothing of the player's data changes.
#include "ServerFixture.h"

namespace Tallowmere::Testing {
namespace {

// The test is driven by a table: two players sign up, their data is read once, every bad request
// goes to the same server in turn, and the data is read again at the end. Because the comparison
// comes only once, a mismatch there shows that something changed but not which request did it.
TEST_F(ServerTest, BadRequestsAreRefusedWithAMessageAndChangeNothing) {
    std::string token = server.SignUp("careful@example.com");
    std::string other = server.SignUp("someone@example.com");
    // A real deck of the second player, so the 404s expected for it come from ownership and not
    // from an id that doesn't exist. It is kept as text because it goes into both paths and a JSON
    // body.
    std::string theirDeck = std::to_string(server.Me(other)["default_deck"].get<int>());
    // Reads everything afresh over HTTP on each call. The second player's decks are read with that
    // player's own token, so an edit or deletion that got through would show up.
    auto snapshot = [&] {
        return json{{"me", server.Me(token)},
                    {"decks", server.Get("/decks", token).Json()},
                    {"cards", server.Get("/cards", token).Json()},
                    {"profile", server.Get("/users/me/profile", token).Json()},
                    {"their_decks", server.Get("/decks", other).Json()}};
    };
    json before = snapshot();
    // The brackets balance, so these 200,000 characters are well-formed JSON; a parser that
    // recurses once per level could run out of stack here instead of answering.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Wrapped in an object so that the body isn't turned away merely for being a list at the top
    // level.
    const std::string deepObject = "{\"display_name\":" + deep + "}";

    struct Case {
        const char* what;
        // The body is raw text rather than json, since several cases must send bytes that no JSON
        // value could produce, such as a cut-off string or invalid UTF-8.
        std::string method, path, body;
        bool authed;
        int status;
    } cases[] = {
        {"body is not JSON", "PUT", "/users/me", "display_name=x", true, 400},
        {"body is a list", "PUT", "/users/me", "[\"x\"]", true, 400},
        {"body is cut off", "PUT", "/users/me", "{\"display_name\": \"x", true, 400},
        {"name of the wrong type", "PUT", "/users/me", R"({"display_name": 12})", true, 400},
        {"name missing", "PUT", "/users/me", "{}", true, 400},
        {"name with a control character", "PUT", "/users/me", R"({"display_name": "a\u0007b"})", true, 400},
        {"name that is not UTF-8", "PUT", "/users/me", "{\"display_name\": \"\xff\xfe\"}", true, 400},
        {"body nested very deeply", "PUT", "/users/me", deepObject, true, 400},
        {"oversized body", "PUT", "/users/me", "{\"display_name\": \"" + std::string(20000, 'x') + "\"}",
         true, 400},
        {"no token", "GET", "/users/me", "", false, 401},
        {"settings without a field", "PUT", "/users/me/settings", "{}", true, 400},
        {"deck id as text", "PUT", "/users/me/settings", R"({"default_deck": "1"})", true, 400},
        {"another player's deck selected", "PUT", "/users/me/settings",
         "{\"default_deck\": " + theirDeck + "}", true, 404},
        {"another player's deck edited", "PUT", "/decks/" + theirDeck, "{}", true, 404},
        {"another player's deck deleted", "DELETE", "/decks/" + theirDeck, "", true, 404},
        {"deck id that is not a number", "GET", "/decks/abc", "", true, 404},
        {"deck id too large", "GET", "/decks/99999999999999999999999", "", true, 404},
        {"unknown deck", "DELETE", "/decks/424242", "", true, 404},
        {"unknown path", "GET", "/no/such/thing", "", true, 404},
        {"unknown player's icon", "GET", "/users/424242/icon", "", true, 404},
        {"registration without a password", "POST", "/register/game", R"({"email": "x@example.com"})", false,
         400},
        {"registration with a bad address", "POST", "/register/game",
         R"({"email": "nobody", "password": "secret1"})", false, 400},
        {"registration with a short password", "POST", "/register/game",
         R"({"email": "y@example.com", "password": "abc"})", false, 400},
        {"sign-in with a number", "POST", "/login", R"({"email": 5, "password": "x"})", false, 400},
        {"report with valid 2", "POST", "/battles/complete",
         R"({"valid": 2, "disconnected": 0, "victory": 1})", true, 400},
        {"report with a text flag", "POST", "/battles/complete",
         R"({"valid": "1", "disconnected": 0, "victory": 1})", true, 400},
        {"report with logs that are no list", "POST", "/battles/complete",
         R"({"valid": 1, "disconnected": 0, "victory": 1, "logs": "none"})", true, 400},
        {"report without a battle", "POST", "/battles/complete",
         R"({"valid": 1, "disconnected": 0, "victory": 1})", true, 409},
        {"card not owned", "PUT", "/cards/999", "", true, 404},
        {"icon of the wrong type", "PUT", "/users/icon", R"({"icon": []})", true, 400},
        {"mail change to a bad address", "PUT", "/users/me/email", R"({"email": "@@"})", true, 400},
        {"SMS with a text flag", "POST", "/users/me/profile/phone",
         R"({"phone_number": "+819012345678", "request": "yes", "code": ""})", true, 400},
    };
    // The cases share one server and run in order, so a new one must not leave anything behind:
    // the 409 for a report without a battle, for example, holds only while this player has none
    // under way.
    for (const Case& c : cases) {
        Answer a = server.Send(c.method, c.path, c.body, c.authed ? token : "");
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the text
        // names the case at fault.
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_FALSE(a.Message().empty()) << c.what << ": " << a.body;
        // A substring search, so a charset parameter after the media type still passes.
        EXPECT_NE(a.contentType.find("application/json"), std::string::npos) << c.what;
    }
    // Tokens that are not ours.
    for (const char* header : {"Bearer ", "Bearer made-up-token", "Basic dXNlcjpwYXNz", "bearer"}) {
        // The token argument stays empty and the header is written by hand, which allows an empty
        // token, another scheme or a bare scheme word to be sent.
        Answer a = server.Send("GET", "/users/me", "", "", {{"Authorization", header}});
        EXPECT_EQ(a.status, 401) << header;
    }
    // A body larger than the server takes at all.
    Answer huge = server.Send("POST", "/battles/complete", std::string(20 * 1024 * 1024, ' '), token);
    // The body was 20 × 1024 × 1024 = 20,971,520 spaces; the client must still receive a readable
    // 400 with a message, not just a dropped connection.
    EXPECT_EQ(huge.status, 400) << huge.body;
    EXPECT_FALSE(huge.Message().empty());

    // Needs no token, and comes after the deep and huge bodies to show that the server still
    // answers.
    EXPECT_EQ(server.Get("/").status, 200);
    EXPECT_EQ(snapshot(), before);
}

// The same refused request, an empty name, is repeated while the language settings change around
// it, so only the wording of the message can differ.
TEST_F(ServerTest, MessagesFollowThePlayersLanguage) {
    std::string token = server.SignUp("lang@example.com");
    // This character takes three bytes in UTF-8, so the first three bytes are exactly one whole
    // character.
    EXPECT_EQ(server.Put("/users/me", {{"display_name", ""}}, token).Message().substr(0, 3), "名");
    // The account stays on English from here on, which the last check relies on.
    ASSERT_EQ(server.Put("/users/me/settings", {{"lang", "en"}}, token).status, 200);
    // With position 0, rfind tries only the very start, so a result of 0 means the message begins
    // with these words.
    EXPECT_EQ(server.Put("/users/me", {{"display_name", ""}}, token).Message().rfind("A name", 0), 0u);
    // Nobody is signed in, so only the header can choose the language; the regional form en-GB
    // must count as English.
    Answer anonymous = server.Send("POST", "/login", "[]", "", {{"Accept-Language", "en-GB"}});
    EXPECT_EQ(anonymous.Message(), "The request is not a JSON object.");
    // The language a client asks for wins over the account's: the player reads it now.
    Answer asked =
        server.Send("PUT", "/users/me", R"({"display_name": ""})", token, {{"Accept-Language", "ja"}});
    // The account is still set to English, so a Japanese message can only come from the header.
    EXPECT_EQ(asked.Message().substr(0, 3), "名");
}

} // namespace
} // namespace Tallowmere::Testing
