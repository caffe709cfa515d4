// The ranking screen end to end: the real client, headless, signs in as one of two ranked players of
// the real sandbox server (a process on free ports with a fresh data folder) and opens the rankings from
// the home screen with the automation script scripts/ranking_two_players.json; the dumps it writes show
// both rows, in order, with the player's own row marked.
#include "SandboxProcesses.h"
#include "platform/Storage.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

// A small client of the sandbox server for arranging the players.
class Api {
public:
    explicit Api(const std::string& url) : client_(url) {}
    json Send(const std::string& method, const std::string& path, const json& body,
              const std::string& token = "") {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        std::string text = body.is_null() ? "" : body.dump();
        auto r = method == "PUT" ? client_.Put(path, headers, text, "application/json")
                                 : client_.Post(path, headers, text, "application/json");
        EXPECT_TRUE(r) << method << " " << path;
        if (!r) return json();
        EXPECT_LT(r->status, 300) << method << " " << path << ": " << r->body;
        return json::parse(r->body, nullptr, false);
    }
    // A named player who won `wins` ranked battles against rivalId; its token.
    std::string Player(const std::string& mail, const std::string& name) {
        Send("POST", "/register/game", {{"email", mail}, {"password", "candle-light"}});
        std::string token =
            Send("POST", "/login", {{"email", mail}, {"password", "candle-light"}})["access_token"];
        Send("PUT", "/users/me", {{"display_name", name}}, token);
        return token;
    }
    // The rival begins the battle too and leaves without a report: with no grace time for its report
    // the win is settled alone at once.
    void Win(const std::string& token, const std::string& rival) {
        const std::string room = std::to_string(++rooms_);
        Send("POST", "/battles/matching/ranked", nullptr, token);
        Send("POST", "/battles/begin", {{"opponent_id", UserId(rival)}, {"room_id", room}}, token);
        Send("POST", "/battles/matching/ranked", nullptr, rival);
        Send("POST", "/battles/begin", {{"opponent_id", UserId(token)}, {"room_id", room}}, rival);
        Send("POST", "/battles/complete",
             {{"valid", 1},
              {"disconnected", 0},
              {"victory", 1},
              {"delay_time", 0.0},
              {"fps_log", {{"max", 60}, {"min", 60}, {"average", 60}}},
              {"logs", json::array()}},
             token);
    }
    std::string UserId(const std::string& token) {
        httplib::Headers headers{{"Authorization", "Bearer " + token}};
        auto r = client_.Get("/users/me", headers);
        return r ? json::parse(r->body)["user_id"].get<std::string>() : "";
    }

private:
    httplib::Client client_;
    int rooms_ = 0;
};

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
    Api api(server.Url());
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
