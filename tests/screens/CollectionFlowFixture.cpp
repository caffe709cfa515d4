/*
 * Starts a sandbox server with a signed-up player and runs the real client against it with scripts
 * built by the tests. The server must be ready before the HTTP client and the sign-up, which use
 * its address. SignUp leaves the access token in a client folder, and Run passes such a folder to
 * the client, which signs in from it. Tests read the player's state through Get and change it
 * through Sql, which opens the server's own database file.
 */
#include "CollectionFlowFixture.h"

#include "platform/Storage.h"

#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace Tallowmere::Testing {

using nlohmann::json;

std::filesystem::path SampleMaster() {
    return SourceDir() / "data" / "master";
}

// A file that cannot be read gives a null value and bad JSON gives a discarded one; neither
// throws, so callers check the type first.
json ReadJsonFile(const std::filesystem::path& file) {
    auto text = Platform::ReadFile(file);
    return text ? json::parse(*text, nullptr, false) : json();
}

// The cards are read once per process, so the returned reference stays valid. An unknown id gives
// an empty object, from which Rarity gets 0.
const json& MasterCard(int cardId) {
    static const json cards = ReadJsonFile(SampleMaster() / "Cards");
    static const json none = json::object();
    for (const json& c : cards)
        if (c["CardId"] == cardId) return c;
    return none;
}

int Rarity(int cardId) {
    return MasterCard(cardId).value("Rarity", 0);
}

void CollectionFlowTest::SetUp() {
    server = std::make_unique<SandboxServer>(dir / "server", SampleMaster());
    ASSERT_TRUE(server->Ready()) << server->Failure();
    http = std::make_unique<httplib::Client>(server->Url());
    http->set_read_timeout(30, 0);
    me = SignUp("cards@example.com", dir / "client");
    token = me.token;
}

// The checks are EXPECT because ASSERT cannot be used in a function that returns a value. A failed
// login returns a player without a token.
Player CollectionFlowTest::SignUp(const std::string& email, const std::filesystem::path& client) {
    const std::string body = fmt::format(R"({{"email": "{}", "password": "candle-light"}})", email);
    auto made = http->Post("/register/game", body, "application/json");
    EXPECT_TRUE(made && made->status == 201) << (made ? made->body : "no answer");
    auto login = http->Post("/login", body, "application/json");
    EXPECT_TRUE(login && login->status == 200);
    Player p;
    if (!login || login->status != 200) return p;
    p.token = json::parse(login->body)["access_token"].get<std::string>();
    // The client signs in with the stored token (no secret service in tests: the 0600 file).
    if (!client.empty()) Platform::FileCredentialStore(client).Set("access_token", p.token);
    // "user_id" is written as a numeric text.
    json user = Get("/users/me", p);
    const json& id = user["user_id"];
    EXPECT_TRUE(id.is_string() || id.is_number_integer()) << user.dump();
    if (id.is_string()) p.id = std::stoll(id.get<std::string>());
    if (id.is_number_integer()) p.id = id.get<int64_t>();
    return p;
}

// A status other than 200 fails the test but the body is still returned; no answer gives null.
json CollectionFlowTest::Get(const std::string& path, const Player& who) {
    auto r = http->Get(path, {{"Authorization", "Bearer " + who.token}});
    EXPECT_TRUE(r && r->status == 200) << path << (r ? " " + r->body : "");
    return r ? json::parse(r->body, nullptr, false) : json();
}

// A failed ASSERT leaves only this function, so the calling test goes on.
void CollectionFlowTest::Sql(const std::function<void(Server::SqlSession&)>& work) {
    std::string error;
    auto storage = Server::OpenSqliteStorage(dir / "server" / "tallowmere.sqlite3", 1, &error);
    ASSERT_TRUE(storage) << error;
    storage->Write(work);
}

ClientRun CollectionFlowTest::Run(const std::string& start, const json& steps,
                                  const std::filesystem::path& client) {
    json script = json::array({
        {{"wait_for", "InitialScene/Button_ClickToStart"}, {"timeout", 30}},
        {{"click", "InitialScene/Button_ClickToStart"}},
        {{"wait_for", "RootScene"}, {"timeout", 30}},
    });
    for (const json& step : steps)
        script.push_back(step);
    // The counter is shared by all tests of the process, so a second run never overwrites an
    // earlier script.
    static int runs = 0;
    auto file = dir / fmt::format("{}_{}.json", start, ++runs);
    // The temporary stream closes at the end of this statement, so the script is complete before
    // the client reads it.
    std::ofstream(file) << script.dump(1);
    return RunClientScript(*server, client.empty() ? dir / "client" : client, file, dir.Path(), 120,
                           {"--start", start});
}

// An allowed text excuses any error or warning line that contains it.
void CollectionFlowTest::ExpectCleanLog(const ClientRun& r, const std::vector<std::string>& allowed) {
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" error ") == std::string::npos && line.find(" warning ") == std::string::npos)
            continue;
        bool ok = false;
        for (const std::string& a : allowed)
            ok = ok || line.find(a) != std::string::npos;
        EXPECT_TRUE(ok) << line;
    }
}

std::string CollectionFlowTest::Explain(const ClientRun& r) const {
    return "stdout:\n" + r.out + "\nstderr:\n" + r.err.substr(0, 8000) + "\nserver log:\n" +
           server->Log().substr(0, 2000);
}

} // namespace Tallowmere::Testing
