// The tallowmere-relay program as it is run: command line and config file, the readiness line, two real
// clients through it, a clean stop on SIGTERM, and clear failures on bad settings.
#include "RelayOptions.h"
#include "RelayTestSupport.h"
#include "support/Process.h"

#include <csignal>
#include <fstream>

using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;
using Tallowmere::Relay::RelayOptions;

namespace {

// The relay program in a child process.
class RelayProgram : public Process {
public:
    explicit RelayProgram(const std::vector<std::string>& args)
        : Process(BinaryDir() / "relay" / "tallowmere-relay", args) {}
    // The wait is bounded, so a program that hangs fails its test instead of stalling the run; the
    // bad-settings test below reads -1 as "did not end".
    int Exit(double seconds = 10) { return WaitExit(seconds); }
};

// The port of a "listening on 127.0.0.1:PORT" line, or 0.
int PortOf(const std::string& line) {
    const std::string prefix = "listening on 127.0.0.1:";
    // Searching backwards from position 0 can match only there, which makes this a starts-with
    // check. A line with nothing after the colon is refused here, because the digit check accepts
    // an empty string and std::stoi would then throw.
    if (line.rfind(prefix, 0) != 0 || line.size() == prefix.size()) return 0;
    std::string digits = line.substr(prefix.size());
    // The parameter is an unsigned char because std::isdigit is undefined for negative values
    // other than EOF. Anything but digits after the colon gives 0, so a line ending in ":41873"
    // yields 41873 and one ending in ":41873 ok" yields 0.
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) return 0;
    return std::stoi(digits);
}

} // namespace

class RelayProgramTest : public RelayTest {
protected:
    TempDir dir;
};

TEST_F(RelayProgramTest, TheProgramRelaysBetweenTwoClientsAndStopsCleanly) {
    auto config = dir / "relay.json";
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // written and closed before the program starts and reads it.
    std::ofstream(config) << nlohmann::json{
        {"port", 8490},
        {"app-id", kTestAppId},
        {"regions", {"local", "asia"}},
        {"max-message-size", 2048},
        {"log-level", "warn"}}.dump();
    // Port 0 asks the system for a free port, so the test needs no fixed one, and it differs from
    // the 8490 in the file, which shows which source won.
    RelayProgram program({"--config", config.string(), "--port", "0", "--api", api.Url()});
    ASSERT_TRUE(program.Started());
    std::string line = program.FirstLine();
    int port = PortOf(line);
    ASSERT_NE(port, 0) << "stdout: " << line << "\nstderr: " << program.Stderr();
    EXPECT_NE(port, 8490) << "the command line wins over the config file";

    auto a = Connected("tok-a", port);
    EXPECT_EQ(a->client.Regions().size(), 2u) << "regions from the config file";
    EXPECT_EQ(a->client.UserId(), "user-a");
    ASSERT_TRUE(a->client.CreateRoom({}));
    ASSERT_TRUE(RunUntil([&] { return a->client.InRoom(); }));
    auto b = Connected("tok-b", port);
    ASSERT_TRUE(b->client.JoinRoom(a->client.Room()->name));
    ASSERT_TRUE(RunUntil([&] { return b->client.InRoom(); }));
    // A frame runs after event 0 and then after every seventh, so several events are raised
    // between frames; the last three, 197 to 199, are left to RunUntil below.
    for (int i = 0; i < 200; ++i) {
        a->client.RaiseEvent(1, {i, i % 3});
        if (i % 7 == 0) Frames(1);
    }
    ASSERT_TRUE(RunUntil([&] { return b->record.events.size() == 200; }));
    // The contents carry their index, so a lost, repeated or swapped event shows up: event 5 must
    // read [5, 2].
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(b->record.events[i].content, (ContentArray{i, i % 3}));
    EXPECT_EQ(b->record.events[0].senderActor, a->client.Room()->localActor);

    ExpectError("more than the relay accepts");
    // The text alone, at 2100 characters, is past the 2048 set in the file, so the call has to
    // return false whatever the encoding adds.
    EXPECT_FALSE(a->client.RaiseEvent(1, {std::string(2100, 'x')})) << "the size limit of the config file";

    program.Signal(SIGTERM);
    ASSERT_TRUE(RunUntil([&] { return !a->record.disconnects.empty() && !b->record.disconnects.empty(); }));
    EXPECT_EQ(a->record.disconnects[0], RelayDisconnectCause::ServerShutdown);
    EXPECT_EQ(b->record.disconnects[0], RelayDisconnectCause::ServerShutdown);
    EXPECT_EQ(program.Exit(), 0) << program.Stderr();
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
    // Each reason is a fragment naming the option, key or problem, so the wording around it may
    // change. 70000 is past 65535, the highest port, and the misspelt 'prot' must be reported
    // instead of being ignored.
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
        // -1 is non-zero too, so the check above would take a hanging program for a proper
        // refusal.
        EXPECT_NE(status, -1) << c.args[0] << " did not end";
        EXPECT_EQ(program.Stdout().find("listening"), std::string::npos);
        EXPECT_NE(program.Stderr().find(c.reason), std::string::npos)
            << c.args[0] << ": " << program.Stderr();
    }
}

TEST_F(RelayProgramTest, ATakenPortIsReportedAndTheProgramEnds) {
    RelayProgram program({"--port", std::to_string(relay->Port()), "--api", api.Url()});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Exit(), 1);
    EXPECT_NE(program.Stderr().find("cannot listen"), std::string::npos) << program.Stderr();
    EXPECT_TRUE(program.Stdout().empty());
}

TEST(RelayOptionsTest, AConfigFileFillsWhatTheCommandLineLeavesOpen) {
    RelayOptions o;
    o.port = 9000; // as if given on the command line
    // The last argument names the settings that are already fixed: port stays at 9000 although the
    // file says 7000, while the others are taken from the file.
    auto err = ApplyConfig(nlohmann::json{{"port", 7000},
                                          {"host", "0.0.0.0"},
                                          {"regions", "eu,asia"},
                                          {"login-timeout", 2.5},
                                          {"max-rooms-per-peer", 3}},
                           o, {"port"});
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.host, "0.0.0.0");
    // The text is split at commas here, while the program test above gives the same setting as a
    // JSON list; both forms are accepted.
    EXPECT_EQ(o.regions, (std::vector<std::string>{"eu", "asia"}));
    EXPECT_EQ(o.loginTimeout, 2.5);
    EXPECT_EQ(o.maxRoomsPerPeer, 3);
    EXPECT_FALSE(Validate(o));

    struct Case {
        nlohmann::json config;
        std::string error;
    };
    const Case bad[] = {
        {nlohmann::json::array(), "one JSON object"},       {{{"port", -1}}, "'port' is out of range"},
        {{{"port", 1.5}}, "'port' must be a whole number"}, {{{"regions", {1, 2}}}, "'regions' must be"},
        {{{"app-id", 5}}, "'app-id' must be a text"},       {{{"login-timeout", "soon"}}, "'login-timeout'"},
    };
    for (auto& c : bad) {
        RelayOptions x;
        // With no third argument no setting is held back, so each bad value reaches its check.
        auto e = ApplyConfig(c.config, x);
        ASSERT_TRUE(e) << c.config.dump();
        EXPECT_NE(e->find(c.error), std::string::npos) << *e;
    }
}
