/*
 * Turns image files into RGBA pictures and keeps them in a store, addressed by their path below a
 * root folder without the extension. A lookup goes from the decoded cache to prefetch jobs under
 * way and then to the file index, which is built on first need. Prefetch hands a batch to worker
 * threads, which write only into their job; the calling side moves finished results into the cache
 * through Harvest. The store has no lock, so its methods belong on one thread. A job's workers
 * must be joined before the job goes away.
 */
#include "platform/Picture.h"

#include "net/Log.h"

// The implementations come from Debian's libstb.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <unordered_set>

namespace Tallowmere::Platform {

namespace {
// Atomic because prefetch workers create pictures at the same time as the calling thread.
std::atomic<uint64_t> g_nextPictureId{1};
const char* kExtensions[] = {".png", ".jpg", ".jpeg"};
} // namespace

// The buffer is forced to w * h * 4 bytes: a short one is filled up with zeros (transparent
// black), a long one is cut. A negative dimension counts as zero and gives an empty buffer.
std::shared_ptr<Picture> Picture::Create(int w, int h, std::vector<uint8_t> rgba) {
    auto p = std::make_shared<Picture>();
    p->width = w, p->height = h;
    p->rgba = std::move(rgba);
    p->rgba.resize(static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, h)) * 4);
    p->id = g_nextPictureId++;
    return p;
}

std::shared_ptr<Picture> Picture::Decode(const std::string& bytes, std::string* error) {
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb deliver RGBA whatever the file holds; n receives the file's own
    // channel count and is not used.
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!data) {
        if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "not a picture";
        return nullptr;
    }
    std::vector<uint8_t> rgba(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    return Create(w, h, std::move(rgba));
}

std::shared_ptr<Picture> Picture::Load(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + file.string();
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return Decode(ss.str(), error);
}

