// Automation scripts (platform/automation/ScriptRunner.h) as a player's bug report or a test can bring
// them: read, and when they read, run for a few seconds of frames against the sign-in screen's layout
// (its buttons and input fields, without the screen's behaviour). Files a script would write (dumps,
// screenshots) go to the run's scratch folder. Nothing may crash or hang: every wait is bounded.
#include "FuzzSupport.h"
#include "platform/App.h"
#include "platform/Scenes.h"
#include "platform/automation/ScriptRunner.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

using namespace Tallowmere;
using namespace Tallowmere::Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App& app = Fuzz::HeadlessApp();
    auto script = nlohmann::json::parse(data, data + size, nullptr, false);
    if (script.is_discarded()) return 0;
    std::string error;
    auto steps = Automation::ParseScript(script, error);
    if (!steps) {
        Fuzz::Require(!error.empty(), "a refused script without a reason");
        return 0;
    }
    for (auto& step : *steps)
        if (step.kind == Automation::ScriptStep::Kind::Dump ||
            step.kind == Automation::ScriptStep::Kind::Screenshot)
            step.path = (Fuzz::ScratchFolder() / "script-output").string();
    Scenes::Load("InitialScene", LoadMode::Single);
    Automation::ScriptRunner runner(app, std::move(*steps));
    runner.Run(0.25, 40); // ten seconds of frames at most
    (void)runner.Failure();
    if (app.ApplicationPaused()) app.SetApplicationPaused(false); // the next script starts in the foreground
    return 0;
}
