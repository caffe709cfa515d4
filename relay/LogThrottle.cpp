/*
 * Counts lines per kind in timed windows: Admit passes the first of them, Flush sums up the rest
 * and drops kinds that went quiet. Both change the same map without a lock, so they must not run
 * at the same time.
 */
#include "LogThrottle.h"

#include <cmath>
#include <fmt/format.h>

namespace Tallowmere::Relay {

std::string GroupedCount(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // With 8405, i = 1 leaves three digits to go, so the comma lands before the 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

bool LogThrottle::Admit(std::string_view kind, double now) {
    auto it = windows_.find(kind);
    if (it == windows_.end()) it = windows_.emplace(std::string(kind), Window{now, 0, 0}).first;
    Window& w = it->second;
    if (now - w.start >= window_ && w.held == 0) w = {now, 0, 0}; // a quiet kind opens a new window
    if (w.written < burst_) {
        ++w.written;
        return true;
    }
    // Held lines keep this window open past its time until Flush has reported them.
    ++w.held;
    ++suppressed_;
    return false;
}

void LogThrottle::Flush(double now, const std::function<void(const std::string&)>& write) {
    for (auto it = windows_.begin(); it != windows_.end();) {
        Window& w = it->second;
        if (now - w.start < window_) {
            ++it;
            continue;
        }
        if (w.held == 0) { // nothing more came: forget the kind
            it = windows_.erase(it);
            continue;
        }
        write(fmt::format("{} … and {} more in {} s", it->first, GroupedCount(w.held),
                          std::lround(now - w.start)));
        // A full `written` makes Admit hold every line of the new window.
        w = {now, burst_, 0}; // lines still coming are summed up again a window later
        ++it;
    }
}

} // namespace Tallowmere::Relay
