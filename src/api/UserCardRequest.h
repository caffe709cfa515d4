#pragma once
// The requests of the card collection, the decks and card sending. Every request is authenticated and
// runs as a global task (its handlers still run after a screen change). The collection and deck
// operations hand their error handlers only the message (ResponseData::Response); the serial, sending
// and history operations the whole ResponseData. An answer that cannot be read reaches the error
// handler like a failed one. Handlers may be empty.
#include "api/CardRecords.h"
#include "shell/core/ResponseData.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class UserCardRequest {
public:
    using TextError = std::function<void(const std::string&)>;
    using Done = std::function<void()>;

    // GET "/cards": the collection in answer order.
    static void GetCardListFromApi(std::function<void(std::vector<st_SingleCard>)> SuccessCallback,
                                   TextError ErrorCallback);
    // PUT "/cards/{id}": the card has been looked at (clears its "new" mark).
    static void SendCardCheck(int32_t card_id, Done SuccessCallback = {}, TextError ErrorCallback = {});
    // GET "/decks": the decks in answer order.
    static void GetDeckListFromApi(std::function<void(std::vector<st_SingleDeck>)> SuccessCallback,
                                   TextError ErrorCallback);
    // GET "/decks/{id}": the deck's copies in deck order.
    static void GetDeckCardListFromApi(int32_t DeckId,
                                       std::function<void(std::vector<st_SingleDeckCard>)> SuccessCallback,
                                       TextError ErrorCallback);
    // PUT "/users/me/settings" {"default_deck"}: the success handler gets the deck id that was sent.
    static void SendSelectedDeck(int32_t DeckId, std::function<void(int32_t)> SuccessCallback,
                                 TextError ErrorCallback);
    // POST "/decks" with the deck body (no deck id: the server gives one).
    static void SendNewDeck(const st_SingleDeck& _deck, const std::vector<st_SingleDeckCard>& _cards,
                            Done SuccessCallback, TextError ErrorCallback);
    // PUT "/decks/{_deck.DeckId}" with the deck body.
    static void SendUpdateDeck(const st_SingleDeck& _deck, const std::vector<st_SingleDeckCard>& _cards,
                               Done SuccessCallback, TextError ErrorCallback);
    // DELETE "/decks/{id}".
    static void DeleteDeck(int32_t _deckId, Done SuccessCallback, TextError ErrorCallback);

    // GET "/cards/send": the copies that can be sent.
    static void GetCardSerialNumberList(std::function<void(CardSerialNumbers)> SuccessCallback,
                                        ResponseCallback ErrorCallback);
    // GET "/cards/send/{unique_id}": the fee and the sender's balance.
    static void GetSendCardFee(int64_t unique_id, std::function<void(GetSendCardResponse)> SuccessCallback,
                               ResponseCallback ErrorCallback);
    // GET "/cards/send/{unique_id}/{target_id}": the same with the receiver.
    static void GetSendCardData(int64_t unique_id, int64_t target_id,
                                std::function<void(GetSendCardResponse)> SuccessCallback,
                                ResponseCallback ErrorCallback);
    // POST "/cards/send/{unique_id}/{target_id}" {"target_id"}: sends the copy.
    static void PostSendCard(int64_t unique_id, int64_t target_id, Done SuccessCallback,
                             ResponseCallback ErrorCallback);
    // GET "/cards/history/send" or "/cards/history/receive"; any other category sends nothing and calls
    // no handler.
    static void SendCardHistory(HistoryCategory category,
                                std::function<void(std::vector<st_CardHistroy>)> SuccessCallback,
                                ResponseCallback ErrorCallback);

    static constexpr const char* CardsSend = "/cards/send";
    static constexpr const char* HistorySend = "/cards/history/send";
    static constexpr const char* HistoryReceive = "/cards/history/receive";
};

} // namespace Tallowmere
