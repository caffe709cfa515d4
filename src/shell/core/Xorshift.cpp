#include "shell/core/Xorshift.h"

#include "platform/Clock.h"

#include <chrono>

namespace Tallowmere {

namespace {
// 100-nanosecond ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t cTicksAtUnixEpoch = 621355968000000000LL;

uint64_t LocalTicks() {
    int64_t ms = Platform::Clock::UnixMillis() + Platform::Clock::LocalOffsetSeconds() * 1000LL;
    return static_cast<uint64_t>(cTicksAtUnixEpoch + ms * 10000LL);
}
} // namespace

Xorshift::Xorshift() {
    SetSeed(LocalTicks());
}

void Xorshift::SetSeed(uint64_t seed) {
    x = cSeedWord;
    y = static_cast<uint32_t>(seed >> 32);
    z = static_cast<uint32_t>(seed);
    w = z ^ cSeedWord;
}

uint32_t Xorshift::Next() {
    uint32_t t = x ^ (x << 11);
    t ^= t >> 8;
    uint32_t n = t ^ w ^ (w >> 19);
    x = y;
    y = z;
    z = w;
    w = n;
    return n;
}

int Xorshift::RandomRange(int min, int max) {
    int32_t r = static_cast<int32_t>(Next());
    if (max == 0 || r == 0) return min;
    // The span wraps like 32-bit arithmetic; the division runs on 64 bits so that no pair of values
    // (the lowest integer divided by -1, a span of 0) can trap.
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(max) - static_cast<uint32_t>(min));
    int64_t rem = d == 0 ? r : static_cast<int64_t>(r) % d;
    int64_t magnitude = rem < 0 ? -rem : rem;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(min) + magnitude));
}

} // namespace Tallowmere
