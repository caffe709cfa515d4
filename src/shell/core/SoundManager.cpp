/*
 * Plays one looping music channel and a fixed set of effect channels for the whole process. Awake
 * registers the first manager, creates its audio sources and indexes the loaded clips by name;
 * until then the play calls return nullptr. Names resolve to indexes, and the index overloads do
 * the playing and return a handle owned by the manager. Update writes the volumes to the sources
 * and advances the frame counter, which PlaySe uses to merge repeated starts of one effect.
 */
#include "shell/core/SoundManager.h"

#include "net/Log.h"
#include "platform/App.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {
// Not owning: Awake sets it, and OnDestroy of the same manager clears it.
SoundManager* g_instance = nullptr;
}

SoundManager* SoundManager::Instance() {
    return g_instance;
}

// The pointer is not set here; the new manager registers itself in its own Awake.
SoundManager& SoundManager::Ensure() {
    if (g_instance) return *g_instance;
    Node* node = App::Current().Persistent().Create("SoundManager");
    return *node->AddBehaviour<SoundManager>();
}

// The pointers lead into this manager's fields, so they are valid only while it lives. Configure
// goes through this list, so a slot left out of it cannot be changed from the layout.
std::vector<std::pair<std::string, std::string*>> SoundManager::Slots() {
    return {
        {"BGM_OUTGAME", &BGM_OUTGAME},
        {"BGM_INGAME", &BGM_INGAME},
        {"SE_DECIDE", &SE_DECIDE},
        {"SE_CANCEL", &SE_CANCEL},
        {"SE_SELECT", &SE_SELECT},
        {"SE_GACHA_START", &SE_GACHA_START},
        {"SE_GACHA_BRONZE", &SE_GACHA_BRONZE},
        {"SE_GACHA_SILVER", &SE_GACHA_SILVER},
        {"SE_GACHA_GOLD", &SE_GACHA_GOLD},
        {"SE_INGAME_START", &SE_INGAME_START},
        {"SE_INGAME_MATCH", &SE_INGAME_MATCH},
        {"SE_INGAME_TURN_START", &SE_INGAME_TURN_START},
        {"SE_INGAME_TURN_END", &SE_INGAME_TURN_END},
        {"SE_INGAME_TURN_COUNT", &SE_INGAME_TURN_COUNT},
        {"SE_CARD_ADD", &SE_CARD_ADD},
        {"SE_CARD_DECIDE", &SE_CARD_DECIDE},
        {"SE_CARD_USE", &SE_CARD_USE},
        {"SE_RESULT_WIN", &SE_RESULT_WIN},
        {"SE_RESULT_LOSE", &SE_RESULT_LOSE},
        {"SE_RESULT_DRAW", &SE_RESULT_DRAW},
        {"SE_RESULT_LVUP", &SE_RESULT_LVUP},
        {"SE_RESULT_COUNT", &SE_RESULT_COUNT},
        {"SE_ATTACK_HIT", &SE_ATTACK_HIT},
        {"SE_ATTACK_NORMAL", &SE_ATTACK_NORMAL},
        {"SE_ATTACK_NORMAL_CHARGE", &SE_ATTACK_NORMAL_CHARGE},
        {"SE_ATTACK_RED", &SE_ATTACK_RED},
        {"SE_ATTACK_BLUE", &SE_ATTACK_BLUE},
        {"SE_ATTACK_GREEN", &SE_ATTACK_GREEN},
        {"SE_ATTACK_WHITE", &SE_ATTACK_WHITE},
        {"SE_ATTACK_BLACK", &SE_ATTACK_BLACK},
        {"SE_ATTACK_RED_GROUND", &SE_ATTACK_RED_GROUND},
        {"SE_ATTACK_BLUE_GROUND", &SE_ATTACK_BLUE_GROUND},
        {"SE_ATTACK_GREEN_GROUND", &SE_ATTACK_GREEN_GROUND},
        {"SE_ATTACK_WHITE_GROUND", &SE_ATTACK_WHITE_GROUND},
        {"SE_ATTACK_BLACK_GROUND", &SE_ATTACK_BLACK_GROUND},
        {"SE_CHARA_CREATE", &SE_CHARA_CREATE},
        {"SE_CHARA_MOVE", &SE_CHARA_MOVE},
        {"SE_RECOVER", &SE_RECOVER},
        {"SE_CHARA_REMOVE", &SE_CHARA_REMOVE},
        {"SE_OBJECT_BREAK", &SE_OBJECT_BREAK},
        {"SE_OBJECT_CREATE", &SE_OBJECT_CREATE},
        {"SE_REFLECT", &SE_REFLECT},
        {"SE_FIELD_CRACK", &SE_FIELD_CRACK},
        {"SE_FIELD_BREAK", &SE_FIELD_BREAK},
    };
}

