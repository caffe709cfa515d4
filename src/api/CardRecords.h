#pragma once
// One copy of a card in a deck, as the deck answers carry it.
#include <cstdint>

namespace Tallowmere {

// One copy of a card in a deck; a deck's cards travel as one entry per copy, in deck order.
struct st_SingleDeckCard {
    int32_t CardId = 0;
    bool operator==(const st_SingleDeckCard&) const = default;
};

} // namespace Tallowmere
