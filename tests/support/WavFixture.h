#pragma once
// Writes small silent WAV files, for tests that need sound clips of a known length.
#include <filesystem>

namespace Tallowmere::Testing {
void WriteSilentWav(const std::filesystem::path& file, float seconds);
}
