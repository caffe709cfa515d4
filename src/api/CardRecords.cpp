/*
 * Turns the JSON answers about cards, decks, serial-numbered copies, history and characters into
 * records, and converts deck contents between counted entries and one entry per copy. A body is
 * parsed, checked to be a list (or an object for decks), and its elements go through a Reader
 * whose first failure becomes the error of the whole Result, so a caller gets the full list or
 * none of it. Cards, decks, deck cards and history accept numeric texts as integers, while serials
 * and characters insist on JSON numbers. Character levels are filled in last, from the DataManager
 * instance present at that moment.
 */
#include "api/CardRecords.h"

#include "masterdata/DataManager.h"
#include "shell/core/CommonUtils.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using Platform::Result;
using Json = nlohmann::ordered_json;

// Each copy is looked up in the result built so far: copies 7, 3, 7 give {7, 2} and {3, 1}. The
// place of each copy is lost, so converting that back gives 7, 7, 3.
std::vector<st_SingleCard> ConvertSingleDeckCardToSingleCard(const std::vector<st_SingleDeckCard>& cards) {
    std::vector<st_SingleCard> result;
    for (const st_SingleDeckCard& copy : cards) {
        auto it = std::find_if(result.begin(), result.end(),
                               [&](const st_SingleCard& c) { return c.CardId == copy.CardId; });
        if (it != result.end())
            ++it->Quantity;
        else
            result.push_back({copy.CardId, 1, false});
    }
    return result;
}

// A Quantity of 0 or less adds nothing, so {5, 2} and {9, 0} give 5, 5 and card 9 disappears.
// ItemNew is dropped.
std::vector<st_SingleDeckCard> ConvertSingleCardToSingleDeckCard(const std::vector<st_SingleCard>& cards) {
    std::vector<st_SingleDeckCard> result;
    for (const st_SingleCard& card : cards)
        for (int32_t i = 0; i < card.Quantity; ++i)
            result.push_back({card.CardId});
    return result;
}

// The type counts are taken from the deck record and not counted from the cards, so the caller has
// to keep the two in step. DeckId does not travel in the body.
SendDeckParams MakeSendDeckParams(const st_SingleDeck& deck, const std::vector<st_SingleDeckCard>& cards) {
    SendDeckParams p;
    p.character_id = deck.CharacterId;
    p.deck_name = deck.DeckName;
    p.cards.reserve(cards.size());
    for (const st_SingleDeckCard& c : cards)
        p.cards.push_back(c.CardId);
    // The braces fill SendCardTypes by position, so this order has to follow its declaration:
    // attack, support, special.
    p.types = {deck.Type_Attack, deck.Type_Support, deck.Type_Special};
    return p;
}

// Walks the whole list, because several copies can share one card id; a card without copies gives
// an empty list.
std::vector<st_singleSerial> CardSerialNumbers::GetSerials(int32_t card_id) const {
    std::vector<st_singleSerial> result;
    for (const st_singleSerial& s : serials_)
        if (s.card_id == card_id) result.push_back(s);
    return result;
}

SingleCharacter CharacterContainer::GetCharacter(int32_t CharacterId) const {
    for (const SingleCharacter& c : characters_)
        if (c.character_id == CharacterId) return c;
    CommonUtils::LogErrorFormat("キャラクターIDが見つかりません {}", CharacterId);
    // Experience and level stay 0 in this record, so callers have to test character_id for -1 to
    // notice that nothing was found.
    SingleCharacter none;
    none.character_id = -1;
    return none;
}

namespace CardAnswers {
namespace {

// Reading one answer: every key named must be there; integers may be numeric texts where `lenient`.
struct Reader {
    // Empty until something fails, then the first failure with its path, such as "[2].quantity:
    // missing".
    std::string error;

