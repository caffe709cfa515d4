// The two music tracks, composed by rules from a chord progression: a bass line on the roots, chords,
// an arpeggio, a melody that lands on chord tones on the strong beats and moves by scale steps between
// them, and drums. Each track is rendered as a loop: whatever rings past the end is added to the start,
// and the reverb runs in its steady state, so the end flows straight into the beginning.
#include "Sounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tallowmere::SoundGen {

namespace {
struct ChordDef {
    int bass;               // MIDI note of the bass root
    std::vector<int> tones; // chord tones (MIDI), low to high
};

struct NoteEv {
    double beat, length, midi;
};

struct Song {
    double bpm;
    int bars;
    size_t BeatSamples() const { return static_cast<size_t>(std::lround(60.0 / bpm * kRate)); }
    size_t Length() const { return BeatSamples() * 4 * static_cast<size_t>(bars); }
    size_t At(double beat) const {
        return static_cast<size_t>(std::lround(beat * static_cast<double>(BeatSamples())));
    }
    double Seconds(double beats) const { return beats * 60.0 / bpm; }
};

bool IsChordTone(int midi, const ChordDef& c) {
    for (int t : c.tones)
        if ((midi - t) % 12 == 0) return true;
    return false;
}

// A melody over bars [first, first + count) with one rhythm (beats within a bar) per bar.
std::vector<NoteEv> Melody(const std::vector<ChordDef>& chords, int first, int count,
                           const std::vector<int>& scale, const std::vector<std::vector<double>>& rhythms,
                           Noise& rnd, int& idx) {
    std::vector<NoteEv> out;
    for (int bar = first; bar < first + count; ++bar) {
        const auto& rhythm =
            rhythms[static_cast<size_t>(rnd.Unit() * double(rhythms.size())) % rhythms.size()];
        const ChordDef& chord = chords[static_cast<size_t>(bar) % chords.size()];
        for (size_t k = 0; k < rhythm.size(); ++k) {
            double beat = rhythm[k];
            double next = k + 1 < rhythm.size() ? rhythm[k + 1] : 4.0;
            bool strong =
                std::fabs(beat - std::round(beat)) < 1e-6 && static_cast<int>(std::lround(beat)) % 2 == 0;
            if (strong) {
                // The chord tone of the scale nearest to where the melody is.
                int best = idx, bestDist = 1000;
                for (int i = 0; i < static_cast<int>(scale.size()); ++i)
                    if (IsChordTone(scale[static_cast<size_t>(i)], chord) && std::abs(i - idx) < bestDist)
                        best = i, bestDist = std::abs(i - idx);
                idx = best;
            } else {
                double r = rnd.Unit();
                int step = r < 0.35 ? -1 : r < 0.7 ? 1 : r < 0.85 ? -2 : 2;
                idx = std::clamp(idx + step, 1, static_cast<int>(scale.size()) - 2);
            }
            int pitch = scale[static_cast<size_t>(idx)];
            // A chord tone from outside the scale (the raised G# of E major in A minor) replaces the scale
            // tone a semitone below it, so the melody does not rub against the chord.
            for (int t : chord.tones) {
                bool inScale = false;
                for (int m : scale)
                    inScale = inScale || (m - t) % 12 == 0;
                if (!inScale && ((pitch + 1 - t) % 12 + 12) % 12 == 0) ++pitch;
            }
            out.push_back({bar * 4.0 + beat, (next - beat) * 0.9, double(pitch)});
        }
    }
    return out;
}

Samples Flute(double midi, double seconds, double gain) {
    ToneSpec t;
    t.wave = Wave::Triangle, t.freq = NoteHz(midi), t.gain = gain, t.lowpass = 3000;
    t.vibratoHz = 5, t.vibratoDepth = 0.12;
    t.env = {0.04, 0.15, 0.75, seconds, 0.18};
    Samples s = Tone(t);
    ToneSpec air = t;
    air.wave = Wave::Sine, air.freq = NoteHz(midi + 12), air.gain = gain * 0.25;
    Mix(s, Tone(air), 0);
    return s;
}

Samples Lead(double midi, double seconds, double gain) {
    ToneSpec t;
    t.wave = Wave::Square, t.duty = 0.25, t.freq = NoteHz(midi), t.gain = gain, t.lowpass = 4200;
    t.vibratoHz = 6, t.vibratoDepth = 0.1;
    t.env = {0.005, 0.08, 0.7, seconds, 0.06};
    return Tone(t);
}

Samples Pad(const std::vector<int>& tones, double seconds, double gain, double lowpass) {
    Samples out;
    for (int m : tones)
        for (double detune : {-0.08, 0.08}) {
            ToneSpec t;
            t.wave = Wave::Saw, t.freq = NoteHz(m + detune), t.gain = gain, t.lowpass = lowpass;
            t.env = {seconds * 0.25, 0.3, 0.8, seconds, seconds * 0.35};
            Mix(out, Tone(t), 0);
        }
    return out;
}

Samples Bass(double midi, double seconds, double gain, Wave wave, double lowpass) {
    ToneSpec t;
    t.wave = wave, t.freq = NoteHz(midi), t.gain = gain, t.lowpass = lowpass;
    t.env = {0.004, seconds * 0.4, 0.6, seconds, 0.05};
    Samples s = Tone(t);
    ToneSpec sub = t;
    sub.wave = Wave::Sine, sub.gain = gain * 0.8, sub.lowpass = 0;
    Mix(s, Tone(sub), 0);
    return s;
}
} // namespace

