/*
 * Turns a rank id, a point count and a ranking position into the texts, bar and marker of the rank
 * panel. SetRankId looks up the rank and its two neighbours, stores the bar's limits in the public
 * values and calls RefreshProgress, which redraws from those values alone and places the marker.
 * Code that changes the values directly, as it must for Season, calls RefreshProgress afterwards.
 * Awake has to come first, since it finds the parts.
 */
#include "screens/home/RankingWindow.h"

#include "masterdata/DataManager.h"
#include "screens/home/HomeDisplay.h"

#include <algorithm>
#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {
// Zero or a negative position means the player is not ranked and shows as dashes.
std::string RankingText(int32_t ranking) {
    return ranking <= 0 ? "---" : std::to_string(ranking);
}
std::string PointsText(int64_t points) {
    return HomeDisplay::GroupedInt(points) + "P";
}
} // namespace

void RankingWindow::Awake() {
    CurrentRankingText = Optional<Text>("CurrentRankingText");
    SeasonText = Optional<Text>("SeasonText");
    RankIcon = Require<Image>("RankIcon");
    CurrentProgress = Require<Image>("CurrentProgress");
    PrevProgress = Require<Image>("PrevProgress");
    CurrentPointNode = Require("CurrentPointNode");
    CurrentPointArrowNode = Require("CurrentPointArrowNode");
    CurrentPointText = Require<Text>("CurrentPointText");
    PrevPointText = Require<Text>("PrevPointText");
    NextPointText = Require<Text>("NextPointText");
    RankNameText = Require<Text>("RankNameText");
    NextRankNameText = Require<Text>("NextRankNameText");
    PrevRankNameText = Require<Text>("PrevRankNameText");
    RankPointNextText = Optional<Text>("RankPointNextText");
    CurrentPointText2 = Optional<Text>("CurrentPointText2");
    PointArea = Require("PointArea");
    WindowAnimator = GetNode().GetBehaviour<Animator>();
}

void RankingWindow::SetRankId(int32_t id, int32_t points, int32_t ranking) {
    DataManager& data = DataManager::Ensure();
    RankDetail current = data.GetRankDetail(id);
    if (RankNameText) RankNameText->SetText(current.Name);
    CurrentRankId = id;

    // Neighbours are found by id, one below and one above, and a RankId of -1 in the answer means
    // there is no such rank.
    RankDetail prev = data.GetRankDetail(id - 1);
    if (prev.RankId == -1) {
        if (PrevRankNameText) PrevRankNameText->SetText("");
        PrevPoint = 0;
    } else {
        if (PrevRankNameText) PrevRankNameText->SetText(prev.Name);
        // The lower limit is the current rank's own relegation line, not a value of the rank
        // below. In the lowest rank the bar starts at 0 instead.
        PrevPoint = current.PelegationPoint;
    }
    if (PrevPointText) PrevPointText->SetText(PointsText(PrevPoint));

    RankDetail next = data.GetRankDetail(id + 1);
    Node* nextBox = NextPointText ? NextPointText->Parent() : nullptr;
    if (next.RankId == -1) {
        if (NextRankNameText) NextRankNameText->SetText("");
        // The top rank has no promotion line, so the player's own points serve as the end of the
        // bar. That gives a full bar and 0 points to go, and the box of the next points is hidden.
        NextPoint = points;
        if (nextBox) nextBox->SetActive(false);
    } else {
        if (NextRankNameText) NextRankNameText->SetText(next.Name);
        NextPoint = current.PromotionPoint;
        if (NextPointText) NextPointText->SetText(PointsText(NextPoint));
        if (nextBox) nextBox->SetActive(true);
    }

    if (RankIcon) RankIcon->SetPicture(fmt::format("Images/RankIcons/Rank_{}", id));
    // The values have to be stored before the refresh, which reads them and not the parameters.
    CurrentPoint = points;
    CurrentRanking = ranking;
    if (CurrentRankingText) CurrentRankingText->SetText(RankingText(ranking));
    RefreshProgress();
}

float RankingWindow::Fill() const {
    // The subtraction is done in double so that two int32 values far apart cannot overflow. With
    // limits 1000 and 2000 and 1250 points the result is 250 / 1000 = 0.25; points below the lower
    // limit give 0.
    double span = static_cast<double>(NextPoint) - PrevPoint;
    // At the top rank with the points on the relegation line the span is empty: a full bar (the rank is
    // held), as for any point count at or past the end.
    if (span <= 0) return 1;
    return static_cast<float>(std::clamp((static_cast<double>(CurrentPoint) - PrevPoint) / span, 0.0, 1.0));
}

void RankingWindow::RefreshProgress() {
    if (CurrentRankingText) CurrentRankingText->SetText(RankingText(CurrentRanking));
    if (SeasonText) SeasonText->SetText(Season);
    // Rank ids above 1 show the part of the bar that stands for the rank below.
    if (PrevProgress) PrevProgress->SetActive(CurrentRankId > 1);
    float fill = Fill();
    if (CurrentProgress) CurrentProgress->SetFillAmount(fill);
    if (CurrentPointText) CurrentPointText->SetText(PointsText(CurrentPoint));
    if (CurrentPointText2) CurrentPointText2->SetText(HomeDisplay::GroupedInt(CurrentPoint));
    if (PrevPointText) PrevPointText->SetText(PointsText(PrevPoint));
    if (NextPointText) NextPointText->SetText(PointsText(NextPoint));
    // Widened to 64 bits before subtracting, for the same reason as in Fill. The number is
    // negative if the points have passed the promotion line.
    if (RankPointNextText)
        RankPointNextText->SetText(HomeDisplay::GroupedInt(int64_t{NextPoint} - CurrentPoint));
    PlaceMarker(fill);
}

void RankingWindow::PlaceMarker(float fill) {
    if (!CurrentProgress || !CurrentPointNode || !CurrentPointNode->Parent()) return;
    // The bar's ends in the marker's parent space; the marker stays inside them, its arrow points at the
    // end of the fill.
    Node* space = CurrentPointNode->Parent();
    // The bar and the marker can sit under different parents, so the bar's ends go through world
    // space into the marker's parent space.
    Rect bar = CurrentProgress->WorldRect();
    float L = space->WorldToLocal({bar.x, bar.y}).x;
    float R = space->WorldToLocal({bar.XMax(), bar.y}).x;
    float x = L + (R - L) * fill;
    float w = CurrentPointNode->Size().x;
    float placed = x;
    if (x - w / 2 < L)
        placed = L + w / 2;
    else if (x + w / 2 > R)
        placed = R - w / 2;
    // Positions are of the pivot; the marker's is at its horizontal centre.
    Vec3 p = CurrentPointNode->LocalPosition();
    CurrentPointNode->SetLocalPosition(Vec3{placed, p.y, p.z});
    // The arrow takes up the distance the marker was held back. With a bar from 0 to 400, a marker
    // 100 wide and a fill of 0.05, the fill ends at 20, the marker stays at 50 and the arrow moves
    // to -30.
    if (CurrentPointArrowNode) {
        Vec3 a = CurrentPointArrowNode->LocalPosition();
        CurrentPointArrowNode->SetLocalPosition(Vec3{x - placed, a.y, a.z});
    }
}

void RankingWindow::WindowSwitch() {
    // The state flips even without an animator, so IsOpen tells the wanted state and not whether
    // the clip has ended.
    _windowOpen = !_windowOpen;
    if (WindowAnimator) WindowAnimator->Play(_windowOpen ? "Open" : "Close");
}

} // namespace Tallowmere