void SoundManager::Configure(const nlohmann::json& props) {
    // A slot that is absent or not a text keeps its current clip name.
    for (auto& [slot, field] : Slots())
        if (props.contains(slot) && props[slot].is_string()) *field = props[slot].get<std::string>();
    SE_INGAME_TURN_COUNT_SEC = props.value("SE_INGAME_TURN_COUNT_SEC", SE_INGAME_TURN_COUNT_SEC);
}

void SoundManager::ReadMasterVolumes() {
    auto& prefs = App::Current().Preferences();
    MasterBGMVolume = prefs.GetFloat("VolumeBGM", 1);
    MasterSEVolume = prefs.GetFloat("VolumeSE", 1);
}

void SoundManager::Awake() {
    // A second manager leaves before registered_ is set and before it creates any source, so its
    // Update, OnDestroy and play calls return early while its node is being removed.
    if (g_instance && g_instance != this) {
        g_instance->ReadMasterVolumes();
        GetNode().Destroy();
        return;
    }
    g_instance = this;
    registered_ = true;
    auto& audio = App::Current().Sound();
    bgmSource_ = &audio.CreateSource();
    bgmSource_->loop = true;
    bgmHandle_.owner_ = this;
    for (int i = 0; i < cNumChannel; ++i) {
        seSources_[static_cast<size_t>(i)] = &audio.CreateSource();
        seHandles_[static_cast<size_t>(i)].owner_ = this;
    }
    // Only the addresses of the clips are kept, so the loaded lists must stay in place as long as
    // the manager uses them.
    for (auto& clip : audio.LoadFolder("Audio/SE"))
        seClips_.push_back(&clip);
    for (auto& clip : audio.LoadFolder("Audio/BGM"))
        bgmClips_.push_back(&clip);
    // A later clip with the same name takes over the index.
    for (size_t i = 0; i < seClips_.size(); ++i)
        seIndexes_[seClips_[i]->name] = static_cast<int>(i);
    for (size_t i = 0; i < bgmClips_.size(); ++i)
        bgmIndexes_[bgmClips_[i]->name] = static_cast<int>(i);
    ReadMasterVolumes();
}

void SoundManager::OnDestroy() {
    if (!registered_) return;
    if (g_instance == this) g_instance = nullptr;
    // At shutdown the app may already be gone; then the source pointers are only dropped, since
    // there is no audio system left to return them to.
    if (App::HasCurrent()) {
        auto& audio = App::Current().Sound();
        if (bgmSource_) audio.DestroySource(*bgmSource_);
        for (auto* s : seSources_)
            if (s) audio.DestroySource(*s);
    }
    bgmSource_ = nullptr;
    seSources_ = {};
}

void SoundManager::Update() {
    if (!registered_) return;
    bgmSource_->mute = volume.mute;
    for (auto* s : seSources_)
        s->mute = volume.mute;
    // The three levels multiply: master 0.5, record 0.8 and a handle halfway through a fade at 0.5
    // give 0.2. They are written on each update, so a changed level is heard from the next one.
    bgmSource_->volume = MasterBGMVolume * volume.bgm * bgmHandle_.volume;
    for (int i = 0; i < cNumChannel; ++i)
        seSources_[static_cast<size_t>(i)]->volume =
            MasterSEVolume * volume.se * seHandles_[static_cast<size_t>(i)].volume;
    // Plays between two updates share one counter value, which is what PlaySe compares.
    ++frameCounter_;
}

int SoundManager::GetSeIndex(const std::string& name) const {
    auto it = seIndexes_.find(name);
    if (it == seIndexes_.end()) {
        Log::Warningf("サウンドファイルが見つかりません！: {}", name);
        return -1;
    }
    return it->second;
}

int SoundManager::GetBgmIndex(const std::string& name) const {
    auto it = bgmIndexes_.find(name);
    return it == bgmIndexes_.end() ? -1 : it->second;
}

