/*
 * Builds the rank ladder once and answers all questions about ranks from it. Points are one
 * running total across the ladder, so a rank is a band of that total, and ApplyRankPoints moves a
 * player between bands after points change. Ids run from 1 without gaps, and RankOf depends on
 * that to turn an id into an index.
 */
#include "Ranks.h"

#include <algorithm>

namespace Tallowmere::Server {

namespace {

std::vector<RankInfo> MakeLadder() {
    struct Tier {
        const char* ja;
        const char* en;
        // `gap` is the points between two promotions in the tier; `narrow` and `wide` apply
        // equally upwards and downwards.
        int count, gap, narrow, wide;
    };
    // Candle to Beacon in four steps each, then three Star ranks and the Tallowmere rank on top.
    const Tier tiers[] = {{"キャンドル", "Candle", 4, 100, 2, 4},
                          {"ランタン", "Lantern", 4, 150, 2, 4},
                          {"トーチ", "Torch", 4, 200, 1, 3},
                          {"ビーコン", "Beacon", 4, 250, 1, 3},
                          {"スター", "Star", 3, 300, 1, 2}};
    static const char* roman[] = {"I", "II", "III", "IV"};
    static std::vector<std::string> names; // owns the composed names for the life of the process
    // The ladder keeps c_str() pointers into these strings. The 19 tiered ranks need 38 names, so
    // with 64 reserved the vector does not reallocate, which would leave pointers to short strings
    // dangling.
    names.reserve(64);
    std::vector<RankInfo> ladder;
    int threshold = 0;
    for (const Tier& t : tiers) {
        for (int i = 0; i < t.count; ++i) {
            int id = static_cast<int>(ladder.size()) + 1;
            names.push_back(std::string(t.ja) + " " + roman[i]);
            const char* ja = names.back().c_str();
            names.push_back(std::string(t.en) + " " + roman[i]);
            const char* en = names.back().c_str();
            // Taken before the gap is added, so it lies 30 below the promotion of the rank
            // beneath. Rank 5 falls at 400 - 30 = 370 and rises at 400 + 150 = 550.
            int relegation = id == 1 ? 0 : threshold - 30;
            threshold += t.gap;
            // The first rank of each tier after the lowest brings a card.
            bool card = id == 5 || id == 9 || id == 13 || id == 17;
            ladder.push_back(
                {id, ja, en, threshold, relegation, t.narrow, t.narrow, t.wide, t.wide, 20 * id, card});
        }
    }
    int top = static_cast<int>(ladder.size()) + 1;
    ladder.push_back(
        {top, "タロウメア", "Tallowmere", threshold + 2000, threshold - 30, 1, 1, 2, 2, 20 * top, true});
    return ladder;
}

} // namespace

const std::vector<RankInfo>& Ladder() {
    static const std::vector<RankInfo> ladder = MakeLadder();
    return ladder;
}

int HighestRank() {
    return static_cast<int>(Ladder().size());
}

const RankInfo& RankOf(int id) {
    const auto& l = Ladder();
    return l[static_cast<size_t>(std::clamp(id, 1, HighestRank()) - 1)];
}

// For rank 5 this is the promotion of rank 4, 400 points.
int StartPoints(int rankId) {
    return rankId <= 1 ? 0 : RankOf(rankId - 1).promotionPoints;
}

RankMove ApplyRankPoints(int rank, int points, int delta) {
    RankMove m;
    m.rank = std::clamp(rank, 1, HighestRank());
    m.points = std::max(0, points + delta);
    // One change can cross several ranks. The loop ends because the 30-point margin keeps a rise
    // from being undone at once: rank 1 with 95 + 20 = 115 rises to 2, which is left downwards
    // only at 70 or less.
    for (;;) {
        const RankInfo& r = RankOf(m.rank);
        if (m.rank < HighestRank() && m.points >= r.promotionPoints) {
            ++m.rank;
            m.reached.push_back(m.rank);
        } else if (m.rank > 1 && m.points <= r.relegationPoints) {
            --m.rank;
        } else {
            break;
        }
    }
    return m;
}

int WinPoints(int rank, int opponentRank) {
    // The difference counts for at most three ranks, so a win brings 14 to 26 points; rank 5
    // beating rank 7 gets 24.
    int diff = opponentRank > 0 ? std::clamp(opponentRank - rank, -3, 3) : 0;
    return 20 + 2 * diff;
}

int LossPoints(int rank) {
    // Integer division: rank 3 loses 9 points, rank 20 loses 18.
    return rank <= 2 ? 5 : 8 + rank / 2;
}

std::string RankName(int id, const std::string& lang) {
    const RankInfo& r = RankOf(id);
    return lang == "en" ? r.nameEn : r.nameJa;
}

Json RankObject(const RankInfo& r, const std::string& lang) {
    Json o;
    o["rank_id"] = r.id;
    o["rank_name"] = lang == "en" ? r.nameEn : r.nameJa;
    o["rank_name_ja"] = r.nameJa;
    o["rank_name_en"] = r.nameEn;
    o["rank_up_points"] = r.promotionPoints;
    o["derank_points"] = r.relegationPoints;
    o["lower_max"] = r.narrowUp;
    o["lower_min"] = r.narrowDown;
    o["upper_max"] = r.wideUp;
    o["upper_min"] = r.wideDown;
    o["reward_gacha_points"] = r.rewardStones;
    return o;
}

} // namespace Tallowmere::Server
