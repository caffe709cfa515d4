#pragma once
// What the synthesizer writes: one clip per sound slot of the SoundManager (several slots may share a
// clip), music slots into "Audio/BGM" and effect slots into "Audio/SE".
#include "Synth.h"

#include <string>
#include <vector>

namespace Tallowmere::SoundGen {

struct ClipJob {
    std::string slot;   // the first slot naming the clip ("SE_DECIDE")
    std::string clip;   // the clip name ("se_decide")
    std::string folder; // "Audio/BGM" or "Audio/SE"
};

// Every clip the SoundManager's slots name, in slot order, each once.
std::vector<ClipJob> ClipJobs();

// Whether a slot has a sound of its own (a slot without one gets a plain blip).
bool HasRecipe(const std::string& slot);

// The clip of a slot, mono at kRate, peak below full scale.
Samples Synthesize(const std::string& slot);

// The music, looped seamlessly: the clip's end runs straight on into its start.
Samples ComposeOutgame();
Samples ComposeIngame();

// 16-bit PCM mono WAV of kRate; false with a reason when it cannot be written.
bool WriteWav(const std::string& file, const Samples& samples, std::string* error);

} // namespace Tallowmere::SoundGen