SoundManager::Handle* SoundManager::PlayBgm(const std::string& name) {
    int index = GetBgmIndex(name);
    // An unknown name is logged, then -1 goes on to the index overload, which returns nullptr.
    if (index < 0) Log::Errorf("music '{}' is not loaded", name);
    return PlayBgm(index);
}

SoundManager::Handle* SoundManager::PlayBgm(int index) {
    if (!registered_ || index < 0 || static_cast<size_t>(index) >= bgmClips_.size()) return nullptr;
    const AudioClip* clip = bgmClips_[static_cast<size_t>(index)];
    if (bgmSource_->Clip() == clip) return &bgmHandle_; // already on: it keeps playing from where it is
    bgmSource_->Stop();
    bgmSource_->SetClip(clip);
    bgmSource_->Play();
    bgmHandle_.ResetParams();
    bgmHandle_.frame = frameCounter_;
    return &bgmHandle_;
}

void SoundManager::StopBgm() {
    if (!registered_) return;
    bgmSource_->Stop();
    // Clearing the clip matters: PlayBgm treats a matching clip as already on, so the same music
    // could not be started again after a stop.
    bgmSource_->SetClip(nullptr);
}

bool SoundManager::IsBgmPlaying() const {
    return registered_ && bgmSource_->IsPlaying();
}

SoundManager::Handle* SoundManager::PlaySe(const std::string& name) {
    // An empty name is skipped without the warning from GetSeIndex, and with the master volume at
    // 0 no channel is taken. The index overload does not check the master volume.
    if (name.empty() || MasterSEVolume <= 0) return nullptr;
    return PlaySe(GetSeIndex(name));
}

SoundManager::Handle* SoundManager::PlaySe(int index) {
    if (!registered_ || index < 0 || static_cast<size_t>(index) >= seClips_.size()) return nullptr;
    const AudioClip* clip = seClips_[static_cast<size_t>(index)];
    for (int i = 0; i < cNumChannel; ++i) {
        auto& h = seHandles_[static_cast<size_t>(i)];
        // All channels are checked before a free one is taken. With the counter at 120, a first
        // hit starts on channel 0 and a second finds the same clip and frame 120 there, so it gets
        // that handle; at 121 a new start is allowed.
        if (seSources_[static_cast<size_t>(i)]->Clip() == clip && h.frame == frameCounter_) return &h;
    }
    for (int i = 0; i < cNumChannel; ++i) {
        auto* src = seSources_[static_cast<size_t>(i)];
        if (src->IsPlaying()) continue;
        auto& h = seHandles_[static_cast<size_t>(i)];
        // A handle belongs to its channel, not to one sound: a pointer kept after its effect has
        // ended controls the next effect played there.
        h.ResetParams();
        src->SetClip(clip);
        src->loop = false;
        src->Play();
        h.frame = frameCounter_;
        return &h;
    }
    return nullptr; // every channel is busy: the effect is dropped
}

void SoundManager::StopSe() {
    for (auto* s : seSources_) {
        if (!s) continue;
        s->Stop();
        // Without a clip the same-frame check in PlaySe no longer matches, so a stopped effect can
        // start again in the same frame.
        s->SetClip(nullptr);
    }
}

// Fades from the handle's current volume at fadeSpeed per second of game time: 0.5 takes two
// seconds from 0 to 1. A fresh handle is already at 1, so set its volume to 0 before fading in.
// Fading out does not stop the source.
void SoundManager::Fade(Handle& h, bool in) {
    // The handle and direction are passed as parameters because the coroutine keeps copies of
    // them; captures would die with the temporary lambda at the first suspension.
    Tasks().Run([](Handle* handle, bool up) -> Task<> {
        if (up) {
            while (handle->volume < 1) {
                handle->volume += handle->fadeSpeed * static_cast<float>(App::Current().Time().deltaTime);
                co_await NextFrame();
            }
            // The last step can overshoot, as 0.99 plus 0.016 gives 1.006, so the end value is set
            // exactly.
            handle->volume = 1;
        } else {
            while (handle->volume > 0) {
                handle->volume -= handle->fadeSpeed * static_cast<float>(App::Current().Time().deltaTime);
                co_await NextFrame();
            }
            handle->volume = 0;
        }
    }(&h, in));
}

void SoundManager::Handle::FadeIn() {
    if (owner_) owner_->Fade(*this, true);
}

void SoundManager::Handle::FadeOut() {
    if (owner_) owner_->Fade(*this, false);
}

} // namespace Tallowmere
