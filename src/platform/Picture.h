#pragma once
// Pictures: decoded RGBA images, the store that finds picture assets by key ("Images/Cards/card_01"), and
// Sprite, the displayable reference an Image node holds.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tallowmere::Platform {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // width * height * 4, top row first
    uint64_t id = 0;           // unique per picture, for backends' texture caches

    static std::shared_ptr<Picture> Create(int w, int h, std::vector<uint8_t> rgba);
    // Decodes PNG, JPEG, BMP or GIF bytes; nullptr when they are not a picture.
    static std::shared_ptr<Picture> Decode(const std::string& bytes, std::string* error = nullptr);
    static std::shared_ptr<Picture> Load(const std::filesystem::path& file, std::string* error = nullptr);
    bool SavePng(const std::filesystem::path& file) const;
    // The picture as JPEG bytes (quality 1..100), its transparent parts laid over white since JPEG has
    // no transparency; empty for an empty picture.
    std::string EncodeJpeg(int quality = 90) const;
};

// What an Image draws: a picture asset by key, or a picture made at run time (downloads, crops).
// The pivot of a sprite made at run time is at its lower-left corner, as the game expects.
struct Sprite {
    std::string key;
    std::shared_ptr<Picture> picture;
    bool Empty() const { return key.empty() && !picture; }
    bool operator==(const Sprite& o) const { return key == o.key && picture == o.picture; }
};

// Picture assets by key. A key is the file's path below an asset root without its extension.
class PictureStore {
public:
    PictureStore();
    ~PictureStore();
    // A copy has the roots, the index and the decoded pictures, not the prefetches under way.
    PictureStore(const PictureStore& other);
    PictureStore& operator=(const PictureStore& other);

    void AddRoot(const std::filesystem::path& root);
    void ClearRoots();
    bool Exists(const std::string& key) const;
    std::optional<std::filesystem::path> FileOf(const std::string& key) const;
    // Decoded picture of a key (cached); nullptr when there is none.
    std::shared_ptr<Picture> Get(const std::string& key);
    // Forgets the decoded pictures whose keys start with prefix (all by default; the next Get decodes
    // again); the index of the files stays.
    void DropDecoded(const std::string& prefix = {});
    // Starts decoding pictures on worker threads ahead of their use (a screen's art, behind its loading
    // indicator), so that the frame that shows them does not decode; keys already decoded, already
    // under way or without a file are left out. Get of a key still being decoded waits for it.
    // Returns the number started.
    size_t Prefetch(const std::vector<std::string>& keys);
    // Whether every prefetch has finished; finished ones are in the cache then. While pictures decoded
    // ahead wait for the window to upload them (SetUploadsAhead), not yet.
    bool PrefetchDone();
    // A window that uploads pictures before their first draw turns this on: prefetched pictures then wait
    // for TakePrefetched, so that the frame that first shows them has nothing left to upload.
    void SetUploadsAhead(bool on);
    // Prefetched pictures decoded since they were last taken, about maxPixels of them (at least one).
    std::vector<std::shared_ptr<Picture>> TakePrefetched(size_t maxPixels);
    // Every key found under the roots (for tests and tools).
    std::vector<std::string> Keys() const;

    static PictureStore& Instance();

private:
    struct PrefetchJob;
    void Index() const;
    // Waits for a job's workers and moves its pictures into the cache.
    void Finish(PrefetchJob& job);
    // Moves the job's pictures decoded so far into the cache, without waiting.
    void Harvest(PrefetchJob& job);
    void FinishAll();
    std::vector<std::unique_ptr<PrefetchJob>> jobs_;
    std::vector<std::filesystem::path> roots_;
    mutable bool indexed_ = false;
    mutable std::unordered_map<std::string, std::filesystem::path> files_;
    std::unordered_map<std::string, std::shared_ptr<Picture>> cache_;
    bool uploadsAhead_ = false;
    std::vector<std::shared_ptr<Picture>> toUpload_;
    size_t uploadWaits_ = 0; // PrefetchDone calls that found pictures not taken since the last take
};

} // namespace Tallowmere::Platform
