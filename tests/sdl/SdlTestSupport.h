#pragma once
// Pieces of the window tests:
// - EnsureDisplay: a private X display (Xvfb, started once per test process and stopped at its end, ready
//   when it reports its display number, with a hard time-out), else the DISPLAY already set;
// - WindowTest: a fixture with an App on the SDL backend, skipped with the reason when there is no display;
// - ClientExecutable: the client program, for RunProcess (support/Process.h).
#include "net/Log.h"
#include "platform/App.h"
#include "platform/sdl/SdlBackend.h"
#include "support/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace Tallowmere::Testing {

// True when windows can open; otherwise false with the reason.
bool EnsureDisplay(std::string& why);

// The client executable of this build.
std::string ClientExecutable();

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the App (logical size w x h) on a fresh SDL backend.
    void Open(int width = 1280, int height = 720);
    Platform::App& App() { return *app_; }
    Platform::Sdl::SdlBackend& Backend() { return *backend_; }
    void Frames(int n) { app_->RunFrames(n, 1.0 / 60); }
    // The window's pixels now.
    std::shared_ptr<Platform::Picture> Capture();
    // The pixel (RGBA) of the capture at a logical position.
    const uint8_t* PixelAt(const Platform::Picture& picture, Platform::Vec2 logical);

    TempDir data_;
    Platform::Log::Capture log_;

private:
    std::unique_ptr<Platform::App> app_;
    Platform::Sdl::SdlBackend* backend_ = nullptr;
};

} // namespace Tallowmere::Testing
