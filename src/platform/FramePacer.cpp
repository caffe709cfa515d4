/*
 * Schedules each frame one period after the last due time instead of after the wake-up, so a late
 * wake-up shortens the next sleep and the average rate holds.
 */
#include "platform/FramePacer.h"

#include <thread>

namespace Tallowmere::Platform {

double FramePacer::Wait(int targetFrameRate) {
    auto now = Clock::now();
    if (!started_) {
        started_ = true;
        last_ = next_ = now;
        return 0;
    }
    if (targetFrameRate > 0) {
        auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetFrameRate));
        next_ += period;
        if (next_ < now - period) next_ = now; // fell behind: do not rush to catch up
        if (next_ > now) std::this_thread::sleep_until(next_);
        now = Clock::now();
    } else {
        // Keeps the schedule current, so pacing switched on later starts from this frame.
        next_ = now;
    }
    double dt = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return dt;
}

} // namespace Tallowmere::Platform
