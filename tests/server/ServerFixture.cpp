/*
 * Runs a real API server inside the test process and talks to it over HTTP on a loopback port.
 * Starting it redirects the default logger into memory, builds a configuration and rules that the
 * test may adjust, sets the clock to a fixed time and only then starts the server and connects a
 * client. Requests pass through one helper that turns each response into an Answer, and sign-up,
 * sign-in and ranked wins are built on top of it. Direct SQL opens the same database beside the
 * running server, for staging states and for checking that the books add up.
 */
#include "ServerFixture.h"

#include "Databases.h"
#include "Mailbox.h"
#include "PostgresCluster.h"

#include <fstream>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace Tallowmere::Testing {

// Parsing does not throw: a body that is not JSON, an empty one included, gives a discarded value.
// That value is not an object, which is what Message and the other helpers test before they look
// up a key.
json Answer::Json() const {
    return json::parse(body, nullptr, false);
}

std::string Answer::Message() const {
    json j = Json();
    return j.is_object() && j.contains("message") && j["message"].is_string()
               ? j["message"].get<std::string>()
               : "";
}

// Only the exact value "postgresql" switches over. With anything else, or with the variable unset,
// the configured database is left as it is.
bool TestsOnPostgres() {
    const char* v = std::getenv("TM_TEST_DATABASE");
    return v && std::string(v) == "postgresql";
}

std::filesystem::path FixtureMaster() {
    return SourceDir() / "tests" / "server" / "fixtures" / "master";
}

namespace {
// The default logger of spdlog belongs to the whole process, so all test servers share this lock
// when they swap it or read their captured text.
std::mutex logMutex;
}

TestServer::TestServer(std::function<void(Server::ServerConfig&, Server::GameRules&)> adjust)
    : ownDir_(std::make_unique<TempDir>()), dataDir_(ownDir_->Path()) {
    Start(std::move(adjust));
}

// The caller keeps the folder, so a second TestServer on the same path acts as a restart on the
// same data.
TestServer::TestServer(const std::filesystem::path& dataDir,
                       std::function<void(Server::ServerConfig&, Server::GameRules&)> adjust)
    : dataDir_(dataDir) {
    Start(std::move(adjust));
}

void TestServer::Start(std::function<void(Server::ServerConfig&, Server::GameRules&)> adjust) {
    log_ = std::make_shared<std::ostringstream>();
    {
        std::lock_guard lock(logMutex);
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*log_);
        auto logger = std::make_shared<spdlog::logger>("server-test", sink);
        logger->set_level(spdlog::level::debug);
        // Kept so that the destructor can put it back. Servers that overlap must therefore be
        // destroyed in reverse order of creation, or a later one would reinstall the logger of one
        // already gone.
        previousLogger_ = spdlog::default_logger();
        spdlog::set_default_logger(logger);
    }
    Server::ServerConfig config;
    config.host = "127.0.0.1";
    // Port 0 lets the system pick a free port, so several test servers can run at once. The real
    // number is known only after the start and is read from Port().
    config.port = 0;
    config.tlsPort = 0;
    config.dataDir = dataDir_;
    config.masterDir = FixtureMaster();
    config.threads = 8;
    // Every sign-up and sign-in hashes a password, so the cheapest setting keeps the tests fast.
    config.passwordCost = Server::PasswordHashCost::Minimum;
    config.signupsPerAddress = 1000; // tests make many accounts from 127.0.0.1
    config.durableCommits = false;   // the machine does not crash under a test; DurableCommitsTest flushes
    if (TestsOnPostgres()) {
        // The same data folder finds its database again (a restart of the server).
        auto file = dataDir_ / "test-database-url";
        std::ifstream in(file);
        std::getline(in, config.database);
        // Nothing is read on the first start in a folder. A new database is then created and its
        // address written to the file, where the next start finds it.
        if (config.database.empty()) {
            std::string why;
            Load::PostgresCluster* cluster = Load::PostgresCluster::Shared(&why);
            if (!cluster) throw std::runtime_error("no PostgreSQL for the tests: " + why);
            config.database = cluster->NewDatabase();
            std::ofstream(file) << config.database << "\n";
        }
    }
    Server::GameRules rules;
    // Runs after the defaults above, so a test's values win, and before config_ is stored, so Sql
    // later opens the database the server really uses.
    if (adjust) adjust(config, rules);
    config_ = config;
    server_ = std::make_unique<Server::ApiServer>(config);
    // Rules and clock are set before Start, so the server never runs with the default rules or at
    // another time than kTestStart.
    server_->Rules() = rules;
    server_->Clock().Set(kTestStart);
    std::string error;
    if (!server_->Start(error)) throw std::runtime_error("the test server did not start: " + error);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    client_->set_keep_alive(true);
    client_->set_read_timeout(30, 0);
}

