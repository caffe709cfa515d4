#pragma once
// The engine's general random generator: deck shuffles, coin tosses and percent rolls. The battle's
// shared generator is the game's own Xorshift, not this one.
#include <cstdint>
#include <random>

namespace Tallowmere::Platform {

class BaseRandom {
public:
    explicit BaseRandom(uint32_t seed = 5489u) : engine_(seed) {}

    void Seed(int seed) { engine_.seed(static_cast<uint32_t>(seed)); }
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // Uniform float in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    // Uniform float in [0, 1].
    float Value() { return Range(0.f, 1.f); }

    // The process-wide generator ("the engine's global random generator").
    static BaseRandom& Global();

private:
    std::mt19937 engine_;
};

} // namespace Tallowmere::Platform
