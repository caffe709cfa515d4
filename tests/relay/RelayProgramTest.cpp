// The tallowmere-relay program as it is run: command line and config file, the readiness line, two real
// clients through it, a clean stop on SIGTERM, and clear failures on bad settings.
#include "RelayOptions.h"
#include "RelayTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;
using Tallowmere::Relay::RelayOptions;

namespace {

// The relay program in a child process, its stdout and stderr read through pipes.
class RelayProgram {
public:
    // Spawns the relay with its stdout and stderr tied to two pipes. When a pipe or the spawn
    // fails, pid_ stays or becomes -1 and Started() returns false, so tests assert Started()
    // before they use the object.
    explicit RelayProgram(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The child drops its copies of the read ends, which belong to the test alone.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::string path = (BinaryDir() / "relay" / "tallowmere-relay").string();
        std::vector<char*> argv = {path.data()};
        // argv needs writable char pointers, which the const args can't give. The strings in this
        // copy must stay put until posix_spawn returns, as argv points into them.
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn reports failure through its return value and may leave pid_ unspecified,
        // hence the reset to -1.
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // While the parent kept a write end open, its reads would never see end of file, even
        // after the child had exited.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~RelayProgram() {
        // After Exit() has reaped the child, its pid may belong to another process, so exited_
        // keeps the destructor from signalling it. A child still running is killed and then waited
        // for, so that no zombie stays behind.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    bool Started() const { return pid_ > 0; }

    // The first stdout line, waiting at most `seconds` (empty when none came).
    std::string FirstLine(double seconds = 10) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (stdout_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
            if (ReadSome(out_, stdout_, 50) == Read::End) break;
        auto nl = stdout_.find('\n');
        return nl == std::string::npos ? std::string() : stdout_.substr(0, nl);
    }
    // Waits for the exit (at most `seconds`); its status, or -1.
    int Exit(double seconds = 10) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // The child may have written just before it ended. A zero timeout is enough here,
                // since those bytes are already in the pipe.
                while (ReadSome(err_, stderr_, 0) == Read::Some) {
                }
                // A death by signal maps to 128 plus its number, so an unhandled SIGTERM (15)
                // gives 143 and can't pass for a clean 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ReadSome(err_, stderr_, 20); // keeps the pipe from filling, and waits a little
        }
        return -1;
    }
    void Signal(int sig) { kill(pid_, sig); }
    const std::string& Stderr() const { return stderr_; }
    const std::string& Stdout() const { return stdout_; }

private:
    // Nothing covers a timeout or a failed poll, End covers end of file or a failed read. Only
    // Some means that text was appended.
    enum class Read { Some, Nothing, End };
    // Reads what arrives within timeoutMs.
    static Read ReadSome(int fd, std::string& into, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return Read::Nothing;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return Read::End;
        into.append(buf, static_cast<size_t>(n));
        return Read::Some;
    }
    // Above 0 only when a child was started. It keeps its value after the exit, and exited_ tells
    // whether the child was reaped.
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool exited_ = false;
    std::string stdout_, stderr_;
};

// The port of a "listening on 127.0.0.1:PORT" line, or 0.
int PortOf(const std::string& line) {
    const std::string prefix = "listening on 127.0.0.1:";
    // The size check matters because all_of is true for an empty range, and std::stoi would then
    // throw on the empty text.
    if (line.rfind(prefix, 0) != 0 || line.size() == prefix.size()) return 0;
    std::string digits = line.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) return 0;
    return std::stoi(digits);
}

} // namespace

// GoogleTest builds a new fixture for each test, so config files written to dir in one test don't
// meet those of another.
class RelayProgramTest : public RelayTest {
protected:
    TempDir dir;
};

