#pragma once
// The battle's shared random generator: Marsaglia's xorshift128 on four 32-bit words. Both clients of a
// battle seed it with the same number at the match, so every draw must come out bit for bit alike on
// every platform: the arithmetic is done on fixed-width unsigned words only.
#include <cstdint>

namespace Tallowmere {

class Xorshift {
public:
    // Seeded from the local clock's tick count (100-nanosecond units since 0001-01-01).
    Xorshift();
    // A signed seed is widened with its sign before it is split into the two halves.
    explicit Xorshift(uint64_t seed) { SetSeed(seed); }
    explicit Xorshift(int64_t seed) { SetSeed(seed); }
    explicit Xorshift(uint32_t seed) { SetSeed(seed); }
    explicit Xorshift(int32_t seed) { SetSeed(seed); }

    void SetSeed(uint64_t seed);
    void SetSeed(int64_t seed) { SetSeed(static_cast<uint64_t>(seed)); }
    void SetSeed(uint32_t seed) { SetSeed(static_cast<uint64_t>(seed)); }
    void SetSeed(int32_t seed) { SetSeed(static_cast<uint64_t>(static_cast<int64_t>(seed))); }

    uint32_t Next();
    // min + |r mod (max - min)| for the next draw r read as signed; min itself when max is 0 or r is 0.
    // For min < max the result lies in [min, max). Every call draws once, whatever it returns.
    int RandomRange(int min, int max);

    uint32_t x = 0, y = 0, z = 0, w = 0;

    static constexpr uint32_t cSeedWord = 521288629u;
};

} // namespace Tallowmere