Samples ComposeOutgame() {
    // Calm: C major, 84 beats a minute, 16 bars (about 46 seconds).
    Song song{84, 16};
    const ChordDef C{36, {60, 64, 67, 71}}, Am{33, {57, 60, 64, 67}}, F{41, {57, 60, 65, 69}},
        G{43, {55, 59, 62, 67}}, Em{40, {55, 59, 64, 67}}, Dm{38, {57, 60, 62, 65}};
    const std::vector<ChordDef> chords = {C, Am, F, G, C, Am, F, G, F, Em, Dm, G, Em, Am, F, G};
    Samples mix(song.Length(), 0.0f);
    Noise rnd(Seed("bgm_outgame"));

    for (int bar = 0; bar < song.bars; ++bar) {
        const ChordDef& ch = chords[static_cast<size_t>(bar)];
        double b0 = bar * 4.0;
        MixLooped(mix, Pad(ch.tones, song.Seconds(4), 0.035, 1400), song.At(b0));
        // Electric piano: a broken chord in eighths.
        const int order[8] = {0, 1, 2, 3, 2, 1, 2, 3};
        for (int k = 0; k < 8; ++k) {
            int tone = ch.tones[static_cast<size_t>(order[k]) % ch.tones.size()];
            MixLooped(mix, Fm(NoteHz(tone), 1.0, 1.1, 0.9, 0.45, 0.07), song.At(b0 + k * 0.5));
        }
        // Bass: root held, then the fifth leading on.
        MixLooped(mix, Bass(ch.bass, song.Seconds(2.8), 0.22, Wave::Triangle, 900), song.At(b0));
        MixLooped(mix, Bass(ch.bass + 7, song.Seconds(0.9), 0.18, Wave::Triangle, 900), song.At(b0 + 3));
        // Soft drums: kick on 1 and 3, a light snare on 2 and 4, a shaker in eighths.
        for (int beat = 0; beat < 4; ++beat) {
            if (beat % 2 == 0) MixLooped(mix, Kick(0.35, 0.7), song.At(b0 + beat));
            if (beat % 2 == 1)
                MixLooped(mix, Snare(0.12, Seed("snare") + static_cast<uint32_t>(bar)), song.At(b0 + beat));
            for (int half = 0; half < 2; ++half)
                MixLooped(
                    mix,
                    HiHat(half ? 0.05 : 0.03, false, static_cast<uint32_t>(bar * 8 + beat * 2 + half + 1)),
                    song.At(b0 + beat + half * 0.5));
        }
    }
    // The melody: phrase A, A again with a new ending, B, and A once more.
    const std::vector<int> scale = {55, 57, 60, 62, 64, 67, 69, 72, 74, 76, 79, 81};
    const std::vector<std::vector<double>> rhythms = {
        {0, 1, 2, 3}, {0, 1.5, 2, 3}, {0, 2, 3, 3.5}, {0, 0.5, 1, 2}};
    int idx = 6;
    auto a = Melody(chords, 0, 4, scale, rhythms, rnd, idx);
    auto ending = Melody(chords, 7, 1, scale, rhythms, rnd, idx);
    auto b = Melody(chords, 8, 4, scale, rhythms, rnd, idx);
    std::vector<NoteEv> melody = a;
    for (auto n : a)
        if (n.beat < 12) melody.push_back({n.beat + 16, n.length, n.midi});
    melody.insert(melody.end(), ending.begin(), ending.end());
    melody.insert(melody.end(), b.begin(), b.end());
    for (auto n : a)
        melody.push_back({n.beat + 48, n.length, n.midi});
    for (auto& n : melody)
        MixLooped(mix, Flute(n.midi + 12, song.Seconds(n.length), 0.11), song.At(n.beat));

    Reverb(mix, 0.32, 1.0, true);
    Master(mix, 0.89);
    return mix;
}

