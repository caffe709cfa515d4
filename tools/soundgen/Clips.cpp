/*
 * Lists the audio clips that need a file and writes finished samples as 16-bit mono WAV files.
 * ClipJobs derives the list from the sound manager's slots, giving each distinct clip one job with
 * its target folder. WriteWav takes one block of samples, builds the header and data by hand in
 * little-endian order and moves the result into place.
 */
#include "Sounds.h"
#include "shell/core/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

namespace Tallowmere::SoundGen {

std::vector<ClipJob> ClipJobs() {
    // The slots come from the manager itself, so a slot added there is written here too.
    SoundManager manager;
    std::vector<ClipJob> jobs;
    std::set<std::string> seen;
    for (auto& [slot, clip] : manager.Slots()) {
        // Slots without a clip name have nothing to write.
        if (!clip || clip->empty()) continue;
        std::string folder = slot.rfind("BGM_", 0) == 0 ? "Audio/BGM" : "Audio/SE";
        // When slots share a clip, the first in the manager's order gets the job, and its slot
        // name is the one recorded.
        if (!seen.insert(folder + "/" + *clip).second) continue;
        jobs.push_back({slot, *clip, folder});
    }
    return jobs;
}

namespace {
// Bytes are written one by one, low byte first as WAV requires, so the result does not depend on
// the machine's byte order.
void Put16(std::ofstream& out, uint16_t v) {
    char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.write(b, 2);
}
void Put32(std::ofstream& out, uint32_t v) {
    char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                 static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
    out.write(b, 4);
}
} // namespace

bool WriteWav(const std::string& file, const Samples& samples, std::string* error) {
    // Writing goes to a ".part" file, so a failed write leaves an existing clip untouched. The
    // inner block closes the stream before the rename.
    std::string temp = file + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            if (error) *error = "cannot open " + temp;
            return false;
        }
        uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
        out.write("RIFF", 4);
        // The 36 bytes are "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
        // With 1000 samples the data takes 2000 bytes and this field holds 2036.
        Put32(out, 36 + dataBytes);
        out.write("WAVEfmt ", 8);
        Put32(out, 16);
        Put16(out, 1); // PCM
        Put16(out, 1); // mono
        Put32(out, kRate);
        Put32(out, kRate * 2);
        Put16(out, 2);
        Put16(out, 16);
        out.write("data", 4);
        Put32(out, dataBytes);
        std::vector<char> pcm(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            // Clamping comes before scaling because louder samples would not fit 16 bits. 1.0
            // becomes 32767 and -1.0 becomes -32767.
            double v = std::clamp(double(samples[i]), -1.0, 1.0);
            auto s = static_cast<int16_t>(std::lround(v * 32767));
            pcm[2 * i] = static_cast<char>(s & 0xff);
            pcm[2 * i + 1] = static_cast<char>((static_cast<uint16_t>(s) >> 8) & 0xff);
        }
        out.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
        if (!out) {
            if (error) *error = "cannot write " + temp;
            return false;
        }
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        if (error) *error = "cannot move " + temp + " to " + file;
        return false;
    }
    return true;
}

} // namespace Tallowmere::SoundGen
