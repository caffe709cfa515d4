// The synthesized sounds: one clip for every slot of the SoundManager, valid WAV files of the right
// form and length, audible, unclipped, distinct per attribute, deterministic, and music that loops.
#include "Sounds.h"

#include "platform/Audio.h"
#include "shell/core/SoundManager.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

using namespace Tallowmere;
using namespace Tallowmere::SoundGen;
using Tallowmere::Testing::TempDir;
namespace fs = std::filesystem;

namespace {
// A failed read can leave some of the other fields set, so they mean something only once ok is
// true.
struct Wav {
    bool ok = false;
    int channels = 0, rate = 0, bits = 0;
    std::vector<float> samples;
};

// Takes just the plain layout, a 44-byte header with "fmt " at byte 12 and "data" at byte 36. A
// file with another chunk in between is refused, and a file that can't be opened gives no bytes
// and fails the size test.
Wav ReadWav(const fs::path& file) {
    Wav w;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // compare returns nonzero on a mismatch. The size test comes first so that the fixed header
    // offsets below exist.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 8, "WAVEfmt ")) return w;
    // char may be signed, so bytes pass through uint8_t first, or one above 0x7F would smear ones
    // over the high bits. Bytes 44 AC (hex) give 0xAC44, which is 44100.
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    // Format tag 1 is uncompressed PCM, the form the sample loop below decodes.
    if (u16(20) != 1 || bytes.compare(36, 4, "data")) return w;
    w.channels = u16(22), w.rate = int(u32(24)), w.bits = u16(34);
    uint32_t size = u32(40);
    if (44 + size > bytes.size()) return w;
    // The int16_t cast brings back the sign: 0xC000 becomes -16384 and then -0.5. The range is
    // -1.0 to just under 1.0, and an odd last byte is dropped.
    for (size_t i = 44; i + 1 < 44 + size; i += 2)
        w.samples.push_back(float(int16_t(u16(i))) / 32768.0f);
    w.ok = true;
    return w;
}

// Covers the half-open range from..to. An empty range gives 0 instead of dividing by zero.
double Rms(const Samples& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

double Peak(const Samples& s) {
    double p = 0;
    for (float v : s)
        p = std::max(p, double(std::fabs(v)));
    return p;
}

// How different two clips are: the energy of their difference over the energy of both (0 the same, 1 or
// more unrelated).
double Distance(const Samples& a, const Samples& b) {
    // The shorter clip counts as silent past its end, so a longer tail adds to the distance.
    size_t n = std::max(a.size(), b.size());
    double diff = 0, energy = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        // A clip against its own inverse goes above 1: for 1 and -1, diff is 4 and energy 2, which
        // gives 2.
        diff += (x - y) * (x - y), energy += x * x + y * y;
    }
    return energy > 0 ? diff / energy : 0;
}

// Points into the generated assets, so the tests that use it need the clips to be built first.
fs::path ClipFile(const ClipJob& job) {
    return fs::path(TM_GENERATED_ASSETS) / job.folder / (job.clip + ".wav");
}
} // namespace

TEST(Sounds, EverySlotHasASoundOfItsOwn) {
    SoundManager manager;
    for (auto& [slot, clip] : manager.Slots())
        EXPECT_TRUE(HasRecipe(slot)) << slot << " has no recipe in tools/soundgen/Effects.cpp";
}

TEST(Sounds, EverySlotsClipIsGeneratedAsMono16BitPcm) {
    auto jobs = ClipJobs();
    SoundManager manager;
    EXPECT_EQ(jobs.size(), manager.Slots().size()); // the default clips are all distinct
    for (auto& job : jobs) {
        Wav w = ReadWav(ClipFile(job));
        // Stops at an unreadable clip, as the checks below divide by its sample count.
        ASSERT_TRUE(w.ok) << ClipFile(job);
        EXPECT_EQ(w.channels, 1) << job.clip;
        EXPECT_EQ(w.rate, kRate) << job.clip;
        EXPECT_EQ(w.bits, 16) << job.clip;
        // Samples per second is the right divisor because the clip has one channel. The platform's
        // own reading of the length must agree within a millisecond.
        double seconds = double(w.samples.size()) / kRate;
        EXPECT_NEAR(Platform::Audio::WavLength(ClipFile(job)), seconds, 1e-3) << job.clip;
        if (job.folder == "Audio/BGM") {
            EXPECT_GE(seconds, 40) << job.clip;
            EXPECT_LE(seconds, 60) << job.clip;
        } else {
            EXPECT_GE(seconds, 0.03) << job.clip;
            EXPECT_LE(seconds, 3.5) << job.clip;
        }
        EXPECT_GT(Rms(w.samples, 0, w.samples.size()), 0.02) << job.clip << " is (nearly) silent";
        // Full scale is 1.0, so this also asks for a little headroom.
        EXPECT_LT(Peak(w.samples), 0.95) << job.clip << " clips";
        double mean = 0;
        for (float v : w.samples)
            mean += v;
        // The mean is the constant offset of the wave; 0.01 is about 328 of the 32768 steps on one
        // side.
        EXPECT_LT(std::fabs(mean / double(w.samples.size())), 0.01) << job.clip << " is off centre";
    }
}

