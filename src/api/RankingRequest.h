#pragma once
// The season calendar, the season rewards by ranking band and the ranking lists of the API server. Every
// request is authenticated and runs as a global task, so its handlers still run after a screen change.
// Error answers reach the error handler unchanged; an answer that cannot be decoded (a missing key, an
// integer that is not one, a date that cannot be read) reaches it as a decoding failure, so a screen
// never waits for a handler that does not run.
#include "net/Json.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

class RankingRequest {
public:
    static constexpr const char* Season = "/battles/season";
    static constexpr const char* SeasonReward = "/battles/season/rewards";
    static constexpr const char* AllRanking = "/battles/ranking/all";
    static constexpr const char* MeRanking = "/battles/ranking/me";
    static constexpr const char* PreviousAllRanking = "/battles/ranking/previous";
    static constexpr const char* PreviousCloseRanking = "/battles/ranking/previousclose";

    // One season of the calendar. A season the answer leaves out stays empty: isValid false and the
    // minimum dates.
    struct SingleSeason {
        int32_t season_id = 0;
        std::string season_name;
        TimePoint display_date = TimeUtil::MinValue();
        TimePoint begin_date = TimeUtil::MinValue();
        TimePoint end_date = TimeUtil::MinValue();
        bool calculated = false; // not filled from the answer
        bool isValid = false;    // filled from the answer

        // Whether the season runs at `now`: begun (begin ≤ now) and not yet ended (now < end).
        bool IsRunning(TimePoint now) const { return isValid && begin_date <= now && now < end_date; }
    };
    struct SeasonResponse {
        SingleSeason previous_season;
        SingleSeason current_season;
        SingleSeason next_season;
    };

    // One reward item: item_type 1 is an item (item_id), the others are currencies.
    struct SingleReward {
        std::string name;
        int32_t item_type = 0;
        int32_t item_id = 0;
        int32_t quantity = 0;
        std::string icon_uri;
    };
    // The rewards of one band of ranking positions, rank_from to rank_to.
    struct SingleSeasonReward {
        int32_t reward_id = 0;
        int32_t season_id = 0;
        int32_t rank_from = 0;
        int32_t rank_to = 0;
        TimePoint created_at = TimeUtil::MinValue();
        std::vector<SingleReward> rewards; // empty when the answer's value is null
        const std::vector<SingleReward>& GetRewards() const { return rewards; }
    };
    struct RewardResponse {
        std::vector<SingleSeasonReward> previous_season;
        std::vector<SingleSeasonReward> current_season;
    };

    // One row of a ranking list. The dates are passed on as texts.
    struct rankingListParams {
        int32_t ranking = 0;
        std::string user_id;
        std::string display_name;
        std::string icon_uri;
        int32_t rank_id = 0;
        int32_t rank_points = 0;
        std::string created_at;
        std::string updated_at;
        TM_FIELDS(rankingListParams, ranking, user_id, display_name, icon_uri, rank_id, rank_points,
                  created_at, updated_at)
    };
    struct rankingListWrapper {
        std::vector<rankingListParams> ranking;
        TM_FIELDS(rankingListWrapper, ranking)
    };
    struct PreviousRankingResponse {
        std::vector<rankingListParams> ranking;
        int32_t own_rank = 0; // 0 or less: not ranked in that season
        int32_t own_points = 0;
        TM_FIELDS(PreviousRankingResponse, ranking, own_rank, own_points)
    };

    using ErrorCallback = ResponseCallback;
    using RankingCallback = std::function<void(const std::vector<rankingListParams>&)>;
    using PreviousCallback = std::function<void(const PreviousRankingResponse&)>;

    // GET "/battles/season".
    static GlobalTask GetSeason(std::function<void(const SeasonResponse&)> SuccessCallback,
                                ErrorCallback onError);
    // GET "/battles/season/rewards".
    static GlobalTask GetSeasonReward(std::function<void(const RewardResponse&)> SuccessCallback,
                                      ErrorCallback onError);
    // GET "/battles/ranking/all": the top of the current season.
    static GlobalTask GetAllRanking(RankingCallback SuccessCallback, ErrorCallback onError);
    // GET "/battles/ranking/me": the rows around the player (the answer's "ranking" array as well).
    static GlobalTask GetMeRanking(RankingCallback SuccessCallback, ErrorCallback onError);
    // GET "/battles/ranking/previous" and "/battles/ranking/previousclose": the previous season's top and
    // the rows around the player, with the player's own final position and points.
    static GlobalTask GetPreviousAllRanking(PreviousCallback SuccessCallback, ErrorCallback onError);
    static GlobalTask GetPreviousCloseRanking(PreviousCallback SuccessCallback, ErrorCallback onError);

    // The decoders of the answers.
    static Platform::Result<SeasonResponse> DecodeSeason(std::string_view body);
    static Platform::Result<RewardResponse> DecodeSeasonReward(std::string_view body);
    static Platform::Result<std::vector<rankingListParams>> DecodeRanking(std::string_view body);
    static Platform::Result<PreviousRankingResponse> DecodePreviousRanking(std::string_view body);
};

} // namespace Tallowmere
