/*
 * Fetches season, reward and ranking data from the API server and turns the JSON bodies into typed
 * results. The public Get operations differ only in path, decoder and result type; they pass these
 * to the template Get, which starts an authenticated request as a global task and sends the
 * response through the decoder to one of the two handlers. The season and reward decoders walk the
 * JSON by hand with the small Read helpers, while the ranking decoders check for required keys and
 * leave the rest to FromJson. Decoding is all or nothing: the first bad element fails the whole
 * answer, and each level puts its own key or index in front of the error text.
 */
#include "api/RankingRequest.h"

#include "shell/core/WebRequest.h"

#include <optional>
#include <utility>

namespace Tallowmere {

using nlohmann::json;
using Platform::Result;

namespace {

// Readers of one key of a decoded object; each names the key in `error` when it fails.
bool ReadInt(const json& obj, const char* key, int32_t& out, std::string& error) {
    // The key must be present and hold a JSON integer: 3 is accepted, while 3.0, "3" and null are
    // refused. On failure out keeps its earlier value.
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) {
        error = std::string(key) + (it == obj.end() ? ": missing" : ": expected an integer");
        return false;
    }
    out = static_cast<int32_t>(it->get<int64_t>());
    return true;
}

// A text that may be absent or null (then empty).
bool ReadOptionalText(const json& obj, const char* key, std::string& out, std::string& error) {
    // An absent or null key leaves out untouched, so the result is empty only because callers pass
    // a freshly built struct. A value of another type is still an error.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_string()) {
        error = std::string(key) + ": expected a text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Unlike the optional texts, a date must be there: null fails as "expected a date text", and a
// text that does not parse is quoted in the error. out is written only after a successful parse.
bool ReadDate(const json& obj, const char* key, TimePoint& out, std::string& error) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) {
        error = std::string(key) + (it == obj.end() ? ": missing" : ": expected a date text");
        return false;
    }
    auto parsed = TimeUtil::Parse(it->get_ref<const std::string&>());
    if (!parsed) {
        error = std::string(key) + ": not a date: " + it->get<std::string>();
        return false;
    }
    out = *parsed;
    return true;
}

// Fills one season and sets isValid as the very last step, so the flag is never set on a half-read
// season.
bool ReadSeason(const json& obj, RankingRequest::SingleSeason& out, std::string& error) {
    if (!ReadInt(obj, "season_id", out.season_id, error)) return false;
    auto name = obj.find("season_name");
    if (name == obj.end() || !name->is_string()) {
        error = "season_name: expected a text";
        return false;
    }
    out.season_name = name->get<std::string>();
    if (!ReadDate(obj, "display_date", out.display_date, error) ||
        !ReadDate(obj, "begin_date", out.begin_date, error) ||
        !ReadDate(obj, "end_date", out.end_date, error))
        return false;
    out.isValid = true;
    return true;
}

// The && chain stops at the first failing field, so error keeps that field's message. Name and
// icon may be absent; the type, id and quantity may not.
bool ReadReward(const json& obj, RankingRequest::SingleReward& out, std::string& error) {
    return ReadOptionalText(obj, "name", out.name, error) &&
           ReadInt(obj, "item_type", out.item_type, error) && ReadInt(obj, "item_id", out.item_id, error) &&
           ReadInt(obj, "quantity", out.quantity, error) &&
           ReadOptionalText(obj, "icon_uri", out.icon_uri, error);
}

// Reads one band of ranks and its rewards. The ids, rank limits and creation date are required,
// but a band whose "rewards" is absent or null still succeeds with no rewards added.
bool ReadBand(const json& obj, RankingRequest::SingleSeasonReward& out, std::string& error) {
    if (!ReadInt(obj, "reward_id", out.reward_id, error) ||
        !ReadInt(obj, "season_id", out.season_id, error) ||
        !ReadInt(obj, "rank_from", out.rank_from, error) || !ReadInt(obj, "rank_to", out.rank_to, error) ||
        !ReadDate(obj, "created_at", out.created_at, error))
        return false;
    auto rewards = obj.find("rewards");
    if (rewards == obj.end() || rewards->is_null()) return true;
    if (!rewards->is_array()) {
        error = "rewards: expected a list";
        return false;
    }
    for (size_t i = 0; i < rewards->size(); ++i) {
        const json& item = (*rewards)[i];
        RankingRequest::SingleReward reward;
        if (!item.is_object() || !ReadReward(item, reward, error)) {
            // Prefixes the position to the inner message. A third reward without a quantity gives
            // "rewards[2].quantity: missing", which DecodeSeasonReward extends to
            // "current_season[0].rewards[2].quantity: missing" for the first band.
            error = "rewards[" + std::to_string(i) + "]" +
                    (item.is_object() ? "." + error : ": expected an object");
            return false;
        }
        out.rewards.push_back(std::move(reward));
    }
    return true;
}

// T appears in the handler type and is named explicitly by each caller; the decoder must return a
// result for that same T.
template <class T, class Decode>
GlobalTask Get(const char* path, Decode decode, std::function<void(const T&)> onSuccess,
               ResponseCallback onError) {
    // The handlers are moved into the closure, which then owns them, so nothing refers to this
    // function's parameters when the response arrives after it has returned.
    auto handle = [decode, onSuccess = std::move(onSuccess), onError = std::move(onError)](
                      const ResponseData& a) { DecodeResponseWith(a, decode, onSuccess, onError); };
    return GameManager::RunGlobalTask(
        WebRequest::AuthedRequest("GET", path, std::nullopt, std::move(handle)));
}

} // namespace

