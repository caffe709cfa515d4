#include "platform/Random.h"

namespace Tallowmere::Platform {

int BaseRandom::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Drawn by hand instead of std::uniform_int_distribution so sequences are the same on every
    // standard library.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t v;
    do {
        v = engine_();
    } while (v >= limit);
    return static_cast<int>(minInclusive + static_cast<int64_t>(v % span));
}

float BaseRandom::Range(float minInclusive, float maxInclusive) {
    double unit = static_cast<double>(engine_()) / 4294967295.0;
    return static_cast<float>(minInclusive + (maxInclusive - minInclusive) * unit);
}

BaseRandom& BaseRandom::Global() {
    static BaseRandom global;
    return global;
}

} // namespace Tallowmere::Platform
