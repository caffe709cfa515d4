/*
 * Keeps the times of recent failures per key and decides from them whether another try is allowed.
 * Allowed only counts; the caller reports each failure through Failure and wipes a key with Clear.
 * One mutex guards the map and the largest window, so these three can be called from several
 * threads.
 */
#include "RateLimiter.h"

namespace Tallowmere::Server {

// Stops at the first time still inside the window, which relies on times being appended in order.
// The caller must hold the mutex.
void RateLimiter::Prune(std::deque<int64_t>& times, int64_t window, int64_t now) {
    while (!times.empty() && times.front() <= now - window)
        times.pop_front();
}

bool RateLimiter::Allowed(const std::string& key, int limit, int64_t window) {
    std::lock_guard lock(mutex_);
    // Keys may be asked about with different windows, so Failure keeps times for the longest one
    // seen.
    if (window > largestWindow_) largestWindow_ = window;
    auto it = failures_.find(key);
    if (it == failures_.end()) return true;
    int64_t now = clock_.Now();
    int count = 0;
    for (int64_t t : it->second)
        if (t > now - window) ++count;
    return count < limit;
}

void RateLimiter::Failure(const std::string& key) {
    std::lock_guard lock(mutex_);
    int64_t now = clock_.Now();
    auto& times = failures_[key];
    times.push_back(now);
    if (largestWindow_ > 0) Prune(times, largestWindow_, now);
    // Keys whose failures have all aged out are dropped now and then, so the map stays small.
    if (failures_.size() > 10000) {
        for (auto it = failures_.begin(); it != failures_.end();) {
            Prune(it->second, largestWindow_, now);
            it = it->second.empty() ? failures_.erase(it) : std::next(it);
        }
    }
}

void RateLimiter::Clear(const std::string& key) {
    std::lock_guard lock(mutex_);
    failures_.erase(key);
}

} // namespace Tallowmere::Server
