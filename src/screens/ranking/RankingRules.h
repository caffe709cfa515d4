#pragma once
// The display rules of the ranking screens: the season's state badge, the season period text, the
// colours of the rows and tabs, and the texts of the reward bands.
#include "api/RankingRequest.h"
#include "platform/Geometry.h"
#include "platform/LocalText.h"

#include <cstdint>
#include <string>

namespace Tallowmere {

enum class RankingCategory : int32_t { TOP_RANKING = 0, AROUND_RANKING = 1 };

struct RankingRules {
    // The state of the current season at `now`: running (begun and not yet ended) or over.
    struct SeasonState {
        bool running = false;
        Platform::Color color;      // of the badge and its text
        const char* iconWord = "";  // "ranking_started" / "ranking_ended"
        const char* labelWord = ""; // "home_ranking_now" / "ranking_result"
    };
    static SeasonState StateOf(const RankingRequest::SingleSeason& current, TimePoint now);

    // "home_ranking_season" text + four blanks + begin + " - " + end (local "yyyy/MM/dd HH:mm:ss").
    static std::string SeasonText(const std::string& seasonWord, const RankingRequest::SingleSeason& season);

    // Row n (from 0): 77 grey on even rows, 63 grey on odd ones.
    static Platform::Color RowColor(int index);
    // The chosen tab and the others.
    static Platform::Color TabColor(bool chosen);

    // A band of positions: "1位", "4〜10位", "1,000〜5,000位".
    static Platform::LocalText BandText(int32_t rankFrom, int32_t rankTo);
    // The sample row of band i (from 0): "ContentGold", "ContentSilver", "ContentBronze", then
    // "ContentOther".
    static const char* BandSample(size_t index);
};

} // namespace Tallowmere
