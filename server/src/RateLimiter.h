#pragma once
// Limits on attempts (sign-ins, sign-ups, codes) per key in windows of the server clock, kept in the
// database so that every server process on it counts together. The check and the count are one
// statement: of many attempts at once, no more than the limit get through.
#include "Clock.h"
#include "Storage.h"

#include <string>

namespace Tallowmere::Server {

class RateLimiter {
public:
    RateLimiter(const ServerClock& clock, Storage& storage) : clock_(clock), storage_(storage) {}
    // Counts one attempt for `key` and tells whether it is within `limit` attempts of the current window
    // (`window` seconds from the first attempt in it). A refused attempt is not counted.
    bool Take(const std::string& key, int limit, int64_t window);
    // Forgets the attempts of `key` (a sign-in that succeeded).
    void Clear(const std::string& key);
    // Gives one counted attempt back.
    void Return(const std::string& key);

private:
    const ServerClock& clock_;
    Storage& storage_;
};

} // namespace Tallowmere::Server
