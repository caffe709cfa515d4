#include "screens/economy/GachaEffect.h"

#include "platform/Widgets.h"

namespace Tallowmere {

using namespace Platform;

Color GachaEffect::ColorOf(CARD_RARITY rarity) {
    switch (rarity) {
    case CARD_RARITY::BRONZE:
        return {162 / 255.f, 75 / 255.f, 0, 1};
    case CARD_RARITY::SILVER:
        return {1, 1, 1, 1};
    default:
        return {1, 120 / 255.f, 0, 1};
    }
}

void GachaEffect::Bind() {
    if (bound_) return;
    bound_ = true;
    Effect0 = Require<Image>("Effect0");
    Effect1 = Require<Image>("Effect1");
    Effect1_2 = Require<Image>("Effect1_2");
    Effect2 = Require<Image>("Effect2");
    Effect3 = Require<Image>("Effect3");
}

void GachaEffect::Init(CARD_RARITY rarity) {
    Bind(); // a slot that has not woken yet (its popup is still hidden)
    bool shown = rarity != CARD_RARITY::BRONZE;
    for (Image* e : {Effect0, Effect2, Effect3})
        if (e) e->SetActive(shown);
    Color c = ColorOf(rarity);
    // The clips animate the alpha; the colour's own channels carry the rarity.
    for (Image* e : {Effect0, Effect1, Effect2, Effect3})
        if (e) e->SetColor(c);
}

} // namespace Tallowmere
