/*
 * Manages what a player owns and the decks built from it: granting copies, setting up a new player
 * and serving the card, deck and character routes. CreatePlayer lets PlanStarter work out decks
 * and collection first, grants the cards, then stores the decks. Deck creation and editing both
 * pass through ReadDeck, which checks the body against master data and owned copies in the same
 * storage.Write that saves it. Decks hold card ids, not particular copies, so one copy can serve
 * several decks. The type counts are stored with the deck and must be renewed whenever its cards
 * change.
 */
#include "Collection.h"

#include "Players.h"
#include "Seasons.h"
#include "Text.h"
#include "Wallet.h"

#include <algorithm>
#include <map>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

namespace {

// A deck before it has an id. The cards list repeats an id once per copy, and its order becomes
// the stored position.
struct DeckPlan {
    int characterId = 0;
    std::vector<int> cards;
};

// Cards per category; CountTypes puts each card in exactly one, so the three add up to the deck
// size.
struct TypeCounts {
    int attack = 0, support = 0, special = 0;
};

TypeCounts CountTypes(const MasterData& master, const std::vector<int>& cards) {
    TypeCounts t;
    for (int id : cards) {
        const MasterCard* c = master.Card(id);
        // A card missing from the master data counts as special, so the sum still matches the
        // number of cards.
        switch (c ? CategoryOf(c->type) : kSpecialCategory) {
        case kAttackCategory:
            ++t.attack;
            break;
        case kSupportCategory:
            ++t.support;
            break;
        default:
            ++t.special;
            break;
        }
    }
    return t;
}

// Attribute 0 is treated like kNoAttribute: such a card suits every character.
bool UsableBy(const MasterCard& card, const MasterCharacter& ch) {
    return card.attribute == kNoAttribute || card.attribute == 0 || card.attribute == ch.attribute;
}

// The starter decks, one per character: the commonest usable cards first, the character's own
// attribute before the neutral cards, attacks, supports and specials taken in turn so every deck has a
// mix, two copies of a card before any third. The collection holds them all plus one copy of every other
// bronze and silver card.
void PlanStarter(const MasterData& master, std::vector<DeckPlan>& decks, std::map<int, int>& collection) {
    const DeckRules& rules = master.Rules();
    for (const auto& ch : master.Characters()) {
        std::vector<const MasterCard*> usable;
        for (const auto& c : master.Cards())
            if (!c.limited && c.rarity >= kBronze && c.rarity <= kPlatinum && UsableBy(c, ch))
                usable.push_back(&c);
        // The id as last key makes the order depend on the master data's values alone, so the same
        // data gives the same starter decks.
        std::stable_sort(usable.begin(), usable.end(), [&](const MasterCard* a, const MasterCard* b) {
            if (a->rarity != b->rarity) return a->rarity < b->rarity;
            bool ownA = a->attribute == ch.attribute, ownB = b->attribute == ch.attribute;
            if (ownA != ownB) return ownA;
            return a->id < b->id;
        });
        DeckPlan plan;
        plan.characterId = ch.id;
        std::map<int, int> copies;
        auto room = [&] { return rules.cardMax - static_cast<int>(plan.cards.size()); };
        // The first pass gives each card at most two copies, the second up to its own limit. The
        // copies map carries over, so the second pass adds only the difference: a card allowed 3
        // times gets 2, then 1 more if there is still room.
        for (int cap : {2, rules.cardMax}) {
            // Indexed by CategoryOf, whose results must therefore be 0, 1 or 2. Queues and
            // positions start afresh in each pass so that the second one sees every usable card
            // again.
            std::vector<const MasterCard*> queues[3];
            for (const MasterCard* c : usable)
                queues[CategoryOf(c->type)].push_back(c);
            size_t next[3] = {0, 0, 0};
            bool progress = true;
            while (room() > 0 && progress) {
                // A round in which no category adds a card ends the pass; without this the loop
                // would never stop when the usable cards run out before the deck is full.
                progress = false;
                for (int category = 0; category < 3 && room() > 0; ++category) {
                    auto& q = queues[category];
                    // Skips cards that already have their copies and stops at the first that takes
                    // some, so a category adds one card id per turn before the next category has
                    // its go.
                    while (next[category] < q.size()) {
                        const MasterCard* c = q[next[category]++];
                        int add = std::min({cap, rules.CopiesFor(c->rarity)}) - copies[c->id];
                        // The last card may get fewer copies than allowed, so the deck never
                        // exceeds cardMax.
                        add = std::min(add, room());
                        if (add <= 0) continue;
                        for (int i = 0; i < add; ++i)
                            plan.cards.push_back(c->id);
                        copies[c->id] += add;
                        progress = true;
                        break;
                    }
                }
            }
        }
        // A short deck is kept and stored as it is; the warning is the only sign that the master
        // data has too few cards.
        if (room() > 0)
            spdlog::warn(
                "master data: only {} usable cards for the starter deck of character {} (decks hold {})",
                plan.cards.size(), ch.id, rules.cardMax);
        // Decks share copies, so the collection needs the largest count in any deck, not the sum:
        // 2 in one deck and 3 in another make 3.
        for (const auto& [id, n] : copies)
            collection[id] = std::max(collection[id], n);
        decks.push_back(std::move(plan));
    }
    for (const auto& c : master.Cards())
        if (!c.limited && c.rarity >= kBronze && c.rarity <= kSilver && collection[c.id] == 0)
            collection[c.id] = 1;
}

// Stores a deck and its cards, numbering positions from 0, and returns the new id. It checks
// nothing itself: cards and counts must already be right, and the caller must be inside a write.
int64_t InsertDeck(SqlSession& s, int64_t userId, const std::string& name, int characterId,
                   const std::vector<int>& cards, const TypeCounts& t, int64_t now) {
    auto row =
        s.QueryOne("INSERT INTO decks (user_id, deck_name, character_id, type_attack, type_support, "
                   "type_special, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                   {userId, name, int64_t{characterId}, int64_t{t.attack}, int64_t{t.support},
                    int64_t{t.special}, now, now});
    int64_t deckId = row ? row->Int(0) : 0;
    for (size_t i = 0; i < cards.size(); ++i)
        s.Execute("INSERT INTO deck_cards (deck_id, position, card_id) VALUES (?, ?, ?)",
                  {deckId, static_cast<int64_t>(i), int64_t{cards[i]}});
    return deckId;
}

