#pragma once
// Audio playback: clips loaded by folder from the asset roots ("Audio/BGM", "Audio/SE"), and sources that
// play one clip at a time with a volume, a mute flag and looping. A backend device turns the sources'
// state into sound once per frame; the headless device plays nothing but keeps time, so a source stops
// when its clip has run out, and every start is recorded for tests.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Tallowmere::Platform {

struct AudioClip {
    std::string name; // file name without extension
    std::filesystem::path file;
    float length = 0; // seconds
};

class Audio;

class AudioSource {
public:
    explicit AudioSource(int id) : id_(id) {}
    int Id() const { return id_; }
    void SetClip(const AudioClip* clip) { clip_ = clip; }
    const AudioClip* Clip() const { return clip_; }
    void Play();
    void Stop();
    bool IsPlaying() const { return playing_; }
    float volume = 1;
    bool mute = false;
    bool loop = false;
    float Time() const { return time_; }

    // For devices: a start requested since the last sync, and the time position they keep.
    bool TakeStartRequest();
    void DeviceAdvance(float dt);
    void DeviceStopped() { playing_ = false; }

private:
    friend class Audio;
    int id_;
    class Audio* owner_ = nullptr;
    const AudioClip* clip_ = nullptr;
    bool playing_ = false;
    bool startRequested_ = false;
    float time_ = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Brings the output in line with the sources (called once per frame with the real frame time).
    virtual void Sync(const std::vector<AudioSource*>& sources, float dt) = 0;
    virtual void Forget(AudioSource&) {}
};

class HeadlessAudioDevice : public AudioDevice {
public:
    void Sync(const std::vector<AudioSource*>& sources, float dt) override;
};

struct PlayRecord {
    uint64_t frame;
    std::string clip;
    int source;
    float volume;
    bool loop;
};

class Audio {
public:
    explicit Audio(std::unique_ptr<AudioDevice> device);
    ~Audio();

    void AddRoot(const std::filesystem::path& root) { roots_.push_back(root); }
    // Every clip (.wav, .ogg) in that folder under the asset roots, by name; later roots add to earlier.
    const std::vector<AudioClip>& LoadFolder(const std::string& folder);

    AudioSource& CreateSource();
    void DestroySource(AudioSource& s);

    // The audio phase; records the starts of this frame.
    void Step(uint64_t frame, float dt);
    const std::vector<PlayRecord>& Played() const { return played_; }
    void ClearPlayed() { played_.clear(); }

    // Length of a .wav file from its header; 0 when unreadable.
    static float WavLength(const std::filesystem::path& file);
    AudioDevice& Device() { return *device_; }

private:
    friend class AudioSource;
    void Record(const AudioSource& s);
    uint64_t frame_ = 0;
    std::unique_ptr<AudioDevice> device_;
    std::vector<std::filesystem::path> roots_;
    std::vector<std::pair<std::string, std::unique_ptr<std::vector<AudioClip>>>> folders_;
    std::vector<std::unique_ptr<AudioSource>> sources_;
    std::vector<PlayRecord> played_;
    int nextId_ = 0;
};

} // namespace Tallowmere::Platform
