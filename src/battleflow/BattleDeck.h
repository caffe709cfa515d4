#pragma once
// The deck of a battle: the shuffle both the screen and the card selection use, and the loading of the
// player's selected deck with its character and level from the API server.
#include "api/CardRecords.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"

#include <cstdint>
#include <functional>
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

// GET "/decks" (the deck whose id is SelectedDeckId gives the character, 0 when none matches), GET
// "/decks/{id}" (its cards), GET "/characters" (the character's experience, whose level comes from the
// level table). onError receives the server's message text.
GlobalTask LoadBattleDeck(int32_t SelectedDeckId, std::function<void(BattleDeckLoad)> onLoaded,
                          std::function<void(const std::string&)> onError);

// The answers, decoded (integers also accepted as numeric texts).
namespace BattleDeckAnswers {
// The character id of the deck with that id in the deck list object; 0 when none matches.
Platform::Result<int32_t> DeckCharacter(std::string_view body, int32_t deckId);
Platform::Result<std::vector<st_SingleDeckCard>> DeckCards(std::string_view body);
// The experience of that character in the character list; 0 when it is not there.
Platform::Result<int32_t> CharacterExperience(std::string_view body, int32_t characterId);
} // namespace BattleDeckAnswers

} // namespace Tallowmere