// Reads columns by index, so the row must come from a query that starts with kDeckColumns. The
// types are the stored counts, not a fresh count of deck_cards.
Json DeckJson(const SqlRow& row) {
    Json d;
    d["deck_id"] = row.Int(0);
    d["deck_name"] = row.Text(1);
    d["character_id"] = row.Int(2);
    d["types"] = {{"attack", row.Int(3)}, {"support", row.Int(4)}, {"special", row.Int(5)}};
    return d;
}

// The column order is tied to the indexes in DeckJson; change both together. Callers append their
// own WHERE.
constexpr const char* kDeckColumns =
    "SELECT id, deck_name, character_id, type_attack, type_support, type_special FROM decks ";

// Empty both for an unknown deck and for another player's, so callers answer the same 404 to
// either.
std::optional<SqlRow> OwnDeck(SqlSession& s, int64_t userId, int64_t deckId) {
    return s.QueryOne(std::string(kDeckColumns) + "WHERE id = ? AND user_id = ?", {deckId, userId});
}

// Never returns, so code after a failed OwnDeck check can rely on the deck being the caller's.
[[noreturn]] void NoDeck() {
    Fail(404, {"デッキが見つかりません。", "No such deck."});
}

// A deck body that has passed ReadDeck, ready to be stored.
struct DeckInput {
    std::string name;
    int characterId = 0;
    std::vector<int> cards;
    TypeCounts types;
};

