// The account and language flows end to end: the real client, headless, runs the automation scripts of
// scripts/ against the real sandbox server (its own process, free ports, a fresh data folder). The first
// sign-in in English lands on an English home screen; the profile changes the password (the new one
// signs in), links a mail login to an account without one, sends a phone number typed with blanks and a
// leading 0; the language goes back to Japanese without a restart; both the profile and the help open
// from the home screen's bar and menu and return home.
#include "Mailbox.h"
#include "SandboxProcesses.h"
#include "SqliteStorage.h"
#include "platform/Labels.h"
#include "platform/Storage.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

class AccountScriptTest : public ::testing::Test {
protected:
    ClientRun Run(const std::string& script, const std::vector<std::string>& extra = {}) {
        return RunClientScript(*server, dir / "client", ScriptFile(script), dir.Path(), 120, extra);
    }
    std::string Explain(const ClientRun& r) { return ExplainRun(r, *server); }
    void SetUp() override {
        server = std::make_unique<SandboxServer>(dir / "server", SourceDir() / "data" / "master");
        ASSERT_TRUE(server->Ready()) << server->Failure();
        ClientRun first = Run("first_start_signup.json");
        ASSERT_EQ(first.exitCode, 0) << Explain(first);
    }
    // A request of the running server's database (beside the server, as the server's own tests do).
    void Sql(const std::function<void(Server::SqlSession&)>& work) {
        std::string error;
        auto storage = Server::OpenSqliteStorage(dir / "server" / "tallowmere.sqlite3", 1, &error);
        ASSERT_TRUE(storage) << error;
        storage->Write(work);
    }
    int SignInStatus(const std::string& mail, const std::string& password) {
        httplib::Client http(server->Url());
        auto r =
            http.Post("/login", json{{"email", mail}, {"password", password}}.dump(), "application/json");
        return r ? r->status : 0;
    }
    void Named() {
        Sql([](Server::SqlSession& s) {
            s.Execute("UPDATE users SET first_login = 0, display_name = 'ろうそく'", {});
        });
    }
    // Every active text under a dumped node, with its path.
    static void Texts(const json& node, const std::string& path,
                      std::vector<std::pair<std::string, std::string>>& out) {
        if (!node.is_object() || !node.value("active", true)) return;
        std::string here = path + "/" + node.value("name", "");
        if (node.contains("text") && node["text"].is_string())
            out.emplace_back(here, node["text"].get<std::string>());
        if (auto it = node.find("children"); it != node.end())
            for (const json& c : *it)
                Texts(c, here, out);
    }
    TempDir dir;
    std::unique_ptr<SandboxServer> server;
};

} // namespace

TEST_F(AccountScriptTest, TheFirstSignInInEnglishLandsOnAnEnglishHomeScreen) {
    ClientRun r = Run("first_login_english.json");
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    auto dump = json::parse(Platform::ReadFile(dir / "home_english.json").value_or("[]"), nullptr, false);
    ASSERT_TRUE(dump.is_array() && !dump.empty());
    std::vector<std::pair<std::string, std::string>> texts;
    for (const json& top : dump)
        Texts(top, "", texts);
    ASSERT_GT(texts.size(), 20u);
    for (const auto& [path, text] : texts)
        EXPECT_FALSE(Platform::Labels::HasJapanese(text)) << path << ": " << text;
}

TEST_F(AccountScriptTest, ThePasswordChangedInTheProfileSignsIn) {
    Named();
    ClientRun r = Run("profile_password.json");
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    EXPECT_EQ(SignInStatus("hero@example.com", "candle-light"), 401);
    EXPECT_EQ(SignInStatus("hero@example.com", "wax-and-wick"), 200);
}

TEST_F(AccountScriptTest, AMailLoginIsLinkedToAnAccountMadeWithoutOne) {
    Named();
    Sql([](Server::SqlSession& s) { s.Execute("DELETE FROM logins", {}); });
    ClientRun r = Run("profile_link_mail.json");
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    EXPECT_EQ(SignInStatus("linked@example.com", "lamp-oil"), 200);
}

TEST_F(AccountScriptTest, APhoneNumberWithBlanksAndALeadingZeroIsSentWithJapansCode) {
    Named();
    ClientRun r = Run("profile_phone.json");
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    std::string sent =
        Platform::ReadFile(Server::Mailbox(dir / "server" / "mailbox").FileOf("+819012345678")).value_or("");
    EXPECT_FALSE(sent.empty()) << "the server sent its code to +819012345678\n"
                               << server->Log().substr(0, 3000);
}

TEST_F(AccountScriptTest, BackToJapaneseWithoutARestartAndBothScreensOpenFromHome) {
    Named();
    // An English player (this run's language), who then picks Japanese in the profile.
    ClientRun r = Run("profile_language.json", {"--lang", "en"});
    EXPECT_EQ(r.exitCode, 0) << Explain(r);
}
