#pragma once
// What the home screen and its popups ask of the API server beside the profile and the items, in one
// narrow place over the request families: the season calendar, the decks and the selected deck, the
// characters' levels and matchmaking. Every call carries the player's token and reports through its
// handlers; an answer that cannot be read reaches the error handler.
#include "api/RankingRequest.h"
#include "screens/home/HomeDisplay.h"
#include "screens/widgets/DeckInfo.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Tallowmere {

class HomeServices {
public:
    using ErrorCallback = ResponseCallback;
    using TextError = std::function<void(const std::string&)>;

    struct Seasons {
        HomeDisplay::SeasonSpan current_season, next_season;
    };
    static Seasons FromSeasonResponse(const RankingRequest::SeasonResponse& r);

    // The season calendar (RankingRequest.GetSeason).
    static GlobalTask GetSeason(std::function<void(const Seasons&)> onSuccess, ErrorCallback onError);
    // The decks in answer order (UserCardRequest.GetDeckListFromApi); the error handler gets the message.
    static void GetDeckList(std::function<void(const std::vector<DeckView>&)> onSuccess, TextError onError);
    // The level of each character the player owns (CharacterRequest.GetCharacters).
    static void GetCharacterLevels(std::function<void(const std::map<int32_t, int32_t>&)> onSuccess,
                                   ErrorCallback onError);
    // Saves the player's deck (UserCardRequest.SendSelectedDeck): the deck id sent.
    static void SendSelectedDeck(int32_t deckId, std::function<void(int32_t)> onSuccess, TextError onError);
    // POST "/battles/matching/free" or "/battles/matching/ranked" without a body; done receives the answer.
    static GlobalTask EnterMatching(bool ranked, ResponseCallback done);
};

} // namespace Tallowmere