// Reads and checks a deck body against the deck rules and the player's collection.
DeckInput ReadDeck(ServerContext& ctx, SqlSession& s, const Call& call) {
    const DeckRules& rules = ctx.master.Rules();
    DeckInput in;
    int64_t characterId = call.Int("character_id");
    in.name = call.Text("deck_name", 256);
    const auto& cards = call.Array("cards");
    // The client's counts are only checked for being integers and then dropped; the stored ones
    // come from CountTypes at the end.
    if (call.Has("types")) {
        const auto& types = call.Object("types");
        for (const char* key : {"attack", "support", "special"})
            if (types.contains(key) && !types[key].is_number_integer())
                Fail(400, {"「types」の値は整数で指定してください。",
                           "The values of \"types\" must be integers."});
    }
    // Length is measured in code points, not bytes: three kanji take 9 bytes in UTF-8 but count as
    // 3. Trim serves only to refuse blank names; the name is stored with its outer spaces.
    if (!ValidUtf8(in.name) || HasControl(in.name) || Trim(in.name).empty() ||
        CodePoints(in.name) > ctx.rules.maxDeckNameLength)
        Fail(400, {"デッキ名は1〜" + std::to_string(ctx.rules.maxDeckNameLength) + "文字で入力してください。",
                   "A deck name takes 1 to " + std::to_string(ctx.rules.maxDeckNameLength) + " characters."});
    for (const auto& c : cards) {
        // The type is tested before the value is read, and the range before the cast to int.
        if (!c.is_number_integer() || c.get<int64_t>() < INT32_MIN || c.get<int64_t>() > INT32_MAX)
            Fail(400, {"「cards」はカードIDの整数で指定してください。", "\"cards\" must hold card ids."});
        in.cards.push_back(static_cast<int>(c.get<int64_t>()));
    }
    // The range test comes first, so the cast below cannot cut the id down to that of a different
    // character.
    if (characterId < INT32_MIN || characterId > INT32_MAX ||
        s.QueryInt("SELECT COUNT(*) FROM characters WHERE user_id = ? AND character_id = ?",
                   {call.UserId(), characterId}) == 0)
        Fail(400, {"そのキャラクターは使えません。", "That character is not yours."});
    in.characterId = static_cast<int>(characterId);
    if (static_cast<int>(in.cards.size()) != rules.cardMax)
        Fail(400, {"デッキは" + std::to_string(rules.cardMax) + "枚のカードで作ってください。",
                   "A deck holds exactly " + std::to_string(rules.cardMax) + " cards."});
    // Turns the list into copies per card, so each card is looked up once and its limit is
    // compared with the total.
    std::map<int, int> copies;
    for (int id : in.cards)
        ++copies[id];
    const MasterCharacter* ch = ctx.master.Character(in.characterId);
    // With no cards in the master data, the checks for existence, attribute, copy limit and
    // legends are skipped; deck size and ownership still hold.
    bool checkMaster = !ctx.master.Cards().empty();
    int legends = 0;
    for (const auto& [id, n] : copies) {
        if (checkMaster) {
            const MasterCard* card = ctx.master.Card(id);
            if (!card)
                Fail(400, {"カード " + std::to_string(id) + " は存在しません。",
                           "There is no card " + std::to_string(id) + "."});
            if (ch && !UsableBy(*card, *ch))
                Fail(400, {"カード " + std::to_string(id) + " はこのキャラクターでは使えません。",
                           "Card " + std::to_string(id) + " does not suit this character."});
            if (n > rules.CopiesFor(card->rarity))
                Fail(400, {"カード " + std::to_string(id) + " はデッキに" +
                               std::to_string(rules.CopiesFor(card->rarity)) + "枚までです。",
                           "A deck holds at most " + std::to_string(rules.CopiesFor(card->rarity)) +
                               " of card " + std::to_string(id) + "."});
            // Counts copies, not different cards: two legend cards with 2 copies each make 4.
            if (card->rarity == kLegend) legends += n;
        }
        // Compares with this deck's need alone; copies used in the player's other decks are not
        // subtracted.
        int64_t owned = s.QueryInt("SELECT COUNT(*) FROM card_copies WHERE user_id = ? AND card_id = ?",
                                   {call.UserId(), int64_t{id}});
        if (owned < n)
            Fail(409, {"カード " + std::to_string(id) + " が足りません。",
                       "You do not own enough of card " + std::to_string(id) + "."});
    }
    if (legends > rules.legendMax)
        Fail(400, {"レジェンドカードはデッキに" + std::to_string(rules.legendMax) + "枚までです。",
                   "A deck holds at most " + std::to_string(rules.legendMax) + " legend cards."});
    in.types = CountTypes(ctx.master, in.cards);
    return in;
}

} // namespace