    // The result is false in every case, so a reader can fail with a single return statement. A
    // later failure does not replace the first message.
    bool Fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = fmt::format("{}: {}", where, what);
        return false;
    }
    // The pointer leads into obj, so it is valid just as long as the parsed document lives. A key
    // whose value is null counts as present and is returned; judging the null is left to the
    // caller.
    const Json* Key(const Json& obj, const std::string& where, const char* key) {
        if (!obj.is_object()) {
            Fail(where, "expected an object");
            return nullptr;
        }
        auto it = obj.find(key);
        if (it == obj.end()) {
            Fail(fmt::format("{}.{}", where, key), "missing");
            return nullptr;
        }
        return &*it;
    }
    // Tries a JSON integer first, then a float without a fraction, then (if lenient) a text. So 3
    // and 3.0 both give 3, "12" gives 12 when lenient, and 3.5 or null end in the failure below.
    // On failure out is left as it was.
    template <class I>
    bool Int(const Json& obj, const std::string& where, const char* key, I& out, bool lenient) {
        const Json* v = Key(obj, where, key);
        if (!v) return false;
        if (v->is_number_integer()) {
            out = static_cast<I>(v->get<int64_t>());
            return true;
        }
        if (v->is_number_float()) {
            double d = v->get<double>();
            // The trip through int64_t cuts the fraction off: 4.0 comes back equal and passes, 3.5
            // comes back as 3.0 and is refused.
            if (d == static_cast<double>(static_cast<int64_t>(d))) {
                out = static_cast<I>(d);
                return true;
            }
        }
        // A numeric text has to pass the same whole-number test, so "2.5" is refused even here.
        if (lenient && v->is_string()) {
            double d = 0;
            if (Platform::Json::detail::NumberFromText(v->get<std::string>(), d) &&
                d == static_cast<double>(static_cast<int64_t>(d))) {
                out = static_cast<I>(d);
                return true;
            }
        }
        return Fail(fmt::format("{}.{}", where, key), fmt::format("expected an integer, got {}", v->dump()));
    }
    // The key itself must be there even though its value may be null; in the null case out keeps
    // the content it came in with.
    bool Text(const Json& obj, const std::string& where, const char* key, std::string& out) {
        const Json* v = Key(obj, where, key);
        if (!v) return false;
        if (v->is_null()) return true; // an absent picture or name reads as empty
        if (!v->is_string()) return Fail(fmt::format("{}.{}", where, key), "expected a text");
        out = v->get<std::string>();
        return true;
    }
    // There is no lenient form: 0, 1, "true" and null are all failures.
    bool Bool(const Json& obj, const std::string& where, const char* key, bool& out) {
        const Json* v = Key(obj, where, key);
        if (!v) return false;
        if (!v->is_boolean())
            return Fail(fmt::format("{}.{}", where, key),
                        fmt::format("expected true or false, got {}", v->dump()));
        out = v->get<bool>();
        return true;
    }
};

// The false argument switches parse exceptions off, so broken text shows up as a discarded value.
// The ordered type keeps object keys in answer order, which gives DeckList its order of decks.
Result<Json> ParseOrdered(std::string_view body) {
    Json j = Json::parse(body.begin(), body.end(), nullptr, false);
    if (j.is_discarded()) return Result<Json>::Fail("the answer is not JSON");
    return j;
}

// Reads every element of an array answer with read(element, where, out).
template <class T, class F>
Result<std::vector<T>> ReadArray(std::string_view body, F&& read) {
    auto parsed = ParseOrdered(body);
    if (!parsed) return Result<std::vector<T>>::Fail(parsed.Error());
    if (!parsed->is_array()) return Result<std::vector<T>>::Fail("expected a list");
    Reader r;
    std::vector<T> list;
    list.reserve(parsed->size());
    // Counts from 0 for the error path, so a fault in the third element is reported at "[2]".
    size_t i = 0;
    for (const Json& e : *parsed) {
        // A fresh value for each element, so nothing carries over from the one before.
        T value{};
        if (!read(r, e, fmt::format("[{}]", i++), value)) return Result<std::vector<T>>::Fail(r.error);
        list.push_back(std::move(value));
    }
    return list;
}

} // namespace

Result<std::vector<st_SingleCard>> CardList(std::string_view body) {
    return ReadArray<st_SingleCard>(
        body, [](Reader& r, const Json& e, const std::string& at, st_SingleCard& c) {
            return r.Int(e, at, "card_id", c.CardId, true) && r.Int(e, at, "quantity", c.Quantity, true) &&
                   r.Bool(e, at, "item_new", c.ItemNew);
        });
}

