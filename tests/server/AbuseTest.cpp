// The accounts under attack: parallel wrong passwords, sign-up floods, many password hashes at once and
// probing which addresses have accounts. Attackers come from other loopback addresses than the player.
#include "ServerFixture.h"

#include <atomic>
#include <fmt/format.h>
#include <sys/stat.h>
#include <thread>

namespace Tallowmere::Testing {
namespace {

// Runs `count` requests at once, each on its own connection; their answers.
std::vector<Answer> AtOnce(int count, const std::function<Answer(int)>& request) {
    // Sized in advance so that each thread writes its own element, without a lock and without the
    // vector moving.
    std::vector<Answer> answers(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    // A starting gate: each thread counts itself in and spins until all have arrived, so the
    // requests overlap instead of running as fast as threads can be created. `request` runs on all
    // threads at the same time and must allow that.
    std::atomic<int> ready{0};
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < count)
                std::this_thread::yield();
            answers[static_cast<size_t>(i)] = request(i);
        });
    // The threads hold references to the locals here, so they must all end before the answers are
    // returned.
    for (auto& t : threads)
        t.join();
    return answers;
}

int CountStatus(const std::vector<Answer>& answers, int status) {
    int n = 0;
    for (const Answer& a : answers)
        n += a.status == status;
    return n;
}

TEST_F(ServerTest, FortyParallelWrongPasswordsAreCheckedAtMostFiveTimesAndLockOutNobodyElse) {
    server.SignUp("victim@example.com", "right-password");
    json wrong = {{"email", "victim@example.com"}, {"password", "guess"}};
    auto answers =
        AtOnce(40, [&](int) { return server.SendFrom("127.0.0.2", "POST", "/login", wrong.dump()); });
    // A 401 means that the password was looked at, a 429 that the attempt was turned away before.
    // Counting an attempt only after its check would let many parallel guesses through.
    EXPECT_LE(CountStatus(answers, 401), 5);
    // Together they must make up all 40, so at least 35 were turned away and none ended in another
    // status.
    EXPECT_EQ(CountStatus(answers, 401) + CountStatus(answers, 429), 40);
    for (const Answer& a : answers)
        EXPECT_FALSE(a.Message().empty()) << a.status;
    json right = {{"email", "victim@example.com"}, {"password", "right-password"}};
    // The attacker's address waits, even with the right password; the player elsewhere signs in.
    EXPECT_EQ(server.SendFrom("127.0.0.2", "POST", "/login", right.dump()).status, 429);
    EXPECT_EQ(server.Post("/login", right).status, 200);
    // One address trying many accounts is slowed down too.
    for (int i = 0; i < 30; ++i)
        server.SendFrom("127.0.0.3", "POST", "/login",
                        json{{"email", fmt::format("x{}@example.com", i)}, {"password", "guess"}}.dump());
    // This address never tried the victim's account before, so the refusal can only come from its
    // attempts on the other accounts.
    EXPECT_EQ(server.SendFrom("127.0.0.3", "POST", "/login", right.dump()).status, 429);
    // Two addresses have been blocked by now, and the account itself must still open for its
    // owner.
    EXPECT_EQ(server.Post("/login", right).status, 200);
}

// Makes its own server instead of using the fixture because the limit is set in the configuration.
TEST(SignUpLimitTest, AFloodFromOneAddressIsRefusedPastItsLimitWithTheEnvelope) {
    TestServer server([](Server::ServerConfig& c, Server::GameRules&) { c.signupsPerAddress = 5; });
    auto answers = AtOnce(64, [&](int i) {
        return server.SendFrom(
            "127.0.0.4", "POST", "/register/game",
            json{{"email", "flood" + std::to_string(i) + "@example.com"}, {"password", "candle-light"}}
                .dump());
    });
    // Exactly five, not at most five: parallel requests may neither share the last free place nor
    // lose one. The other 64 - 5 = 59 are refused.
    EXPECT_EQ(CountStatus(answers, 201), 5);
    EXPECT_EQ(CountStatus(answers, 429), 59);
    for (const Answer& a : answers)
        if (a.status == 429) {
            EXPECT_FALSE(a.Message().empty());
        }
    // Counted before the next sign-up adds a sixth user; it shows that the refused requests left
    // no rows behind.
    server.Sql([](Server::SqlSession& s) { EXPECT_EQ(s.QueryInt("SELECT COUNT(*) FROM users"), 5); });
    // Another address is not affected, and the limit passes with its hour.
    EXPECT_EQ(
        server.Post("/register/game", {{"email", "calm@example.com"}, {"password", "candle-light"}}).status,
        201);
    // One second past the hour, on the server's test clock, so nothing really waits.
    server.Clock().Advance(3601);
    EXPECT_EQ(server
                  .SendFrom("127.0.0.4", "POST", "/register/game",
                            json{{"email", "later@example.com"}, {"password", "candle-light"}}.dump())
                  .status,
              201);
}

