// The sound effects, one recipe per slot: short, bright and readable over the music.
#include "Sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace Tallowmere::SoundGen {

namespace {
// A single tone from f0 towards f1. The length is set through the envelope alone: its last two
// values share `seconds` 70 to 30, so a blip of 0.1 s gets 0.07 and 0.03.
Samples Blip(double f0, double f1, double seconds, Wave wave, double gain, double duty = 0.5,
             double lowpass = 0) {
    ToneSpec t;
    t.wave = wave, t.freq = f0, t.freqEnd = f1, t.duty = duty, t.gain = gain, t.lowpass = lowpass;
    t.env = {0.002, seconds * 0.3, 0.5, seconds * 0.7, seconds * 0.3};
    return Tone(t);
}

// `midi` is a note number, not a frequency. In FM synthesis whole-number ratios give harmonic
// overtones, while the default of 3.5 gives a more metallic ring; recipes pass 1.0 or 2.0 for a
// purer one.
Samples Bell(double midi, double seconds, double gain, double ratio = 3.5) {
    return Fm(NoteHz(midi), ratio, 1.6, seconds, seconds / 3, gain);
}

// Notes one after another; each rings for `ring` seconds.
Samples Arpeggio(const std::vector<double>& notes, double step, double ring, double gain,
                 double ratio = 3.5) {
    // The notes overlap whenever `ring` is longer than `step`. Three notes with a step of 0.09 and
    // a ring of 0.6 start at 0, 0.09 and 0.18, and the last ends at 0.78 s.
    Samples out;
    for (size_t i = 0; i < notes.size(); ++i)
        Mix(out, Bell(notes[i], ring, gain, ratio), step * i);
    return out;
}

// Scatters `count` short bells with random pitch and loudness. A Unit value of 0.5 gives note 84 +
// 7 = 91, or three quarters of the gain. The floor keeps the pitches on whole semitones.
Samples Sparkle(double seconds, int count, double gain, uint32_t seed) {
    Samples out;
    Noise n(seed);
    // The starts are evenly spaced; only pitch and gain vary. Multiplying by `seconds` first keeps
    // the division in floating point, where i / count alone would be 0 each time. Six bells over
    // 0.4 s start about 0.067 s apart, and the last rings on past the 0.4.
    for (int i = 0; i < count; ++i)
        Mix(out, Bell(84 + std::floor(n.Unit() * 14), 0.25, gain * (0.5 + 0.5 * n.Unit()), 5.0),
            seconds * i / count);
    return out;
}

// All notes start together and `gain` applies to each one, so the sum grows with their number:
// four notes at 0.1 can reach 0.4. Recipes with fuller chords therefore need smaller gains.
Samples Chord(const std::vector<double>& notes, double seconds, double gain, Wave wave, double lowpass) {
    Samples out;
    for (double m : notes) {
        ToneSpec t;
        t.wave = wave, t.freq = NoteHz(m), t.gain = gain, t.lowpass = lowpass;
        t.vibratoHz = 5.5, t.vibratoDepth = 0.08;
        t.env = {0.01, 0.2, 0.7, seconds * 0.75, seconds * 0.25};
        Mix(out, Tone(t), 0);
    }
    return out;
}

// Shares NoiseSweep with Burst; the envelope makes the difference. Its first value here is 40
// percent of the length, against a fixed 0.001 s there. A `from` below `to` sweeps upwards, the
// reverse downwards.
Samples Whoosh(double seconds, double from, double to, double gain, uint32_t seed) {
    Envelope e{seconds * 0.4, seconds * 0.3, 0.4, seconds * 0.7, seconds * 0.3};
    return NoiseSweep(seconds, from, to, e, gain, seed);
}

// The pitch falls to 40 percent of its start, so a thud at 90 Hz ends at 36 Hz. The waveform is
// left at the default of ToneSpec.
Samples Thud(double freq, double seconds, double gain) {
    ToneSpec t;
    t.freq = freq, t.freqEnd = freq * 0.4, t.gain = gain;
    t.env = {0.001, seconds * 0.5, 0.2, seconds * 0.6, seconds * 0.4};
    return Tone(t);
}

// `high` is handed on to NoiseSweep; the recipes set it for very short crackles and cracks.
Samples Burst(double seconds, double from, double to, double gain, uint32_t seed, bool high = false) {
    Envelope e{0.001, seconds * 0.4, 0.25, seconds * 0.5, seconds * 0.5};
    return NoiseSweep(seconds, from, to, e, gain, seed, high);
}

// Attack sounds: a common body per attribute, and the ground form adds weight beneath it.
Samples AttributeAttack(int attribute, bool ground, uint32_t seed) {
    Samples out;
    // The numbers 1 to 5 are those the SE_ATTACK_ entries of the recipe table pass in. Layers of
    // noise within a sound take different offsets from `seed`, since the same noise laid over
    // itself would sound like one layer.
    switch (attribute) {
    case 1: // fire: a roaring whoosh with crackles
        Mix(out, Whoosh(0.5, 600, 3500, 0.7, seed));
        // Eight crackles of 0.03 s start every 0.05 s from 0.05 to 0.40, which leaves gaps between
        // them and keeps them inside the whoosh of 0.5 s. They use seed to seed + 7, so the ground
        // layer's seed + 99 stays clear of them.
        for (int i = 0; i < 8; ++i)
            Mix(out, Burst(0.03, 5000, 3000, 0.35, seed + i, true), 0.05 + i * 0.05);
        if (ground) {
            Mix(out, Thud(90, 0.6, 0.8), 0);
            Mix(out, Burst(0.7, 300, 2000, 0.5, seed + 99), 0.05);
        }
        break;
    case 2: // water: bubbly bloops over a splash
        Mix(out, Burst(0.35, 1800, 600, 0.5, seed));
        // Each bloop glides up and starts higher than the one before: the first goes from 500 to
        // 1100 Hz, the fifth from 1020 to 1740. At 0.07 s long and 0.06 apart, they just overlap.
        for (int i = 0; i < 5; ++i)
            Mix(out, Blip(500 + i * 130, 1100 + i * 160, 0.07, Wave::Sine, 0.4), 0.03 + i * 0.06);
        if (ground) {
            Mix(out, Whoosh(0.8, 400, 2500, 0.6, seed + 5), 0.05);
            Mix(out, Thud(110, 0.4, 0.6), 0);
        }
        break;
    case 3: // wind: a swishing band of noise rising and falling
        Mix(out, Whoosh(0.45, 900, 4500, 0.7, seed));
        // The falling half: it enters while the rising sweep is still sounding and ends slightly
        // after it, at 0.50 s against 0.45.
        Mix(out, Whoosh(0.35, 4000, 1200, 0.4, seed + 3), 0.15);
        if (ground) {
            Mix(out, Whoosh(0.7, 300, 1500, 0.6, seed + 8), 0.05);
            Mix(out, Thud(120, 0.35, 0.5), 0);
        }
        break;
    case 4: // light: a shimmering bell chord
        // A step of 0.035 s puts all four starts within about a tenth of a second, so the notes
        // are heard as one strummed chord.
        Mix(out, Arpeggio({84, 88, 91, 96}, 0.035, 0.5, 0.35, 2.0));
        Mix(out, Sparkle(0.4, 6, 0.25, seed), 0.05);
        if (ground) {
            Mix(out, Chord({60, 67, 72}, 0.8, 0.18, Wave::Saw, 2500), 0);
            Mix(out, Thud(140, 0.3, 0.5), 0);
        }
        break;
    // Notes 38 and 38.2 lie a fifth of a semitone apart, so they beat slowly against each other,
    // and 45 is a perfect fifth above 38. The braces belong to this case alone.
    case 5: { // dark: a low detuned growl
        // On the ground the growl drops an octave under a deep boom.
        Mix(out, ground ? Chord({26, 26.2, 33}, 0.7, 0.3, Wave::Saw, 600)
                        : Chord({38, 38.2, 45}, 0.55, 0.3, Wave::Saw, 900));
        Mix(out, Blip(300, 60, 0.5, Wave::Square, 0.25, 0.3, 1200), 0);
        if (ground) {
            Mix(out, Kick(0.9, 1.4), 0);
            Mix(out, Burst(0.8, 200, 900, 0.4, seed + 4), 0.02);
        }
        break;
    }
    default:
        // Any other number gets a plain falling blip, without a ground form.
        Mix(out, Blip(1400, 300, 0.2, Wave::Square, 0.4, 0.25, 5000));
        break;
    }
    return out;
}

using Recipe = std::function<Samples(uint32_t)>;

// Built once, on the first call, and shared from then on. The recipes capture nothing and take the
// slot's seed as their only input; those without noise leave it unnamed.
const std::map<std::string, Recipe>& RecipeTable() {
    static const std::map<std::string, Recipe> table = {
        {"SE_DECIDE",
         [](uint32_t) {
             // Two notes rising by a fifth, from 84 to 91. The second starts at 0.06 s, before the
             // first has run its 0.07 s, so no gap is heard.
             Samples s = Blip(NoteHz(84), 0, 0.07, Wave::Square, 0.35, 0.25, 6000);
             Mix(s, Blip(NoteHz(91), 0, 0.12, Wave::Square, 0.35, 0.25, 6000), 0.06);
             return s;
         }},
        {"SE_CANCEL",
         [](uint32_t) {
             // The counterpart of the sound above: the same interval falling, from 76 to 69, on a
             // softer waveform.
             Samples s = Blip(NoteHz(76), 0, 0.07, Wave::Triangle, 0.5);
             Mix(s, Blip(NoteHz(69), 0, 0.12, Wave::Triangle, 0.5), 0.07);
             return s;
         }},
        {"SE_SELECT", [](uint32_t) { return Blip(1300, 1500, 0.05, Wave::Sine, 0.5); }},
        // The build-up: a rising sweep and tone over a drum roll that quickens into the burst.
        {"SE_GACHA_START",
         [](uint32_t seed) {
             Samples s = Whoosh(1.1, 300, 6000, 0.45, seed);
             Mix(s, Blip(200, 1600, 1.0, Wave::Saw, 0.2, 0.5, 3000), 0);
             Mix(s, Sparkle(1.0, 10, 0.3, seed + 1), 0.2);
             // `t` moves on by the old gap before the gap shrinks by a fifth, so hits fall at 0,
             // 0.09, 0.162, 0.2196 and so on. The floor of 0.025 s takes over after the sixth
             // shrink. Ten hits fit below 0.42 s, their gain rising from 0.12 to 0.30.
             double t = 0, gap = 0.09;
             for (int i = 0; t < 0.42; ++i, t += gap, gap = std::max(0.025, gap * 0.8))
                 Mix(s, Snare(0.12 + 0.02 * i, seed + 10 + static_cast<uint32_t>(i)), t);
             return s;
         }},
        // The bursts, by rarity: a chime; a chime on a thump with sparkles; a fanfare on a crash.
        {"SE_GACHA_BRONZE",
         [](uint32_t) {
             Samples s = Arpeggio({72, 76, 79}, 0.09, 0.6, 0.4);
             Mix(s, Tom(NoteHz(48), 0.25), 0);
             return s;
         }},
        {"SE_GACHA_SILVER",
         [](uint32_t seed) {
             Samples s = Arpeggio({72, 76, 79, 84}, 0.08, 0.8, 0.4);
             Mix(s, Kick(0.45, 0.8), 0);
             Mix(s, Sparkle(0.6, 6, 0.25, seed), 0.3);
             return s;
         }},
        {"SE_GACHA_GOLD",
         [](uint32_t seed) {
             // Bronze, silver and gold climb the same chord with three, four and five bells. Here
             // the fifth bell starts at 0.32 s and the held chord follows at 0.42, once the run is
             // complete.
             Samples s = Arpeggio({72, 76, 79, 84, 88}, 0.08, 0.9, 0.38);
             Mix(s, Kick(0.55, 1.2), 0);
             Mix(s, Crash(0.3, seed + 7), 0);
             Mix(s, Chord({60, 64, 67, 72}, 1.3, 0.12, Wave::Saw, 3000), 0.42);
             Mix(s, Sparkle(1.2, 14, 0.28, seed), 0.4);
             return s;
         }},
        {"SE_INGAME_START",
         [](uint32_t seed) {
             // A ratio near the square root of two shares no simple harmonics with the note, which
             // gives the low strike its gong-like clang.
             Samples s = Fm(NoteHz(45), 1.41, 3.0, 1.4, 0.5, 0.6);
             Mix(s, Whoosh(0.6, 300, 5000, 0.35, seed), 0);
             Mix(s, Chord({57, 64, 69}, 0.9, 0.14, Wave::Saw, 2500), 0.35);
             return s;
         }},
        {"SE_INGAME_MATCH",
         [](uint32_t) {
             Samples s = Bell(81, 0.5, 0.45, 2.0);
             Mix(s, Bell(88, 0.7, 0.45, 2.0), 0.16);
             return s;
         }},
        {"SE_INGAME_TURN_START",
         [](uint32_t) {
             Samples s;
             // Each note is doubled an octave below. The first two last 0.1 s at steps of 0.09, so
             // they join up, and the third is held for 0.35 s.
             const double notes[] = {67, 72, 76};
             for (int i = 0; i < 3; ++i)
                 Mix(s, Chord({notes[i], notes[i] - 12}, i == 2 ? 0.35 : 0.1, 0.2, Wave::Saw, 3500),
                     i * 0.09);
             return s;
         }},
        {"SE_INGAME_TURN_END",
         [](uint32_t) {
             Samples s = Chord({76, 64}, 0.12, 0.2, Wave::Saw, 3000);
             Mix(s, Chord({67, 55}, 0.35, 0.2, Wave::Saw, 2500), 0.12);
             return s;
         }},
        {"SE_INGAME_TURN_COUNT", [](uint32_t) { return Fm(NoteHz(88), 1.5, 2.0, 0.09, 0.025, 0.6); }},
        {"SE_CARD_ADD",
         [](uint32_t seed) {
             Samples s = Whoosh(0.12, 2000, 6000, 0.35, seed);
             Mix(s, Blip(900, 1300, 0.06, Wave::Sine, 0.4), 0.04);
             return s;
         }},
        {"SE_CARD_DECIDE",
         [](uint32_t) {
             return Arpeggio({84, 91}, 0.06, 0.3, 0.4, 2.0);
         }},
        {"SE_CARD_USE",
         [](uint32_t seed) {
             Samples s = Whoosh(0.5, 500, 5000, 0.5, seed);
             Mix(s, Blip(300, 1200, 0.4, Wave::Saw, 0.2, 0.5, 3000), 0);
             Mix(s, Sparkle(0.4, 5, 0.25, seed + 1), 0.2);
             return s;
         }},
        {"SE_RESULT_WIN",
         [](uint32_t seed) {
             Samples s;
             // `mel` and `at` are read in step, so they need the same number of entries as the
             // loop has turns. The last note starts at 1.0 s and is held; the closing chord and
             // the sparkles are placed at that same moment and must move with it.
             const double mel[] = {72, 72, 72, 76, 79, 84};
             const double at[] = {0, 0.14, 0.28, 0.42, 0.7, 1.0};
             for (int i = 0; i < 6; ++i)
                 Mix(s, Chord({mel[i], mel[i] - 12}, i == 5 ? 1.3 : 0.16, 0.16, Wave::Square, 4000), at[i]);
             Mix(s, Chord({48, 55, 64, 67}, 1.4, 0.1, Wave::Saw, 2000), 1.0);
             Mix(s, Sparkle(1.0, 10, 0.2, seed), 1.0);
             return s;
         }},
        {"SE_RESULT_LOSE",
         [](uint32_t) {
             Samples s;
             // A descent by semitones, each note with another five semitones below. The fourth
             // starts at 3 * 0.35 = 1.05 s, which is where the low chord comes in.
             const double mel[] = {67, 66, 65, 64};
             for (int i = 0; i < 4; ++i)
                 Mix(s, Chord({mel[i], mel[i] - 5}, i == 3 ? 1.2 : 0.3, 0.16, Wave::Triangle, 2500),
                     i * 0.35);
             Mix(s, Chord({40, 47}, 1.6, 0.12, Wave::Saw, 700), 1.05);
             return s;
         }},
        {"SE_RESULT_DRAW",
         [](uint32_t) {
             // The second chord is the first moved down by two semitones; it enters 0.05 s before
             // the first ends, so the two run into each other.
             Samples s = Chord({67, 72, 74}, 0.5, 0.14, Wave::Triangle, 3000);
             Mix(s, Chord({65, 70, 72}, 1.2, 0.14, Wave::Triangle, 3000), 0.45);
             return s;
         }},
        {"SE_RESULT_LVUP",
         [](uint32_t seed) {
             // The seventh bell starts at 0.36 s, so the chord at 0.45 lands just after the run
             // has reached the top.
             Samples s = Arpeggio({60, 64, 67, 72, 76, 79, 84}, 0.06, 0.5, 0.35);
             Mix(s, Chord({72, 76, 79}, 0.9, 0.12, Wave::Square, 4000), 0.45);
             Mix(s, Sparkle(0.8, 10, 0.25, seed), 0.4);
             return s;
         }},
        {"SE_RESULT_COUNT", [](uint32_t) { return Blip(2200, 2000, 0.035, Wave::Square, 0.25, 0.5, 7000); }},
        {"SE_ATTACK_HIT",
         [](uint32_t seed) {
             Samples s = Thud(180, 0.18, 0.8);
             Mix(s, Burst(0.12, 3500, 800, 0.55, seed), 0);
             return s;
         }},
        {"SE_ATTACK_NORMAL", [](uint32_t) { return Blip(1800, 380, 0.14, Wave::Square, 0.4, 0.3, 6000); }},
        {"SE_ATTACK_NORMAL_CHARGE",
         [](uint32_t seed) {
             // The rising charge lasts 0.18 s and the falling shot starts at 0.15, so the release
             // cuts in before the charge has faded.
             Samples s = Blip(300, 1500, 0.18, Wave::Saw, 0.25, 0.5, 4000);
             Mix(s, Blip(1600, 200, 0.3, Wave::Square, 0.4, 0.4, 5000), 0.15);
             Mix(s, Burst(0.3, 4000, 600, 0.45, seed), 0.15);
             return s;
         }},
        {"SE_ATTACK_RED", [](uint32_t seed) { return AttributeAttack(1, false, seed); }},
        {"SE_ATTACK_BLUE", [](uint32_t seed) { return AttributeAttack(2, false, seed); }},
        {"SE_ATTACK_GREEN", [](uint32_t seed) { return AttributeAttack(3, false, seed); }},
        {"SE_ATTACK_WHITE", [](uint32_t seed) { return AttributeAttack(4, false, seed); }},
        {"SE_ATTACK_BLACK", [](uint32_t seed) { return AttributeAttack(5, false, seed); }},
        {"SE_ATTACK_RED_GROUND", [](uint32_t seed) { return AttributeAttack(1, true, seed); }},
        {"SE_ATTACK_BLUE_GROUND", [](uint32_t seed) { return AttributeAttack(2, true, seed); }},
        {"SE_ATTACK_GREEN_GROUND", [](uint32_t seed) { return AttributeAttack(3, true, seed); }},
        {"SE_ATTACK_WHITE_GROUND", [](uint32_t seed) { return AttributeAttack(4, true, seed); }},
        {"SE_ATTACK_BLACK_GROUND", [](uint32_t seed) { return AttributeAttack(5, true, seed); }},
        {"SE_CHARA_CREATE",
         [](uint32_t seed) {
             Samples s = Whoosh(0.5, 400, 4000, 0.35, seed);
             Mix(s, Arpeggio({72, 79, 84, 91}, 0.07, 0.35, 0.3, 2.0), 0.1);
             return s;
         }},
        {"SE_CHARA_MOVE", [](uint32_t seed) { return Whoosh(0.08, 1500, 4500, 0.5, seed); }},
        {"SE_RECOVER",
         [](uint32_t seed) {
             Samples s = Arpeggio({67, 72, 76, 79, 84}, 0.07, 0.45, 0.32, 1.0);
             Mix(s, Sparkle(0.5, 6, 0.2, seed), 0.2);
             return s;
         }},
        {"SE_CHARA_REMOVE",
         [](uint32_t seed) {
             Samples s = Blip(900, 120, 0.45, Wave::Triangle, 0.45);
             Mix(s, Whoosh(0.4, 3000, 400, 0.35, seed), 0.05);
             return s;
         }},
        {"SE_OBJECT_BREAK",
         [](uint32_t seed) {
             Samples s = Burst(0.45, 6000, 900, 0.6, seed);
             Mix(s, Thud(150, 0.3, 0.6), 0);
             // Draws only the pitches of the six shards, which spread upwards from 700 Hz: a Unit
             // of 0.5 gives 1150. They start every 0.05 s from 0.03 to 0.28, under the longer
             // burst.
             Noise n(seed);
             for (int i = 0; i < 6; ++i)
                 Mix(s, Fm(700 + 900 * n.Unit(), 2.7, 2.0, 0.12, 0.04, 0.2), 0.03 + 0.05 * i);
             return s;
         }},
        {"SE_OBJECT_CREATE",
         [](uint32_t) {
             Samples s = Thud(220, 0.2, 0.6);
             Mix(s, Bell(79, 0.35, 0.3, 1.0), 0.05);
             return s;
         }},
        {"SE_REFLECT", [](uint32_t) { return Fm(NoteHz(93), 1.414, 4.0, 0.45, 0.12, 0.5); }},
        {"SE_FIELD_CRACK",
         [](uint32_t seed) {
             // Two very short bursts 0.06 s apart make a double snap; the second has its own seed
             // and is weaker, so it does not sound like a plain repeat.
             Samples s = Burst(0.05, 7000, 3000, 0.7, seed, true);
             Mix(s, Burst(0.04, 6000, 2500, 0.5, seed + 1, true), 0.06);
             Mix(s, Thud(260, 0.12, 0.35), 0);
             return s;
         }},
        {"SE_FIELD_BREAK",
         [](uint32_t seed) {
             Samples s = Thud(90, 0.4, 0.8);
             Mix(s, Burst(0.6, 2500, 300, 0.55, seed), 0);
             // Falling debris after the break: five crackles from 0.08 to 0.36 s, with the seeds
             // from seed + 2 to seed + 6 so that none repeats the main burst.
             for (int i = 0; i < 5; ++i)
                 Mix(s, Burst(0.04, 5000, 2000, 0.35, seed + 2 + i, true), 0.08 + i * 0.07);
             return s;
         }},
        {"BGM_OUTGAME", [](uint32_t) { return ComposeOutgame(); }},
        {"BGM_INGAME", [](uint32_t) { return ComposeIngame(); }},
    };
    return table;
}
} // namespace

