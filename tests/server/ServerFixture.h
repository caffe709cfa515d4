#pragma once
// The real sandbox server started inside the test process on free ports of 127.0.0.1, with the master
// documents of fixtures/master, a fixed clock, cheap password hashing and its log captured; and a small
// HTTP client for it.
#include "ApiServer.h"
#include "Storage.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace Tallowmere::Testing {

using nlohmann::json;

// Whether the server tests run on PostgreSQL (TM_TEST_DATABASE=postgresql) instead of SQLite.
bool TestsOnPostgres();

// 2026-04-01 03:00:00 UTC (12:00 in Japan).
constexpr int64_t kTestStart = 1775012400;

struct Answer {
    int status = 0; // 0: no answer
    std::string body;
    std::string contentType;
    json Json() const; // the body parsed (null when it is not JSON)
    std::string Message() const;
};

std::filesystem::path FixtureMaster();

class TestServer {
public:
    explicit TestServer(std::function<void(Server::ServerConfig&, Server::GameRules&)> adjust = {});
    TestServer(const std::filesystem::path& dataDir,
               std::function<void(Server::ServerConfig&, Server::GameRules&)> adjust = {});
    ~TestServer();

    Server::ApiServer& Api() { return *server_; }
    Server::ServerClock& Clock() { return server_->Clock(); }
    int Port() const { return server_->Port(); }
    std::string Url(const std::string& path = "") const;
    const std::filesystem::path& DataDir() const { return dataDir_; }
    const Server::ServerConfig& Config() const { return config_; }
    // Everything the server logged so far.
    std::string Log() const;
    // What the sandbox mailbox holds for a mail address or phone number (reset and SMS codes).
    std::string Mailbox(const std::string& address) const;

    Answer Send(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& token = "", const httplib::Headers& extra = {});
    // The same from another loopback address (127.0.0.x): another client as the server sees it.
    Answer SendFrom(const std::string& source, const std::string& method, const std::string& path,
                    const std::string& body = "", const std::string& token = "");
    Answer Get(const std::string& path, const std::string& token = "") {
        return Send("GET", path, "", token);
    }
    Answer Post(const std::string& path, const json& body, const std::string& token = "") {
        return Send("POST", path, body.is_null() ? "" : body.dump(), token);
    }
    Answer Put(const std::string& path, const json& body, const std::string& token = "") {
        return Send("PUT", path, body.is_null() ? "" : body.dump(), token);
    }
    Answer Delete(const std::string& path, const std::string& token = "") {
        return Send("DELETE", path, "", token);
    }

    // Registers a mail account and signs it in; the access token.
    std::string SignUp(const std::string& mail, const std::string& password = "candle-light");
    std::string SignIn(const std::string& mail, const std::string& password = "candle-light");
    // The player record of /users/me.
    json Me(const std::string& token);
    // That player wins `wins` ranked battles against rivalId, one after the other (later results rank
    // below earlier ones with the same points). The rival begins each battle and leaves without a report,
    // so each win is settled alone after the grace time (the clock moves on by it).
    void WinRankedBattles(const std::string& token, int wins, const std::string& rivalId);
    // Its "draw_points": gacha points, paid and free ARK.
    json Balance(const std::string& token) { return Me(token)["draw_points"]; }
    // A transaction on the server's own database, beside the running server (to arrange a state no
    // request makes, and to read what requests do not show).
    void Sql(const std::function<void(Server::SqlSession&)>& work);

    // Walks the books: every ARK lot holds exactly what its moves say (and never less than nothing), and
    // every player's history rows add up to what the player holds (ARK, gacha points, card copies).
    void ExpectBooksBalance();

private:
    void Start(std::function<void(Server::ServerConfig&, Server::GameRules&)> adjust);
    std::unique_ptr<TempDir> ownDir_;
    std::filesystem::path dataDir_;
    Server::ServerConfig config_;
    std::unique_ptr<Server::ApiServer> server_;
    std::unique_ptr<httplib::Client> client_;
    std::shared_ptr<std::ostringstream> log_;
    std::shared_ptr<void> previousLogger_;
};

// A fixture with one server per test.
class ServerTest : public ::testing::Test {
protected:
    TestServer server;
};

} // namespace Tallowmere::Testing
