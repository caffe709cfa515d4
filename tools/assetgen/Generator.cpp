/*
 * Renders a list of jobs to PNG files on several threads, then cleans the output folder and writes
 * the index. Workers claim jobs through a shared atomic counter and share only the results: the
 * written count is atomic and the error list is guarded by a mutex. Cleanup and index run on the
 * calling thread after all workers have joined, so they need no locking.
 */
#include "Generator.h"

#include "Recipes.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace Tallowmere::AssetGen {

namespace fs = std::filesystem;

// Runs on several workers at once, so a recipe must not change shared state. An unknown recipe
// name leaves the canvas as it was, and Generate still saves it and counts it as written.
void Draw(const Job& job, Canvas& canvas) {
    auto it = Recipes().find(job.recipe);
    if (it == Recipes().end()) return;
    it->second(canvas, Params(job.params));
}

RunResult Generate(const std::vector<Job>& jobs, const fs::path& outDir, int threads) {
    RunResult result;
    std::mutex mutex;
    std::atomic<size_t> next{0};
    std::atomic<int> written{0};

    auto worker = [&] {
        // Each next++ hands out an index once, so no job is drawn twice. Keys must be unique too,
        // because two jobs with one key would write the same .part file.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const Job& job = jobs[i];
            fs::path file = outDir / (job.key + ".png");
            std::error_code ec;
            fs::create_directories(file.parent_path(), ec);
            Canvas canvas(job.width, job.height);
            Draw(job, canvas);
            // Write beside the final name and move it there, so a reader never sees half a file.
            fs::path temp = file;
            temp += ".part";
            std::string error;
            if (!canvas.SavePng(temp, &error)) {
                std::lock_guard lock(mutex);
                result.errors.push_back(job.key + ": cannot write " + file.string() + ": " + error);
                continue;
            }
            fs::rename(temp, file, ec);
            if (ec) {
                std::lock_guard lock(mutex);
                result.errors.push_back(job.key + ": cannot write " + file.string() + ": " + ec.message());
                continue;
            }
            ++written;
        }
    };
    // Zero or negative counts become 1. The calling thread is one of the n workers: with threads =
    // 4, three are started and worker() runs here as the fourth.
    int n = std::clamp(threads, 1, 16);
    std::vector<std::thread> pool;
    for (int t = 1; t < n; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& t : pool)
        t.join();
    result.written = written;

    // Pictures that no job drew any more (a key renamed or removed) would still be found by key.
    std::set<fs::path> drawn;
    // Failed jobs count as well, so their older pictures survive the cleanup. Normalised paths are
    // needed because the set compares them by their text.
    for (auto& job : jobs)
        drawn.insert(fs::path(outDir / (job.key + ".png")).lexically_normal());
    std::error_code ec;
    if (fs::is_directory(outDir / "Images", ec)) {
        // Collect first and delete afterwards, so the folder does not change while it is being
        // walked.
        std::vector<fs::path> stale;
        for (auto it = fs::recursive_directory_iterator(outDir / "Images", ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            auto ext = it->path().extension();
            if (it->is_regular_file() && (ext == ".png" || ext == ".part") &&
                !drawn.count(it->path().lexically_normal()))
                stale.push_back(it->path());
        }
        for (auto& f : stale)
            if (fs::remove(f, ec)) ++result.removed;
    }

    nlohmann::json index = nlohmann::json::array();
    for (auto& job : jobs)
        index.push_back({{"key", job.key},
                         {"recipe", job.recipe},
                         {"width", job.width},
                         {"height", job.height},
                         {"plain", job.plain}});
    fs::path indexFile = outDir / "pictures.json";
    fs::path temp = indexFile;
    temp += ".part";
    {
        // The block closes the stream before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << nlohmann::json{{"pictures", index}}.dump(1) << '\n';
        if (!out) result.errors.push_back("cannot write " + indexFile.string());
    }
    fs::rename(temp, indexFile, ec);
    if (ec) result.errors.push_back("cannot write " + indexFile.string() + ": " + ec.message());
    return result;
}

} // namespace Tallowmere::AssetGen