Result<RankingRequest::SeasonResponse> RankingRequest::DecodeSeason(std::string_view body) {
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return Result<SeasonResponse>::Fail(parsed.Error());
    const json& doc = *parsed;
    if (!doc.is_object()) return Result<SeasonResponse>::Fail("expected an object");
    SeasonResponse out;
    // Each pair joins a key to the address of its member in out, so the loop body fills the result
    // in place.
    for (auto [key, season] :
         {std::pair{"current_season", &out.current_season},
          std::pair{"previous_season", &out.previous_season}, std::pair{"next_season", &out.next_season}}) {
        auto it = doc.find(key);
        if (it == doc.end()) return Result<SeasonResponse>::Fail(std::string(key) + ": missing");
        // The key itself must exist, but null is a legal value meaning there is no such season.
        // The entry then stays as constructed and ReadSeason never marks it valid.
        if (it->is_null()) continue;
        if (!it->is_object()) return Result<SeasonResponse>::Fail(std::string(key) + ": expected an object");
        std::string error;
        if (!ReadSeason(*it, *season, error))
            return Result<SeasonResponse>::Fail(std::string(key) + "." + error);
    }
    return out;
}

// Both lists must be present as keys; null leaves the list empty, just as an empty array does.
// Bands keep the order of the answer.
Result<RankingRequest::RewardResponse> RankingRequest::DecodeSeasonReward(std::string_view body) {
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return Result<RewardResponse>::Fail(parsed.Error());
    const json& doc = *parsed;
    if (!doc.is_object()) return Result<RewardResponse>::Fail("expected an object");
    RewardResponse out;
    for (auto [key, list] : {std::pair{"current_season", &out.current_season},
                             std::pair{"previous_season", &out.previous_season}}) {
        auto it = doc.find(key);
        if (it == doc.end()) return Result<RewardResponse>::Fail(std::string(key) + ": missing");
        if (it->is_null()) continue;
        if (!it->is_array()) return Result<RewardResponse>::Fail(std::string(key) + ": expected a list");
        for (size_t i = 0; i < it->size(); ++i) {
            const json& band = (*it)[i];
            SingleSeasonReward reward;
            std::string error;
            std::string where = std::string(key) + "[" + std::to_string(i) + "]";
            if (!band.is_object()) return Result<RewardResponse>::Fail(where + ": expected an object");
            if (!ReadBand(band, reward, error)) return Result<RewardResponse>::Fail(where + "." + error);
            list->push_back(std::move(reward));
        }
    }
    return out;
}

Result<std::vector<RankingRequest::rankingListParams>> RankingRequest::DecodeRanking(std::string_view body) {
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return Result<std::vector<rankingListParams>>::Fail(parsed.Error());
    // Checked before the conversion so that an absent list is reported by name. A body that is not
    // an object gets the same message.
    if (!parsed->is_object() || !parsed->contains("ranking"))
        return Result<std::vector<rankingListParams>>::Fail("ranking: missing");
    auto wrapper = Platform::Json::FromJson<rankingListWrapper>(*parsed);
    if (!wrapper) return Result<std::vector<rankingListParams>>::Fail(wrapper.Error());
    return std::move(wrapper).Value().ranking;
}

Result<RankingRequest::PreviousRankingResponse> RankingRequest::DecodePreviousRanking(std::string_view body) {
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return Result<PreviousRankingResponse>::Fail(parsed.Error());
    if (!parsed->is_object()) return Result<PreviousRankingResponse>::Fail("expected an object");
    // This tests presence only: a key holding null passes here, and its value is left to FromJson
    // to judge.
    for (const char* key : {"ranking", "own_rank", "own_points"})
        if (!parsed->contains(key))
            return Result<PreviousRankingResponse>::Fail(std::string(key) + ": missing");
    return Platform::Json::FromJson<PreviousRankingResponse>(*parsed);
}

GlobalTask RankingRequest::GetSeason(std::function<void(const SeasonResponse&)> SuccessCallback,
                                     ErrorCallback onError) {
    return Get<SeasonResponse>(Season, DecodeSeason, std::move(SuccessCallback), std::move(onError));
}

GlobalTask RankingRequest::GetSeasonReward(std::function<void(const RewardResponse&)> SuccessCallback,
                                           ErrorCallback onError) {
    return Get<RewardResponse>(SeasonReward, DecodeSeasonReward, std::move(SuccessCallback),
                               std::move(onError));
}

GlobalTask RankingRequest::GetAllRanking(RankingCallback SuccessCallback, ErrorCallback onError) {
    return Get<std::vector<rankingListParams>>(AllRanking, DecodeRanking, std::move(SuccessCallback),
                                               std::move(onError));
}

// Shares its decoder with GetAllRanking, so both endpoints must answer with the same "ranking"
// wrapper.
GlobalTask RankingRequest::GetMeRanking(RankingCallback SuccessCallback, ErrorCallback onError) {
    return Get<std::vector<rankingListParams>>(MeRanking, DecodeRanking, std::move(SuccessCallback),
                                               std::move(onError));
}

GlobalTask RankingRequest::GetPreviousAllRanking(PreviousCallback SuccessCallback, ErrorCallback onError) {
    return Get<PreviousRankingResponse>(PreviousAllRanking, DecodePreviousRanking, std::move(SuccessCallback),
                                        std::move(onError));
}

// Uses the same decoder as GetPreviousAllRanking, so this answer must carry "own_rank" and
// "own_points" beside the list too.
GlobalTask RankingRequest::GetPreviousCloseRanking(PreviousCallback SuccessCallback, ErrorCallback onError) {
    return Get<PreviousRankingResponse>(PreviousCloseRanking, DecodePreviousRanking,
                                        std::move(SuccessCallback), std::move(onError));
}

} // namespace Tallowmere
