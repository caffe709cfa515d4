/*
 * Stands between the home screen and the request families: each call forwards to one request, and
 * the season, deck and level answers are first converted into the types the screen reads. An empty
 * success handler is tolerated in those three conversions, while error handlers are passed on
 * untouched. No state is kept here, so the calls depend on no order among themselves.
 */
#include "screens/home/HomeServices.h"

#include "api/CharacterRequest.h"
#include "api/RankingRequest.h"
#include "api/UserCardRequest.h"
#include "shell/core/WebRequest.h"

#include <optional>

namespace Tallowmere {

namespace {

HomeDisplay::SeasonSpan Span(const RankingRequest::SingleSeason& s) {
    return {s.isValid, s.begin_date, s.end_date};
}

} // namespace

HomeServices::Seasons HomeServices::FromSeasonResponse(const RankingRequest::SeasonResponse& r) {
    return {Span(r.current_season), Span(r.next_season)};
}

GlobalTask HomeServices::GetSeason(std::function<void(const Seasons&)> onSuccess, ErrorCallback onError) {
    return RankingRequest::GetSeason(
        [onSuccess](const RankingRequest::SeasonResponse& r) {
            if (onSuccess) onSuccess(FromSeasonResponse(r));
        },
        std::move(onError));
}

void HomeServices::GetDeckList(std::function<void(const std::vector<DeckView>&)> onSuccess,
                               TextError onError) {
    UserCardRequest::GetDeckListFromApi(
        [onSuccess](std::vector<st_SingleDeck> decks) {
            // One view is made per deck in the order received, so an empty answer still reaches
            // the handler, as an empty list.
            std::vector<DeckView> views;
            for (const st_SingleDeck& d : decks)
                views.push_back(DeckView::From(d));
            if (onSuccess) onSuccess(views);
        },
        std::move(onError));
}

void HomeServices::GetCharacterLevels(std::function<void(const std::map<int32_t, int32_t>&)> onSuccess,
                                      ErrorCallback onError) {
    CharacterRequest::GetCharacters(
        [onSuccess](CharacterContainer characters) {
            std::map<int32_t, int32_t> levels;
            // emplace keeps the first entry for an id: if character 7 came twice, with levels 3
            // and then 5, the map would hold 3.
            for (const SingleCharacter& c : characters.All())
                levels.emplace(c.character_id, c.level);
            if (onSuccess) onSuccess(levels);
        },
        std::move(onError));
}

void HomeServices::SendSelectedDeck(int32_t deckId, std::function<void(int32_t)> onSuccess,
                                    TextError onError) {
    UserCardRequest::SendSelectedDeck(deckId, std::move(onSuccess), std::move(onError));
}

// There is no separate error handler: done is the only callback handed to the request.
GlobalTask HomeServices::EnterMatching(bool ranked, ResponseCallback done) {
    return GameManager::RunGlobalTask(WebRequest::AuthedRequest(
        "POST", ranked ? WebRequest::BattleRank : WebRequest::BattleFree, std::nullopt, std::move(done)));
}

} // namespace Tallowmere
