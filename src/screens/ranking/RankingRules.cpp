/*
 * Turns season dates, row numbers and ranks into the colours, words and texts of the ranking
 * screens. The functions work from their arguments and keep nothing between calls. StateOf gives
 * word keys, which the caller must look up before showing them.
 */
#include "screens/ranking/RankingRules.h"

#include "battleflow/PopupResultRules.h"

namespace Tallowmere {

using Platform::Color;

namespace {
// Scales channels from 0–255 to 0–1, fully opaque: 51 becomes 0.2. The float divisor matters, as
// integer division would turn everything below 255 into 0.
Color Rgb(int r, int g, int b) {
    return Color{r / 255.f, g / 255.f, b / 255.f, 1.f};
}
} // namespace

RankingRules::SeasonState RankingRules::StateOf(const RankingRequest::SingleSeason& current, TimePoint now) {
    SeasonState s;
    // The begin instant counts as running and the end instant does not.
    s.running = current.end_date > now && current.begin_date <= now;
    if (s.running) {
        s.color = Rgb(255, 0, 0);
        s.iconWord = "ranking_started";
        s.labelWord = "home_ranking_now";
    } else {
        s.color = Rgb(154, 152, 138);
        s.iconWord = "ranking_ended";
        s.labelWord = "ranking_result";
    }
    return s;
}

std::string RankingRules::SeasonText(const std::string& seasonWord,
                                     const RankingRequest::SingleSeason& season) {
    constexpr const char* pattern = "yyyy/MM/dd HH:mm:ss";
    return seasonWord + "    " + TimeUtil::Format(season.begin_date, pattern) + " - " +
           TimeUtil::Format(season.end_date, pattern);
}

Color RankingRules::RowColor(int index) {
    return index % 2 == 0 ? Rgb(77, 77, 77) : Rgb(63, 63, 63);
}

Color RankingRules::TabColor(bool chosen) {
    return chosen ? Rgb(255, 96, 0) : Rgb(255, 255, 255);
}

Platform::LocalText RankingRules::BandText(int32_t rankFrom, int32_t rankTo) {
    using Platform::LocalText;
    // A band of one position shows one number: 1 to 1 gives "No. 1", 4 to 10 gives "No. 4–10".
    if (rankFrom == rankTo)
        return LocalText::Bilingual("{0}位", "No. {0}").Format(PopupResultRules::Grouped(rankFrom));
    return LocalText::Bilingual("{0}〜{1}位", "No. {0}–{1}")
        .Format(PopupResultRules::Grouped(rankFrom), PopupResultRules::Grouped(rankTo));
}

const char* RankingRules::BandSample(size_t index) {
    static const char* samples[] = {"ContentGold", "ContentSilver", "ContentBronze", "ContentOther"};
    // Indexes from 3 up share the last entry, which keeps the access inside the array.
    return samples[index < 3 ? index : 3];
}

} // namespace Tallowmere