TEST(PasswordHashBoundTest, NoMoreHashesRunAtOnceThanTheBound) {
    TestServer server([](Server::ServerConfig& c, Server::GameRules&) { c.passwordHashes = 2; });
    auto answers = AtOnce(32, [&](int i) {
        return server.SendFrom(
            "127.0.1." + std::to_string(i + 1), "POST", "/register/game",
            json{{"email", "many" + std::to_string(i) + "@example.com"}, {"password", "candle-light"}}
                .dump());
    });
    for (const Answer& a : answers) {
        EXPECT_TRUE(a.status == 201 || a.status == 503) << a.status << " " << a.body;
        if (a.status == 503) {
            EXPECT_FALSE(a.Message().empty());
        }
    }
    // How many get through depends on timing, so only one success is required; it rules out a
    // server that refuses everybody.
    EXPECT_GE(CountStatus(answers, 201), 1);
    EXPECT_LE(server.Api().PasswordHashPeak(), 2);
}

TEST_F(ServerTest, ResetRequestsForKnownAndUnknownAddressesAnswerAlike) {
    server.SignUp("known@example.com");
    Answer known = server.Post("/login/forgot/password", {{"email", "known@example.com"}});
    Answer unknown = server.Post("/login/forgot/password", {{"email", "unknown@example.com"}});
    // Status, body and content type must all match, since a difference in any of them would tell
    // which address has an account.
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(unknown.status, known.status);
    EXPECT_EQ(unknown.body, known.body);
    EXPECT_EQ(unknown.contentType, known.contentType);
    // Only the account gets a code, in its mailbox file (0600), never in the log.
    std::string mail = server.Mailbox("known@example.com");
    EXPECT_NE(mail.find("password reset code: "), std::string::npos) << mail;
    EXPECT_TRUE(server.Mailbox("unknown@example.com").empty());
    struct stat st {};
    auto file = server.DataDir() / "mailbox" / "known@example.com.txt";
    // Must succeed before the mode is read, because st is otherwise still all zeros.
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(server.Log().find("reset code"), std::string::npos);
    // Both are limited alike, too.
    for (int i = 0; i < 5; ++i) {
        // With the request above, each address has now asked six times; the seventh must be
        // refused for both.
        server.Post("/login/forgot/password", {{"email", "known@example.com"}});
        server.Post("/login/forgot/password", {{"email", "unknown@example.com"}});
    }
    EXPECT_EQ(server.Post("/login/forgot/password", {{"email", "known@example.com"}}).status, 429);
    EXPECT_EQ(server.Post("/login/forgot/password", {{"email", "unknown@example.com"}}).status, 429);
}

TEST_F(ServerTest, MailboxFilesStayInsideTheMailboxFolder) {
    Server::Mailbox box(server.DataDir() / "mailbox");
    // One address for each danger: climbing out with "..", a slash inside the name, a leading dot,
    // and characters outside ASCII.
    for (const char* address : {"../../etc/passwd@x.jp", "a/b@c.jp", ".hidden@x.jp", "ユーザー@例え.jp"}) {
        auto file = box.FileOf(address);
        EXPECT_EQ(file.parent_path(), server.DataDir() / "mailbox") << address;
        EXPECT_EQ(file.filename().string().find('/'), std::string::npos) << address;
        EXPECT_NE(file.filename().string()[0], '.') << address;
    }
    // The address is 250 + 5 = 255 bytes, and with ".txt" it would pass the 255 bytes that common
    // Linux file systems allow for a name, so it has to be shortened.
    EXPECT_LE(box.FileOf(fmt::format("{}@x.jp", std::string(250, 'a'))).filename().string().size(), 200u);
}

} // namespace
} // namespace Tallowmere::Testing
