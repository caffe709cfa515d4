/*
 * Shuffles a card list in place and loads the selected deck through three requests sent one after
 * another. The loading task keeps the latest response in a single variable, and the decoders turn
 * its text into a Result. The first failed request or undecodable answer goes to onError and ends
 * the task. The character id from the first answer is used again in the third step, where that
 * character's experience is turned into a level. onLoaded runs after all three steps have
 * succeeded.
 */
#include "battleflow/BattleDeck.h"

#include "masterdata/DataManager.h"
#include "platform/Random.h"
#include "shell/core/WebRequest.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

void ShuffleDeck(std::vector<st_SingleDeckCard>& deck) {
    const int count = static_cast<int>(deck.size());
    auto& random = Platform::BaseRandom::Global();
    // j is drawn from the whole list, so it may equal i, which leaves the card in place, or point
    // back to a position already visited. An empty deck skips the loop and draws nothing.
    for (int i = 0; i < count; ++i) {
        int j = random.Range(0, count);
        std::swap(deck[static_cast<size_t>(i)], deck[static_cast<size_t>(j)]);
    }
}

namespace {

// An integer member, also written as a numeric text; false when absent or not a number.
bool IntOf(const nlohmann::json& j, const char* key, int32_t& out) {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (it->is_number_integer()) {
        out = it->get<int32_t>();
        return true;
    }
    // The text is read as a double and cut toward zero, so "7" gives 7. A double holds each
    // int32_t value exactly, so whole ids lose nothing on the way.
    if (it->is_string()) {
        double v = 0;
        if (!Platform::Json::detail::NumberFromText(it->get<std::string>(), v)) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    return false;
}

nlohmann::json Parse(std::string_view body) {
    // With exceptions switched off, malformed text yields a discarded value, which is neither an
    // object nor an array. The callers' type checks therefore catch text that is not JSON as well.
    return nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
}

} // namespace

namespace BattleDeckAnswers {

Platform::Result<int32_t> DeckCharacter(std::string_view body, int32_t deckId) {
    nlohmann::json j = Parse(body);
    if (!j.is_object()) return Platform::Result<int32_t>::Fail("the deck list is not an object");
    // Entries are checked up to the match: a broken one before it fails the whole call, while one
    // after it is not looked at.
    for (const auto& [key, deck] : j.items()) {
        int32_t id = 0, chara = 0;
        if (!deck.is_object() || !IntOf(deck, "deck_id", id) || !IntOf(deck, "character_id", chara))
            return Platform::Result<int32_t>::Fail("deck " + key + " has no deck_id or character_id");
        if (id == deckId) return chara;
    }
    return 0;
}

Platform::Result<std::vector<st_SingleDeckCard>> DeckCards(std::string_view body) {
    using R = Platform::Result<std::vector<st_SingleDeckCard>>;
    nlohmann::json j = Parse(body);
    if (!j.is_array()) return R::Fail("the deck's cards are not an array");
    std::vector<st_SingleDeckCard> cards;
    // The cards keep the order of the array, and repeated ids stay separate entries. One bad entry
    // fails the call and drops the cards read before it.
    for (size_t i = 0; i < j.size(); ++i) {
        int32_t id = 0;
        if (!j[i].is_object() || !IntOf(j[i], "card_id", id))
            return R::Fail("card " + std::to_string(i) + " has no card_id");
        cards.push_back({id});
    }
    return cards;
}

Platform::Result<int32_t> CharacterExperience(std::string_view body, int32_t characterId) {
    nlohmann::json j = Parse(body);
    if (!j.is_array()) return Platform::Result<int32_t>::Fail("the character list is not an array");
    for (const auto& c : j) {
        int32_t id = 0, exp = 0;
        if (!c.is_object() || !IntOf(c, "character_id", id) || !IntOf(c, "experience", exp))
            return Platform::Result<int32_t>::Fail("a character has no character_id or experience");
        if (id == characterId) return exp;
    }
    return 0;
}

} // namespace BattleDeckAnswers

namespace {

Platform::Task<> LoadDeckTask(int32_t selectedDeckId, std::function<void(BattleDeckLoad)> onLoaded,
                              std::function<void(const std::string&)> onError) {
    // Each step's answer is kept, then decoded after the await (the handlers only copy).
    // Arguments of awaited requests are named first (see Task.h on GCC 12).
    ResponseData answer;
    // The reference stays valid because answer lives in the coroutine's frame across the awaits.
    // The next request overwrites it, so each step must decode its answer before awaiting again.
    WebRequest::Callback keep = [&answer](const ResponseData& r) { answer = r; };
    std::string get = "GET", decks = WebRequest::Decks, characters = WebRequest::Characters;
    std::string deckCards = decks + "/" + std::to_string(selectedDeckId);
    std::optional<std::string> noBody;
    auto fail = [&](const ResponseData& r) { onError(r.Response); };
    auto undecodable = [&](const std::string& why) { onError(DecodeFailure(answer, why).Response); };

    BattleDeckLoad load;
    co_await WebRequest::AuthedRequest(get, decks, noBody, keep);
    if (answer.Error) co_return fail(answer);
    auto chara = BattleDeckAnswers::DeckCharacter(answer.Response, selectedDeckId);
    if (!chara) co_return undecodable(chara.Error());
    load.CharaId = chara.Value();

    co_await WebRequest::AuthedRequest(get, deckCards, noBody, keep);
    if (answer.Error) co_return fail(answer);
    auto cards = BattleDeckAnswers::DeckCards(answer.Response);
    if (!cards) co_return undecodable(cards.Error());
    load.Cards = std::move(cards).Value();

    co_await WebRequest::AuthedRequest(get, characters, noBody, keep);
    if (answer.Error) co_return fail(answer);
    // A character absent from the list gives 0 experience and not an error, so the level lookup
    // below still runs, with 0.
    auto exp = BattleDeckAnswers::CharacterExperience(answer.Response, load.CharaId);
    if (!exp) co_return undecodable(exp.Error());
    load.CharaLv = DataManager::Ensure().GetCharacterLevel(load.CharaId, exp.Value());
    onLoaded(std::move(load));
}

} // namespace

GlobalTask LoadBattleDeck(int32_t SelectedDeckId, std::function<void(BattleDeckLoad)> onLoaded,
                          std::function<void(const std::string&)> onError) {
    return GameManager::RunGlobalTask(LoadDeckTask(SelectedDeckId, std::move(onLoaded), std::move(onError)));
}

} // namespace Tallowmere
