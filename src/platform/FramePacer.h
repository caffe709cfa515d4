#pragma once
// Paces the frame loop of the client to a target frame rate with the real clock (the window and the
// headless client alike). Tests never use it: they step frames with a fixed time.
#include <chrono>

namespace Tallowmere::Platform {

class FramePacer {
public:
    // Waits until the next frame is due at targetFrameRate (<= 0: no wait) and returns the real seconds
    // since the previous call (0 at the first call). A loop that fell behind by more than a frame starts
    // a new schedule instead of running frames back to back to catch up.
    double Wait(int targetFrameRate);

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_{}, next_{};
    bool started_ = false;
};

} // namespace Tallowmere::Platform
