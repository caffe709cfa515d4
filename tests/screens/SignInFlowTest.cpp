// Start-up and sign-in end to end: the real client, headless, runs the automation scripts of scripts/
// against the real sandbox server on free ports with a fresh data folder. First start (load to 13 of 13,
// the form, account creation, sign-in, the root screen), the next start with the stored token, a wrong
// password, maintenance, and a master document that cannot be read.
#include "SandboxProcesses.h"
#include "platform/Storage.h"

#include <functional>
#include <nlohmann/json.hpp>

using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

std::filesystem::path SampleMaster() {
    return SourceDir() / "data" / "master";
}

json ReadDump(const std::filesystem::path& file) {
    auto text = Tallowmere::Platform::ReadFile(file);
    return text ? json::parse(*text, nullptr, false) : json();
}

class SignInFlowTest : public ::testing::Test {
protected:
    // The client keeps its preferences and token in its own folder across runs.
    ClientRun Run(const SandboxServer& server, const std::string& script,
                  const std::string& client = "client") {
        return RunClientScript(server, dir / client, ScriptFile(script), dir.Path());
    }
    static std::string Explain(const ClientRun& r, const SandboxServer& server) {
        return "stdout:\n" + r.out + "\nstderr:\n" + r.err.substr(0, 6000) + "\nserver log:\n" +
               server.Log().substr(0, 3000);
    }
    TempDir dir;
};

} // namespace

TEST_F(SignInFlowTest, ANewPlayerCreatesAnAccountSignsInAndTheNextStartUsesTheStoredToken) {
    SandboxServer server(dir / "server", SampleMaster());
    ASSERT_TRUE(server.Ready()) << server.Failure();

    ClientRun first = Run(server, "first_start_signup.json");
    ASSERT_EQ(first.exitCode, 0) << Explain(first, server);

    // The bar stood at exactly 1 when the thirteenth document was in.
    json loaded = ReadDump(dir / "loaded.json");
    const json* progress = FindInDump(loaded, "Progress");
    ASSERT_NE(progress, nullptr) << loaded.dump().substr(0, 2000);
    EXPECT_EQ(progress->value("fill", -1.0), 1.0);
    // Empty fields were painted red.
    json empty = ReadDump(dir / "empty_fields.json");
    for (const char* field : {"Input_Mail", "Input_Pass"}) {
        const json* node = FindInDump(empty, field);
        ASSERT_NE(node, nullptr) << field;
        EXPECT_EQ(node->value("color", ""), "#FF3333FF") << field;
    }
    EXPECT_NE(server.Log().find("account"), std::string::npos) << "the account was created on the server";

    ClientRun second = Run(server, "second_start_token.json");
    EXPECT_EQ(second.exitCode, 0) << Explain(second, server);

    // Another device without a token, for the same account.
    ClientRun wrong = Run(server, "wrong_password.json", "other-device");
    EXPECT_EQ(wrong.exitCode, 0) << Explain(wrong, server);
}

TEST_F(SignInFlowTest, UnderMaintenanceThePlayerSeesTheMessageAndStaysOnTheStartScreen) {
    SandboxServer server(dir / "server", SampleMaster(), {"--maintenance", "ただいまメンテナンス中です。"});
    ASSERT_TRUE(server.Ready()) << server.Failure();
    ClientRun r = Run(server, "maintenance.json");
    EXPECT_EQ(r.exitCode, 0) << Explain(r, server);
}

TEST_F(SignInFlowTest, AMasterDocumentThatCannotBeReadShowsItsErrorAndTheRetryButton) {
    auto master = dir / "master";
    std::filesystem::copy(SampleMaster(), master, std::filesystem::copy_options::recursive);
    ASSERT_TRUE(Tallowmere::Platform::WriteFileAtomically(master / "Debuff", "[{\"DebuffId\": 1, "));
    SandboxServer server(dir / "server", master);
    ASSERT_TRUE(server.Ready()) << server.Failure();
    ClientRun r = Run(server, "broken_master.json");
    EXPECT_EQ(r.exitCode, 0) << Explain(r, server);
}
