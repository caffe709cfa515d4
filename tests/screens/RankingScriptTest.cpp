// The ranking screen end to end: the real client, headless, signs in as one of two ranked players of
// the real sandbox server (a process on free ports with a fresh data folder) and opens the rankings from
// the home screen with the automation script scripts/ranking_two_players.json; the dumps it writes show
// both rows, in order, with the player's own row marked.
#include "SandboxProcesses.h"
#include "platform/Storage.h"

#include <nlohmann/json.hpp>

using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

// The rows of the ranking list in a dump, in order: their name texts and whether their mark shows.
void CollectRows(const json& node, std::vector<std::pair<std::string, bool>>& rows) {
    if (node.is_array()) {
        for (const json& n : node)
            CollectRows(n, rows);
        return;
    }
    if (!node.is_object()) return;
    if (node.value("name", "").rfind("Row_", 0) == 0) { // a row of the list
        std::string name;
        bool marked = false;
        std::function<void(const json&)> walk = [&](const json& n) {
            if (n.value("name", "") == "Text_Name") name = n.value("text", "");
            if (n.value("name", "") == "Check") marked = n.value("active", false);
            for (const json& c : n.value("children", json::array()))
                walk(c);
        };
        walk(node);
        rows.emplace_back(name, marked);
        return;
    }
    for (const json& c : node.value("children", json::array()))
        CollectRows(c, rows);
}

std::vector<std::pair<std::string, bool>> RowsOf(const std::filesystem::path& dump) {
    auto text = Tallowmere::Platform::ReadFile(dump);
    std::vector<std::pair<std::string, bool>> rows;
    if (text) CollectRows(json::parse(*text, nullptr, false), rows);
    return rows;
}

TEST(RankingScriptTest, TheRankingScreenListsBothPlayersOfTheSandboxServer) {
    TempDir dir;
    SandboxServer server(dir / "server", SourceDir() / "data" / "master", {"--report-grace", "0"});
    ASSERT_TRUE(server.Ready()) << server.Failure();
    SandboxApi api(server.Url());
    std::string rival = api.Player("rival@example.com", "Rival");
    std::string low = api.Player("low@example.com", "Ember");
    std::string high = api.Player("high@example.com", "Blaze");
    api.Win(low, rival);
    api.Win(high, rival);
    api.Win(high, rival);

    ClientRun run =
        RunClientScript(server, dir / "client", ScriptFile("ranking_two_players.json"), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << "stdout:\n" << run.out << "\nstderr:\n" << run.err.substr(0, 6000);

    using Row = std::pair<std::string, bool>;
    EXPECT_EQ(RowsOf(dir / "ranking_top.json"), (std::vector<Row>{{"Blaze", false}, {"Ember", true}}));
    EXPECT_EQ(RowsOf(dir / "ranking_around.json"), (std::vector<Row>{{"Blaze", false}, {"Ember", true}}));
}

} // namespace
