#pragma once
// The battle log of one battle screen: every event this client raised or applied, with its time, code
// name, owner and values, and the turn ends at which the two clients' states differed. The entries travel
// to the API server with the battle result; the log viewer reads such a log back.
//
// JSON form (the platform's typed writer and reader, fields in declaration order): an entry is
// {"time": number, "type": text, "owner": "me" | "enemy", "value": {the thirteen integers}}; a log
// document is {"logs": [entries]}, followed by "state_mismatches": [{"time", "turn", "own", "reported"}]
// when there were any, and in a stored log by "replay" (BattleRecording). The typed event of an entry is
// kept in memory only.
#include "battleflow/EventTypes.h"
#include "net/Json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

class BattleMasterData;
class GameEventBase;

class BattleLogger {
public:
    enum class OWNER : int32_t { ME = 0, ENEMY = 1 };

    // The values of one event; each event fills its own (the others stay 0). random_seed is never filled.
    struct SingleLogValue {
        int32_t x = 0;
        int32_t y = 0;
        int32_t hp = 0;
        int32_t card_id = 0;
        int32_t random_seed = 0;
        int32_t chara_id = 0;
        int32_t chara_lv = 0;
        int32_t attack_id = 0;
        int32_t attribute = 0;
        int32_t buff = 0;
        int32_t object_unique_id = 0;
        int32_t debuff_id = 0;
        int32_t area_type = 0;
        bool operator==(const SingleLogValue&) const = default;
        TM_FIELDS(SingleLogValue, x, y, hp, card_id, random_seed, chara_id, chara_lv, attack_id, attribute,
                  buff, object_unique_id, debuff_id, area_type)
    };

    struct SingleLog {
        double time = 0;   // UTC Unix seconds with fraction
        std::string type;  // the code's name
        std::string owner; // "me" or "enemy"
        SingleLogValue value;
        std::shared_ptr<const GameEventBase> eventBase; // not written; empty for entries read back
        TM_FIELDS(SingleLog, time, type, owner, value)
    };

    struct SendBattleLogClass {
        std::vector<SingleLog> logs;
        TM_FIELDS(SendBattleLogClass, logs)
    };

    // A turn end at which this client's view of the opponent's side differed from the opponent's own
    // digest of it (both digests kept).
    struct StateMismatch {
        double time = 0; // UTC Unix seconds with fraction
        int32_t turn = 0;
        uint32_t own = 0;      // this client's digest of the opponent's side
        uint32_t reported = 0; // the opponent's digest
        bool operator==(const StateMismatch&) const = default;
        TM_FIELDS(StateMismatch, time, turn, own, reported)
    };

    // An entry as the log viewer shows it.
    struct LogDetail {
        std::string Name;
        std::string Description;
        std::string Date;
        OWNER Owner = OWNER::ME;
    };

    // A raised or received event by code and content: decoded first; codes above 252, codes without an
    // event class (TEST_PING, TEST_PONG, MEASURE_DELAY, unassigned ones) and contents that do not decode
    // record nothing.
    void AddLog(EEventType type, OWNER owner, const CustomEventContent& content);
    // A typed event under the given code name.
    void AddLog(const std::string& type, OWNER owner, std::shared_ptr<const GameEventBase> eventbase);

    void AddStateMismatch(int32_t turn, uint32_t own, uint32_t reported);
    const std::vector<StateMismatch>& StateMismatches() const { return mismatches_; }

    // A copy of the entries (for the report) / the entries themselves, in the order they were made.
    std::vector<SingleLog> GetBattleLog() const { return logs; }
    std::vector<SingleLog>& GetLog() { return logs; }

    // The log document of the entries; with "state_mismatches" after "logs" when there were any.
    std::string ToJson() const;
    nlohmann::json ToDocument() const;
    // Replaces the entries (and the mismatches) with those of a log document; false (and none) when the
    // text is not one. Other members of the document (a replay recording) are left to their readers.
    bool ReadFromJson(std::string_view JsonData);

    // The display form: name and description from the entry's event (for an entry read back: the code
    // name and an empty description), the time as "yyyy/MM/dd\nHH:mm:ss.fff" (UTC), the owner.
    static LogDetail GetTypeDetail(const SingleLog& log);

    // The attack ids of the normal and charged attack come from this store's common parameters.
    void SetMasterData(const BattleMasterData* master) { master_ = master; }
    // "通常攻撃" for the normal attack, "通常攻撃(チャージ)" for the charged one, otherwise the card's name
    // in the player's language when neither id is -1 and the card is known, else "不明".
    std::string GetCardDisplayName(int32_t CardId, int32_t AttackId) const;

    // Where card names come from (the catalogue of the master data store installs it): the card's name
    // in the player's language, or nullopt for an unknown card. Process-wide.
    using CardNameSource = std::function<std::optional<std::string>(int32_t cardId)>;
    static void SetCardNameSource(CardNameSource source);

    std::vector<SingleLog> logs;

private:
    const BattleMasterData* master_ = nullptr;
    std::vector<StateMismatch> mismatches_;
};

} // namespace Tallowmere