// The decks come as an object and not as a list. Its keys serve just for the error path; the
// deck's id is read from deck_id inside the entry.
Result<std::vector<st_SingleDeck>> DeckList(std::string_view body) {
    auto parsed = ParseOrdered(body);
    if (!parsed) return Result<std::vector<st_SingleDeck>>::Fail(parsed.Error());
    if (!parsed->is_object()) return Result<std::vector<st_SingleDeck>>::Fail("expected an object of decks");
    Reader r;
    std::vector<st_SingleDeck> decks;
    for (auto& [key, e] : parsed->items()) {
        st_SingleDeck d;
        std::string at = fmt::format("[{}]", key);
        // Set in the middle of the && chain below. The three reads that dereference it are reached
        // only if Key found "types", so their order must stay.
        const Json* types = nullptr;
        const std::string types_at = fmt::format("{}.types", at);
        bool ok = r.Int(e, at, "deck_id", d.DeckId, true) && r.Text(e, at, "deck_name", d.DeckName) &&
                  r.Int(e, at, "character_id", d.CharacterId, true) && (types = r.Key(e, at, "types")) &&
                  r.Int(*types, types_at, "attack", d.Type_Attack, true) &&
                  r.Int(*types, types_at, "support", d.Type_Support, true) &&
                  r.Int(*types, types_at, "special", d.Type_Special, true);
        if (!ok) return Result<std::vector<st_SingleDeck>>::Fail(r.error);
        decks.push_back(std::move(d));
    }
    return decks;
}

Result<std::vector<st_SingleDeckCard>> DeckCardList(std::string_view body) {
    return ReadArray<st_SingleDeckCard>(
        body, [](Reader& r, const Json& e, const std::string& at, st_SingleDeckCard& c) {
            return r.Int(e, at, "card_id", c.CardId, true);
        });
}

Result<CardSerialNumbers> SerialList(std::string_view body) {
    auto list = ReadArray<st_singleSerial>(
        body, [](Reader& r, const Json& e, const std::string& at, st_singleSerial& s) {
            // JSON integers are read directly as int64_t, so long ids keep all their digits.
            return r.Int(e, at, "unique_id", s.unique_id, false) &&
                   r.Int(e, at, "serial_number", s.serial_number, false) &&
                   r.Int(e, at, "card_id", s.card_id, false);
        });
    if (!list) return Result<CardSerialNumbers>::Fail(list.Error());
    CardSerialNumbers serials;
    for (const st_singleSerial& s : *list)
        serials.Add(s);
    return serials;
}

Result<std::vector<st_CardHistroy>> HistoryList(std::string_view body) {
    return ReadArray<st_CardHistroy>(
        body, [](Reader& r, const Json& e, const std::string& at, st_CardHistroy& h) {
            // The date is first read as text and then parsed, so a missing key and a malformed
            // date give different errors.
            std::string created;
            // Assigned within the condition below, before the reads that dereference it.
            const Json* target = nullptr;
            const std::string target_at = fmt::format("{}.target", at);
            if (!(r.Int(e, at, "history_id", h.history_id, true) &&
                  r.Int(e, at, "user_id", h.user_id, true) && r.Int(e, at, "card_id", h.card_id, true) &&
                  r.Text(e, at, "created_at", created) && (target = r.Key(e, at, "target")) &&
                  r.Int(*target, target_at, "user_id", h.target.user_id, true) &&
                  r.Text(*target, target_at, "icon_uri", h.target.icon_uri) &&
                  r.Text(*target, target_at, "display_name", h.target.display_name)))
                return false;
            auto when = TimeUtil::Parse(created);
            if (!when)
                return r.Fail(fmt::format("{}.created_at", at), fmt::format("not a date-time: {}", created));
            h.created_at = *when;
            return true;
        });
}

Result<CharacterContainer> CharacterList(std::string_view body) {
    auto list = ReadArray<SingleCharacter>(
        body, [](Reader& r, const Json& e, const std::string& at, SingleCharacter& c) {
            return r.Int(e, at, "character_id", c.character_id, false) &&
                   r.Int(e, at, "experience", c.experience, false);
        });
    if (!list) return Result<CharacterContainer>::Fail(list.Error());
    CharacterContainer characters;
    const DataManager* data = DataManager::Instance();
    // Taken by value because the level is written into the copy before it is stored.
    for (SingleCharacter c : *list) {
        // Without a DataManager instance the level is 0 and the decoding still succeeds. The level
        // is not worked out again if the experience changes later.
        c.level = data ? data->GetCharacterLevel(c.character_id, c.experience) : 0;
        characters.SetSingleCharacter(c);
    }
    return characters;
}

} // namespace CardAnswers
} // namespace Tallowmere
