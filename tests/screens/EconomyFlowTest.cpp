// The gacha and the shops end to end: the real client, headless, runs the automation scripts of scripts/
// against the real sandbox server (its own process, free ports, a fresh data folder): one draw and a
// ten-draw from the home screen's gacha button with the cards then in the collection, the recovery item
// bought in the item shop and used from the home screen's battle-point popup, a purchase over the limit
// refused with the server's message and nothing charged, and ARK bought through the payment gateway.
#include "SandboxProcesses.h"
#include "SqliteStorage.h"
#include "platform/Storage.h"

#include <httplib.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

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
    std::string Explain(const ClientRun& r) {
        return "stdout:\n" + r.out + "\nstderr:\n" + r.err.substr(0, 6000) + "\nserver log:\n" +
               server->Log().substr(0, 3000);
    }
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
    json Dump(const std::string& file) {
        auto text = Platform::ReadFile(dir / file);
        return text ? json::parse(*text, nullptr, false) : json();
    }

    TempDir dir;
    std::unique_ptr<SandboxServer> server;
    std::unique_ptr<httplib::Client> http;
    std::string token;
};

// The first node of that name in a dump (depth first), or null.
const json* NodeIn(const json& node, const std::string& name) {
    if (node.is_array()) {
        for (const json& n : node)
            if (const json* found = NodeIn(n, name)) return found;
        return nullptr;
    }
    if (!node.is_object()) return nullptr;
    if (node.value("name", "") == name) return &node;
    if (auto it = node.find("children"); it != node.end()) return NodeIn(*it, name);
    return nullptr;
}

std::string TextIn(const json& node, const std::string& name) {
    const json* n = NodeIn(node, name);
    return n ? n->value("text", "") : "<missing " + name + ">";
}

// Every tile of the card list in a dump: its name and whether its "new" mark shows.
void Tiles(const json& node, std::vector<std::pair<std::string, bool>>& out) {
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
std::map<int, std::string> CardNames() {
    std::map<int, std::string> names;
    auto text = Platform::ReadFile(SourceDir() / "data" / "master" / "CardWord");
    for (const json& w : json::parse(text.value_or("[]"), nullptr, false))
        for (const json& d : w.value("Data", json::array()))
            if (d.value("Lang", "") == "ja") names[w.value("Id", 0)] = d.value("Name", "");
    return names;
}

TEST_F(EconomyFlowTest, OneDrawAndATenDrawAreRevealedAndTheCardsAreInTheCollection) {
    Sql("UPDATE users SET gacha_points = 600");
    std::map<int, int> before;
    for (const json& c : Get("/cards"))
        before[c["card_id"]] = c["quantity"];

    ClientRun r = Run("gacha_draws.json");
    ASSERT_EQ(r.exitCode, 0) << Explain(r);

    // What the reveals showed is what the collection gained.
    std::map<std::string, int> shown;
    json one = Dump("gacha_single.json"), ten = Dump("gacha_ten.json");
    const json* single = NodeIn(one, "SingleCardThumb");
    ASSERT_NE(single, nullptr);
    ++shown[TextIn(*single, "TextName")];
    for (int i = 0; i < 10; ++i) {
        const json* slot = NodeIn(ten, "Slot_" + std::to_string(i));
        ASSERT_NE(slot, nullptr) << i;
        ++shown[TextIn(*slot, "Text_Name")];
    }
    std::map<int, std::string> names = CardNames();
    std::map<std::string, int> gained;
    std::set<std::string> marked;
    for (const json& c : Get("/cards")) {
        int id = c["card_id"], n = c["quantity"].get<int>() - before[id];
        if (n > 0) gained[names[id]] += n;
        if (c.value("item_new", false)) marked.insert(names[id]);
    }
    EXPECT_EQ(gained, shown);
    EXPECT_EQ(Get("/users/me")["draw_points"]["gacha_points"], 50);

    // The card list marks exactly the cards new to the player.
    std::vector<std::pair<std::string, bool>> tiles;
    Tiles(Dump("collection.json"), tiles);
    ASSERT_FALSE(tiles.empty());
    for (const auto& [name, isNew] : tiles)
        EXPECT_EQ(isNew, marked.count(name) > 0) << name;
}

TEST_F(EconomyFlowTest, TheRecoveryItemIsBoughtInTheItemShopAndUsedFromTheHomeScreen) {
    // No battle points left, the next one in twenty minutes.
    Sql("UPDATE users SET battle_points = 0, bp_next_at = CAST(strftime('%s','now') AS INTEGER) + 1200");
    ClientRun r = Run("shop_potion_use.json");
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    EXPECT_DOUBLE_EQ(Ark(), 950);
    for (const json& item : Get("/items/list"))
        EXPECT_NE(item["item_id"], 1) << "the potion was used";
    EXPECT_EQ(Get("/shops/history/item").size(), 1u);
}

TEST_F(EconomyFlowTest, APurchaseOverTheLimitIsRefusedWithTheServersMessageAndNothingIsCharged) {
    ClientProcess client(*server, dir / "client", ScriptFile("shop_over_limit.json"), dir.Path());
    // While the confirmation is open, the three allowed are bought elsewhere.
    ASSERT_TRUE(WaitForFile(dir / "confirm_open.json"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Send("POST", "/shops/1/3").first, 200);
    ClientRun r = client.Wait();
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    EXPECT_DOUBLE_EQ(Ark(), 550);
    EXPECT_EQ(Get("/shops/history/item").size(), 3u);
}

TEST_F(EconomyFlowTest, ArkBoughtOnThePaymentGatewaysPageArrivesInTheBalance) {
    ClientRun r = Run("ark_purchase.json", {"--start", "ARKShopScene"});
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    EXPECT_EQ(Get("/users/me")["draw_points"]["paid_ark"], 1000.0);
    json history = Get("/shops/history/ark");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["quantity"], 1000);
}

} // namespace