// Adds copies of a card with fresh serial numbers and updates its "new" mark. It writes several
// rows, so it must run inside a write. It does not touch the wallet history; CreatePlayer, for
// one, records the number of cards itself.
void GrantCard(ServerContext& ctx, SqlSession& s, int64_t userId, int cardId, int copies, bool markNew) {
    if (copies <= 0) return;
    int64_t now = ctx.clock.Now();
    int64_t last = ctx.serials.Take(s, cardId, copies);
    // Take returns the last serial of the block it hands out, and the loop counts up to it: for 3
    // copies and a last serial of 12, the rows get 10, 11 and 12.
    for (int i = copies - 1; i >= 0; --i)
        s.Execute(
            "INSERT INTO card_copies (user_id, card_id, serial_number, acquired_at) VALUES (?, ?, ?, ?)",
            {userId, int64_t{cardId}, last - i, now});
    // Keeps the larger flag, so a grant with markNew false does not clear a mark the player has
    // not yet seen.
    s.Execute(
        "INSERT INTO card_marks (user_id, card_id, item_new) VALUES (?, ?, ?) ON CONFLICT (user_id, card_id) "
        "DO UPDATE SET item_new = CASE WHEN excluded.item_new > card_marks.item_new THEN excluded.item_new "
        "ELSE card_marks.item_new END",
        {userId, int64_t{cardId}, int64_t{markNew ? 1 : 0}});
}

// Chooses among the limited cards or, when there are none, among those of the highest rarity
// present. The same salt and master data give the same card; without a candidate the result is 0.
int PickRewardCard(const MasterData& master, int salt) {
    std::vector<int> limited, rarest;
    int top = 0;
    for (const auto& c : master.Cards()) {
        if (c.limited) limited.push_back(c.id);
        top = std::max(top, c.rarity);
    }
    // Needs its own pass, because the highest rarity is known only after all cards have been seen.
    for (const auto& c : master.Cards())
        if (c.rarity == top) rarest.push_back(c.id);
    const auto& from = limited.empty() ? rarest : limited;
    if (from.empty()) return 0;
    // The remainder wraps the salt into the list: with 5 candidates, salt 7 or -7 picks index 2.
    return from[static_cast<size_t>(std::abs(salt)) % from.size()];
}

// Creates the user row and everything a new player starts with, and returns the id. The user row
// comes first because the wallet, characters, cards and decks all refer to its id.
int64_t CreatePlayer(ServerContext& ctx, SqlSession& s, const std::string& lang) {
    int64_t now = ctx.clock.Now();
    const GameRules& rules = ctx.rules;
    // Ids begin at 100001 in an empty table. The number is only free until another row is
    // inserted, so this query and the INSERT below belong in the same write.
    int64_t id = s.QueryInt("SELECT COALESCE(MAX(id), 100000) + 1 FROM users");
    auto season = CurrentSeason(ctx, s);
    // Season 0 is stored when no season is running, and default_deck is filled in at the end, once
    // a deck id exists.
    s.Execute("INSERT INTO users (id, display_name, lang, first_login, battle_points, gacha_points, rank_id, "
              "rank_points, season_id, created_at, updated_at) VALUES (?, ?, ?, 1, ?, 0, 1, 0, ?, ?, ?)",
              {id, "Player" + std::to_string(id), lang, int64_t{rules.maxBattlePoints},
               season ? season->id : int64_t{0}, now, now});
    // The starter set is a grant like any other: one history row with its lot move.
    WalletEntry starter(ctx, s, id, "starter");
    starter.GrantArk(kFreeArk, rules.starterFreeArk, rules.arkLifetime, "starter");
    starter.GachaPoints(rules.starterGachaPoints);
    for (const auto& ch : ctx.master.Characters())
        s.Execute("INSERT INTO characters (user_id, character_id, experience) VALUES (?, ?, 0)",
                  {id, int64_t{ch.id}});
    std::vector<DeckPlan> decks;
    std::map<int, int> collection;
    PlanStarter(ctx.master, decks, collection);
    int64_t copiesGiven = 0;
    for (const auto& [card, copies] : collection) {
        // Starter cards are not marked as new. The copies are summed up so that the single wallet
        // entry can record the total.
        GrantCard(ctx, s, id, card, copies, false);
        copiesGiven += copies;
    }
    starter.Cards(copiesGiven);
    int64_t first = 0;
    for (size_t i = 0; i < decks.size(); ++i) {
        int64_t deckId = InsertDeck(s, id, "Starter " + std::to_string(i + 1), decks[i].characterId,
                                    decks[i].cards, CountTypes(ctx.master, decks[i].cards), now);
        // The first character's deck becomes the selected one. With no characters in the master
        // data there are no decks, and default_deck is set to 0.
        if (i == 0) first = deckId;
    }
    s.Execute("UPDATE users SET default_deck = ? WHERE id = ?", {first, id});
    return id;
}