Samples ComposeIngame() {
    // Energetic: A minor, 150 beats a minute, 32 bars (about 51 seconds) in four sections of eight.
    Song song{150, 32};
    const ChordDef Am{33, {57, 60, 64}}, F{29, {53, 57, 60}}, C{36, {55, 60, 64}}, G{31, {55, 59, 62}},
        E{28, {56, 59, 64}}, Em{28, {55, 59, 64}}, Dm{26, {57, 62, 65}};
    const std::vector<ChordDef> sectionA = {Am, F, C, G, Am, F, G, E};
    const std::vector<ChordDef> sectionB = {F, G, Em, Am, F, G, E, E};
    const std::vector<ChordDef> sectionC = {Dm, Am, Dm, E, F, G, Am, E};
    std::vector<ChordDef> chords;
    for (auto* s : {&sectionA, &sectionB, &sectionA, &sectionC})
        chords.insert(chords.end(), s->begin(), s->end());
    Samples mix(song.Length(), 0.0f);
    Noise rnd(Seed("bgm_ingame"));

    for (int bar = 0; bar < song.bars; ++bar) {
        const ChordDef& ch = chords[static_cast<size_t>(bar)];
        int section = bar / 8;
        double b0 = bar * 4.0;
        uint32_t seed = Seed("ingame") + static_cast<uint32_t>(bar * 31);
        // Driving bass in eighths with octave jumps.
        const int bassLine[8] = {0, 0, 12, 0, 0, 12, 0, 7};
        for (int k = 0; k < 8; ++k)
            MixLooped(mix, Bass(ch.bass + bassLine[k], song.Seconds(0.45), 0.2, Wave::Saw, 700),
                      song.At(b0 + k * 0.5));
        // Chords: a held pad and stabs on the off-beats.
        MixLooped(mix, Pad(ch.tones, song.Seconds(4), 0.022, section == 3 ? 1200 : 2200), song.At(b0));
        for (double at : {1.5, 3.0})
            for (int m : ch.tones) {
                ToneSpec t;
                t.wave = Wave::Saw, t.freq = NoteHz(m + 12), t.gain = 0.035, t.lowpass = 3000;
                t.env = {0.003, 0.08, 0.3, song.Seconds(0.3), 0.05};
                MixLooped(mix, Tone(t), song.At(b0 + at));
            }
        // An arpeggio in sixteenths in the second and third sections.
        if (section == 1 || section == 2)
            for (int k = 0; k < 16; ++k) {
                int m = ch.tones[static_cast<size_t>(k) % ch.tones.size()] + 12 * (1 + (k / 3) % 2);
                MixLooped(mix, Pluck(NoteHz(m), 0.25, 0.7, 0.08, seed + static_cast<uint32_t>(k)),
                          song.At(b0 + k * 0.25));
            }
        // Drums: four on the floor, snare on 2 and 4, hats in eighths (sixteenths in the second section),
        // a crash at each section start and a tom fill at each section end.
        for (int beat = 0; beat < 4; ++beat) {
            bool fill = bar % 8 == 7 && beat == 3;
            if (!fill) {
                MixLooped(mix, Kick(0.55), song.At(b0 + beat));
                if (beat % 2 == 1)
                    MixLooped(mix, Snare(0.32, seed + static_cast<uint32_t>(beat)), song.At(b0 + beat));
            } else {
                const double toms[4] = {220, 180, 150, 120};
                for (int k = 0; k < 4; ++k)
                    MixLooped(mix, Tom(toms[k], 0.35), song.At(b0 + beat + k * 0.25));
            }
            int hats = section == 1 ? 4 : 2;
            for (int k = 0; k < hats; ++k) {
                bool open = hats == 2 && k == 1 && beat == 3;
                MixLooped(mix,
                          HiHat(k % 2 ? 0.09 : 0.06, open, seed + static_cast<uint32_t>(beat * 4 + k + 100)),
                          song.At(b0 + beat + k * (1.0 / hats)));
            }
        }
        if (bar % 8 == 0) MixLooped(mix, Crash(0.18, seed + 7), song.At(b0));
    }
    // The lead: one melody for the A sections, another for B, a lower, sparser one for C.
    const std::vector<int> scale = {57, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81};
    const std::vector<std::vector<double>> busy = {{0, 0.5, 1, 1.5, 2, 3, 3.5},
                                                   {0, 0.75, 1.5, 2, 2.5, 3},
                                                   {0, 0.5, 1, 2, 2.5, 3, 3.5},
                                                   {0, 1, 1.5, 2, 3}};
    const std::vector<std::vector<double>> sparse = {{0, 1.5, 2}, {0, 2, 3}, {0, 1, 2, 3}, {0, 2}};
    int idx = 7;
    auto a = Melody(chords, 0, 8, scale, busy, rnd, idx);
    auto b = Melody(chords, 8, 8, scale, busy, rnd, idx);
    auto cpart = Melody(chords, 24, 8, scale, sparse, rnd, idx);
    std::vector<NoteEv> melody = a;
    melody.insert(melody.end(), b.begin(), b.end());
    for (auto n : a)
        melody.push_back({n.beat + 64, n.length, n.midi});
    for (auto n : cpart)
        melody.push_back({n.beat, n.length, n.midi - 12});
    for (auto& n : melody)
        MixLooped(mix, Lead(n.midi + 12, song.Seconds(n.length), 0.075), song.At(n.beat));

    Reverb(mix, 0.18, 0.8, true);
    Master(mix, 0.89);
    return mix;
}

} // namespace Tallowmere::SoundGen