// Tells a slot with its own recipe from one that Synthesize would give the fallback sound; the two
// music slots count as having one.
bool HasRecipe(const std::string& slot) {
    return RecipeTable().count(slot) > 0;
}

Samples Synthesize(const std::string& slot) {
    // The slot's name is the only source of the seed, so a sound does not depend on which others
    // were made before it.
    uint32_t seed = Seed(slot);
    auto it = RecipeTable().find(slot);
    Samples s;
    // The fallback takes its pitch from the seed, between 600 and 1199 Hz: a seed of 1234 gives
    // 634. Slots without a recipe can so be told apart by ear in many cases.
    if (it != RecipeTable().end()) {
        s = it->second(seed);
    } else {
        // A slot added without a sound of its own still plays something short and neutral.
        s = Blip(600 + seed % 600, 0, 0.12, Wave::Square, 0.35, 0.25, 5000);
    }
    if (slot.rfind("BGM_", 0) == 0) return s; // the music is mastered by its composer
    // A fiftieth of a second, 882 samples at a rate of 44100. The steps below depend on their
    // order: reverb and high-pass both change the level, so Master follows them, and Declick works
    // on the final samples.
    s.resize(s.size() + kRate / 50, 0.0f);    // a short silent tail
    Reverb(s, 0.18, 0.7, false);
    HighPass(s, 25);
    Master(s, 0.85);
    Declick(s);
    return s;
}

} // namespace Tallowmere::SoundGen
