#pragma once
// The economy end to end: the sandbox server as a process with a fresh data folder, a player signed up
// through the start screen and named, the headless client running automation scripts against it, and
// helpers to arrange the server's state and read the scripts' dumps.
#include "SandboxProcesses.h"
#include "SqliteStorage.h"
#include "net/Json.h"
#include "platform/Storage.h"

#include <httplib.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace Tallowmere::Testing {

using nlohmann::json;

class EconomyFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<SandboxServer>(dir / "server", SourceDir() / "data" / "master");
        ASSERT_TRUE(server->Ready()) << server->Failure();
        ClientRun first = Run("first_start_signup.json");
        ASSERT_EQ(first.exitCode, 0) << Explain(first);
        http = std::make_unique<httplib::Client>(server->Url());
        auto r = http->Post("/login", R"({"email":"hero@example.com","password":"candle-light"})",
                            "application/json");
        ASSERT_TRUE(r && r->status == 200);
        token = json::parse(r->body).value("access_token", "");
        // The player has chosen a name: the first-visit popup does not come again.
        ASSERT_EQ(Send("PUT", "/users/me", R"({"display_name":"ろうそく"})").first, 200);
    }
    ClientRun Run(const std::string& script, const std::vector<std::string>& extra = {}) {
        return RunClientScript(*server, dir / "client", ScriptFile(script), dir.Path(), 120, extra);
    }
    // The same as another player, whose client keeps its data in clientDir.
    ClientRun RunAs(const std::string& clientDir, const std::string& script) {
        return RunClientScript(*server, dir / clientDir, ScriptFile(script), dir.Path());
    }
    // A second named player signed in on a client of its own (its token stored as a client stores it);
    // its token.
    std::string SecondPlayer(const std::string& mail, const std::string& name, const std::string& clientDir) {
        std::string body = json{{"email", mail}, {"password", "candle-light"}}.dump();
        http->Post("/register/game", body, "application/json");
        auto r = http->Post("/login", body, "application/json");
        EXPECT_TRUE(r && r->status == 200);
        std::string other = r ? json::parse(r->body, nullptr, false).value("access_token", "") : "";
        httplib::Headers auth{{"Authorization", "Bearer " + other}};
        http->Put("/users/me", auth, json{{"display_name", name}}.dump(), "application/json");
        std::filesystem::create_directories(dir / clientDir);
        EXPECT_TRUE(Platform::WriteFileAtomically(dir / clientDir / "credentials.json",
                                                  json{{"access_token", other}}.dump(), true));
        return other;
    }
    json GetAs(const std::string& who, const std::string& path) {
        auto r = http->Get(path, httplib::Headers{{"Authorization", "Bearer " + who}});
        return r ? json::parse(r->body, nullptr, false) : json();
    }
    double ArkOf(const std::string& who) {
        json b = GetAs(who, "/users/me")["draw_points"];
        return b["free_ark"].get<double>() + b["paid_ark"].get<double>();
    }
    std::string Explain(const ClientRun& r) { return ExplainRun(r, *server); }
    std::pair<int, json> Send(const std::string& method, const std::string& path,
                              const std::string& body = "") {
        httplib::Headers auth{{"Authorization", "Bearer " + token}};
        httplib::Result r = method == "GET"   ? http->Get(path, auth)
                            : method == "PUT" ? http->Put(path, auth, body, "application/json")
                                              : http->Post(path, auth, body, "application/json");
        if (!r) return {0, json()};
        return {r->status, json::parse(r->body, nullptr, false)};
    }
    json Get(const std::string& path) { return Send("GET", path).second; }
    double Ark() {
        json b = Get("/users/me")["draw_points"];
        return b["free_ark"].get<double>() + b["paid_ark"].get<double>();
    }
    // A state no single request makes, written into the server's database beside it.
    void Sql(const std::string& statement) {
        std::string error;
        auto storage = Server::OpenSqliteStorage(dir / "server" / "tallowmere.sqlite3", 1, &error);
        ASSERT_TRUE(storage) << error;
        storage->Write([&](Server::SqlSession& s) { s.Execute(statement); });
    }
    // One number the server's database holds (what no request shows).
    double SqlNumber(const std::string& query) {
        std::string error;
        auto storage = Server::OpenSqliteStorage(dir / "server" / "tallowmere.sqlite3", 1, &error);
        EXPECT_TRUE(storage) << error;
        double value = 0;
        if (storage)
            storage->Read([&](Server::SqlSession& s) {
                if (auto row = s.QueryOne(query); row && !row->IsNull(0)) value = row->Real(0);
            });
        return value;
    }
    json Dump(const std::string& file) {
        auto text = Platform::ReadFile(dir / file);
        return text ? json::parse(*text, nullptr, false) : json();
    }

    TempDir dir;
    std::unique_ptr<SandboxServer> server;
    std::unique_ptr<httplib::Client> http;
    std::string token;
};

// The first node of that name in a dump (depth first), or null; shownOnly skips what is hidden.
inline const json* NodeIn(const json& node, const std::string& name, bool shownOnly = false) {
    if (node.is_array()) {
        for (const json& n : node)
            if (const json* found = NodeIn(n, name, shownOnly)) return found;
        return nullptr;
    }
    if (!node.is_object() || (shownOnly && !node.value("active", true))) return nullptr;
    if (node.value("name", "") == name) return &node;
    if (auto it = node.find("children"); it != node.end()) return NodeIn(*it, name, shownOnly);
    return nullptr;
}

// The text of the first shown node of that name.
inline std::string TextIn(const json& node, const std::string& name) {
    const json* n = NodeIn(node, name, true);
    return n ? n->value("text", "") : "<missing " + name + ">";
}

// Every tile of the card list in a dump: its name and whether its "new" mark shows.
inline void Tiles(const json& node, std::vector<std::pair<std::string, bool>>& out) {
    if (node.is_array()) {
        for (const json& n : node)
            Tiles(n, out);
        return;
    }
    if (!node.is_object()) return;
    if (node.value("name", "").rfind("Card_", 0) == 0 && node.value("active", false)) {
        const json* isNew = NodeIn(node, "Text_New");
        out.emplace_back(TextIn(node, "Text_Name"), isNew && isNew->value("active", false));
        return;
    }
    if (auto it = node.find("children"); it != node.end()) Tiles(*it, out);
}

// Card names in Japanese by id, from the master set the server serves.
inline std::map<int, std::string> CardNames() {
    std::map<int, std::string> names;
    auto text = Platform::ReadFile(SourceDir() / "data" / "master" / "CardWord");
    for (const json& w : json::parse(text.value_or("[]"), nullptr, false))
        for (const json& d : w.value("Data", json::array()))
            if (d.value("Lang", "") == "ja") names[w.value("Id", 0)] = d.value("Name", "");
    return names;
}

} // namespace Tallowmere::Testing
