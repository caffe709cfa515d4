// The Tallowmere client. Until the window backend and the start screen exist, it runs the frame loop
// headless and exits when asked.
#include "platform/App.h"
#include "platform/Log.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <thread>

using namespace Tallowmere::Platform;

int main(int argc, char** argv) {
    CLI::App cli{"Tallowmere client"};
    bool headless = false;
    int frames = 0;
    cli.add_flag("--headless", headless, "run without a window");
    cli.add_option("--frames", frames, "stop after this many frames (0: run until closed)");
    CLI11_PARSE(cli, argc, argv);

    App app;
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; frames == 0 || i < frames; ++i) {
        auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        app.Step(dt);
        if (app.QuitRequested()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return 0;
}
