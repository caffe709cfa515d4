// tm-assetgen: draws every picture of the manifest into the generated asset folder.
//   tm-assetgen --manifest tools/assetgen/manifest.json --master data/master --skeletons assets/skeletons
//               --out build/release/assets [--jobs 4]
#include "Catalogue.h"
#include "Generator.h"
#include "Manifest.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace Tallowmere::AssetGen;

// Reads the manifest, loads the catalogue, expands the two into drawing jobs and runs them. Errors
// from loading and expanding are gathered before the decision to draw, so one run can report both
// kinds, and either kind prevents drawing. Notes and the summary go to standard output, errors to
// standard error. Once the options are parsed, the exit code is 0 only when no error was found.
int main(int argc, char** argv) {
    CLI::App app{"Draws the game's pictures"};
    std::string manifestFile, masterDir, skeletonDir, outDir;
    int jobs = 4;
    app.add_option("--manifest", manifestFile, "the manifest of picture keys")->required();
    app.add_option("--master", masterDir, "the master-data folder (Cards, Character)")->required();
    app.add_option("--skeletons", skeletonDir, "the folder of the characters' skeleton files")->required();
    app.add_option("--out", outDir, "the generated asset folder")->required();
    app.add_option("--jobs", jobs, "pictures drawn at once");
    // Returns from main itself on bad or missing options and after printing help, so the four
    // required paths are set below this point.
    CLI11_PARSE(app, argc, argv);

    auto started = std::chrono::steady_clock::now();
    std::ifstream in(manifestFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "assetgen: cannot open the manifest %s\n", manifestFile.c_str());
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The false turns off exceptions; broken text comes back as a discarded value, which is tested
    // next.
    auto manifest = nlohmann::json::parse(ss.str(), nullptr, false);
    if (manifest.is_discarded()) {
        std::fprintf(stderr, "assetgen: %s is not valid JSON\n", manifestFile.c_str());
        return 1;
    }

    Catalogue catalogue = LoadCatalogue(masterDir, skeletonDir);
    for (auto& note : catalogue.notes)
        std::printf("assetgen: %s\n", note.c_str());
    Expansion expansion = ExpandManifest(manifest, catalogue);
    for (auto& note : expansion.notes)
        std::printf("assetgen: %s\n", note.c_str());
    std::vector<std::string> errors = catalogue.errors;
    errors.insert(errors.end(), expansion.errors.begin(), expansion.errors.end());
    if (errors.empty()) {
        RunResult run = Generate(expansion.jobs, outDir, jobs);
        errors.insert(errors.end(), run.errors.begin(), run.errors.end());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The joined text is a temporary that lives until the whole printf statement ends, so its
        // c_str stays valid for the call.
        std::printf("assetgen: %d pictures in %.2f s%s\n", run.written, seconds,
                    run.removed ? (" (" + std::to_string(run.removed) + " stale removed)").c_str() : "");
    }
    for (auto& e : errors)
        std::fprintf(stderr, "assetgen: error: %s\n", e.c_str());
    ReleaseFontCaches();
    return errors.empty() ? 0 : 1;
}
