#include "Gacha.h"

#include "Collection.h"
#include "Crypto.h"
#include "MasterData.h"
#include "Wallet.h"

#include <algorithm>
#include <array>
#include <set>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

namespace {

// AddEntry writes this as item_type and the draw selects on it; the line-up route shows entries of
// other types too.
constexpr int kCardEntry = 1;
constexpr int64_t kDay = 24 * 3600;

// Supply of a featured or limited card in the limited gacha, by rarity.
int64_t SupplyFor(int rarity) {
    // Bronze falls to the default 0, which Entry::Available reads as no limit, so a featured
    // bronze card never runs out.
    switch (rarity) {
    case kSilver:
        return 300;
    case kGold:
        return 100;
    case kPlatinum:
        return 30;
    case kLegend:
        return 10;
    default:
        return 0;
    }
}

// The caller fixes the id and gets it back for AddEntry. `end` is an SqlValue so that it can be
// NULL, which OpenAt takes as a gacha without an end.
int64_t AddGacha(SqlSession& s, int64_t id, const char* ja, const char* en, int64_t cost, int64_t start,
                 SqlValue end, int64_t order, int64_t now) {
    s.Execute("INSERT INTO gachas (gacha_id, name_ja, name_en, cost, event_start, event_end, sort_order, "
              "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {id, std::string(ja), std::string(en), cost, start, end, order, now, now});
    return id;
}

// Advances the caller's position, which together with the gacha id is how the draw finds the row
// to lower. The remaining supply starts equal to the limit.
void AddEntry(SqlSession& s, int64_t gachaId, int64_t& position, const MasterCard& card, int64_t supply) {
    s.Execute(
        "INSERT INTO gacha_entries (gacha_id, position, item_type, item_id, rarity, supply_limit, "
        "supply_remaining) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {gachaId, position++, int64_t{kCardEntry}, int64_t{card.id}, int64_t{card.rarity}, supply, supply});
}

struct Entry {
    int64_t position = 0;
    int64_t cardId = 0;
    int rarity = 0;
    int64_t limit = 0, remaining = 0;
    int64_t itemType = kCardEntry;
    bool Available() const { return itemType == kCardEntry && (limit <= 0 || remaining > 0); }
};

// The draw rule, which both the draw and the published chances use, so that what is shown is what is
// drawn: a rarity is picked by its weight among the rarities (1 to 5) that still have an available
// entry, then one available entry of it uniformly. When every such rarity weighs 0, the available
// entries are drawn alike.
struct DrawRule {
    std::array<int64_t, 6> weight{};    // by rarity; 0 where nothing of it is available
    std::array<int64_t, 6> available{}; // available entries by rarity
    int64_t total = 0;                  // sum of weight
    int64_t availableCount = 0;         // available entries of any rarity

    DrawRule(const GameRules& rules, const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            if (!e.Available()) continue;
            ++availableCount;
            if (e.rarity >= 1 && e.rarity <= 5) {
                ++available[static_cast<size_t>(e.rarity)];
                weight[static_cast<size_t>(e.rarity)] = std::max(0, rules.gachaWeights[e.rarity]);
            }
        }
        for (int64_t w : weight)
            total += w;
    }
    // Whether entry e takes part in a draw whose rarity is `rarity` (0: all alike).
    static bool InPool(const Entry& e, int rarity) {
        return e.Available() && (rarity == 0 || e.rarity == rarity);
    }
    // The chance of one rarity, 0 to 1.
    double RarityChance(int rarity) const {
        if (rarity < 0 || rarity > 5) return 0;
        auto r = static_cast<size_t>(rarity);
        if (total > 0) return static_cast<double>(weight[r]) / static_cast<double>(total);
        if (availableCount == 0 || rarity == 0) return 0;
        return static_cast<double>(available[r]) / static_cast<double>(availableCount);
    }
    // The chance of one entry, 0 to 1.
    double EntryChance(const Entry& e) const {
        if (!e.Available()) return 0;
        if (total == 0) return 1.0 / static_cast<double>(availableCount);
        if (e.rarity < 1 || e.rarity > 5) return 0;
        auto r = static_cast<size_t>(e.rarity);
        return static_cast<double>(weight[r]) / static_cast<double>(total) /
               static_cast<double>(available[r]);
    }
};

// One draw by the rule. Nullptr when nothing can be drawn.
Entry* Pick(const GameRules& rules, std::vector<Entry>& entries) {
    DrawRule rule(rules, entries);
    int rarity = 0;
    if (rule.total > 0) {
        int64_t roll = RandomBelow(static_cast<uint32_t>(rule.total));
        for (int r = 1; r <= 5; ++r) {
            if (roll < rule.weight[static_cast<size_t>(r)]) {
                rarity = r;
                break;
            }
            roll -= rule.weight[static_cast<size_t>(r)];
        }
    }
    std::vector<Entry*> pool;
    for (Entry& e : entries)
        if (DrawRule::InPool(e, rarity)) pool.push_back(&e);
    if (pool.empty()) return nullptr;
    return pool[RandomBelow(static_cast<uint32_t>(pool.size()))];
}

// The line-up of a gacha in its order, every kind of entry.
std::vector<Entry> LineUp(SqlSession& s, int64_t gachaId) {
    std::vector<Entry> entries;
    for (const auto& row :
         s.Query("SELECT position, item_id, rarity, supply_limit, supply_remaining, item_type "
                 "FROM gacha_entries WHERE gacha_id = ? ORDER BY position",
                 {gachaId}))
        entries.push_back(
            {row.Int(0), row.Int(1), static_cast<int>(row.Int(2)), row.Int(3), row.Int(4), row.Int(5)});
    return entries;
}

// The chances of a gacha as the draw rule gives them now, in percent: one per rarity of the line-up (in
// rarity order) and one per entry (in line-up order).
Json OddsJson(const GameRules& rules, int64_t gachaId, const std::vector<Entry>& entries) {
    DrawRule rule(rules, entries);
    std::set<int> rarities;
    Json items = Json::array();
    for (const Entry& e : entries) {
        rarities.insert(e.rarity);
        items.push_back({{"item_type", e.itemType},
                         {"item_id", e.cardId},
                         {"rarity", e.rarity},
                         {"supply_limit", e.limit},
                         {"supply_remaining", e.remaining},
                         {"chance", rule.EntryChance(e) * 100.0}});
    }
    Json byRarity = Json::array();
    for (int r : rarities)
        byRarity.push_back({{"rarity", r}, {"chance", rule.RarityChance(r) * 100.0}});
    return {{"gacha_id", gachaId}, {"rarities", byRarity}, {"items", items}};
}

// Expects the end column right after the start column in the query. The start is inclusive and the
// end exclusive: a gacha ending at 1000 is open at 999 and closed at 1000.
bool OpenAt(const SqlRow& row, size_t startColumn, int64_t now) {
    return row.Int(startColumn) <= now && (row.IsNull(startColumn + 1) || now < row.Int(startColumn + 1));
}

} // namespace

void SeedGachas(ServerContext& ctx, SqlSession& s) {
    const MasterData& master = ctx.master;
    // Comes before ClaimSeed so that a start without master cards does not use up the one seeding;
    // a later start with cards can still do it.
    if (master.Cards().empty()) return;
    int64_t now = ctx.clock.Now();
    if (!ClaimSeed(s, "gachas", now)) return;
    int64_t day = GameDayStart(now);

    // The limited gacha comes first: the featured cards of the gacha screen and the limited cards, each
    // with a supply, among every regular card.
    int64_t limited = AddGacha(s, 1, "限定ガチャ 月光の祭典", "Limited gacha: Moonlight Festival", 50,
                               day - kDay, day + 27 * kDay, 1, now);
    int64_t position = 0;
    // Ids that already have an entry with a supply. It keeps a card that is both featured and
    // limited from being entered twice, and keeps featured cards out of the unlimited pass below.
    std::set<int> supplied;
    for (int id : master.FeaturedCards())
        if (const MasterCard* card = master.Card(id); card && supplied.insert(id).second)
            AddEntry(s, limited, position, *card, SupplyFor(card->rarity));
    for (const auto& card : master.Cards())
        if (card.limited && supplied.insert(card.id).second)
            AddEntry(s, limited, position, card, SupplyFor(card.rarity));
    // Rarities outside 1 to 5 are left out, as Pick gives them no weight.
    for (const auto& card : master.Cards())
        if (!card.limited && !supplied.count(card.id) && card.rarity >= kBronze && card.rarity <= kLegend)
            AddEntry(s, limited, position, card, 0);

    // Open since 30 days before today and without an end. Featured cards are in here as well,
    // without a supply limit, as long as they are not limited cards.
    int64_t standard =
        AddGacha(s, 2, "ノーマルガチャ", "Standard gacha", 30, day - 30 * kDay, SqlValue(nullptr), 2, now);
    // Positions count per gacha, so they start again at 0.
    position = 0;
    for (const auto& card : master.Cards())
        if (!card.limited && card.rarity >= kBronze && card.rarity <= kLegend)
            AddEntry(s, standard, position, card, 0);
    spdlog::info("gachas made from {} master cards", master.Cards().size());
}

void RegisterGachaRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/gacha", {}, [&ctx](Call& call) {
        Json list = Json::array();
        int64_t now = ctx.clock.Now();
        ctx.storage.Read([&](SqlSession& s) {
            for (const auto& row :
                 s.Query("SELECT gacha_id, cost, name_ja, name_en, event_start, event_end, "
                         "created_at, updated_at FROM gachas ORDER BY sort_order, gacha_id")) {
                if (!OpenAt(row, 4, now)) continue;
                list.push_back({{"gacha_id", row.Int(0)},
                                {"gacha_cost", row.Int(1)},
                                {"gacha_name", InLang(call.Lang(), row.Text(2), row.Text(3))},
                                {"event_start", IsoTime(row.Int(4))},
                                {"event_end", row.IsNull(5) ? std::string() : IsoTime(row.Int(5))},
                                {"created_at", IsoTime(row.Int(6))},
                                {"updated_at", IsoTime(row.Int(7))}});
            }
        });
        return JsonReply(list);
    });

    router.Add("GET", R"(/gacha/(\d+))", {}, [&ctx](Call& call) {
        int64_t gachaId = call.PathId(1);
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            if (s.QueryInt("SELECT COUNT(*) FROM gachas WHERE gacha_id = ?", {gachaId}) == 0)
                Fail(404, {"ガチャが見つかりません。", "No such gacha."});
            for (const auto& row : s.Query(
                     "SELECT item_type, item_id, rarity, supply_limit, supply_remaining FROM gacha_entries "
                     "WHERE gacha_id = ? ORDER BY position",
                     {gachaId}))
                list.push_back({{"item_type", row.Int(0)},
                                {"item_id", row.Int(1)},
                                {"rarity", row.Int(2)},
                                {"supply_limit", row.Int(3)},
                                {"supply_remaining", row.Int(4)}});
        });
        return JsonReply(list);
    });

    // The chances of every rarity and every entry as a draw now gives them (they change as supply runs
    // out); the entries' chances add up to 100 while anything can be drawn.
    router.Add("GET", R"(/gacha/(\d+)/odds)", {}, [&ctx](Call& call) {
        int64_t gachaId = call.PathId(1);
        Json odds;
        ctx.storage.Read([&](SqlSession& s) {
            if (s.QueryInt("SELECT COUNT(*) FROM gachas WHERE gacha_id = ?", {gachaId}) == 0)
                Fail(404, {"ガチャが見つかりません。", "No such gacha."});
            odds = OddsJson(ctx.rules, gachaId, LineUp(s, gachaId));
        });
        return JsonReply(odds);
    });

    router.Add("POST", R"(/gacha/(\d+)/(\d+))", {}, [&ctx](Call& call) {
        int64_t gachaId = call.PathId(1), draws = call.PathId(2);
        if (draws != 1 && draws != 10)
            Fail(400, {"引く回数は1回か10回です。", "A draw is of 1 or 10 cards."});
        int64_t now = ctx.clock.Now();
        Json list = Json::array();
        ctx.storage.Write([&](SqlSession& s) {
            list = Json::array(); // a write may run again: nothing stays from a run before
            auto gacha =
                s.QueryOne("SELECT cost, event_start, event_end FROM gachas WHERE gacha_id = ?", {gachaId});
            if (!gacha) Fail(404, {"ガチャが見つかりません。", "No such gacha."});
            if (!OpenAt(*gacha, 1, now))
                Fail(409, {"このガチャは開催期間外です。", "This gacha is not open."});
            WalletEntry entry(ctx, s, call.UserId(), "gacha_draw", "gacha", gachaId);
            entry.GachaPoints(-gacha->Int(0) * draws);
            std::vector<Entry> entries = LineUp(s, gachaId);
            // Whether the player had a card before this draw: looked up per card drawn, not the whole
            // collection read for every draw.
            std::set<int64_t> owned, checked;
            auto hadBefore = [&](int64_t cardId) {
                if (checked.insert(cardId).second &&
                    s.QueryOne("SELECT 1 FROM card_copies WHERE user_id = ? AND card_id = ? LIMIT 1",
                               {call.UserId(), cardId}))
                    owned.insert(cardId);
                return owned.count(cardId) > 0;
            };
            Json drawn = Json::array();
            for (int64_t i = 0; i < draws; ++i) {
                Entry* e = Pick(ctx.rules, entries);
                if (!e) Fail(409, {"このガチャのカードは売り切れました。", "This gacha has sold out."});
                if (e->limit > 0) {
                    --e->remaining;
                    s.Execute(
                        "UPDATE gacha_entries SET supply_remaining = supply_remaining - 1 WHERE gacha_id = ? "
                        "AND position = ?",
                        {gachaId, e->position});
                }
                bool isNew = !hadBefore(e->cardId);
                owned.insert(e->cardId);
                GrantCard(ctx, s, call.UserId(), static_cast<int>(e->cardId), 1, isNew);
                list.push_back({{"item_type", kCardEntry},
                                {"item_id", e->cardId},
                                {"rarity", e->rarity},
                                {"item_new", isNew}});
                drawn.push_back(e->cardId);
            }
            entry.Cards(draws);
            entry.Detail({{"cards", drawn}});
        });
        return JsonReply(list);
    });
}

} // namespace Tallowmere::Server
