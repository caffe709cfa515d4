#pragma once
// The rank panel: the player's rank with its crest, the neighbouring ranks, the bar from the relegation
// to the promotion points with a marker carrying the current points, and the ranking position. Used on
// the home screen and in the battle result. Parts are found by name when the panel is built; the
// optional ones may be left out of a layout.
#include "platform/Animator.h"
#include "platform/Behaviour.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <cstdint>
#include <string>

namespace Tallowmere {

class RankingWindow : public Platform::Behaviour {
public:
    int32_t CurrentRankId = 0, CurrentPoint = 0, NextPoint = 0, PrevPoint = 0, CurrentRanking = 0;
    std::string Season;

    Platform::Text* CurrentRankingText = nullptr; // optional
    Platform::Text* SeasonText = nullptr;         // optional
    Platform::Image* RankIcon = nullptr;
    Platform::Image* CurrentProgress = nullptr;
    Platform::Image* PrevProgress = nullptr;
    Platform::Node* CurrentPointNode = nullptr;
    Platform::Node* CurrentPointArrowNode = nullptr;
    Platform::Text* CurrentPointText = nullptr;
    Platform::Text* PrevPointText = nullptr;
    Platform::Text* NextPointText = nullptr;
    Platform::Text* RankNameText = nullptr;
    Platform::Text* NextRankNameText = nullptr;
    Platform::Text* PrevRankNameText = nullptr;
    Platform::Text* RankPointNextText = nullptr; // optional
    Platform::Text* CurrentPointText2 = nullptr; // optional
    Platform::Node* PointArea = nullptr;
    Platform::Animator* WindowAnimator = nullptr; // optional

    void Awake() override;
    // Fills the panel for a rank, the player's points and ranking position.
    void SetRankId(int32_t id, int32_t points, int32_t ranking);
    // Redraws the texts, bars and marker from the values.
    void RefreshProgress();
    // Opens or closes the panel (its "Open" and "Close" clips).
    void WindowSwitch();
    bool IsOpen() const { return _windowOpen; }
    // The bar's fill.
    float Fill() const;

private:
    void PlaceMarker(float fill);
    bool _windowOpen = false;
};

} // namespace Tallowmere