TEST_F(RelayProgramTest, TheProgramRelaysBetweenTwoClientsAndStopsCleanly) {
    auto config = dir / "relay.json";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the program starts. The values differ from the command line or are checked below:
    // port, two regions and the 2048 limit.
    std::ofstream(config) << nlohmann::json{
        {"port", 8490},
        {"app-id", kTestAppId},
        {"regions", {"local", "asia"}},
        {"max-message-size", 2048},
        {"log-level", "warn"}}.dump();
    // Port 0 lets the system choose a free port, so the real number is known only from the
    // readiness line.
    RelayProgram program({"--config", config.string(), "--port", "0", "--api", api.Url()});
    ASSERT_TRUE(program.Started());
    std::string line = program.FirstLine();
    int port = PortOf(line);
    ASSERT_NE(port, 0) << "stdout: " << line << "\nstderr: " << program.Stderr();
    EXPECT_NE(port, 8490) << "the command line wins over the config file";

    // Connects one more client to the spawned program's port and returns it once connected. It
    // uses EXPECT because the ASSERT macros return void and can't be used in a lambda that returns
    // a value.
    auto connect = [&](const std::string& token) {
        auto c = NewClient();
        auto s = Settings(token);
        s.port = port;
        EXPECT_TRUE(c->client.Connect(s));
        EXPECT_TRUE(RunUntil([&] { return c->client.IsConnected(); }));
        return c;
    };
    auto a = connect("tok-a");
    EXPECT_EQ(a->client.Regions().size(), 2u) << "regions from the config file";
    EXPECT_EQ(a->client.UserId(), "user-a");
    ASSERT_TRUE(a->client.CreateRoom({}));
    // The room must be joined before Room() is read for its name below.
    ASSERT_TRUE(RunUntil([&] { return a->client.InRoom(); }));
    auto b = connect("tok-b");
    ASSERT_TRUE(b->client.JoinRoom(a->client.Room()->name));
    ASSERT_TRUE(RunUntil([&] { return b->client.InRoom(); }));
    // Frames(1) runs after every seventh event, at i = 0, 7 and so on up to 196, so sending is
    // interleaved with 29 such calls.
    for (int i = 0; i < 200; ++i) {
        a->client.RaiseEvent(1, {i, i % 3});
        if (i % 7 == 0) Frames(1);
    }
    ASSERT_TRUE(RunUntil([&] { return b->record.events.size() == 200; }));
    // Checks order as well as content: event 5, for example, must hold {5, 2}.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(b->record.events[i].content, (ContentArray{i, i % 3}));
    EXPECT_EQ(b->record.events[0].senderActor, a->client.Room()->localActor);

    ExpectError("more than the relay accepts");
    // The 2100 characters alone pass the 2048 limit, whatever the encoding adds.
    EXPECT_FALSE(a->client.RaiseEvent(1, {std::string(2100, 'x')})) << "the size limit of the config file";

    program.Signal(SIGTERM);
    // Both records must be non-empty before their first entries are read below.
    ASSERT_TRUE(RunUntil([&] { return !a->record.disconnects.empty() && !b->record.disconnects.empty(); }));
    EXPECT_EQ(a->record.disconnects[0], RelayDisconnectCause::ServerShutdown);
    EXPECT_EQ(b->record.disconnects[0], RelayDisconnectCause::ServerShutdown);
    EXPECT_EQ(program.Exit(), 0) << program.Stderr();
    // This relies on Exit() above having drained stderr.
    EXPECT_EQ(program.Stderr().find("tok-a"), std::string::npos) << "tokens never reach the log";
}

