#pragma once
// Draws the expanded jobs into PNG files under an output folder ("<out>/<key>.png"), several at a time,
// writes the index "<out>/pictures.json" (every key with its recipe, size and whether it is plain by
// design) and removes pictures under "<out>/Images" that no job drew any more.
#include "Canvas.h"
#include "Manifest.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Tallowmere::AssetGen {

struct RunResult {
    int written = 0;
    int removed = 0;
    std::vector<std::string> errors;
};

// Draws one job on a fresh canvas of its size.
void Draw(const Job& job, Canvas& canvas);

RunResult Generate(const std::vector<Job>& jobs, const std::filesystem::path& outDir, int threads);

} // namespace Tallowmere::AssetGen