// The client goes first, which ends its kept-alive connection, and then the server. The captured
// log is printed after that, so it includes what the server wrote while stopping, and the earlier
// logger returns last.
TestServer::~TestServer() {
    client_.reset();
    server_.reset();
    // TM_TEST_SERVER_LOG=1 shows what the server logged, for a failure that says only "500".
    if (std::getenv("TM_TEST_SERVER_LOG")) std::fputs(log_->str().c_str(), stderr);
    std::lock_guard lock(logMutex);
    if (previousLogger_)
        spdlog::set_default_logger(std::static_pointer_cast<spdlog::logger>(previousLogger_));
}

std::string TestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->Port()) + path;
}

std::string TestServer::Log() const {
    // This flushes whichever logger is the default now, which is this server's own unless a later
    // TestServer has installed another.
    spdlog::default_logger()->flush();
    std::lock_guard lock(logMutex);
    return log_->str();
}

namespace {

// An empty token sends no Authorization header, which is how tests make anonymous requests. Any
// method other than POST, PUT or DELETE is sent as a GET, and its body is dropped.
Answer SendWith(httplib::Client& client, const std::string& method, const std::string& path,
                const std::string& body, const std::string& token, const httplib::Headers& extra) {
    httplib::Headers headers = extra;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    const char* type = "application/json";
    auto send = [&]() -> httplib::Result {
        if (method == "POST") return client.Post(path.c_str(), headers, body, type);
        if (method == "PUT") return client.Put(path.c_str(), headers, body, type);
        if (method == "DELETE") return client.Delete(path.c_str(), headers, body, type);
        return client.Get(path.c_str(), headers);
    };
    httplib::Result r = send();
    Answer a;
    // The result is empty when no response arrived, for example after a timeout. The Answer then
    // keeps its initial values, and the caller's status check has to notice.
    if (r) {
        a.status = r->status;
        a.body = r->body;
        a.contentType = r->get_header_value("Content-Type");
    }
    return a;
}

} // namespace

Answer TestServer::Send(const std::string& method, const std::string& path, const std::string& body,
                        const std::string& token, const httplib::Headers& extra) {
    return SendWith(*client_, method, path, body, token, extra);
}

Answer TestServer::SendFrom(const std::string& source, const std::string& method, const std::string& path,
                            const std::string& body, const std::string& token) {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_interface(source);
    client.set_read_timeout(30, 0);
    return SendWith(client, method, path, body, token, {});
}

std::string TestServer::SignUp(const std::string& mail, const std::string& password) {
    Answer a = Post("/register/game", {{"email", mail}, {"password", password}});
    EXPECT_EQ(a.status, 201) << a.body;
    return SignIn(mail, password);
}

// Each win goes through matching, begin, a first report that stays pending, and a second one after
// the grace time that settles it. The clock moves by wins × (1 + grace) seconds: with a grace of
// 60, three wins take 183 seconds.
void TestServer::WinRankedBattles(const std::string& token, int wins, const std::string& rivalId) {
    const json report = {{"valid", 1},           {"disconnected", 0},
                         {"victory", 1},         {"result", 0},
                         {"delay_time", 0.0},    {"fps_log", {{"max", 60}, {"min", 60}, {"average", 60}}},
                         {"logs", json::array()}};
    const std::string myId = Me(token)["user_id"];
    // Gives an empty string for any answer without a settlement text, so a refused report shows up
    // as a failed comparison and not as an exception.
    auto settlement = [](const Answer& a) {
        json j = a.Json();
        return j.is_object() && j.contains("settlement") && j["settlement"].is_string()
                   ? j["settlement"].get<std::string>()
                   : std::string();
    };
    for (int i = 0; i < wins; ++i) {
        Clock().Advance(1);
        const std::string room = std::to_string(700 + i);
        EXPECT_EQ(Post("/battles/matching/ranked", nullptr, token).status, 200);
        EXPECT_EQ(Post("/battles/begin", {{"opponent_id", rivalId}, {"room_id", room}}, token).status, 200);
        // The rival began the same battle and then left without a report: the win is settled alone
        // once the grace time for the rival's report has passed.
        const int64_t now = Clock().Now();
        Sql([&](Server::SqlSession& s) {
            // The deck and season come from the rival's own user row, and the opponent is the
            // player, mirroring the battle just begun in the same room. If the rival does not
            // exist, the SELECT finds nothing and no row is inserted.
            s.Execute(
                "INSERT INTO battles (user_id, mode, state, deck_id, character_id, opponent_id, room_id, "
                "created_at, last_seen_at, begun_at, season_id) "
                "SELECT id, 'ranked', 'begun', default_deck, 1, ?, ?, ?, ?, ?, season_id FROM users "
                "WHERE id = ?",
                {std::stoll(myId), room, now, now, now, std::stoll(rivalId)});
        });
        EXPECT_EQ(settlement(Post("/battles/complete", report, token)), "pending");
        // Read from the running server, so a test that changes the grace time still works. Waiting
        // exactly that long must be enough.
        Clock().Advance(server_->Rules().reportGraceSeconds);
        Answer settled = Post("/battles/complete", report, token);
        EXPECT_EQ(settled.status, 200) << settled.body;
        EXPECT_EQ(settlement(settled), "alone");
    }
}