TEST_F(RelayProgramTest, BadSettingsEndTheProgramWithAReason) {
    auto unknownKey = dir / "unknown.json", badType = dir / "type.json", notJson = dir / "broken.json";
    std::ofstream(unknownKey) << R"({"prot": 1})";
    std::ofstream(badType) << R"({"max-peers": "many"})";
    std::ofstream(notJson) << "{port: ";
    struct Case {
        std::vector<std::string> args;
        std::string reason; // a part of stderr
    };
    // Each case pairs arguments with a piece of text that stderr must contain, so a refusal for
    // some other reason fails the test. The last three use the files written above: a misspelt
    // key, a text for a number, and broken JSON.
    const Case cases[] = {
        {{"--port", "70000"}, "--port"},
        {{"--max-peers", "5000"}, "--max-peers"},
        {{"--regions", "local,,asia"}, "empty name"},
        {{"--regions", "local,local"}, "twice"},
        {{"--api", "ftp://example"}, "--api"},
        {{"--log-level", "loud"}, "--log-level"},
        {{"--no-such-option"}, "no-such-option"},
        {{"--config", (dir / "missing.json").string()}, "cannot read"},
        {{"--config", unknownKey.string()}, "unknown setting 'prot'"},
        {{"--config", badType.string()}, "'max-peers'"},
        {{"--config", notJson.string()}, "not valid JSON"},
    };
    for (auto& c : cases) {
        RelayProgram program(c.args);
        ASSERT_TRUE(program.Started());
        int status = program.Exit();
        EXPECT_NE(status, 0) << c.args[0];
        // A timeout gives -1, which also passes the check for non-zero, so it needs a check of its
        // own.
        EXPECT_NE(status, -1) << c.args[0] << " did not end";
        EXPECT_EQ(program.Stdout().find("listening"), std::string::npos);
        EXPECT_NE(program.Stderr().find(c.reason), std::string::npos)
            << c.args[0] << ": " << program.Stderr();
    }
}

TEST_F(RelayProgramTest, ATakenPortIsReportedAndTheProgramEnds) {
    // The fixture's own relay already holds this port, so the program can't listen on it.
    RelayProgram program({"--port", std::to_string(relay->Port()), "--api", api.Url()});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Exit(), 1);
    EXPECT_NE(program.Stderr().find("cannot listen"), std::string::npos) << program.Stderr();
    EXPECT_TRUE(program.Stdout().empty());
}

TEST(RelayOptionsTest, AConfigFileFillsWhatTheCommandLineLeavesOpen) {
    RelayOptions o;
    o.port = 9000; // as if given on the command line
    // The last argument names the keys already set. Port therefore keeps 9000 although the config
    // says 7000, and the other keys are filled in. Regions come as one comma-separated text here,
    // where the config file above uses an array.
    auto err = ApplyConfig(nlohmann::json{{"port", 7000},
                                          {"host", "0.0.0.0"},
                                          {"regions", "eu,asia"},
                                          {"login-timeout", 2.5},
                                          {"max-rooms-per-peer", 3}},
                           o, {"port"});
    // A result that tests false means success; otherwise it holds the error text.
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.host, "0.0.0.0");
    EXPECT_EQ(o.regions, (std::vector<std::string>{"eu", "asia"}));
    EXPECT_EQ(o.loginTimeout, 2.5);
    EXPECT_EQ(o.maxRoomsPerPeer, 3);
    EXPECT_FALSE(Validate(o));

    struct Case {
        nlohmann::json config;
        std::string error;
    };
    // A braced pair whose first element is a text becomes an object member in nlohmann::json, so
    // {{"port", -1}} is an object with one key. Port has two separate errors: -1 is out of range,
    // 1.5 is not a whole number.
    const Case bad[] = {
        {nlohmann::json::array(), "one JSON object"},       {{{"port", -1}}, "'port' is out of range"},
        {{{"port", 1.5}}, "'port' must be a whole number"}, {{{"regions", {1, 2}}}, "'regions' must be"},
        {{{"app-id", 5}}, "'app-id' must be a text"},       {{{"login-timeout", "soon"}}, "'login-timeout'"},
    };
    for (auto& c : bad) {
        RelayOptions x;
        // Without the last argument no key counts as already set, so each bad value is really
        // looked at.
        auto e = ApplyConfig(c.config, x);
        ASSERT_TRUE(e) << c.config.dump();
        EXPECT_NE(e->find(c.error), std::string::npos) << *e;
    }
}
