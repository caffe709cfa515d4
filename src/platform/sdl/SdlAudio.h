#pragma once
// Sound through SDL_mixer: every AudioSource gets a mixer channel of its own, every clip one chunk
// (loaded on first use). Once per frame the channels follow their sources: starts, stops, volume, mute and
// looping; a source whose sound has ended is marked stopped, so IsPlaying holds only while it plays.
#include "platform/Audio.h"

#include <SDL_mixer.h>
#include <string>
#include <unordered_map>

namespace Tallowmere::Platform::Sdl {

class MixerAudioDevice : public AudioDevice {
public:
    // Opens the audio output; Ok() tells whether it answered.
    MixerAudioDevice();
    ~MixerAudioDevice() override;
    MixerAudioDevice(const MixerAudioDevice&) = delete;
    MixerAudioDevice& operator=(const MixerAudioDevice&) = delete;

    bool Ok() const { return open_; }
    const std::string& Error() const { return error_; }
    void Sync(const std::vector<AudioSource*>& sources, float dt) override;
    void Forget(AudioSource& source) override;
    // The mixer channel of a source (-1 before its first sync).
    int ChannelOf(const AudioSource& source) const;

private:
    Mix_Chunk* ChunkOf(const AudioClip& clip);
    int Channel(AudioSource& source);
    bool open_ = false;
    std::string error_;
    std::unordered_map<std::string, Mix_Chunk*> chunks_; // by file
    std::unordered_map<int, int> channels_;              // source id -> channel
    std::vector<int> freeChannels_;
    int allocated_ = 0;
};

} // namespace Tallowmere::Platform::Sdl
