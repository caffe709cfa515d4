// The real executable: its settings (options over the config file), the one "listening on" line it
// prints when ready, and a clean stop on SIGTERM.
#include "Config.h"
#include "ServerFixture.h"
#include "support/Process.h"

#include <fstream>

namespace Tallowmere::Testing {
namespace {

TEST(ServerConfigTest, CommandLineOptionsWinOverTheConfigFile) {
    TempDir dir;
    {
        std::ofstream(dir / "server.json") << R"({"host": "0.0.0.0", "port": 9000, "token-lifetime": 600,
            "maintenance": "工事中", "log_level": "warn", "master": "elsewhere"})";
    }
    std::string file = (dir / "server.json").string();
    const char* argv[] = {
        "tallowmere-server", "--config", file.c_str(), "--port", "9100", "--data", "/tmp/x"};
    Server::ServerConfig c;
    std::string error, help;
    ASSERT_TRUE(Server::ParseCommandLine(7, argv, c, error, help)) << error;
    EXPECT_EQ(c.host, "0.0.0.0");
    EXPECT_EQ(c.port, 9100);
    EXPECT_EQ(c.tokenLifetime, 600);
    EXPECT_EQ(c.maintenance, "工事中");
    EXPECT_EQ(c.logLevel, "warn");
    EXPECT_EQ(c.masterDir, "elsewhere");
    EXPECT_EQ(c.dataDir, "/tmp/x");
    EXPECT_EQ(c.tlsPort, 8481);
    EXPECT_EQ(c.PublicHost(), "127.0.0.1");

    struct Bad {
        const char* what;
        std::string json;
    } bad[] = {{"not JSON", "port: 1"},
               {"an unknown key", R"({"prot": 1})"},
               {"a text port", R"({"port": "80"})"},
               {"a port out of range", R"({"port": 70000})"},
               {"an unknown log level", R"({"log-level": "loud"})"}};
    for (const Bad& b : bad) {
        Server::ServerConfig cfg;
        std::string why;
        EXPECT_FALSE(Server::ApplyConfigJson(b.json, cfg, why)) << b.what;
        EXPECT_FALSE(why.empty()) << b.what;
    }
}

// The server program, its stderr discarded.
Process ServerProgram(const std::vector<std::string>& args) {
    return Process(TM_SERVER_BINARY, args, {.stderrFile = "/dev/null"});
}

TEST(ServerBinaryTest, PrintsOneListeningLineServesAndStopsOnSigterm) {
    TempDir dir;
    { std::ofstream(dir / "server.json") << R"({"port": 0, "tls-port": 0, "log-level": "warn"})"; }
    Process process = ServerProgram({"--config", (dir / "server.json").string(), "--data",
                                     (dir / "data").string(), "--master", FixtureMaster().string()});
    std::string line = process.FirstLine(30);
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    std::string digits = line.substr(prefix.size());
    ASSERT_FALSE(digits.empty());
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << line;
    int port = std::stoi(digits);

    httplib::Client client("127.0.0.1", port);
    auto root = client.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
    auto version = client.Get("/public/Version");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    auto reg = client.Post("/register/game", R"({"email":"proc@example.com","password":"candle-light"})",
                           "application/json");
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->status, 201);
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "server.crt"));

    EXPECT_EQ(process.Stop(20), 0);
    EXPECT_EQ(process.Stdout(), line + "\n"); // nothing else on stdout
}

TEST(ServerBinaryTest, ABadOptionStopsWithAMessage) {
    Process process = ServerProgram({"--port", "not-a-number"});
    EXPECT_EQ(process.FirstLine(10), "");
    EXPECT_EQ(process.WaitExit(10), 2);
}

} // namespace
} // namespace Tallowmere::Testing
