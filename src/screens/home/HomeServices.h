#pragma once
// Everything the home screen and its popups ask of the API server, in one narrow place: the player
// record, the season calendar, the decks and the selected deck, the characters' levels, matchmaking and
// logout. Each call carries the player's token, runs as a global task and reports through its handlers;
// an answer that cannot be read reaches the error handler.
#include "screens/home/DeckInfo.h"
#include "screens/home/HomeDisplay.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"
#include "shell/core/UserData.h"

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

    // GET "/users/me": the whole player record (the icon is not downloaded).
    static GlobalTask GetUserSelf(std::function<void(const UserData&)> onSuccess, ErrorCallback onError);
    static Platform::Result<UserData> DecodeUserData(std::string_view body);
    // GET "/battles/season".
    static GlobalTask GetSeason(std::function<void(const Seasons&)> onSuccess, ErrorCallback onError);
    static Platform::Result<Seasons> DecodeSeasons(std::string_view body);
    // GET "/decks": the decks in id order; the error handler receives the message.
    static GlobalTask GetDeckList(std::function<void(const std::vector<DeckView>&)> onSuccess,
                                  TextError onError);
    static Platform::Result<std::vector<DeckView>> DecodeDecks(std::string_view body);
    // GET "/characters": the level of each character the player owns.
    static GlobalTask GetCharacterLevels(std::function<void(const std::map<int32_t, int32_t>&)> onSuccess,
                                         ErrorCallback onError);
    // PUT "/users/me/settings" {"default_deck": id}: the deck id sent.
    static GlobalTask SendSelectedDeck(int32_t deckId, std::function<void(int32_t)> onSuccess,
                                       TextError onError);
    // DELETE "/logout".
    static GlobalTask Logout(std::function<void()> onSuccess, ErrorCallback onError);
    // POST "/battles/matching/free" or "/battles/matching/ranked" without a body; done receives the answer.
    static GlobalTask EnterMatching(bool ranked, ResponseCallback done);
};

} // namespace Tallowmere
