#pragma once
// The strip of featured cards: three large card views (the current card and the two after it), one dot
// per card, and every 6 seconds the "Next" slide, after which the strip moves on by one card. A press on
// the strip opens the current card's details. With fewer than two cards it never slides.
#include "masterdata/CatalogueRecords.h"
#include "platform/Widgets.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/ClickEvent.h"
#include "shell/core/BaseAnimator.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Tallowmere {

class RecommendList : public BaseAnimator {
public:
    static constexpr float NextTime = 6.0f;

    ClickEvent* CEvent = nullptr; // the press area over the strip
    std::array<CardThumbLarge*, 3> Thumbs{};
    Platform::Node* CountList = nullptr;
    std::vector<Platform::Image*> Counters;
    std::vector<CardDetail> CardList;
    std::function<void(int32_t)> ChangeCallback; // receives the current card's id

    void Awake() override;
    void Update() override;
    void OnFinishAnimation(const std::string& name) override;

    void Init(const std::vector<int32_t>& cardIds);
    void SetChangeCallback(std::function<void(int32_t)> handler) { ChangeCallback = std::move(handler); }
    void Refresh();
    void ShowDetailPopup();

    int CurrentIndex() const { return _CurrentIndex; }
    // The card each thumb shows (-1 when none).
    int32_t ThumbCardId(int thumb) const { return _shown[static_cast<size_t>(thumb)]; }

private:
    float _Time = 0;
    int _CurrentIndex = 0;
    bool _inAnimation = false;
    std::array<int32_t, 3> _shown{-1, -1, -1};
};

} // namespace Tallowmere
