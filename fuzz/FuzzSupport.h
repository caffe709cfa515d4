#pragma once
// What the fuzz targets share:
// - Require / Broken: a property that does not hold stops the run like a crash, so libFuzzer keeps the
//   input that broke it;
// - HeadlessApp: one headless App for the whole run (fixed clock, its own data folder, the log kept off
//   the console: a bad input is meant to be logged and refused);
// - ScratchFolder: a folder of the run's own, removed when the run ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace Tallowmere::Platform {
class App;
}

namespace Tallowmere::Fuzz {

[[noreturn]] void Broken(std::string_view what, std::string_view detail = {});

inline void Require(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds) Broken(what, detail);
}

// Reads an input front to back, as the targets whose inputs are steps and records frame them (so that
// seeds can be written by a program, fuzz/seeds/): a byte, a number of a range, a record of a 16-bit
// little-endian length and its bytes. Past the end everything reads as zero and empty.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool AtEnd() const { return p_ == end_; }
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    // lo + (a little-endian number of the bytes the range needs) modulo the range's size
    uint64_t Number(uint64_t lo, uint64_t hi) {
        uint64_t span = hi - lo, v = 0;
        for (int shift = 0; span >> shift && shift < 64; shift += 8)
            v |= static_cast<uint64_t>(Byte()) << shift;
        return span == UINT64_MAX ? v : lo + v % (span + 1);
    }
    std::string_view Record() {
        size_t n = Byte();
        n |= static_cast<size_t>(Byte()) << 8;
        n = std::min(n, static_cast<size_t>(end_ - p_));
        std::string_view r(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return r;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Made at the first call; lives until the process ends.
Platform::App& HeadlessApp();

// An empty folder of this process (made at the first call, removed at exit).
const std::filesystem::path& ScratchFolder();

} // namespace Tallowmere::Fuzz
