// Accounts over real HTTP: registration, sign-in, token renewal and expiry, logout, rate limits, password
// reset and change, mail change and linking, phone verification.
#include "ServerFixture.h"

#include <sstream>

namespace Tallowmere::Testing {
namespace {

// What the game client takes the renewed token from: the text between "access_token":" and the first
// following ","expires (the two keys adjacent, in this order, no blanks); empty when that is not there.
std::string TokenByClientPattern(const std::string& body) {
    // In {"access_token":"abc","expires":1} the opening text is found at 1 and is 16 long, so the
    // token starts at 17; the closing text is found at 20, which leaves "abc". The body is
    // searched as plain text on purpose: a JSON parser would accept blanks or another key order
    // that this pattern does not.
    const std::string open = "\"access_token\":\"", close = "\",\"expires";
    size_t start = body.find(open);
    if (start == std::string::npos) return "";
    start += open.size();
    size_t end = body.find(close, start);
    return end == std::string::npos ? "" : body.substr(start, end - start);
}

// The last code of a line holding `marker` in a mailbox file of the sandbox.
std::string LastCode(const std::string& log, const std::string& marker) {
    // Overwritten by each matching line, so the newest code wins when several were sent.
    std::string code;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        size_t colon = line.find(": ", at);
        if (colon == std::string::npos) continue;
        // The code is the run of digits after ": ". In "password reset code: 12345678" the colon
        // is at 19, so the digits start at 21 and run to the end of the line. A matching line
        // without digits there gives an empty code, which the callers catch by checking the
        // length.
        size_t end = line.find_first_not_of("0123456789", colon + 2);
        code = line.substr(colon + 2, end == std::string::npos ? std::string::npos : end - colon - 2);
    }
    return code;
}

TEST_F(ServerTest, RegistrationAnswers201AndSignInGivesABearerToken) {
    // Registered in mixed case and signed in below in lower case, so the sign-in already depends
    // on the comparison without case.
    Answer reg = server.Post("/register/game", {{"email", "Mira@Example.com"}, {"password", "candle-light"}});
    ASSERT_EQ(reg.status, 201) << reg.body;
    EXPECT_EQ(reg.Json()["user_id"].get<std::string>().size(), 6u);

    Answer login = server.Post("/login", {{"email", "mira@example.com"}, {"password", "candle-light"}});
    ASSERT_EQ(login.status, 200) << login.body;
    json j = login.Json();
    EXPECT_TRUE(j["access_token"].is_string());
    // A token lives 24 hours, 86400 seconds. The exact comparison works because the test clock
    // moves only when a test advances it.
    EXPECT_EQ(j["expires"].get<int64_t>(), kTestStart + 24 * 3600);
    EXPECT_EQ(j["token_type"], "bearer");
    // Reads the raw body, so this also fails when the keys are reordered or blanks appear between
    // them, which the parsed checks above would not notice.
    EXPECT_EQ(TokenByClientPattern(login.body), j["access_token"].get<std::string>());

    json me = server.Me(j["access_token"]);
    // The token belongs to the account just registered, not merely to some account.
    EXPECT_EQ(me["user_id"], reg.Json()["user_id"]);

    // Mail addresses are compared without case.
    Answer again =
        server.Post("/register/game", {{"email", "MIRA@example.com"}, {"password", "another-one"}});
    // The password differs from the first one, so the conflict comes from the address alone.
    EXPECT_EQ(again.status, 409);
    EXPECT_FALSE(again.Message().empty());
}

TEST_F(ServerTest, AnExpiredTokenIsRenewedOnceWithinTheGracePeriod) {
    std::string token = server.SignUp("renew@example.com");
    EXPECT_EQ(server.Get("/users/me", token).status, 200);

    // One second past the token's life: too late to use it, but well within the time in which it
    // can be renewed.
    server.Clock().Advance(24 * 3600 + 1);
    EXPECT_EQ(server.Get("/users/me", token).status, 401);

    Answer renewed = server.Post("/login/refresh", nullptr, token);
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    // Exactly the form the client's pattern reads.
    std::string fresh = TokenByClientPattern(renewed.body);
    ASSERT_FALSE(fresh.empty()) << renewed.body;
    // The whole body is compared, which fixes the key order and the missing blanks. The new expiry
    // counts from the moment of renewal, not from the end of the old token.
    EXPECT_EQ(renewed.body, "{\"access_token\":\"" + fresh +
                                "\",\"expires\":" + std::to_string(server.Clock().Now() + 24 * 3600) +
                                ",\"token_type\":\"bearer\"}");
    EXPECT_EQ(server.Get("/users/me", fresh).status, 200);

    // Only once: the old token is spent.
    EXPECT_EQ(server.Post("/login/refresh", nullptr, token).status, 401);
    // Renewal must not bring the old token back to life either.
    EXPECT_EQ(server.Get("/users/me", token).status, 401);
}

TEST_F(ServerTest, ATokenPastTheGracePeriodIsNotRenewed) {
    std::string token = server.SignUp("late@example.com");
    // The 30 days of grace start when the 24 hours end: 86400 + 2592000 + 1 = 2678401 seconds
    // after sign-up is the first second checked as too late.
    server.Clock().Advance(24 * 3600 + 30 * 24 * 3600 + 1);
    Answer a = server.Post("/login/refresh", nullptr, token);
    EXPECT_EQ(a.status, 401);
    EXPECT_FALSE(a.Message().empty());
    // An empty and an unknown token get the same 401 as one that is too old.
    EXPECT_EQ(server.Post("/login/refresh", nullptr, "").status, 401);
    EXPECT_EQ(server.Post("/login/refresh", nullptr, "made-up").status, 401);
}

TEST_F(ServerTest, LogoutEndsTheToken) {
    std::string token = server.SignUp("bye@example.com");
    EXPECT_EQ(server.Delete("/logout", token).status, 200);
    EXPECT_EQ(server.Get("/users/me", token).status, 401);
    // Unlike an expired token, one that was logged out cannot be renewed, although its grace
    // period has not passed.
    EXPECT_EQ(server.Post("/login/refresh", nullptr, token).status, 401);
}

TEST_F(ServerTest, SignInAttemptsAreRateLimited) {
    server.SignUp("guard@example.com", "right-password");
    // Five wrong passwords are each answered as wrong; the sixth attempt is the first to meet the
    // limit.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(server.Post("/login", {{"email", "guard@example.com"}, {"password", "wrong"}}).status, 401);
    // Now even the right password waits.
    EXPECT_EQ(server.Post("/login", {{"email", "guard@example.com"}, {"password", "right-password"}}).status,
              429);
    // The waiting time is 15 minutes; 901 seconds is just beyond it. The same right password then
    // works, so the limit leaves no lasting lock on the account.
    server.Clock().Advance(15 * 60 + 1);
    EXPECT_EQ(server.Post("/login", {{"email", "guard@example.com"}, {"password", "right-password"}}).status,
              200);
    // An unknown address is refused like a wrong password.
    EXPECT_EQ(server.Post("/login", {{"email", "nobody@example.com"}, {"password", "right-password"}}).status,
              401);
}

TEST_F(ServerTest, PasswordResetWithTheCodeFromTheLog) {
    std::string oldToken = server.SignUp("forgot@example.com", "old-password");
    ASSERT_EQ(server.Post("/login/forgot/password", {{"email", "forgot@example.com"}}).status, 200);
    // The code is read from the mailbox file; the server log is printed only to help when the
    // length is wrong.
    std::string code = LastCode(server.Mailbox("forgot@example.com"), "password reset code");
    ASSERT_EQ(code.size(), 8u) << server.Log();

    // A wrong code is refused and must not use up the real one, which still has to work in the
    // next step. The request names no account: the code alone decides whose password changes.
    EXPECT_EQ(
        server.Post("/login/forgot/check", {{"token", "00000000"}, {"password", "new-password"}}).status,
        400);
    EXPECT_EQ(server.Post("/login/forgot/check", {{"token", code}, {"password", "new-password"}}).status,
              200);
    // The code works once; old sessions and the old password are over.
    EXPECT_EQ(server.Post("/login/forgot/check", {{"token", code}, {"password", "third-password"}}).status,
              400);
    // A reset ends the sessions opened before it, so whoever held an old token has to sign in
    // again.
    EXPECT_EQ(server.Get("/users/me", oldToken).status, 401);
    EXPECT_EQ(server.Post("/login", {{"email", "forgot@example.com"}, {"password", "old-password"}}).status,
              401);
    // SignIn returns the token, so a result that is not empty means that the new password was
    // accepted.
    EXPECT_FALSE(server.SignIn("forgot@example.com", "new-password").empty());
}

TEST_F(ServerTest, AResetCodeExpires) {
    server.SignUp("slow@example.com");
    ASSERT_EQ(server.Post("/login/forgot/password", {{"email", "slow@example.com"}}).status, 200);
    std::string code = LastCode(server.Mailbox("slow@example.com"), "password reset code");
    // One minute past a half hour, with no attempt made before, so only the age of the code can be
    // the reason for the refusal. It gets the same 400 as a wrong code.
    server.Clock().Advance(31 * 60);
    EXPECT_EQ(server.Post("/login/forgot/check", {{"token", code}, {"password", "new-password"}}).status,
              400);
}

TEST_F(ServerTest, PasswordChangeKeepsThisDeviceAndSignsOutTheOthers) {
    // Two sessions of one account: sign-up returns the first token and sign-in the second. The
    // change is made with the first, which must survive it.
    std::string here = server.SignUp("change@example.com", "first-password");
    std::string there = server.SignIn("change@example.com", "first-password");
    // A wrong current password is 400, never 401 (which would sign the player out).
    Answer wrong = server.Put("/users/me/password",
                              {{"current_password", "nope"}, {"new_password", "second-password"}}, here);
    // The failed attempt must change nothing, since the next request still gives "first-password"
    // as the current one.
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(server
                  .Put("/users/me/password",
                       {{"current_password", "first-password"}, {"new_password", "second-password"}}, here)
                  .status,
              200);
    EXPECT_EQ(server.Get("/users/me", here).status, 200);
    // The other session ends at once, although its token has not expired.
    EXPECT_EQ(server.Get("/users/me", there).status, 401);
    EXPECT_FALSE(server.SignIn("change@example.com", "second-password").empty());
}

TEST_F(ServerTest, MailChangeAndTheLinkedLogins) {
    std::string token = server.SignUp("first@example.com");
    server.SignUp("taken@example.com");
    Answer list = server.Get("/users/me/registration", token);
    ASSERT_EQ(list.status, 200);
    // Asserted because the checks below read element 0.
    ASSERT_EQ(list.Json().size(), 1u);
    EXPECT_EQ(list.Json()[0]["social_name"], "password");
    EXPECT_EQ(list.Json()[0]["username"], "first@example.com");

    // An address that belongs to another account is a conflict, and the refused change must leave
    // the account able to take a free one next.
    EXPECT_EQ(server.Put("/users/me/email", {{"email", "taken@example.com"}}, token).status, 409);
    EXPECT_EQ(server.Put("/users/me/email", {{"email", "second@example.com"}}, token).status, 200);
    // The change moves the existing login to the new address instead of adding a second one, so
    // element 0 now shows it.
    EXPECT_EQ(server.Get("/users/me/registration", token).Json()[0]["username"], "second@example.com");
    // Neither sign-up nor sign-in names a password here; both use the fixture's default, which the
    // mail change must leave as it was.
    EXPECT_FALSE(server.SignIn("second@example.com").empty());
    // One mail login per account.
    EXPECT_EQ(server
                  .Post("/users/me/registration/mail",
                        {{"email", "third@example.com"}, {"password", "pass-word"}}, token)
                  .status,
              409);
}

TEST_F(ServerTest, PhoneVerificationBySmsCode) {
    std::string token = server.SignUp("phone@example.com");
    // The same route serves both steps: with "request" true it sends a code and the "code" field
    // stays empty, with "request" false it checks the code given.
    json request = {{"phone_number", "+819012345678"}, {"request", true}, {"code", ""}};
    EXPECT_EQ(server
                  .Post("/users/me/profile/phone",
                        {{"phone_number", "+819012345678"}, {"request", false}, {"code", "123456"}}, token)
                  .status,
              409); // no code asked for yet
    ASSERT_EQ(server.Post("/users/me/profile/phone", request, token).status, 200);
    // SMS messages land in the same sandbox mailbox, filed under the phone number instead of a
    // mail address.
    std::string code = LastCode(server.Mailbox("+819012345678"), "SMS code");
    ASSERT_EQ(code.size(), 6u);
    // Chosen so that it can never equal the real code, even when that happens to be "000000".
    std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(server
                  .Post("/users/me/profile/phone",
                        {{"phone_number", "+819012345678"}, {"request", false}, {"code", wrong}}, token)
                  .status,
              400);
    // The number is not stored when the code is requested or when a wrong code is given; it shows
    // only after the right one.
    EXPECT_TRUE(server.Get("/users/me/profile", token).Json()["phone_number"].is_null());
    // One wrong try does not use up the code.
    EXPECT_EQ(server
                  .Post("/users/me/profile/phone",
                        {{"phone_number", "+819012345678"}, {"request", false}, {"code", code}}, token)
                  .status,
              200);
    EXPECT_EQ(server.Get("/users/me/profile", token).Json()["phone_number"], "+819012345678");
    // A number without the leading "+" and country code is refused when the code is requested, so
    // no message goes out for it.
    EXPECT_EQ(server
                  .Post("/users/me/profile/phone",
                        {{"phone_number", "090-1234"}, {"request", true}, {"code", ""}}, token)
                  .status,
              400);
}

TEST_F(ServerTest, PasswordsAndTokensAreStoredOnlyAsHashes) {
    std::string token = server.SignUp("secret@example.com", "visible-password");
    // Looks straight into the tables, because no answer of the server shows what is stored.
    server.Sql([&](Server::SqlSession& s) {
        auto logins = s.Query("SELECT secret_hash FROM logins");
        // Stops only this lambda when it fails; the log checks after it still run.
        ASSERT_EQ(logins.size(), 1u);
        std::string hash = logins[0].Text(0);
        // rfind with position 0 can match only at the very start, so this tests the prefix that
        // names the Argon2id hash format.
        EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
        EXPECT_EQ(hash.find("visible-password"), std::string::npos);
        auto tokens = s.Query("SELECT token_hash FROM tokens");
        // Sign-up alone creates one token, so the comparison below really has a row to look at.
        EXPECT_EQ(tokens.size(), 1u);
        for (const auto& t : tokens)
            EXPECT_NE(t.Text(0), token);
    });
    // The log must not give away what the tables hide: neither the token nor the password may
    // appear there in plain text.
    EXPECT_EQ(server.Log().find(token), std::string::npos);
    EXPECT_EQ(server.Log().find("visible-password"), std::string::npos);
}

} // namespace
} // namespace Tallowmere::Testing
