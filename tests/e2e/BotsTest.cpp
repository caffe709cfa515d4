// tallowmere-bots against the shipped sandbox server and relay: twenty bots sign up, are matched through
// the relay and fight each other until their time is up. No bot meets an error, every battle is printed
// once with both of its sides, and the server holds exactly those battles, settled for both players.
//
// The battles are short (two turns of eight seconds, served as the master data) so the run stays short;
// everything else is the game's own. The server takes every bot's sign-up from one address and hashes
// all their passwords at once, so a loaded machine does not turn a sign-in away as busy.
#include "E2eSupport.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace Tallowmere::Testing;

namespace {

constexpr int kBots = 20;
constexpr double kSeconds = 20;

// The repository's master documents with short battles.
std::filesystem::path ShortBattleMaster(const std::filesystem::path& into) {
    std::filesystem::copy(SourceDir() / "data" / "master", into, std::filesystem::copy_options::recursive);
    nlohmann::json common;
    std::ifstream(into / "Common") >> common;
    common["TurnTime"] = 8.0;
    common["MaxTurnCount"] = 2;
    std::ofstream(into / "Common") << common.dump(2);
    return into;
}

std::vector<nlohmann::json> Lines(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
}

class BotsTest : public ::testing::Test {
protected:
    TempDir masterDir;
    Sandbox sandbox{
        SandboxOptions{ShortBattleMaster(masterDir / "master"),
                       {"--signups-per-address", "1000", "--password-hashes", std::to_string(kBots)}}};
};

} // namespace

TEST_F(BotsTest, TwentyBotsFightThroughTheRelayAndReportEveryBattleOnBothSides) {
    ASSERT_TRUE(sandbox.Ready());
    const ProcessResult run = RunProcess(
        TM_BOTS,
        {"--count", std::to_string(kBots), "--mode", "free", "--seconds", std::to_string(kSeconds), "--api",
         sandbox.ApiUrl(), "--relay", sandbox.RelayAddress(), "--app-id", Sandbox::kAppId, "--grace", "120"},
        kSeconds + 240);
    ASSERT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find(": error:"), std::string::npos) << run.err;

    std::set<int64_t> rooms;
    std::map<std::string, int> battlesOf;
    const std::vector<nlohmann::json> battles = Lines(run.out);
    for (const nlohmann::json& b : battles) {
        ASSERT_TRUE(b.is_object()) << run.out;
        ASSERT_EQ(b["bots"].size(), 2u) << b;
        const nlohmann::json& first = b["bots"][0];
        const nlohmann::json& second = b["bots"][1];
        EXPECT_LT(first["name"].get<std::string>(), second["name"].get<std::string>()) << b;
        const std::set<std::string> results{first["result"], second["result"]};
        EXPECT_TRUE(results == std::set<std::string>({"WIN", "LOSE"}) ||
                    results == std::set<std::string>{"DRAW"})
            << b;
        EXPECT_EQ(b["mode"], "free");
        EXPECT_GE(b["turns"].get<int>(), 1) << b;
        EXPECT_LE(b["turns"].get<int>(), 2) << b;
        EXPECT_GT(b["seconds"].get<double>(), 0) << b;
        EXPECT_TRUE(rooms.insert(b["room"].get<int64_t>()).second) << "room printed twice: " << b;
        ++battlesOf[first["name"]];
        ++battlesOf[second["name"]];
    }
    // How many pairs meet within the time depends on the machine's load; half of the bots at least do.
    EXPECT_GE(battlesOf.size(), static_cast<size_t>(kBots / 2)) << run.err;

    // The server settled each printed battle for both of its players, and no other battle.
    const auto settled =
        sandbox.Query("SELECT COUNT(*) FROM battles WHERE state = 'complete' AND mode = 'free'");
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(std::stoul(settled[0][0]), 2 * battles.size()) << run.out << run.err;
    const auto signedUp = sandbox.Query("SELECT COUNT(*) FROM users");
    EXPECT_EQ(signedUp[0][0], std::to_string(kBots));
}
