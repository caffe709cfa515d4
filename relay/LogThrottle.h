#pragma once
// Repeated log lines of one kind (a kick for flooding, a refused connection, a sign-in): within a window
// of `windowSeconds` the first `burst` lines of a kind are written and the rest only counted; when the
// window is over, one line sums them up ("ending connections: Flooding … and 8,405 more in 10 s"), and
// while they keep coming, one such line a window. Lines at an ordinary pace are all written; a storm of
// thousands of peers costs a few lines, not one each.
//
//   if (throttle.Admit("ending connections: Flooding", now)) log->warn("ending {}: Flooding", address);
//   throttle.Flush(now, [&](const std::string& summary) { log->warn("{}", summary); });  // every turn
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Tallowmere::Relay {

class LogThrottle {
public:
    explicit LogThrottle(double windowSeconds = 10, uint64_t burst = 5)
        : window_(windowSeconds), burst_(burst) {}

    // True when a line of this kind is to be written now; false when it is only counted.
    bool Admit(std::string_view kind, double now);
    // Writes the summary of every window that has ended by `now` and held lines that were not written:
    // the kind, then "… and N more in S s".
    void Flush(double now, const std::function<void(const std::string&)>& write);
    // Lines counted and not written so far, of every kind (for tests and statistics).
    uint64_t Suppressed() const { return suppressed_; }

private:
    struct Window {
        double start = 0;
        uint64_t written = 0, held = 0; // lines of the window written and not written
    };
    double window_;
    uint64_t burst_;
    std::map<std::string, Window, std::less<>> windows_;
    uint64_t suppressed_ = 0;
};

// 8405 -> "8,405".
std::string GroupedCount(uint64_t n);

} // namespace Tallowmere::Relay
