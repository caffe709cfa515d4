#pragma once
// The battle bookkeeping requests of the API server: the battle-begin report (sent once the two players
// have exchanged their initial data, then every 10 seconds) and the battle-complete report with the
// result, the frame-rate summary and the whole battle log, whose answer carries the rank, experience and
// gacha-point changes. Both are authenticated and run as global tasks, so their handlers still run after
// a screen change. Error handlers receive the ResponseData unchanged; an answer that cannot be decoded
// reaches the error handler as a decoding failure.
#include "net/Json.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere {

class BattlesRequest {
public:
    static constexpr const char* BattleBegin = "/battles/begin";
    static constexpr const char* BattleComplete = "/battles/complete";

    struct battleBeginParams {
        std::string opponent_id; // the opponent's user id
        std::string room_id;     // the relay room's hash as decimal text
        TM_FIELDS(battleBeginParams, opponent_id, room_id)
    };

    struct FpsLogParams {
        float max = -1;
        float min = -1;
        float average = -1;
        TM_FIELDS(FpsLogParams, max, min, average)
    };

    struct BattleCompleteSingleMatch {
        int32_t rank_id = 0;
        int32_t rank_points = 0;
        int32_t ranking = 0;
        TM_FIELDS(BattleCompleteSingleMatch, rank_id, rank_points, ranking)
    };
    struct BattleCompleteReward {
        int32_t reward_type = 0;
        int32_t quantity = 0;
        int32_t reward_id = 0;
        std::string name;
        std::string icon_uri;
        TM_FIELDS(BattleCompleteReward, reward_type, quantity, reward_id, name, icon_uri)
    };
    struct BattleCompleteResultResponse {
        BattleCompleteSingleMatch before_match;
        BattleCompleteSingleMatch results;
        std::vector<BattleCompleteReward> rewards;
        TM_FIELDS(BattleCompleteResultResponse, before_match, results, rewards)
    };
    struct BattleCompleteCharacterResponse {
        uint32_t character_id = 0;
        uint32_t user_id = 0;
        uint32_t level_before = 0;
        uint32_t level_after = 0;
        uint32_t experience_before = 0;
        uint32_t experience_after = 0;
        uint32_t change = 0;
        bool daily_limit = false;
        TM_FIELDS(BattleCompleteCharacterResponse, character_id, user_id, level_before, level_after,
                  experience_before, experience_after, change, daily_limit)
    };
    struct BattleCompleteGachaResponse {
        uint32_t before = 0;
        uint32_t change = 0;
        uint32_t after = 0;
        bool limit = false;
        TM_FIELDS(BattleCompleteGachaResponse, before, change, after, limit)
    };
    struct BattleCompleteResponse {
        BattleCompleteResultResponse ranked_results;
        BattleCompleteCharacterResponse character;
        BattleCompleteGachaResponse gacha;
        // How a ranked report was settled: "agreed" (both reports agree), "disputed" (they disagree: the
        // battle counts for nobody), "alone" (the other report did not come in time), "unconfirmed" (the
        // opponent never began this battle: nothing changes) or "pending" (the other report may still
        // come; the values above are unchanged). Empty for free battles and from servers without it.
        std::string settlement;
        TM_FIELDS(BattleCompleteResponse, ranked_results, character, gacha, settlement)
    };

    // The body of the battle-complete report; the booleans travel as 1 or 0. logs holds the battle log
    // entries as their JSON form (an array of {"time", "type", "owner", "value"}).
    struct BattleCompleteParams {
        int32_t valid = 0;
        int32_t disconnected = 0;
        int32_t victory = 0;
        double delay_time = 0;
        FpsLogParams fps_log;
        nlohmann::json logs = nlohmann::json::array();
        // Written after "logs" when set: the result as this client decided it (EResult: 0 win, 1 loss,
        // 2 draw, 3 none), which lets the server hold the two reports of a ranked battle against each
        // other, and the number of turn ends at which the two clients' states differed.
        std::optional<int32_t> result;
        std::optional<int32_t> desync_count;
    };
    static std::string EncodeBattleComplete(const BattleCompleteParams& params);
    static std::string EncodeBattleBegin(const std::string& opponent_id, int32_t roomHash);

    // POST "/battles/begin" {"opponent_id", "room_id"}; the answer is not read.
    static GlobalTask SendBattleBegin(const std::string& opponent_id, int32_t room_id,
                                      std::function<void()> SuccessCallback, ResponseCallback ErrorCallback);
    // POST "/battles/complete".
    static GlobalTask SendBattleComplete(bool valid, bool disconnected, bool victory, double delay_time,
                                         const FpsLogParams& fps_log, const nlohmann::json& logs,
                                         std::function<void(const BattleCompleteResponse&)> SuccessCallback,
                                         ResponseCallback ErrorCallback);
    static GlobalTask SendBattleComplete(const BattleCompleteParams& params,
                                         std::function<void(const BattleCompleteResponse&)> SuccessCallback,
                                         ResponseCallback ErrorCallback);
};

} // namespace Tallowmere