// Returns an empty string when the answer holds no token. Later requests would then go out without
// an Authorization header.
std::string TestServer::SignIn(const std::string& mail, const std::string& password) {
    Answer a = Post("/login", {{"email", mail}, {"password", password}});
    EXPECT_EQ(a.status, 200) << a.body;
    json j = a.Json();
    return j.is_object() && j.contains("access_token") ? j["access_token"].get<std::string>() : "";
}

// Opens a second storage on the server's database for this one call. ASSERT_TRUE leaves only this
// function, so if opening fails the work is skipped, the failure is recorded and the calling test
// goes on.
void TestServer::Sql(const std::function<void(Server::SqlSession&)>& work) {
    std::string error;
    Server::ServerConfig config = config_;
    config.durableCommits = false;
    auto storage = Server::OpenStorage(config, 1, &error);
    ASSERT_TRUE(storage) << error;
    storage->Write(work);
}

// A missing file reads as an empty string, so a test can also check that no mail was sent.
std::string TestServer::Mailbox(const std::string& address) const {
    std::ifstream in(Server::Mailbox(dataDir_ / "mailbox").FileOf(address), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each lot must equal the sum of its moves: moves of +10 and -4 must leave 6. Each player's ARK,
// gacha points and cards must equal the sums in the history. A test that changes a balance by SQL
// without a matching history row will fail here.
void TestServer::ExpectBooksBalance() {
    Sql([](Server::SqlSession& s) {
        for (const auto& lot : s.Query("SELECT l.id, l.quantity, COALESCE((SELECT SUM(delta) FROM ark_moves "
                                       "m WHERE m.lot_id = l.id), "
                                       "0) FROM ark_lots l")) {
            EXPECT_NEAR(lot.Real(1), lot.Real(2), 1e-9) << "lot " << lot.Int(0);
            EXPECT_GE(lot.Real(1), -1e-9) << "lot " << lot.Int(0);
        }
        for (const auto& u : s.Query(
                 "SELECT u.id, u.gacha_points, "
                 "(SELECT COALESCE(SUM(quantity), 0) FROM ark_lots WHERE user_id = u.id), "
                 "(SELECT COUNT(*) FROM card_copies WHERE user_id = u.id), "
                 "(SELECT COALESCE(SUM(free_ark + paid_ark), 0) FROM economy_history WHERE user_id = u.id), "
                 "(SELECT COALESCE(SUM(gacha_points), 0) FROM economy_history WHERE user_id = u.id), "
                 "(SELECT COALESCE(SUM(cards), 0) FROM economy_history WHERE user_id = u.id) FROM users u")) {
            // ARK amounts are fractional, so they are compared with a small tolerance, while gacha
            // points and cards are whole numbers and must match exactly.
            EXPECT_NEAR(u.Real(2), u.Real(4), 1e-9) << "ARK of player " << u.Int(0);
            EXPECT_EQ(u.Int(1), u.Int(5)) << "gacha points of player " << u.Int(0);
            EXPECT_EQ(u.Int(3), u.Int(6)) << "cards of player " << u.Int(0);
        }
    });
}

json TestServer::Me(const std::string& token) {
    Answer a = Get("/users/me", token);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.Json();
}

} // namespace Tallowmere::Testing