bool Picture::SavePng(const std::filesystem::path& file) const {
    return stbi_write_png(file.string().c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

std::string Picture::EncodeJpeg(int quality) const {
    // An empty string reports failure, here and when the encoder fails.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        const uint8_t* c = &rgba[i * 4];
        // JPEG has no alpha, so each channel is blended over white; the 127 rounds to nearest.
        // Black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127, and alpha 0 gives 255.
        for (int k = 0; k < 3; ++k)
            rgb[i * 3 + k] = static_cast<uint8_t>((c[k] * c[3] + 255 * (255 - c[3]) + 127) / 255);
    }
    std::string out;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (!stbi_write_jpg_to_func(append, &out, width, height, 3, rgb.data(), std::clamp(quality, 1, 100)))
        return {};
    return out;
}

// Only marks the index as stale; the next lookup rebuilds it. Pictures already decoded stay in the
// cache, even if the new root has the same key.
void PictureStore::AddRoot(const std::filesystem::path& root) {
    roots_.push_back(root);
    indexed_ = false;
}

namespace {
// Decoding ahead must not take the processor from the frames drawn meanwhile (a loading indicator, and
// with a software renderer the drawing threads themselves).
void LowerThisThreadsPriority() {
#ifdef __linux__
    // On Linux the nice value belongs to a thread, so passing the thread id slows this worker
    // alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}
} // namespace

// One batch. Index i means the same picture in all the arrays, which get their full size before
// the workers start and are not resized afterwards, so each worker can write its own slots without
// a lock.
struct PictureStore::PrefetchJob {
    std::vector<std::string> keys;
    std::vector<std::filesystem::path> files;
    std::vector<std::shared_ptr<Picture>> pictures;
    std::vector<std::string> errors;
    std::atomic<size_t> next{0}, finished{0};
    std::unique_ptr<std::atomic<bool>[]> done; // done[i]: pictures[i] and errors[i] are written
    std::vector<char> harvested;
    std::vector<std::thread> workers;
};

PictureStore::PictureStore() = default;

PictureStore::~PictureStore() {
    FinishAll();
}

// Jobs under way stay with the other store; the copied cache shares its pictures.
PictureStore::PictureStore(const PictureStore& other)
    : roots_(other.roots_), indexed_(other.indexed_), files_(other.files_), cache_(other.cache_) {}

PictureStore& PictureStore::operator=(const PictureStore& other) {
    if (this == &other) return *this;
    // Must come before the cache is replaced, or results from the old roots would later be
    // harvested into the new cache.
    FinishAll();
    roots_ = other.roots_;
    indexed_ = other.indexed_;
    files_ = other.files_;
    cache_ = other.cache_;
    return *this;
}

// Returns how many pictures were queued. Keys that are cached, repeated, already under way or
// without a file are skipped, so {a, a, b} with b cached queues at most one.
size_t PictureStore::Prefetch(const std::vector<std::string>& keys) {
    auto job = std::make_unique<PrefetchJob>();
    std::unordered_set<std::string> seen;
    for (const auto& key : keys) {
        if (cache_.count(key) || !seen.insert(key).second) continue;
        bool underWay = false;
        for (const auto& j : jobs_)
            underWay = underWay || std::find(j->keys.begin(), j->keys.end(), key) != j->keys.end();
        auto file = underWay ? std::nullopt : FileOf(key);
        if (!file) continue;
        job->keys.push_back(key);
        job->files.push_back(*file);
    }
    const size_t n = job->keys.size();
    if (n == 0) return 0;
    job->pictures.resize(n);
    job->errors.resize(n);
    job->done = std::make_unique<std::atomic<bool>[]>(n);
    job->harvested.assign(n, 0);
    // A few workers: decoding is the work, and the machine has other things to do.
    size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    // The job lives on the heap, so this pointer stays valid when the unique_ptr moves into jobs_.
    // Half the hardware threads work, from 1 to 4 and never more than there are pictures: 6
    // threads give 3 workers, an unknown count (0) gives 1.
    PrefetchJob* raw = job.get();
    for (size_t w = 0; w < std::min(workers, n); ++w)
        job->workers.emplace_back([raw, n] {
            LowerThisThreadsPriority();
            for (size_t i = raw->next++; i < n; i = raw->next++) {
                raw->pictures[i] = Picture::Load(raw->files[i], &raw->errors[i]);
                // Pairs with the acquire in Harvest: whoever sees done[i] set also sees the
                // picture and the error text.
                raw->done[i].store(true, std::memory_order_release);
                ++raw->finished;
            }
        });
    jobs_.push_back(std::move(job));
    return n;
}

// Can run repeatedly while workers are busy: it takes only slots that are done and not yet taken.
void PictureStore::Harvest(PrefetchJob& job) {
    for (size_t i = 0; i < job.keys.size(); ++i) {
        if (job.harvested[i] || !job.done[i].load(std::memory_order_acquire)) continue;
        job.harvested[i] = 1;
        if (!job.pictures[i]) Log::Warningf("picture '{}' could not be read: {}", job.keys[i], job.errors[i]);
        // Has to precede the move into the cache, which empties the slot. A failed picture is
        // cached as null, so its file is not tried again on each Get.
        if (uploadsAhead_ && job.pictures[i]) toUpload_.push_back(job.pictures[i]);
        cache_.try_emplace(job.keys[i], std::move(job.pictures[i]));
    }
}

void PictureStore::Finish(PrefetchJob& job) {
    for (auto& t : job.workers)
        if (t.joinable()) t.join();
    Harvest(job);
}

void PictureStore::FinishAll() {
    for (auto& job : jobs_)
        Finish(*job);
    jobs_.clear();
}

// Meant to be polled: it joins only jobs whose pictures are all finished, so it hardly blocks, and
// harvests what is ready from the others.
bool PictureStore::PrefetchDone() {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if ((*it)->finished.load() == (*it)->keys.size()) {
            Finish(**it);
            it = jobs_.erase(it);
        } else {
            Harvest(**it);
            ++it;
        }
    }
    if (!jobs_.empty()) return false;
    // A window that stops taking them (minimised, gone) must not hold the screen that waits.
    constexpr size_t kMostWaitsForUploads = 30;
    // Each call with pictures still queued counts as a wait, and TakePrefetched resets the count.
    // After 30 such waits the next call drops the queue and reports done; the pictures remain in
    // the cache.
    if (toUpload_.empty() || ++uploadWaits_ > kMostWaitsForUploads) {
        toUpload_.clear();
        uploadWaits_ = 0;
        return true;
    }
    return false;
}

void PictureStore::SetUploadsAhead(bool on) {
    uploadsAhead_ = on;
    if (!on) toUpload_.clear();
}

std::vector<std::shared_ptr<Picture>> PictureStore::TakePrefetched(size_t maxPixels) {
    for (auto& job : jobs_)
        Harvest(*job);
    uploadWaits_ = 0;
    size_t count = 0, pixels = 0;
    // The limit is checked before each picture is added, so the last may exceed it and one is
    // taken even if it is too large alone. With maxPixels 1000000 and pictures of 800 x 600, three
    // are taken (1440000 pixels).
    while (count < toUpload_.size() && (count == 0 || pixels < maxPixels)) {
        const Picture& p = *toUpload_[count++];
        pixels += static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    }
    std::vector<std::shared_ptr<Picture>> taken(toUpload_.begin(),
                                                toUpload_.begin() + static_cast<long>(count));
    toUpload_.erase(toUpload_.begin(), toUpload_.begin() + static_cast<long>(count));
    return taken;
}

void PictureStore::DropDecoded(const std::string& prefix) {
    // Finishing first keeps a running job from putting dropped pictures back later. The upload
    // queue is emptied whatever the prefix, while the file index stays, so a later Get decodes
    // again.
    FinishAll();
    toUpload_.clear();
    for (auto it = cache_.begin(); it != cache_.end();)
        it = it->first.rfind(prefix, 0) == 0 ? cache_.erase(it) : std::next(it);
}

void PictureStore::ClearRoots() {
    FinishAll();
    toUpload_.clear();
    roots_.clear();
    files_.clear();
    cache_.clear();
    indexed_ = false;
}

void PictureStore::Index() const {
    if (indexed_) return;
    indexed_ = true;
    files_.clear();
    for (auto& root : roots_) {
        std::error_code ec;
        if (!std::filesystem::is_directory(root, ec)) continue;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (!it->is_regular_file()) continue;
            auto ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (std::find(std::begin(kExtensions), std::end(kExtensions), ext) == std::end(kExtensions))
                continue;
            // The key is the path below the root with forward slashes and no extension:
            // ui/Button.PNG becomes ui/Button. Only the extension is compared without regard to
            // case.
            auto rel = std::filesystem::relative(it->path(), root, ec);
            if (ec) continue;
            rel.replace_extension();
            files_.try_emplace(rel.generic_string(), it->path()); // earlier roots win
        }
    }
}

