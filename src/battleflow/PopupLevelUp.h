#pragma once
// The level-up of the battle result: the character's name and attribute, the level reached of the
// highest, the experience and what the next level needs with a progress bar, the HP, attack and charged
// attack of the new level with their rise over the level before. When the show clip ends the popup
// hides and runs the caller's action. At level 1 nothing shows and the action runs at once.
// Parts: "TextName", "TextAttribute", "TextLv", "TextExp", "TextExpNext", "TextHp", "TextAtc",
// "TextAtcCharge", "TextHpUp", "TextAtcUp", "TextAtcChargeUp" (texts), "ProgressBar" (a filled image).
#include "shell/core/BasePopup.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tallowmere {

namespace Platform {
class Image;
class Text;
} // namespace Platform

class PopupLevelUp : public BasePopup {
public:
    void Awake() override;
    void Show(int32_t CharaId, int32_t Exp, std::function<void()> OnHide);

    // The level of the last Show that displayed, and how many did.
    int32_t ShownLv = 0;
    int ShowCount = 0;

    // "+N", or empty when the rise is 0 or less.
    static std::string RiseText(int32_t rise);

private:
    Platform::Text *TextName = nullptr, *TextAttribute = nullptr, *TextLv = nullptr, *TextExp = nullptr,
                   *TextExpNext = nullptr, *TextHp = nullptr, *TextAtc = nullptr, *TextAtcCharge = nullptr,
                   *TextHpUp = nullptr, *TextAtcUp = nullptr, *TextAtcChargeUp = nullptr;
    Platform::Image* ProgressBar = nullptr;
};

} // namespace Tallowmere
