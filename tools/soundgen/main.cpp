// tm-soundgen: writes a WAV for every sound slot of the SoundManager into the generated asset folder
// ("<out>/Audio/SE/<clip>.wav", "<out>/Audio/BGM/<clip>.wav") and the index "<out>/sounds.json".
#include "Sounds.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

using namespace Tallowmere::SoundGen;
namespace fs = std::filesystem;

// Renders the clips listed by ClipJobs on a small pool of threads, then writes the index from the
// calling thread once the pool has joined. Workers share an atomic job counter, one duration
// element per job and an error list behind a mutex. A clip that fails to write is recorded while
// the other jobs carry on, and the exit code becomes 1 at the end.
int main(int argc, char** argv) {
    CLI::App app{"Synthesizes the game's sounds"};
    std::string outDir;
    int threads = 4;
    app.add_option("--out", outDir, "the generated asset folder")->required();
    app.add_option("--jobs", threads, "clips synthesized at once");
    CLI11_PARSE(app, argc, argv);

    auto started = std::chrono::steady_clock::now();
    auto jobs = ClipJobs();
    // Sized up front so that workers can store durations without a lock: each writes just the
    // element of the job it claimed.
    std::vector<double> seconds(jobs.size(), 0);
    std::vector<std::string> errors;
    std::mutex mutex;
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic increment returns the old value, so no two workers claim one job; with 3
        // jobs, drawing 3 or more ends the loop.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const auto& job = jobs[i];
            std::error_code ec;
            fs::create_directories(fs::path(outDir) / job.folder, ec);
            Samples s = Synthesize(job.slot);
            seconds[i] = double(s.size()) / kRate;
            std::string error;
            std::string file = (fs::path(outDir) / job.folder / (job.clip + ".wav")).string();
            if (!WriteWav(file, s, &error)) {
                std::lock_guard lock(mutex);
                errors.push_back(job.clip + ": " + error);
            }
        }
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too: 4 adds three threads, 0 adds none, 40 is
    // clamped to 16.
    for (int t = 1; t < std::clamp(threads, 1, 16); ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& t : pool)
        t.join();

    nlohmann::json index = nlohmann::json::array();
    // Runs in job order, so the index doesn't depend on which thread finished first.
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!HasRecipe(jobs[i].slot))
            std::printf("soundgen: slot %s has no sound of its own yet; %s is a plain blip\n",
                        jobs[i].slot.c_str(), jobs[i].clip.c_str());
        index.push_back({{"slot", jobs[i].slot},
                         {"clip", jobs[i].clip},
                         {"folder", jobs[i].folder},
                         {"seconds", std::round(seconds[i] * 1000) / 1000}});
    }
    fs::path indexFile = fs::path(outDir) / "sounds.json";
    {
        // The inner block closes the stream before the rename puts the file in place.
        std::ofstream out(indexFile.string() + ".part", std::ios::binary | std::ios::trunc);
        out << nlohmann::json{{"sounds", index}}.dump(1) << '\n';
        if (!out) errors.push_back("cannot write " + indexFile.string());
    }
    std::error_code ec;
    fs::rename(indexFile.string() + ".part", indexFile, ec);
    if (ec) errors.push_back("cannot write " + indexFile.string() + ": " + ec.message());

    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("soundgen: %zu clips in %.2f s\n", jobs.size(), took);
    for (auto& e : errors)
        std::fprintf(stderr, "soundgen: error: %s\n", e.c_str());
    return errors.empty() ? 0 : 1;
}
