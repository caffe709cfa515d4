// The tutorial end to end: the real client, headless, against the real sandbox server. A new player signs
// up, starts the client again, names themselves and answers yes to the tutorial of the first sign-in;
// the script then plays the tutorial with the keys as a player would (each explanation popup in order,
// the frozen turn timer, the refused empty card selection) into an ordinary timed training turn, and
// leaves for the home screen.
#include "SandboxProcesses.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

TEST(TutorialScriptTest, TheFirstSignInsYesPlaysTheWholeTutorialInTheClient) {
    TempDir dir;
    SandboxServer server(dir / "server", SourceDir() / "data" / "master");
    ASSERT_TRUE(server.Ready()) << server.Failure();
    auto explain = [&](const ClientRun& r) {
        return "stdout:\n" + r.out + "\nstderr:\n" + r.err.substr(0, 6000) + "\nserver log:\n" +
               server.Log().substr(0, 3000);
    };
    ClientRun signup =
        RunClientScript(server, dir / "client", ScriptFile("first_start_signup.json"), dir.Path());
    ASSERT_EQ(signup.exitCode, 0) << explain(signup);
    ClientRun tutorial =
        RunClientScript(server, dir / "client", ScriptFile("tutorial_first_login.json"), dir.Path(), 180);
    EXPECT_EQ(tutorial.exitCode, 0) << explain(tutorial);
    EXPECT_EQ(server.Log().find("/battles/complete"), std::string::npos) << "training sends no report";
}
