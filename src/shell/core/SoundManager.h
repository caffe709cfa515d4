#pragma once
// The process-wide player of music and sound effects: one looping music channel and 16 effect channels,
// clips by name from "Audio/BGM" and "Audio/SE", at most one start of the same effect per frame, and
// three volume levels (the player's master volumes from the preferences, the `volume` record, and each
// sound's handle, which can fade).
//
// The first manager registers itself (Instance()) and lives on the persistent node; a manager created
// later re-reads the registered one's master volumes and removes itself.
#include "platform/Audio.h"
#include "platform/Behaviour.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tallowmere {

class SoundManager : public Platform::Behaviour {
public:
    struct SoundVolume {
        float bgm = 1, se = 1;
        bool mute = false;
        void Reset() { *this = SoundVolume{}; }
    };

    // One playing sound. volume and fadeSpeed are 1 after a (re)start; frame is the manager's frame
    // counter at the start.
    class Handle {
    public:
        float volume = 1;
        float fadeSpeed = 1;
        int64_t frame = 0;
        void FadeIn();
        void FadeOut();
        void ResetParams() { volume = 1, fadeSpeed = 1; }

    private:
        friend class SoundManager;
        SoundManager* owner_ = nullptr;
    };

    static constexpr int cNumChannel = 16;

    // The registered manager, or nullptr before one exists.
    static SoundManager* Instance();
    // The registered manager, creating one on the persistent node when there is none.
    static SoundManager& Ensure();

    Handle* PlayBgm(const std::string& name);
    Handle* PlayBgm(int index);
    void StopBgm();
    bool IsBgmPlaying() const;
    Handle* PlaySe(const std::string& name);
    Handle* PlaySe(int index);
    void StopSe();
    int GetSeIndex(const std::string& name) const;
    int GetBgmIndex(const std::string& name) const;
    SoundVolume& Volume() { return volume; }
    void SetVolume(const SoundVolume& v) { volume = v; }
    // Reads "VolumeBGM" and "VolumeSE" (default 1) from the preferences.
    void ReadMasterVolumes();

    SoundVolume volume;
    float MasterBGMVolume = 1;
    float MasterSEVolume = 1;
    int64_t FrameCounter() const { return frameCounter_; }
    const std::vector<const Platform::AudioClip*>& SeClips() const { return seClips_; }
    const std::vector<const Platform::AudioClip*>& BgmClips() const { return bgmClips_; }
    const Platform::AudioSource& BgmSource() const { return *bgmSource_; }
    const Platform::AudioSource& SeSource(int i) const { return *seSources_[static_cast<size_t>(i)]; }
    Handle& BgmHandle() { return bgmHandle_; }

    // Sound slots: clip names configured with the manager (the layout's behaviour properties may change
    // them). Several slots may name the same clip.
    std::string BGM_OUTGAME = "bgm_outgame", BGM_INGAME = "bgm_ingame";
    std::string SE_DECIDE = "se_decide", SE_CANCEL = "se_cancel", SE_SELECT = "se_select";
    std::string SE_GACHA_START = "se_gacha_start", SE_GACHA_BRONZE = "se_gacha_bronze",
                SE_GACHA_SILVER = "se_gacha_silver", SE_GACHA_GOLD = "se_gacha_gold";
    std::string SE_INGAME_START = "se_ingame_start", SE_INGAME_MATCH = "se_ingame_match",
                SE_INGAME_TURN_START = "se_ingame_turn_start", SE_INGAME_TURN_END = "se_ingame_turn_end",
                SE_INGAME_TURN_COUNT = "se_ingame_turn_count";
    std::string SE_CARD_ADD = "se_card_add", SE_CARD_DECIDE = "se_card_decide", SE_CARD_USE = "se_card_use";
    std::string SE_RESULT_WIN = "se_result_win", SE_RESULT_LOSE = "se_result_lose",
                SE_RESULT_DRAW = "se_result_draw", SE_RESULT_LVUP = "se_result_lvup",
                SE_RESULT_COUNT = "se_result_count";
    std::string SE_ATTACK_HIT = "se_attack_hit", SE_ATTACK_NORMAL = "se_attack_normal",
                SE_ATTACK_NORMAL_CHARGE = "se_attack_normal_charge";
    std::string SE_ATTACK_RED = "se_attack_red", SE_ATTACK_BLUE = "se_attack_blue",
                SE_ATTACK_GREEN = "se_attack_green", SE_ATTACK_WHITE = "se_attack_white",
                SE_ATTACK_BLACK = "se_attack_black";
    std::string SE_ATTACK_RED_GROUND = "se_attack_red_ground",
                SE_ATTACK_BLUE_GROUND = "se_attack_blue_ground",
                SE_ATTACK_GREEN_GROUND = "se_attack_green_ground",
                SE_ATTACK_WHITE_GROUND = "se_attack_white_ground",
                SE_ATTACK_BLACK_GROUND = "se_attack_black_ground";
    std::string SE_CHARA_CREATE = "se_chara_create", SE_CHARA_MOVE = "se_chara_move",
                SE_RECOVER = "se_recover", SE_CHARA_REMOVE = "se_chara_remove";
    std::string SE_OBJECT_BREAK = "se_object_break", SE_OBJECT_CREATE = "se_object_create",
                SE_REFLECT = "se_reflect", SE_FIELD_CRACK = "se_field_crack",
                SE_FIELD_BREAK = "se_field_break";
    int SE_INGAME_TURN_COUNT_SEC = 10;

    // Every slot name with its clip (for tools: the sound generator writes one clip per slot).
    std::vector<std::pair<std::string, std::string*>> Slots();

    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Fade(Handle& h, bool in);
    Platform::AudioSource* bgmSource_ = nullptr;
    Handle bgmHandle_;
    std::array<Platform::AudioSource*, cNumChannel> seSources_{};
    std::array<Handle, cNumChannel> seHandles_;
    std::vector<const Platform::AudioClip*> seClips_, bgmClips_;
    std::unordered_map<std::string, int> seIndexes_, bgmIndexes_;
    int64_t frameCounter_ = 0;
    bool registered_ = false;
};

} // namespace Tallowmere
