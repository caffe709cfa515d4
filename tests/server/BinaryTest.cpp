// The real executable: its settings (options over the config file), the one "listening on" line it
// prints when ready, and a clean stop on SIGTERM.
#include "Config.h"
#include "ServerFixture.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tallowmere::Testing {
namespace {

// The port stands in both places, 9000 in the file and 9100 on the command line, and 9100 must
// win. The host is only in the file and must survive, while tlsPort is in neither and keeps its
// default of 8481.
TEST(ServerConfigTest, CommandLineOptionsWinOverTheConfigFile) {
    TempDir dir;
    {
        // The stream is a temporary, so it is closed and its text written out when the statement
        // ends, before the parser opens the file.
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

// Runs the server binary as a child with its stdout on a pipe. RestOfOutput belongs after
// Terminate, since the output is complete only once the child has gone.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            std::string binary = TM_SERVER_BINARY;
            argv.push_back(binary.data());
            // Taken by reference because argv keeps pointers into these strings until execv;
            // copies would be gone by then.
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and stdio buffers
            // inherited from the test process, and 127 becomes the status Terminate returns.
            _exit(127);
        }
        // If the parent kept this write end open, read could not report end of file, and ReadLine
        // would use up its whole wait on a child that had already exited.
        close(out[1]);
        fd_ = out[0];
    }
    ~ServerProcess() {
        // Once Terminate has reaped the child, its process id may be reused, so it must not be
        // signalled again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    // Reads stdout until a whole line has come or `seconds` have passed.
    std::string ReadLine(int seconds) {
        // One deadline covers the whole call. If part of a line comes after 12 of 30 seconds, the
        // next poll waits about 18000 ms, not another 30 seconds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (out_.find('\n') == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) break;
            char buf[256];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            out_.append(buf, static_cast<size_t>(n));
        }
        auto nl = out_.find('\n');
        if (nl == std::string::npos) return {};
        std::string line = out_.substr(0, nl);
        out_.erase(0, nl + 1);
        return line;
    }
    // Sends SIGTERM and waits up to `seconds` for the exit; the exit status, or -1.
    int Terminate(int seconds) {
        kill(pid_, SIGTERM);
        // Tries every 10 ms, so 20 seconds make 2000 tries. WNOHANG keeps a server that ignores
        // the signal from blocking the test for good.
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Death by a signal gives -1, so only a server that handles SIGTERM and exits by
                // itself can return 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }
    std::string RestOfOutput() {
        std::string rest = out_;
        char buf[256];
        ssize_t n;
        // Without this, read would block while the child is still running with nothing to say.
        // Bytes that ReadLine took in after its newline are already in rest.
        fcntl(fd_, F_SETFL, O_NONBLOCK);
        while ((n = read(fd_, buf, sizeof buf)) > 0)
            rest.append(buf, static_cast<size_t>(n));
        return rest;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    std::string out_;
};

// Port 0 has the system pick a free port, so the listening line is the only place the test can
// learn it from.
TEST(ServerBinaryTest, PrintsOneListeningLineServesAndStopsOnSigterm) {
    TempDir dir;
    { std::ofstream(dir / "server.json") << R"({"port": 0, "tls-port": 0, "log-level": "warn"})"; }
    ServerProcess process({"--config", (dir / "server.json").string(), "--data", (dir / "data").string(),
                           "--master", FixtureMaster().string()});
    std::string line = process.ReadLine(30);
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

    EXPECT_EQ(process.Terminate(20), 0);
    EXPECT_EQ(process.RestOfOutput(), ""); // nothing else on stdout
}

// The child exits by itself, which closes the pipe and makes ReadLine return an empty string
// early. It stays unreaped until Terminate, so the late SIGTERM does not alter its exit status of
// 2.
TEST(ServerBinaryTest, ABadOptionStopsWithAMessage) {
    ServerProcess process({"--port", "not-a-number"});
    EXPECT_EQ(process.ReadLine(10), "");
    EXPECT_EQ(process.Terminate(10), 2);
}

} // namespace
} // namespace Tallowmere::Testing