TEST(Sounds, SynthesisIsDeterministic) {
    // Exact equality of the floats, with no tolerance, since both runs happen in the same program.
    for (const char* slot : {"SE_DECIDE", "SE_GACHA_GOLD", "SE_ATTACK_RED_GROUND", "SE_FIELD_BREAK"})
        EXPECT_EQ(Synthesize(slot), Synthesize(slot)) << slot;
}

TEST(Sounds, AttacksSoundDifferentPerAttributeAndOnTheGround) {
    const char* attributes[] = {"RED", "BLUE", "GREEN", "WHITE", "BLACK"};
    // j starts above i, so the five attributes give ten pairs, with none compared twice or with
    // itself.
    for (int i = 0; i < 5; ++i) {
        std::string plain = std::string("SE_ATTACK_") + attributes[i];
        EXPECT_GT(Distance(Synthesize(plain), Synthesize(plain + "_GROUND")), 0.3) << plain;
        for (int j = i + 1; j < 5; ++j)
            EXPECT_GT(Distance(Synthesize(plain), Synthesize(std::string("SE_ATTACK_") + attributes[j])), 0.3)
                << plain << " and " << attributes[j];
    }
    // The three gacha results are not the same fanfare.
    EXPECT_GT(Distance(Synthesize("SE_GACHA_BRONZE"), Synthesize("SE_GACHA_GOLD")), 0.3);
    EXPECT_GT(Distance(Synthesize("SE_RESULT_WIN"), Synthesize("SE_RESULT_LOSE")), 0.3);
}

TEST(Sounds, MusicLoopsWithoutAGapOrAJump) {
    for (auto& job : ClipJobs()) {
        if (job.folder != "Audio/BGM") continue;
        Wav w = ReadWav(ClipFile(job));
        ASSERT_TRUE(w.ok) << job.clip;
        const Samples& s = w.samples;
        // edge is a tenth of a second of samples.
        size_t n = s.size(), edge = kRate / 10;
        // Both ends carry the music (no silence or fade at the loop point)…
        double body = Rms(s, 0, n);
        EXPECT_GT(Rms(s, 0, edge), body * 0.3) << job.clip << " starts quietly";
        EXPECT_GT(Rms(s, n - edge, n), body * 0.3) << job.clip << " ends quietly";
        // …and the step from the last sample to the first is an ordinary one.
        std::vector<double> steps;
        for (size_t i = 1; i < n; ++i)
            steps.push_back(std::fabs(double(s[i]) - s[i - 1]));
        // Finds the step that 99.9% of the others don't exceed, without a full sort. With
        // 1,000,000 steps it is the one at index 999,000. A maximum would let one rare jump in the
        // music excuse a bad loop point.
        std::nth_element(steps.begin(), steps.begin() + long(steps.size() * 999 / 1000), steps.end());
        double usual = steps[steps.size() * 999 / 1000];
        EXPECT_LE(std::fabs(double(s[0]) - s[n - 1]), usual) << job.clip;
    }
}

TEST(Sounds, TheGeneratedMusicIsWhatTheComposerWrites) {
    // Also catches a composer that depends on anything but its own seed (the clock, the thread).
    for (auto& job : ClipJobs()) {
        if (job.folder != "Audio/BGM") continue;
        Wav w = ReadWav(ClipFile(job));
        Samples fresh = Synthesize(job.slot);
        // Must stop here on a mismatch, because the loop below indexes both clips with the same i.
        ASSERT_EQ(w.samples.size(), fresh.size()) << job.clip;
        double worst = 0;
        for (size_t i = 0; i < fresh.size(); ++i)
            worst = std::max(worst, std::fabs(double(fresh[i]) - w.samples[i]));
        // The file holds 16-bit values and fresh holds floats, so two 16-bit steps are allowed for
        // rounding.
        EXPECT_LT(worst, 2.0 / 32768) << job.clip;
    }
}

TEST(Sounds, WavFilesRoundTrip) {
    TempDir dir;
    Samples s = {0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 0.25f};
    std::string error;
    ASSERT_TRUE(WriteWav((dir / "t.wav").string(), s, &error)) << error;
    Wav w = ReadWav(dir / "t.wav");
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.samples.size(), s.size());
    const float expected[] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f}; // beyond full scale is clamped
    // The tolerance is two 16-bit steps. Positive full scale needs it, since ReadWav can return at
    // most 32767/32768.
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_NEAR(w.samples[i], expected[i], 1.0 / 16384) << i;
    // A finished write may not leave its .part file behind.
    EXPECT_FALSE(fs::exists(dir / "t.wav.part"));
    // The folder "missing" doesn't exist, so the write has to fail and say why.
    EXPECT_FALSE(WriteWav((dir / "missing/t.wav").string(), s, &error));
    EXPECT_FALSE(error.empty());
}
