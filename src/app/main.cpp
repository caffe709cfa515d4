// The Tallowmere client: the window (or --headless), the first screen, and the frame loop paced to the
// target frame rate. With --script it runs an automation script and exits 0 when every step passed, 1
// with the failing step and the tree when one failed.
#include "app/ClientBehaviours.h"
#include "app/ClientOptions.h"
#include "app/DeveloperStart.h"
#include "app/TrainingStart.h"
#include "battleflow/PopupResultHandOver.h"
#include "battleflow/RelayBattleServer.h"
#include "masterdata/DataManager.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/FramePacer.h"
#include "platform/Scenes.h"
#include "platform/automation/ScriptRunner.h"
#include "shell/Navigation.h"
#include "shell/ShellBehaviours.h"
#include "shell/core/GameManager.h"
#include "shell/core/SoundManager.h"

#ifdef TM_WITH_SDL
#include "platform/sdl/SdlBackend.h"
#endif

#include <algorithm>
#include <csignal>
#include <iostream>
#include <optional>

using namespace Tallowmere;
using namespace Tallowmere::Platform;

namespace {

constexpr int kScriptFailed = 1;
constexpr int kUsageError = 2;
constexpr int kNoWindow = 3;
constexpr int kBrokenLink = 4; // a part leads to a screen that does not exist

// Ctrl+C or a terminate signal ends a headless client like closing the window ends the windowed one
// (the window backend turns them into its quit event itself).
volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void OnStopSignal(int) {
    g_stopSignal = 1;
}

std::unique_ptr<PlatformBackend> MakeBackend(const Client::ClientOptions& o, std::string& error) {
    if (o.headless) return nullptr;
#ifdef TM_WITH_SDL
    Sdl::SdlOptions sdl;
    sdl.width = o.width;
    sdl.height = o.height;
    sdl.fontFile = o.font;
    auto backend = std::make_unique<Sdl::SdlBackend>(sdl);
    if (!backend->Ok()) {
        error = backend->Error();
        return nullptr;
    }
    return backend;
#else
    error = "this build has no window backend";
    return nullptr;
#endif
}

} // namespace

int main(int argc, char** argv) {
    Client::ClientOptions options;
    auto parsed = Client::ParseClientOptions(argc, argv, options);
    if (!parsed.run) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message << "\n";
        return parsed.exitCode;
    }

    std::optional<std::vector<Automation::ScriptStep>> script;
    if (!options.script.empty()) {
        std::string error;
        script = Automation::LoadScript(options.script, error);
        if (!script) {
            std::cerr << "tallowmere: " << error << "\n";
            return kUsageError;
        }
    }

    std::string windowError;
    auto backend = MakeBackend(options, windowError);
    if (!options.headless && !backend) {
        std::cerr << "tallowmere: " << windowError << " (run with --headless to play without a window)\n";
        return kNoWindow;
    }

    AppConfig config;
    config.width = options.width;
    config.height = options.height;
    if (!options.data.empty()) config.dataDir = options.data;
    Platform::App app(config, std::move(backend));
    if (options.headless) {
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);
    }
    if (!options.caFile.empty()) app.Network().SetCaFile(options.caFile);
    GameManager::Settings() = options.settings;
    app.Network().SetTimeout(options.settings.httpTimeoutSeconds);
    Client::RegisterClientBehaviours();
    // A part that leads to a screen that does not exist is a fault of the build: said before anything
    // opens.
    if (!Navigation::CheckTargets()) {
        std::cerr << "tallowmere: a part leads to a screen that does not exist (see the log)\n";
        return kBrokenLink;
    }
    ResultHandOver::Install();
    SoundManager::Ensure();
    RelayBattleServer::Install(); // online battles go through the relay
    InstallShellHooks();
    // The language of this run until the player chooses one.
    if (!options.lang.empty()) GameManager::Ensure().UseLanguageForRun(options.lang);

    // --start: a start-up screen opens at once; a content screen (CardScene, ...) opens through the root
    // screen once the player has signed in; "training" opens a training battle after sign-in; "free" or
    // "ranked" opens the usual first screen and enters that matchmaking after sign-in.
    const Client::DeveloperBattle battle = Client::ParseDeveloperBattle(options.start);
    if (battle != Client::DeveloperBattle::None) Client::InstallDeveloperStart(battle);
    std::string first = battle == Client::DeveloperBattle::None ? options.start : std::string();
    if (first.empty()) first = "InitialScene";
    if (first == "training") {
        if (!Client::TrainingStart::Begin()) {
            std::cerr << "tallowmere: no screen to start a training battle from\n";
            return kUsageError;
        }
    } else {
        if (!Client::IsStartUpScreen(first)) {
            if (!Scenes::Exists(first)) {
                std::cerr << "tallowmere: there is no screen named '" << first << "'\n";
                return kUsageError;
            }
            GameManager::Ensure().NextRootInitialSceneName = first;
            first = "InitialScene";
        }
        if (!Scenes::Load(first, LoadMode::Single)) {
            std::cerr << "tallowmere: there is no screen named '" << first << "'\n";
            return kUsageError;
        }
    }

    std::optional<Automation::ScriptRunner> runner;
    if (script) runner.emplace(app, std::move(*script));

    FramePacer pacer;
    int frame = 0;
    std::string stopped;
    while (true) {
        double real = pacer.Wait(app.Time().targetFrameRate);
        if (runner) {
            runner->Tick();
            if (runner->Finished()) break;
        }
        int rate = app.Time().targetFrameRate > 0 ? app.Time().targetFrameRate : 60;
        // A script steps the target frame time, so it runs alike everywhere; play follows the real clock
        // (a long stall counts as a tenth of a second, not as a jump).
        double dt = runner ? 1.0 / rate : std::min(real, 0.1);
        app.Step(dt);
        ++frame;
        if (app.QuitRequested() || g_stopSignal) {
            stopped = "the client was closed";
            break;
        }
        if (options.frames > 0 && frame >= options.frames) {
            stopped = "stopped after " + std::to_string(frame) + " frames (--frames)";
            break;
        }
    }

    if (!runner) return 0;
    for (auto& note : runner->Notes())
        std::cout << "automation: " << note << "\n";
    if (runner->Passed()) {
        std::cout << "automation: all " << runner->StepCount() << " steps passed\n";
        return 0;
    }
    if (!runner->Finished()) {
        std::cerr << "automation: " << stopped << " before the script finished\n";
        return kScriptFailed;
    }
    std::cerr << "automation: " << runner->Failure() << "\n"
              << "visible tree:\n"
              << runner->FailureDump().dump(2) << "\n";
    return kScriptFailed;
}
