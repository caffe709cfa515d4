#pragma once
// Counts failures (wrong passwords, wrong codes) per key in a sliding window of the server clock.
#include "Clock.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Tallowmere::Server {

class RateLimiter {
public:
    explicit RateLimiter(const ServerClock& clock) : clock_(clock) {}
    // True while `key` has fewer than `limit` failures within the last `window` seconds.
    bool Allowed(const std::string& key, int limit, int64_t window);
    void Failure(const std::string& key);
    void Clear(const std::string& key);

private:
    void Prune(std::deque<int64_t>& times, int64_t window, int64_t now);
    const ServerClock& clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<int64_t>> failures_;
    int64_t largestWindow_ = 0;
};

} // namespace Tallowmere::Server
