#pragma once
// The reveal effect behind a drawn card: rays (Effect0), a glow (Effect1), a flash (Effect1_2), a shock
// ring (Effect2) and sparkles (Effect3), whose clips the reveal popup's animator plays. Init colours them
// by the card's rarity: bronze copper with only the glow, silver white, gold and rarer orange.
#include "masterdata/CatalogueRecords.h"
#include "platform/Behaviour.h"
#include "platform/Geometry.h"

namespace Tallowmere {

namespace Platform {
class Image;
}

class GachaEffect : public Platform::Behaviour {
public:
    Platform::Image *Effect0 = nullptr, *Effect1 = nullptr, *Effect1_2 = nullptr, *Effect2 = nullptr,
                    *Effect3 = nullptr;

    void Awake() override { Bind(); }
    void Init(CARD_RARITY rarity);

    // The effect's colour by rarity.
    static Platform::Color ColorOf(CARD_RARITY rarity);

private:
    void Bind();
    bool bound_ = false;
};

} // namespace Tallowmere
