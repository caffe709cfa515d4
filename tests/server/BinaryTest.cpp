// The real executable: its settings (options over the config file), the one "listening on" line it
// prints when ready, and a clean stop on SIGTERM.
#include "Config.h"
#include "ServerFixture.h"
#include "support/Process.h"

#include <atomic>
#include <fmt/format.h>
#include <fstream>
#include <thread>

namespace Tallowmere::Testing {
namespace {

TEST(ServerConfigTest, CommandLineOptionsWinOverTheConfigFile) {
    TempDir dir;
    {
        // Keys may be spelled with hyphens or underscores, as in token-lifetime and log_level. The
        // temporary stream closes at the end of the statement, so the file is complete before it
        // is parsed.
        std::ofstream(dir / "server.json") << R"({"host": "0.0.0.0", "port": 9000, "token-lifetime": 600,
            "maintenance": "工事中", "log_level": "warn", "master": "elsewhere"})";
    }
    // Kept in a variable because argv stores a pointer into it.
    std::string file = (dir / "server.json").string();
    const char* argv[] = {
        "tallowmere-server", "--config", file.c_str(), "--port", "9100", "--data", "/tmp/x"};
    Server::ServerConfig c;
    std::string error, help;
    ASSERT_TRUE(Server::ParseCommandLine(7, argv, c, error, help)) << error;
    EXPECT_EQ(c.host, "0.0.0.0");
    // Both sources name a port; 9100 from the command line replaces 9000 from the file.
    EXPECT_EQ(c.port, 9100);
    EXPECT_EQ(c.tokenLifetime, 600);
    EXPECT_EQ(c.maintenance, "工事中");
    EXPECT_EQ(c.logLevel, "warn");
    EXPECT_EQ(c.masterDir, "elsewhere");
    EXPECT_EQ(c.dataDir, "/tmp/x");
    // Neither source sets this one, so the default remains.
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
        // A fresh config and message for each case, so that no error text is left from the one
        // before.
        Server::ServerConfig cfg;
        std::string why;
        EXPECT_FALSE(Server::ApplyConfigJson(b.json, cfg, why)) << b.what;
        EXPECT_FALSE(why.empty()) << b.what;
    }
}

// The server program, its stderr discarded.
Process ServerProgram(const std::vector<std::string>& args) {
    // Only stderr is redirected; the tests read stdout through Process.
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
    // Checked first because stoi would read "80x" as 80 without complaint.
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << line;
    int port = std::stoi(digits);

    httplib::Client client("127.0.0.1", port);
    auto root = client.Get("/");
    // The result is empty when the connection fails, so it has to be tested before it is
    // dereferenced.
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
    // FirstLine returns the line without its newline.
    EXPECT_EQ(process.Stdout(), line + "\n"); // nothing else on stdout
}

// The most memory the process ever held, from /proc (kB).
long PeakMemoryKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // The label is six characters long; stol skips the blanks after it and stops at the unit, so
    // "VmHWM:  153600 kB" gives 153600.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(ServerBinaryTest, ASignUpFloodKeepsItsMemoryBoundedByTheHashesAtOnce) {
    // Real password hashes (64 MiB each), two at a time, from many addresses at once.
    TempDir dir;
    // The high sign-up allowance keeps the address limit out of the way, leaving the two hashes at
    // once as the limit under test.
    Process process = ServerProgram({"--port", "0", "--tls-port", "-1", "--log-level", "warn", "--data",
                                     (dir / "data").string(), "--master", FixtureMaster().string(),
                                     "--password-hashes", "2", "--signups-per-address", "1000"});
    int port = process.WaitListening(30);
    ASSERT_GT(port, 0);
    std::vector<std::thread> threads;
    std::atomic<int> created{0}, busy{0}, other{0};
    // `i` is captured by value, since the loop changes it while the threads run.
    for (int i = 0; i < 24; ++i)
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_interface(fmt::format("127.0.2.{}", i + 1));
            client.set_read_timeout(60, 0);
            // Each request lands in exactly one counter, and a missing response counts as `other`.
            auto r = client.Post(
                "/register/game",
                json{{"email", fmt::format("flood{}@example.com", i)}, {"password", "candle-light"}}.dump(),
                "application/json");
            (r && r->status == 201 ? created : r && r->status == 503 ? busy : other)++;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_GE(created.load(), 1);
    EXPECT_EQ(other.load(), 0);
    // Unbounded, 24 hashes at once would need 1.5 GiB; two at once stay far below 600 MiB.
    long peak = PeakMemoryKb(process.Pid());
    // An unreadable status gives -1, which would pass the upper bound below. The peak is read
    // before Stop because the /proc entry goes away with the process.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 600 * 1024) << "peak memory " << peak << " kB";
    EXPECT_EQ(process.Stop(20), 0);
}

TEST(ServerBinaryTest, ABadOptionStopsWithAMessage) {
    Process process = ServerProgram({"--port", "not-a-number"});
    // Nothing may appear on stdout, where a starting script would look for the listening line.
    EXPECT_EQ(process.FirstLine(10), "");
    EXPECT_EQ(process.WaitExit(10), 2);
}

} // namespace
} // namespace Tallowmere::Testing