bool PictureStore::Exists(const std::string& key) const {
    Index();
    return files_.count(key) > 0;
}

std::optional<std::filesystem::path> PictureStore::FileOf(const std::string& key) const {
    Index();
    auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<Picture> PictureStore::Get(const std::string& key) {
    auto cached = cache_.find(key);
    if (cached != cache_.end()) return cached->second;
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (std::find((*it)->keys.begin(), (*it)->keys.end(), key) == (*it)->keys.end()) continue;
        // Waits for the whole batch instead of decoding the same file twice; Finish puts its
        // results into the cache, where the key is looked up again.
        Finish(**it);
        jobs_.erase(it);
        cached = cache_.find(key);
        return cached != cache_.end() ? cached->second : nullptr;
    }
    auto file = FileOf(key);
    if (!file) return nullptr;
    std::string error;
    auto pic = Picture::Load(*file, &error);
    if (!pic) Log::Warningf("picture '{}' could not be read: {}", key, error);
    cache_[key] = pic;
    return pic;
}

std::vector<std::string> PictureStore::Keys() const {
    Index();
    std::vector<std::string> keys;
    for (auto& [k, v] : files_)
        keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Built on first use; its destructor at program exit joins any workers still running.
PictureStore& PictureStore::Instance() {
    static PictureStore store;
    return store;
}

} // namespace Tallowmere::Platform
