#pragma once
// The client-side matchmaking rules of online battles, as pure functions: which listed rooms a searcher
// may join, the waiting time of a wide-phase room, and the shuffle of the candidates.
//
// A room advertises its creator's rank in lobby-visible properties ("RankId", "Started", "WideRange").
// A searcher of rank r may join a room created with rank R when the room has not started and
//   - a first-phase room: R − lower1 ≤ r ≤ R + upper1 (limits of R's rank record, in either phase);
//   - a wide room: only while the searcher is in the wide phase, R − lower2 ≤ r ≤ R + upper2.
// A room without a "RankId" is never a candidate; a rank id without a record gives the empty record
// (RankId −1, limits 0), which no searcher falls in.
#include "masterdata/CatalogueRecords.h"
#include "platform/Random.h"
#include "platform/RelayClient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tallowmere {

class Xorshift;

// The lobby-visible room properties the search reads and room creation writes.
namespace RoomProperty {
inline constexpr const char* Started = "Started";
inline constexpr const char* Stop = "Stop";
inline constexpr const char* UserId = "UserId";
inline constexpr const char* RankId = "RankId";
inline constexpr const char* WideRange = "WideRange";
} // namespace RoomProperty

using RankLookup = std::function<RankDetail(int32_t rankId)>;

// The judgement of one listed room.
struct RoomVerdict {
    enum class Kind : uint8_t {
        NoRank,  // no "RankId" property: skipped without a line
        Started, // the two players of the room have met: skipped without a line
        Checked, // the rank window was checked (candidate tells the outcome)
    };
    Kind kind = Kind::NoRank;
    int32_t roomRankId = 0;
    bool wideRoom = false;
    bool windowChecked = false;      // false for a wide room seen in the first phase
    int32_t lowest = 0, highest = 0; // the closed window of rank ids that may join
    bool candidate = false;
};

RoomVerdict JudgeRoom(const Platform::RelayProperties& properties, int32_t ownRankId, bool widePhase,
                      const RankLookup& rankOf);

// The names of the candidate rooms of a list, in list order. When lines is given, the search's
// diagnostic lines are appended to it.
std::vector<std::string> CandidateRooms(const std::vector<Platform::RelayRoomInfo>& rooms, int32_t ownRankId,
                                        bool widePhase, const RankLookup& rankOf,
                                        std::vector<std::string>* lines = nullptr);

// The properties of a new room and which of them the lobby shows.
Platform::RelayRoomOptions NewRoomOptions(const std::string& userId, int32_t rankId, bool wide);

// Seconds a wide-phase room waits for a partner: a whole number from the minimum to the maximum
// inclusive (both truncated), drawn from the generator.
int32_t DrawRetryTime(float minSeconds, float maxSeconds, Xorshift& generator);

// The deck shuffle: every position in turn swaps with a uniformly drawn position of the whole list.
template <class T>
void ShuffleInPlace(std::vector<T>& list, Platform::BaseRandom& random) {
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i) {
        int j = random.Range(0, n);
        if (j != i) std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
    }
}

} // namespace Tallowmere
