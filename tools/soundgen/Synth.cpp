/*
 * Builds sounds as float sample buffers from oscillators, seeded noise and decaying envelopes,
 * then mixes and finishes them. The generators each return a new buffer; the drums layer or reuse
 * the tone and noise generators. Mixing adds one buffer into another, while filters, reverb and
 * mastering rewrite a buffer in place. Mastering rescales to an exact peak, so it belongs last:
 * anything mixed in afterwards shifts the level again.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tallowmere::SoundGen {

namespace {
constexpr double kTau = 2 * std::numbers::pi;

// Phase counts cycles, not radians, and only its fraction matters, so callers may let it grow
// without wrapping it. The noise generator advances only for Wave::Noise.
double Shape(Wave w, double phase, double duty, Noise& noise) {
    phase -= std::floor(phase);
    switch (w) {
    case Wave::Sine:
        return std::sin(kTau * phase);
    case Wave::Square:
        return phase < duty ? 1.0 : -1.0;
    case Wave::Saw:
        return 2 * phase - 1;
    case Wave::Triangle:
        return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::Noise:
        return noise.Next();
    }
    return 0;
}

size_t Count(double seconds) {
    return static_cast<size_t>(std::max(0.0, seconds) * kRate);
}

// One-pole filter coefficient for a cutoff.
double Coef(double hz) {
    // The clamp keeps the coefficient above 0 and, at the upper limit, near 0.94, so the filters
    // built on it stay stable for any cutoff.
    return 1 - std::exp(-kTau * std::clamp(hz, 1.0, kRate * 0.45) / kRate);
}
} // namespace

// FNV-1a, so a name gives the same seed on every platform, which std::hash does not promise. The
// result is never 0.
uint32_t Seed(std::string_view text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h ? h : 1;
}

double NoteHz(double midi) {
    // Note 69 is 440 Hz and 12 semitones double it, so 81 gives 880. Fractions work too, which
    // allows slight detuning.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// hold is measured from the start of the note, not from the end of the decay, so release can cut
// into either earlier stage. With attack 0.04, decay 0.15, sustain 0.75 and hold 0.1, release
// starts from 1 - 0.25 * 0.06 / 0.15 = 0.9 rather than jumping to 0.75.
double Envelope::At(double t) const {
    if (t < 0) return 0;
    double level;
    if (t < attack)
        level = attack > 0 ? t / attack : 1;
    else if (t < attack + decay)
        level = 1 - (1 - sustain) * (t - attack) / std::max(1e-9, decay);
    else
        level = sustain;
    if (t > hold) {
        // The level reached at `hold`, falling to 0 over release.
        double atHold = hold < attack           ? (attack > 0 ? hold / attack : 1)
                        : hold < attack + decay ? 1 - (1 - sustain) * (hold - attack) / std::max(1e-9, decay)
                                                : sustain;
        double r = release > 0 ? 1 - (t - hold) / release : 0;
        level = atHold * std::max(0.0, r);
    }
    return level;
}

Samples Tone(const ToneSpec& spec) {
    size_t n = Count(spec.env.Length());
    Samples out(n);
    Noise noise(spec.seed);
    // A coefficient of 1 makes lp equal the raw wave, so a lowpass of 0 switches the filter off.
    double phase = 0, lp = 0, c = spec.lowpass > 0 ? Coef(spec.lowpass) : 1;
    double total = std::max(1e-9, spec.env.Length());
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double f = spec.freq;
        // The glide is geometric, covering equal musical intervals in equal times. A freqEnd of 0
        // keeps the pitch fixed.
        if (spec.freqEnd > 0) f = spec.freq * std::pow(spec.freqEnd / spec.freq, std::min(1.0, t / total));
        if (spec.vibratoDepth > 0)
            f *= std::pow(2.0, spec.vibratoDepth / 12 * std::sin(kTau * spec.vibratoHz * t));
        // Summing the phase step by step keeps the wave continuous while f changes; computing f *
        // t would make it jump.
        phase += f / kRate;
        double v = Shape(spec.wave, phase, spec.duty, noise);
        lp += c * (v - lp);
        out[i] = static_cast<float>(lp * spec.env.At(t) * spec.gain);
    }
    return out;
}

Samples Fm(double freq, double ratio, double index, double seconds, double decay, double gain) {
    size_t n = Count(seconds);
    Samples out(n);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double env = std::exp(-t / decay) * std::min(1.0, t / 0.002);
        // The modulation fades twice as fast as the volume, so a note starts bright and ends close
        // to a plain sine.
        double mod = index * std::exp(-t / (decay * 0.5)) * std::sin(kTau * freq * ratio * t);
        out[i] = static_cast<float>(gain * env * std::sin(kTau * freq * t + mod));
    }
    // The decay never quite reaches zero, so the last 64 samples ramp down to silence. Shorter
    // clips skip this.
    if (n > 64)
        for (size_t i = 0; i < 64; ++i)
            out[n - 1 - i] *= static_cast<float>(i / 64.0);
    return out;
}

// A burst of noise circulates in a ring one period long, and its repetition is the pitch. The
// period is a whole number of samples, so high notes are tuned more coarsely. freq must be above
// 0.
Samples Pluck(double freq, double seconds, double brightness, double gain, uint32_t seed) {
    size_t n = Count(seconds), period = std::max<size_t>(2, static_cast<size_t>(kRate / freq));
    Noise noise(seed);
    std::vector<double> ring(period);
    for (auto& v : ring)
        v = noise.Next();
    Samples out(n);
    // Averaging neighbours dulls the string; weighting the current sample keeps it bright.
    double weight = 0.5 + 0.45 * std::clamp(brightness, 0.0, 1.0);
    size_t idx = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t next = (idx + 1) % period;
        double v = ring[idx];
        // Each trip round the ring loses a little level, so high notes, which go round more often,
        // die away sooner.
        ring[idx] = 0.996 * (weight * v + (1 - weight) * ring[next]);
        idx = next;
        out[i] = static_cast<float>(v * gain);
    }
    Declick(out, 0.01);
    return out;
}

// seconds alone sets the length, so an envelope that runs longer is cut off. Both from and to must
// be positive, because the cutoff moves by their ratio: 9000 to 4000 passes 6000 halfway.
Samples NoiseSweep(double seconds, double from, double to, const Envelope& env, double gain, uint32_t seed,
                   bool high) {
    size_t n = Count(seconds);
    Samples out(n);
    Noise noise(seed);
    double lp = 0, lp2 = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate, k = seconds > 0 ? t / seconds : 0;
        double hz = from * std::pow(to / from, k), c = Coef(hz);
        double x = noise.Next();
        lp += c * (x - lp);
        lp2 += c * (lp - lp2);
        // Subtracting the twice-smoothed noise from the raw noise leaves the high part.
        double v = high ? x - lp2 : lp2 * 1.8;
        out[i] = static_cast<float>(v * env.At(t) * gain);
    }
    return out;
}

Samples Kick(double gain, double punch) {
    double len = 0.35;
    size_t n = Count(len);
    Samples out(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        // With punch 1 the pitch drops from 155 Hz towards 45 Hz, most of it within the first
        // tenth of a second.
        double f = 45 + 110 * punch * std::exp(-t / 0.035);
        phase += f / kRate;
        double env = std::exp(-t / 0.12) * std::min(1.0, t / 0.001);
        double click = std::exp(-t / 0.004) * 0.4;
        out[i] =
            static_cast<float>(gain * (std::sin(kTau * phase) * env + click * std::sin(kTau * 1500 * t)));
    }
    // At 0.35 seconds the body still has about 5% of its level, so the end needs a fade.
    Declick(out, 0.01);
    return out;
}

Samples Snare(double gain, uint32_t seed) {
    Envelope e{0.001, 0.12, 0.0, 0.13, 0.05};
    Samples body = NoiseSweep(0.2, 6000, 2500, e, gain * 0.8, seed);
    // The shifted seed gives this layer its own noise instead of a filtered copy of the body's.
    Samples bright = NoiseSweep(0.2, 3000, 3000, e, gain * 0.5, seed + 7, true);
    ToneSpec tone;
    tone.freq = 200, tone.freqEnd = 160, tone.env = {0.001, 0.06, 0.0, 0.07, 0.02}, tone.gain = gain * 0.6;
    Samples out = Tone(tone);
    Mix(out, body, 0);
    Mix(out, bright, 0);
    return out;
}

Samples HiHat(double gain, bool open, uint32_t seed) {
    Envelope e{0.001, open ? 0.25 : 0.035, 0.0, open ? 0.26 : 0.04, 0.02};
    return NoiseSweep(open ? 0.3 : 0.06, 7000, 7000, e, gain, seed, true);
}

Samples Crash(double gain, uint32_t seed) {
    // The envelope outlasts the 1.6 second clip, but with sustain 0 it is already silent after
    // 1.402 seconds, so nothing audible is cut.
    Envelope e{0.002, 1.4, 0.0, 1.45, 0.2};
    Samples s = NoiseSweep(1.6, 9000, 4000, e, gain, seed, true);
    Samples body = NoiseSweep(1.6, 5000, 2500, e, gain * 0.4, seed + 3);
    Mix(s, body, 0);
    return s;
}

Samples Tom(double freq, double gain) {
    ToneSpec t;
    t.freq = freq, t.freqEnd = freq * 0.6, t.env = {0.001, 0.25, 0.0, 0.26, 0.05}, t.gain = gain;
    return Tone(t);
}

void LowPass(Samples& s, double hz) {
    double c = Coef(hz), y = 0;
    for (auto& v : s)
        v = static_cast<float>(y += c * (v - y));
}

void HighPass(Samples& s, double hz) {
    double c = Coef(hz), y = 0;
    for (auto& v : s) {
        y += c * (v - y);
        // What the low-pass would keep is removed, so for one cutoff the two filters' outputs add
        // up to the input.
        v = static_cast<float>(v - y);
    }
}

// Here at is in seconds and dst grows to fit; MixLooped takes a sample index and keeps the length
// of dst.
void Mix(Samples& dst, const Samples& src, double at, double gain) {
    size_t start = Count(at);
    if (dst.size() < start + src.size()) dst.resize(start + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i)
        dst[start + i] += static_cast<float>(src[i] * gain);
}

void MixLooped(Samples& dst, const Samples& src, size_t at, double gain) {
    if (dst.empty()) return;
    // In a loop of 100 samples, a sound placed at 95 continues at index 0 with its sixth sample. A
    // sound longer than the loop wraps repeatedly.
    for (size_t i = 0; i < src.size(); ++i)
        dst[(at + i) % dst.size()] += static_cast<float>(src[i] * gain);
}

void Reverb(Samples& s, double wet, double roomSize, bool circular) {
    if (s.empty()) return;
    // Four parallel combs and two allpasses (Schroeder), tuned for 44.1 kHz.
    const size_t combLen[4] = {1557, 1617, 1491, 1422}, apLen[2] = {225, 556};
    std::vector<std::vector<double>> combs, aps;
    for (size_t l : combLen)
        combs.emplace_back(static_cast<size_t>(l * roomSize) + 1, 0.0);
    for (size_t l : apLen)
        aps.emplace_back(l, 0.0);
    std::vector<size_t> ci(4, 0), ai(2, 0);
    double feedback = 0.78, damp = 0.3;
    std::vector<double> store(4, 0.0);
    Samples out(s.size());
    // A looped buffer runs twice: the first pass only fills the reverb so the second starts in its
    // steady state, as if the loop had been playing.
    int passes = circular ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < s.size(); ++i) {
            double x = s[i] * 0.25, y = 0;
            for (int k = 0; k < 4; ++k) {
                auto& buf = combs[k];
                double v = buf[ci[k]];
                // Smoothing inside the feedback path makes high frequencies fade faster than low
                // ones. The feedback must stay below 1 or the echoes would grow.
                store[k] = v * (1 - damp) + store[k] * damp;
                buf[ci[k]] = x + store[k] * feedback;
                ci[k] = (ci[k] + 1) % buf.size();
                y += v;
            }
            for (int k = 0; k < 2; ++k) {
                auto& buf = aps[k];
                double b = buf[ai[k]];
                buf[ai[k]] = y + b * 0.5;
                y = b - y * 0.5;
                ai[k] = (ai[k] + 1) % buf.size();
            }
            // The result goes to a separate buffer so that both passes read the same dry input.
            // The length does not change, so without circular the tail stops at the end of the
            // buffer.
            if (pass == passes - 1) out[i] = static_cast<float>(s[i] + y * wet);
        }
    }
    s.swap(out);
}

void Master(Samples& s, double peak) {
    // Remove any offset from zero first: it wastes headroom and thumps when a clip starts.
    double mean = 0;
    for (float v : s)
        mean += v;
    mean /= std::max<size_t>(1, s.size());
    for (auto& v : s)
        v = static_cast<float>(v - mean);
    double maxAbs = 0;
    for (float v : s)
        maxAbs = std::max(maxAbs, double(std::fabs(v)));
    // A silent clip stops here, before the division by maxAbs.
    if (maxAbs <= 0) return;
    // Gentle saturation above 0.8 of the peak keeps transients from dominating the level.
    double pre = 1.0 / maxAbs;
    double m = 0;
    for (auto& v : s) {
        double x = v * pre;
        // The curve meets the straight part with the same slope, so there is no kink at 0.8. A
        // full-scale 1.0 becomes 0.8 + 0.2 * tanh(1), about 0.952.
        x = std::fabs(x) < 0.8 ? x : std::copysign(0.8 + 0.2 * std::tanh((std::fabs(x) - 0.8) / 0.2), x);
        v = static_cast<float>(x);
        m = std::max(m, std::fabs(x));
    }
    // Saturation has lowered the maximum, so it is measured again; 0.89 / 0.952 then brings the
    // loudest sample to exactly the requested peak.
    double post = m > 0 ? peak / m : 1;
    for (auto& v : s)
        v = static_cast<float>(v * post);
}

void Declick(Samples& s, double seconds) {
    // Limiting each fade to half the clip keeps the two from overlapping.
    size_t n = std::min(s.size() / 2, Count(seconds));
    for (size_t i = 0; i < n; ++i) {
        float g = static_cast<float>(double(i) / n);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

} // namespace Tallowmere::SoundGen