// The handlers hold ctx by reference, so it must outlive the router.
void RegisterCollectionRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/cards", {}, [&ctx](Call& call) {
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            // The left join keeps cards that have no mark row and reports them as not new. MAX is
            // there because the rows are grouped by card; the mark is the same for each copy.
            for (const auto& row :
                 s.Query("SELECT c.card_id, COUNT(*), COALESCE(MAX(m.item_new), 0) FROM card_copies c "
                         "LEFT JOIN card_marks m ON m.user_id = c.user_id AND m.card_id = c.card_id "
                         "WHERE c.user_id = ? GROUP BY c.card_id ORDER BY c.card_id",
                         {call.UserId()}))
                list.push_back(
                    {{"card_id", row.Int(0)}, {"quantity", row.Int(1)}, {"item_new", row.Int(2) != 0}});
        });
        return JsonReply(list);
    });

    // Clears the "new" mark of an owned card. Repeating the call is harmless, and a card without a
    // mark row gives the same answer.
    router.Add("PUT", R"(/cards/(-?\d+))", {}, [&ctx](Call& call) {
        int64_t cardId = call.PathId(1);
        ctx.storage.Write([&](SqlSession& s) {
            if (s.QueryInt("SELECT COUNT(*) FROM card_copies WHERE user_id = ? AND card_id = ?",
                           {call.UserId(), cardId}) == 0)
                Fail(404, {"そのカードは持っていません。", "You do not own that card."});
            s.Execute("UPDATE card_marks SET item_new = 0 WHERE user_id = ? AND card_id = ?",
                      {call.UserId(), cardId});
        });
        return JsonReply({{"card_id", cardId}, {"item_new", false}});
    });

    router.Add("GET", "/decks", {}, [&ctx](Call& call) {
        Json decks = Json::object();
        ctx.storage.Read([&](SqlSession& s) {
            for (const auto& row :
                 s.Query(std::string(kDeckColumns) + "WHERE user_id = ? ORDER BY id", {call.UserId()}))
                decks[std::to_string(row.Int(0))] = DeckJson(row);
        });
        return JsonReply(decks);
    });

    router.Add("GET", R"(/decks/(-?\d+))", {}, [&ctx](Call& call) {
        int64_t deckId = call.PathId(1);
        Json cards = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            // deck_cards does not carry the owner in this query, so ownership has to be settled on
            // the deck first.
            if (!OwnDeck(s, call.UserId(), deckId)) NoDeck();
            for (const auto& row :
                 s.Query("SELECT card_id FROM deck_cards WHERE deck_id = ? ORDER BY position", {deckId}))
                cards.push_back({{"card_id", row.Int(0)}});
        });
        return JsonReply(cards);
    });

    RouteOptions deckBody;
    deckBody.jsonBody = true;
    deckBody.maxBody = 64 * 1024;
    router.Add("POST", "/decks", deckBody, [&ctx](Call& call) {
        Json deck;
        ctx.storage.Write([&](SqlSession& s) {
            // Runs inside the write so that the copies counted by ReadDeck are those that exist
            // when the deck is saved. The body is checked before the deck limit, so a bad body
            // gets its own error even when the player has no room left.
            DeckInput in = ReadDeck(ctx, s, call);
            if (s.QueryInt("SELECT COUNT(*) FROM decks WHERE user_id = ?", {call.UserId()}) >=
                ctx.rules.maxDecks)
                Fail(409, {"デッキは" + std::to_string(ctx.rules.maxDecks) + "個までです。",
                           "You can keep at most " + std::to_string(ctx.rules.maxDecks) + " decks."});
            int64_t id =
                InsertDeck(s, call.UserId(), in.name, in.characterId, in.cards, in.types, ctx.clock.Now());
            // Read back from the table, so the answer has the same form as an entry of GET /decks.
            deck = DeckJson(*OwnDeck(s, call.UserId(), id));
        });
        return JsonReply(deck, 201);
    });

    router.Add("PUT", R"(/decks/(-?\d+))", deckBody, [&ctx](Call& call) {
        int64_t deckId = call.PathId(1);
        Json deck;
        ctx.storage.Write([&](SqlSession& s) {
            if (!OwnDeck(s, call.UserId(), deckId)) NoDeck();
            DeckInput in = ReadDeck(ctx, s, call);
            // Filtering by id alone is enough here, because OwnDeck has already confirmed the
            // owner.
            s.Execute("UPDATE decks SET deck_name = ?, character_id = ?, type_attack = ?, type_support = ?, "
                      "type_special = ?, updated_at = ? WHERE id = ?",
                      {in.name, int64_t{in.characterId}, int64_t{in.types.attack}, int64_t{in.types.support},
                       int64_t{in.types.special}, ctx.clock.Now(), deckId});
            // The card list is replaced as a whole: the old rows go first, so that none of them
            // remain beside the new ones at the same positions.
            s.Execute("DELETE FROM deck_cards WHERE deck_id = ?", {deckId});
            for (size_t i = 0; i < in.cards.size(); ++i)
                s.Execute("INSERT INTO deck_cards (deck_id, position, card_id) VALUES (?, ?, ?)",
                          {deckId, static_cast<int64_t>(i), int64_t{in.cards[i]}});
            deck = DeckJson(*OwnDeck(s, call.UserId(), deckId));
        });
        return JsonReply(deck);
    });

    router.Add("DELETE", R"(/decks/(-?\d+))", {}, [&ctx](Call& call) {
        int64_t deckId = call.PathId(1);
        ctx.storage.Write([&](SqlSession& s) {
            if (!OwnDeck(s, call.UserId(), deckId)) NoDeck();
            // The selected deck is protected so that users.default_deck does not end up pointing
            // to a deleted row; the player has to select another one first.
            if (LoadPlayer(s, call.UserId()).defaultDeck == deckId)
                Fail(409, {"選択中のデッキは削除できません。", "The selected deck cannot be deleted."});
            // Cards go before their deck, so no deck_cards row is left naming a missing deck.
            s.Execute("DELETE FROM deck_cards WHERE deck_id = ?", {deckId});
            s.Execute("DELETE FROM decks WHERE id = ?", {deckId});
        });
        return JsonReply(Json::object());
    });

    router.Add("GET", "/characters", {}, [&ctx](Call& call) {
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            for (const auto& row :
                 s.Query("SELECT character_id, experience FROM characters WHERE user_id = ? "
                         "ORDER BY character_id",
                         {call.UserId()})) {
                int id = static_cast<int>(row.Int(0));
                // The level is worked out from the experience at each request and is not read from
                // the table, so a change in the master data's levels shows at once.
                list.push_back({{"character_id", id},
                                {"experience", row.Int(1)},
                                {"level", ctx.master.Level(id, row.Int(1))}});
            }
        });
        return JsonReply(list);
    });
}

} // namespace Tallowmere::Server
