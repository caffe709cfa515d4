/*
 * Decides which listed rooms a searcher may enter, and supplies the properties and waiting time of
 * a room the player opens. CandidateRooms passes the listed rooms one by one to JudgeRoom, which
 * combines a room's properties with the rank record from the lookup into a verdict. NewRoomOptions
 * writes the property keys that JudgeRoom reads, so the two have to change together. Nothing is
 * remembered between calls.
 */
#include "battleflow/MatchingRules.h"

#include "shell/core/Xorshift.h"

#include <algorithm>
#include <climits>
#include <fmt/format.h>

namespace Tallowmere {

namespace {

// std::get_if gives null when the value holds another type, so a wrongly typed property counts as
// absent. The pointer refers into the map and is valid only as long as that entry is.
template <class T>
const T* PropertyOf(const Platform::RelayProperties& properties, const char* key) {
    auto it = properties.find(key);
    return it == properties.end() ? nullptr : std::get_if<T>(&it->second);
}

bool FlagOf(const Platform::RelayProperties& properties, const char* key) {
    const bool* value = PropertyOf<bool>(properties, key);
    return value && *value;
}

} // namespace

RoomVerdict JudgeRoom(const Platform::RelayProperties& properties, int32_t ownRankId, bool widePhase,
                      const RankLookup& rankOf) {
    RoomVerdict v;
    const int32_t* rankId = PropertyOf<int32_t>(properties, RoomProperty::RankId);
    if (!rankId) return v;
    v.roomRankId = *rankId;
    if (FlagOf(properties, RoomProperty::Started)) {
        v.kind = RoomVerdict::Kind::Started;
        return v;
    }
    v.kind = RoomVerdict::Kind::Checked;
    // The window below is built from the record's own RankId, not from the advertised id, so an
    // empty record cannot open a window around an unknown rank.
    const RankDetail rank = rankOf ? rankOf(*rankId) : RankDetail{};
    v.wideRoom = FlagOf(properties, RoomProperty::WideRange);
    // 64-bit sums: master limits near the integer bounds must not wrap the window.
    int64_t lowest = 0, highest = 0;
    // With RankId 5, lower1 2 and upper1 1 the window is 3 to 6: a searcher of rank 6 may join,
    // one of rank 7 may not.
    if (!v.wideRoom) {
        lowest = int64_t{rank.RankId} - rank.MatchingLowerRank1;
        highest = int64_t{rank.RankId} + rank.MatchingUpperRank1;
    } else if (widePhase) {
        lowest = int64_t{rank.RankId} - rank.MatchingLowerRank2;
        highest = int64_t{rank.RankId} + rank.MatchingUpperRank2;
    } else {
        return v; // a wide room waits for searchers of the wide phase only
    }
    v.windowChecked = true;
    // The clamped bounds serve the verdict's 32-bit fields only; the candidate test compares the
    // unclamped sums.
    auto clamp = [](int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); };
    v.lowest = clamp(lowest);
    v.highest = clamp(highest);
    v.candidate = lowest <= ownRankId && ownRankId <= highest;
    return v;
}

std::vector<std::string> CandidateRooms(const std::vector<Platform::RelayRoomInfo>& rooms, int32_t ownRankId,
                                        bool widePhase, const RankLookup& rankOf,
                                        std::vector<std::string>* lines) {
    std::vector<std::string> candidates;
    for (const Platform::RelayRoomInfo& room : rooms) {
        RoomVerdict v = JudgeRoom(room.properties, ownRankId, widePhase, rankOf);
        if (v.kind != RoomVerdict::Kind::Checked) continue;
        if (lines) {
            lines->push_back(fmt::format("Roomチェック Name:{0} RankId:{1}", room.name, v.roomRankId));
            if (v.windowChecked)
                lines->push_back(fmt::format("入室可能RankId(範囲{0}) {1}~{2}", v.wideRoom ? "Y" : "X",
                                             v.lowest, v.highest));
            static const std::string joinable = "- 参加できます", notJoinable = "- 参加できません";
            lines->push_back(v.candidate ? joinable : notJoinable);
        }
        if (v.candidate) candidates.push_back(room.name);
    }
    return candidates;
}

Platform::RelayRoomOptions NewRoomOptions(const std::string& userId, int32_t rankId, bool wide) {
    Platform::RelayRoomOptions o;
    o.visible = true;
    o.open = true;
    o.maxPlayers = 2;
    o.properties = {
        {RoomProperty::Started, false}, {RoomProperty::Stop, false},     {RoomProperty::UserId, userId},
        {RoomProperty::RankId, rankId}, {RoomProperty::WideRange, wide},
    };
    // JudgeRoom can only use what the lobby lists. Without RankId here the room would be judged
    // NoRank and skipped by the searchers. Stop is not needed for the search and stays out.
    o.lobbyProperties = {RoomProperty::Started, RoomProperty::UserId, RoomProperty::RankId,
                         RoomProperty::WideRange};
    return o;
}

int32_t DrawRetryTime(float minSeconds, float maxSeconds, Xorshift& generator) {
    const int lowest = static_cast<int>(minSeconds);
    int highest = static_cast<int>(maxSeconds);
    // Bounds given the wrong way round would draw outside both; the minimum holds then.
    if (highest < lowest) highest = lowest;
    // The upper bound of the draw is exclusive, hence the + 1: bounds of 3.9 and 7.9 seconds
    // truncate to 3 and 7 and give 3, 4, 5, 6 or 7.
    return generator.RandomRange(lowest, highest + 1);
}

} // namespace Tallowmere
