/*
 * Writes a mono 16-bit PCM file at 8000 Hz from front to back, so the data size is worked out
 * before the header that states it.
 */
#include "support/WavFixture.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace Tallowmere::Testing {

void WriteSilentWav(const std::filesystem::path& file, float seconds) {
    std::filesystem::create_directories(file.parent_path());
    // The sample count is cut to a whole number before it is doubled to bytes: 0.5 s gives 4000
    // samples and 8000 bytes.
    uint32_t rate = 8000, bytes = static_cast<uint32_t>(static_cast<float>(rate) * seconds) * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out.write("data", 4);
    u32(bytes);
    std::string silence(bytes, '\0');
    out.write(silence.data(), static_cast<std::streamsize>(bytes));
}

} // namespace Tallowmere::Testing
