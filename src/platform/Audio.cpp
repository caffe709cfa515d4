/*
 * Keeps the play state of every source and lets a device turn it into sound once per Step. Play
 * and Stop only change flags and the time; the next Sync takes the start request, and later ones
 * move the time on until the clip ends or wraps. Folders are read on first request and kept, so
 * the clip pointers that sources hold stay good as long as the Audio lives.
 */
#include "platform/Audio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace Tallowmere::Platform {

void AudioSource::Play() {
    // Without a clip, Play leaves the source stopped and records nothing.
    playing_ = clip_ != nullptr;
    startRequested_ = playing_;
    time_ = 0;
    if (playing_ && owner_) owner_->Record(*this);
}

void AudioSource::Stop() {
    playing_ = false;
    startRequested_ = false;
    time_ = 0;
}

bool AudioSource::TakeStartRequest() {
    bool r = startRequested_;
    startRequested_ = false;
    return r;
}

void AudioSource::DeviceAdvance(float dt) {
    if (!playing_ || !clip_) return;
    time_ += dt;
    if (time_ >= clip_->length) {
        // The length check keeps the loop below from running for ever on an empty clip. With a
        // length of 2, a time of 4.5 wraps to 0.5.
        if (loop && clip_->length > 0) {
            while (time_ >= clip_->length)
                time_ -= clip_->length;
        } else {
            playing_ = false;
        }
    }
}

void HeadlessAudioDevice::Sync(const std::vector<AudioSource*>& sources, float dt) {
    for (auto* s : sources) {
        bool started = s->TakeStartRequest();
        // A source is not advanced in the sync that takes its start, so its clip begins at time 0.
        if (!started) s->DeviceAdvance(dt);
    }
}

Audio::Audio(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {
    if (!device_) device_ = std::make_unique<HeadlessAudioDevice>();
}

Audio::~Audio() = default;

// Walks the chunks and divides the data size by the byte rate: 352800 bytes at 176400 bytes per
// second last 2 seconds. The "fmt " chunk must come before "data", otherwise the rate is still 0
// and so is the result.
float Audio::WavLength(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    char header[12];
    if (!in.read(header, 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return 0;
    uint32_t byteRate = 0;
    while (in) {
        char id[4];
        uint32_t size = 0;
        if (!in.read(id, 4) || !in.read(reinterpret_cast<char*>(&size), 4)) break;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            std::array<char, 16> fmt{};
            if (!in.read(fmt.data(), 16)) break;
            std::memcpy(&byteRate, fmt.data() + 8, 4);
            in.seekg(size - 16, std::ios::cur);
        } else if (std::memcmp(id, "data", 4) == 0) {
            return byteRate > 0 ? static_cast<float>(size) / static_cast<float>(byteRate) : 0;
        } else {
            // Chunks are padded to an even size, so a chunk of 5 bytes takes 6.
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return 0;
}

const std::vector<AudioClip>& Audio::LoadFolder(const std::string& folder) {
    // The result is kept even when empty, so a root added later does not change a folder that was
    // already loaded.
    for (auto& [name, clips] : folders_)
        if (name == folder) return *clips;
    auto clips = std::make_unique<std::vector<AudioClip>>();
    for (auto& root : roots_) {
        std::error_code ec;
        auto dir = root / folder;
        if (!std::filesystem::is_directory(dir, ec)) continue;
        std::vector<std::filesystem::path> files;
        for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
            auto ext = e.path().extension().string();
            if (ext == ".wav" || ext == ".ogg") files.push_back(e.path());
        }
        // Directory order is unspecified; sorting gives the same clip order on every run.
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
            // Only .wav files are measured. An .ogg file, or a .wav without a usable length,
            // counts as 1 second.
            float length = f.extension() == ".wav" ? WavLength(f) : 1.f;
            clips->push_back({f.stem().string(), f, length > 0 ? length : 1.f});
        }
    }
    folders_.emplace_back(folder, std::move(clips));
    return *folders_.back().second;
}

AudioSource& Audio::CreateSource() {
    sources_.push_back(std::make_unique<AudioSource>(nextId_++));
    sources_.back()->owner_ = this;
    return *sources_.back();
}

void Audio::DestroySource(AudioSource& s) {
    // The device must let go of the source before it is freed.
    device_->Forget(s);
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(), [&](auto& p) { return p.get() == &s; }),
                   sources_.end());
}

void Audio::Step(uint64_t frame, float dt) {
    frame_ = frame;
    std::vector<AudioSource*> list;
    list.reserve(sources_.size());
    for (auto& s : sources_)
        list.push_back(s.get());
    device_->Sync(list, dt);
}

void Audio::Record(const AudioSource& s) {
    played_.push_back({frame_, s.Clip() ? s.Clip()->name : std::string(), s.Id(), s.volume, s.loop});
}

} // namespace Tallowmere::Platform
