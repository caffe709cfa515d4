#pragma once
// Building blocks of the sound synthesizer: oscillators, envelopes, noise, filters, a small reverb and a
// mixing buffer. Everything is deterministic: noise comes from a seeded generator, never the clock.
#include <cstdint>
#include <string_view>
#include <vector>

namespace Tallowmere::SoundGen {

constexpr int kRate = 44100;

using Samples = std::vector<float>;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

class Noise {
public:
    explicit Noise(uint32_t seed) : s_(seed ? seed : 0x2545f491u) {}
    // Uniform in -1…1.
    float Next() {
        s_ ^= s_ << 13, s_ ^= s_ >> 17, s_ ^= s_ << 5;
        return static_cast<float>(static_cast<int32_t>(s_)) / 2147483648.0f;
    }
    double Unit() { return (Next() + 1) * 0.5; }

private:
    uint32_t s_;
};

uint32_t Seed(std::string_view text);

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double NoteHz(double midi);

// An envelope: rises over attack, falls over decay to sustain, holds, and falls to 0 over release after
// `hold` seconds (hold counts from the start).
struct Envelope {
    double attack = 0.005, decay = 0.1, sustain = 0.6, hold = 0.1, release = 0.1;
    double At(double t) const;
    double Length() const { return hold + release; }
};

struct ToneSpec {
    Wave wave = Wave::Sine;
    double freq = 440, freqEnd = 0; // freqEnd > 0: an exponential glide from freq to freqEnd over the tone
    double duty = 0.5;              // square waves
    double vibratoHz = 0, vibratoDepth = 0; // depth in semitones
    Envelope env;
    double gain = 0.5;
    double lowpass = 0; // Hz; 0 for none
    uint32_t seed = 1;
};

// One tone rendered on its own.
Samples Tone(const ToneSpec& spec);

// An FM bell or electric piano: a sine carrier modulated by a sine at ratio × freq with a decaying index.
Samples Fm(double freq, double ratio, double index, double seconds, double decay, double gain);

// A plucked string (Karplus–Strong).
Samples Pluck(double freq, double seconds, double brightness, double gain, uint32_t seed);

// Filtered noise: the cutoff glides from `from` to `to` Hz; highpass when `high`.
Samples NoiseSweep(double seconds, double from, double to, const Envelope& env, double gain, uint32_t seed,
                   bool high = false);

// Drums.
Samples Kick(double gain, double punch = 1);
Samples Snare(double gain, uint32_t seed);
Samples HiHat(double gain, bool open, uint32_t seed);
Samples Crash(double gain, uint32_t seed);
Samples Tom(double freq, double gain);

void LowPass(Samples& s, double hz);
void HighPass(Samples& s, double hz);

// Adds `src` into `dst` from `at` seconds on (growing dst as needed).
void Mix(Samples& dst, const Samples& src, double at = 0, double gain = 1);
// Adds `src` into a loop of `dst.size()` samples, wrapping what runs past the end to the start.
void MixLooped(Samples& dst, const Samples& src, size_t at, double gain = 1);
// A small room reverb; `circular` treats the buffer as a loop so the tail wraps to the start.
void Reverb(Samples& s, double wet, double roomSize, bool circular);
// Soft saturation and scaling so the peak is `peak` (no clipping).
void Master(Samples& s, double peak);
// Short fades at both ends so effects start and stop without a click.
void Declick(Samples& s, double seconds = 0.003);

} // namespace Tallowmere::SoundGen
