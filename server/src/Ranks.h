#pragma once
// The rank ladder: twenty ranks on one scale of rank points. A player rises out of a rank on reaching its
// promotion points and falls out of it at or below its relegation points; relegation lies below the
// promotion of the rank beneath, so a player on a boundary does not bounce between two ranks.
#include "Router.h"

#include <string>
#include <vector>

namespace Tallowmere::Server {

struct RankInfo {
    int id;
    const char* nameJa;
    const char* nameEn;
    int promotionPoints;  // reaching this rises to the next rank
    int relegationPoints; // at or below this (and above rank 1) falls to the rank beneath
    // How far matching looks around the rank: the narrow phase `narrowDown` below to `narrowUp` above,
    // the wide phase likewise.
    int narrowUp, narrowDown, wideUp, wideDown;
    int rewardStones; // gacha points given on the first rise to this rank in a season
    bool rewardCard;  // and a card
};

const std::vector<RankInfo>& Ladder();
int HighestRank();
// The rank of that id, clamped into the ladder.
const RankInfo& RankOf(int id);
// Points a player starts a rank with (the promotion points of the rank beneath; 0 for rank 1).
int StartPoints(int rankId);

struct RankMove {
    int rank = 1;
    int points = 0;
    std::vector<int> reached; // ranks risen to, in order
};
// Adds `delta` rank points (never below 0) and rises or falls by the ladder.
RankMove ApplyRankPoints(int rank, int points, int delta);

// Points of a ranked win against an opponent of `opponentRank` (0 when unknown) and of a loss.
int WinPoints(int rank, int opponentRank);
int LossPoints(int rank);

// One rank object of /battles/ranks.
Json RankObject(const RankInfo& r, const std::string& lang);
std::string RankName(int id, const std::string& lang);

} // namespace Tallowmere::Server
