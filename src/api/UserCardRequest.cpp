/*
 * Sends the card, deck and card sending requests and brings their answers to the caller's
 * handlers. Each operation gives Run a method, a path, an optional body and one answer handler,
 * built by Plain when success alone counts or by Decoded when the body becomes records. The
 * collection and deck operations take a text error handler and adapt it with TextOnly, while the
 * card sending and history ones pass their ResponseCallback on as it is. Results come back through
 * the handlers only.
 */
#include "api/UserCardRequest.h"

#include "shell/core/GameManager.h"
#include "shell/core/WebRequest.h"

#include <fmt/format.h>

namespace Tallowmere {

namespace {

using Platform::Json::Encode;

// The task that RunGlobalTask gives is dropped here, so callers get no handle on the request. A
// body of std::nullopt means the request has none.
void Run(std::string method, std::string uri, std::optional<std::string> body, ResponseCallback onAnswer) {
    GameManager::RunGlobalTask(
        WebRequest::AuthedRequest(std::move(method), std::move(uri), std::move(body), std::move(onAnswer)));
}

// The error handler of the collection and deck operations: the message only.
ResponseCallback TextOnly(UserCardRequest::TextError onError) {
    // The handler returned is never empty, even when onError is, so the emptiness tests of its
    // users always pass and the real test has to be made here.
    return [onError = std::move(onError)](const ResponseData& r) {
        if (onError) onError(r.Response);
    };
}

// An answer whose body is not read: success when the request succeeded.
ResponseCallback Plain(std::function<void()> onSuccess, ResponseCallback onError) {
    // Runs at most one of the two handlers: the early return keeps an error from reaching
    // onSuccess.
    return [onSuccess = std::move(onSuccess), onError = std::move(onError)](const ResponseData& r) {
        if (r.Error) {
            if (onError) onError(r);
            return;
        }
        if (onSuccess) onSuccess();
    };
}

// T comes first so that callers can name it and leave Decoder to be deduced. The answer is handed
// on unexamined, because DecodeResponseWith deals with both failed requests and unreadable bodies.
template <class T, class Decoder>
ResponseCallback Decoded(Decoder decode, std::function<void(T)> onSuccess, ResponseCallback onError) {
    return [decode, onSuccess = std::move(onSuccess), onError = std::move(onError)](const ResponseData& r) {
        DecodeResponseWith(r, decode, onSuccess, onError);
    };
}

} // namespace

void UserCardRequest::GetCardListFromApi(std::function<void(std::vector<st_SingleCard>)> SuccessCallback,
                                         TextError ErrorCallback) {
    // A body that cannot be decoded also passes through TextOnly, so the caller sees its text just
    // like that of a refused request.
    Run("GET", WebRequest::Cards, std::nullopt,
        Decoded<std::vector<st_SingleCard>>(CardAnswers::CardList, std::move(SuccessCallback),
                                            TextOnly(std::move(ErrorCallback))));
}

void UserCardRequest::SendCardCheck(int32_t card_id, Done SuccessCallback, TextError ErrorCallback) {
    Run("PUT", fmt::format("{}/{}", WebRequest::Cards, card_id), std::nullopt,
        Plain(std::move(SuccessCallback), TextOnly(std::move(ErrorCallback))));
}

void UserCardRequest::GetDeckListFromApi(std::function<void(std::vector<st_SingleDeck>)> SuccessCallback,
                                         TextError ErrorCallback) {
    Run("GET", WebRequest::Decks, std::nullopt,
        Decoded<std::vector<st_SingleDeck>>(CardAnswers::DeckList, std::move(SuccessCallback),
                                            TextOnly(std::move(ErrorCallback))));
}

void UserCardRequest::GetDeckCardListFromApi(
    int32_t DeckId, std::function<void(std::vector<st_SingleDeckCard>)> SuccessCallback,
    TextError ErrorCallback) {
    // Same base path as the deck list; the id after it selects one deck's cards, so DeckId 4 asks
    // for the decks path followed by "/4".
    Run("GET", fmt::format("{}/{}", WebRequest::Decks, DeckId), std::nullopt,
        Decoded<std::vector<st_SingleDeckCard>>(CardAnswers::DeckCardList, std::move(SuccessCallback),
                                                TextOnly(std::move(ErrorCallback))));
}

void UserCardRequest::SendSelectedDeck(int32_t DeckId, std::function<void(int32_t)> SuccessCallback,
                                       TextError ErrorCallback) {
    SendSelectedDeckParams body{DeckId};
    // The answer's body is not read, so the id handed to SuccessCallback is the one that was sent.
    // It is captured by value because the answer comes after this method's parameters are gone.
    auto onSuccess = [DeckId, SuccessCallback = std::move(SuccessCallback)] {
        if (SuccessCallback) SuccessCallback(DeckId);
    };
    Run("PUT", WebRequest::UserSetting, Encode(body), Plain(onSuccess, TextOnly(std::move(ErrorCallback))));
}

void UserCardRequest::SendNewDeck(const st_SingleDeck& _deck, const std::vector<st_SingleDeckCard>& _cards,
                                  Done SuccessCallback, TextError ErrorCallback) {
    // The body is encoded before the request is handed over, so _deck and _cards need not outlive
    // this call.
    Run("POST", WebRequest::Decks, Encode(MakeSendDeckParams(_deck, _cards)),
        Plain(std::move(SuccessCallback), TextOnly(std::move(ErrorCallback))));
}

void UserCardRequest::SendUpdateDeck(const st_SingleDeck& _deck, const std::vector<st_SingleDeckCard>& _cards,
                                     Done SuccessCallback, TextError ErrorCallback) {
    // The body is built as for a new deck. What makes this an update is PUT and the id in the
    // path, so _deck.DeckId has to name the deck to replace.
    Run("PUT", fmt::format("{}/{}", WebRequest::Decks, _deck.DeckId),
        Encode(MakeSendDeckParams(_deck, _cards)),
        Plain(std::move(SuccessCallback), TextOnly(std::move(ErrorCallback))));
}

void UserCardRequest::DeleteDeck(int32_t _deckId, Done SuccessCallback, TextError ErrorCallback) {
    Run("DELETE", fmt::format("{}/{}", WebRequest::Decks, _deckId), std::nullopt,
        Plain(std::move(SuccessCallback), TextOnly(std::move(ErrorCallback))));
}

void UserCardRequest::GetCardSerialNumberList(std::function<void(CardSerialNumbers)> SuccessCallback,
                                              ResponseCallback ErrorCallback) {
    // From here on the error handler gets the whole ResponseData, not just the text, so TextOnly
    // is left out.
    Run("GET", CardsSend, std::nullopt,
        Decoded<CardSerialNumbers>(CardAnswers::SerialList, std::move(SuccessCallback),
                                   std::move(ErrorCallback)));
}

void UserCardRequest::GetSendCardFee(int64_t unique_id,
                                     std::function<void(GetSendCardResponse)> SuccessCallback,
                                     ResponseCallback ErrorCallback) {
    // The lambda fixes the record type and leaves a callable that takes just the body, the form
    // Decoded passes on.
    auto decode = [](std::string_view body) { return Platform::Json::Decode<GetSendCardResponse>(body); };
    Run("GET", fmt::format("{}/{}", CardsSend, unique_id), std::nullopt,
        Decoded<GetSendCardResponse>(decode, std::move(SuccessCallback), std::move(ErrorCallback)));
}

void UserCardRequest::GetSendCardData(int64_t unique_id, int64_t target_id,
                                      std::function<void(GetSendCardResponse)> SuccessCallback,
                                      ResponseCallback ErrorCallback) {
    auto decode = [](std::string_view body) { return Platform::Json::Decode<GetSendCardResponse>(body); };
    // The order of the ids matters, card first and then target: unique_id 900 and target_id 42 end
    // the path with "/900/42". PostSendCard uses the same path, so GET is what keeps this a query.
    Run("GET", fmt::format("{}/{}/{}", CardsSend, unique_id, target_id), std::nullopt,
        Decoded<GetSendCardResponse>(decode, std::move(SuccessCallback), std::move(ErrorCallback)));
}

void UserCardRequest::PostSendCard(int64_t unique_id, int64_t target_id, Done SuccessCallback,
                                   ResponseCallback ErrorCallback) {
    // target_id travels twice, in the body and in the path; keep both the same when changing
    // either.
    GetSendCardParams body{target_id};
    Run("POST", fmt::format("{}/{}/{}", CardsSend, unique_id, target_id), Encode(body),
        Plain(std::move(SuccessCallback), std::move(ErrorCallback)));
}

void UserCardRequest::SendCardHistory(HistoryCategory category,
                                      std::function<void(std::vector<st_CardHistroy>)> SuccessCallback,
                                      ResponseCallback ErrorCallback) {
    // Only these two categories have a path. A new one needs its own branch here, or it falls
    // through to nullptr.
    const char* path = category == HistoryCategory::SEND_HISTORY      ? HistorySend
                       : category == HistoryCategory::RECEIVE_HISTORY ? HistoryReceive
                                                                      : nullptr;
    // Without a path no request goes out and neither handler runs.
    if (!path) return;
    Run("GET", path, std::nullopt,
        Decoded<std::vector<st_CardHistroy>>(CardAnswers::HistoryList, std::move(SuccessCallback),
                                             std::move(ErrorCallback)));
}

} // namespace Tallowmere
