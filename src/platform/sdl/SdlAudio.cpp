/*
 * Plays the App's sources through SDL_mixer by comparing states on each Sync: a start request
 * restarts the channel, and otherwise whichever of source and channel has stopped also stops the
 * other. Channel numbers sit in channels_ while a source holds them and in freeChannels_ after
 * Forget. When the output did not open, Sync marks the sources stopped and calls no mixer
 * function.
 */
#include "platform/sdl/SdlAudio.h"

#include "net/Log.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>

namespace Tallowmere::Platform::Sdl {

MixerAudioDevice::MixerAudioDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = SDL_GetError();
        return;
    }
    if (Mix_OpenAudio(48000, AUDIO_S16SYS, 2, 1024) != 0) {
        error_ = Mix_GetError();
        // Gives back the subsystem started above, as the destructor returns early while open_ is
        // false.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    allocated_ = Mix_AllocateChannels(32);
    open_ = true;
}

MixerAudioDevice::~MixerAudioDevice() {
    if (!open_) return;
    // Channels must be silent before their chunks are freed, and the chunks go before the mixer
    // closes.
    Mix_HaltChannel(-1);
    for (auto& [file, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudioDevice::ChunkOf(const AudioClip& clip) {
    std::string key = clip.file.string();
    if (auto it = chunks_.find(key); it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(key.c_str());
    if (!chunk) Log::Warningf("sound '{}' could not be read: {}", clip.name, Mix_GetError());
    // A failed load is stored as null too, so an unreadable file is tried and warned about once.
    chunks_[key] = chunk;
    return chunk;
}

int MixerAudioDevice::Channel(AudioSource& source) {
    if (auto it = channels_.find(source.Id()); it != channels_.end()) return it->second;
    int channel;
    if (!freeChannels_.empty()) {
        channel = freeChannels_.back();
        freeChannels_.pop_back();
    } else {
        // With the free list empty, channels_ holds exactly the numbers 0 to size - 1, so its size
        // is the next new one; number 32 grows a pool of 32 to 64.
        channel = static_cast<int>(channels_.size());
        if (channel >= allocated_) allocated_ = Mix_AllocateChannels(std::max(allocated_ * 2, channel + 1));
    }
    channels_[source.Id()] = channel;
    return channel;
}

int MixerAudioDevice::ChannelOf(const AudioSource& source) const {
    auto it = channels_.find(source.Id());
    return it == channels_.end() ? -1 : it->second;
}

void MixerAudioDevice::Forget(AudioSource& source) {
    auto it = channels_.find(source.Id());
    if (it == channels_.end()) return;
    if (open_) Mix_HaltChannel(it->second);
    freeChannels_.push_back(it->second);
    channels_.erase(it);
}

void MixerAudioDevice::Sync(const std::vector<AudioSource*>& sources, float) {
    for (AudioSource* source : sources) {
        if (!open_) {
            source->TakeStartRequest();
            source->DeviceStopped();
            continue;
        }
        int channel = Channel(*source);
        int volume =
            source->mute
                ? 0
                : static_cast<int>(std::lround(std::clamp(source->volume, 0.f, 1.f) * MIX_MAX_VOLUME));
        Mix_Volume(channel, volume);
        if (source->TakeStartRequest()) {
            Mix_HaltChannel(channel);
            Mix_Chunk* chunk = source->Clip() ? ChunkOf(*source->Clip()) : nullptr;
            if (!chunk || Mix_PlayChannel(channel, chunk, source->loop ? -1 : 0) < 0) source->DeviceStopped();
            continue;
        }
        bool playing = Mix_Playing(channel) != 0;
        if (source->IsPlaying() && !playing) {
            source->DeviceStopped(); // the sound has run out
        } else if (!source->IsPlaying() && playing) {
            Mix_HaltChannel(channel); // stopped by the game
        }
    }
}

} // namespace Tallowmere::Platform::Sdl
