#pragma once
// What a replay of an online battle needs, recorded by the battle screen while the battle runs: the two
// players as they started (user id, name, character, level, maximum HP), the shared generator's seed,
// whether this client created the room, the field's size, and every event this client raised or applied,
// in order, with the frame and battle time at which it happened, together with the moments the field
// stopped and ran again (card selections, freezes). At the end it keeps the result and the state digests
// of both sides, which a replay must reach again.
//
// JSON form (the "replay" member of a stored battle log):
//   {"version": 1, "mode": "free" | "ranked", "room_creator": bool, "seed": int, "field": [w, h],
//    "started_at": "yyyy/MM/dd HH:mm:ss" (UTC), "me": PLAYER, "enemy": PLAYER, "frames": int,
//    "time": the battle time of those frames (seconds),
//    "entries": [{"f": frame, "t": seconds, "o": "me" | "enemy", "c": code, "v": [content]}
//                | {"f": frame, "t": seconds, "run": bool}, ...],
//    "final": {"frame": int, "result": EResult, "digest": uint, "own": uint, "enemy": uint}}
//   PLAYER = {"user_id", "name", "chara_id", "chara_lv", "max_hp"}.
// Content elements keep their kinds: integers as JSON integers, texts as strings, doubles as
// {"double": x}, floats as {"float": x} (every float is exact as a double).
#include "battle/BattleTypes.h"
#include "battleflow/BattleLogger.h"
#include "battleflow/BattleUserData.h"
#include "battleflow/EventTypes.h"
#include "net/Json.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere {

class FieldManager;

class BattleRecording {
public:
    struct Player {
        std::string user_id, name;
        int32_t chara_id = 0, chara_lv = 0, max_hp = 0;
        bool operator==(const Player&) const = default;
    };
    struct Entry {
        int32_t frame = 0;
        double time = 0;
        // An event (owner, code, content), or a change of the field's running state.
        bool isEvent = true;
        BattleLogger::OWNER owner = BattleLogger::OWNER::ME;
        uint8_t code = 0;
        CustomEventContent content;
        bool run = false;
        bool operator==(const Entry&) const = default;
    };
    struct Final {
        int32_t frame = 0;
        int32_t result = 3; // EResult
        uint32_t digest = 0, own = 0, enemy = 0;
        bool operator==(const Final&) const = default;
    };

    // ---- recording (the battle screen) ----
    // Starts a recording; what was recorded before is dropped.
    void Begin(const std::string& mode, bool roomCreator, PanelPos fieldSize, const Player& me);
    bool Started() const { return started_; }
    void SetSeed(int32_t seed) { seed_ = seed; }
    void SetEnemy(const Player& enemy) { enemy_ = enemy; }
    // Once per frame of the screen: counts the frame and its time, and notes when the field's running
    // state changed.
    void Frame(double dt, bool fieldRunning);
    void Record(BattleLogger::OWNER owner, uint8_t code, const CustomEventContent& content);
    // The result and the digests of the field as it ended.
    void Finish(const FieldManager& field, EResult result);
    bool Finished() const { return final_.has_value(); }

    // ---- reading ----
    nlohmann::json ToJson() const;
    static Platform::Result<BattleRecording> FromJson(const nlohmann::json& j);

    const std::string& Mode() const { return mode_; }
    bool RoomCreator() const { return roomCreator_; }
    int32_t Seed() const { return seed_; }
    PanelPos FieldSize() const { return fieldSize_; }
    const std::string& StartedAt() const { return startedAt_; }
    const Player& Me() const { return me_; }
    const Player& Enemy() const { return enemy_; }
    int32_t Frames() const { return frames_; }
    double Time() const { return time_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    const std::optional<Final>& GetFinal() const { return final_; }

private:
    bool started_ = false;
    std::string mode_ = "free";
    bool roomCreator_ = false;
    int32_t seed_ = 0;
    PanelPos fieldSize_{3, 3};
    std::string startedAt_;
    Player me_, enemy_;
    int32_t frames_ = 0;
    double time_ = 0;
    bool running_ = false;
    std::vector<Entry> entries_;
    std::optional<Final> final_;
};

// Content arrays in the recording's JSON form.
nlohmann::json EncodeContent(const CustomEventContent& content);
std::optional<CustomEventContent> DecodeContent(const nlohmann::json& j, std::string* error = nullptr);

} // namespace Tallowmere
