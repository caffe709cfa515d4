#pragma once
// The rank change of the battle result: both ranks' names and icons, played up ("ShowRankUp") or down
// ("ShowRankDown"); when that clip ends the popup hides ("Default") and runs the caller's action.
// Parts: "BeforeRankName", "AfterRankName" (texts), "BeforeRankIcon", "AfterRankIcon" (images).
#include "shell/core/BasePopup.h"

#include <cstdint>
#include <functional>

namespace Tallowmere {

namespace Platform {
class Image;
class Text;
} // namespace Platform

class PopupRankUp : public BasePopup {
public:
    void Awake() override;
    void Show(int32_t BeforeRankId, int32_t AfterRankId, std::function<void()> OnHide);

    // The last change shown, and how many were shown.
    int32_t ShownBefore = 0, ShownAfter = 0;
    int ShowCount = 0;

private:
    Platform::Text *BeforeRankName = nullptr, *AfterRankName = nullptr;
    Platform::Image *BeforeRankIcon = nullptr, *AfterRankIcon = nullptr;
};

} // namespace Tallowmere
