#pragma once
// The deck of a battle: the shuffle both the screen and the card selection use, and the loading of the
// player's selected deck with its character and level from the API server.
#include "api/CardRecords.h"
#include "shell/core/ResponseData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

class BattleMasterData;

// For each position from the first to the last, swaps its card with one at a uniformly random position
// of the whole list, drawn from the engine's global generator.
void ShuffleDeck(std::vector<st_SingleDeckCard>& deck);

struct BattleDeckLoad {
    int32_t CharaId = 0;
    int32_t CharaLv = 0;
    std::vector<st_SingleDeckCard> Cards;
};

// The deck list (the deck whose id is SelectedDeckId gives the character, 0 when none matches), that
// deck's cards, then the character list (the character's level from its experience). onError receives
// the server's message text. The handlers run unless the owner is gone.
void LoadBattleDeck(int32_t SelectedDeckId, std::weak_ptr<void> owner,
                    std::function<void(BattleDeckLoad)> onLoaded,
                    std::function<void(const std::string&)> onError);

} // namespace Tallowmere
