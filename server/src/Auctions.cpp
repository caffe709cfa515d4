#include "Auctions.h"

#include "Collection.h"
#include "MasterData.h"
#include "Wallet.h"

#include <algorithm>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

namespace {

// One row of the auctions table. Two names are easy to mix up: step here is the ARK amount of one
// fall (column decrease_amount), while the column called step is kept in fallen, the number of
// falls so far. ticks counts the price updates handled, so it runs ahead of fallen once the price
// has stopped moving.
struct Auction {
    int64_t id = 0, cardId = 0, round = 0, bidLimit = 0, limit = 0, begin = 0, step = 0, duration = 0;
    int64_t startAt = 0, endAt = 0, resultAt = 0, fallen = 0, ticks = 0;
    // Set when demand first covers the copies on offer. Nothing clears it again, so the price then
    // holds until the end.
    bool frozen = false;
    int64_t lastUpdateAt = 0, lastBidCount = 0, lastCapitals = 0;
    bool settled = false;
    int64_t successTotal = 0;

    // With begin 3600, step 100 and three falls the price is 3600 - 300 = 3300.
    int64_t Price() const { return begin - step * fallen; }
    // The price must stay above 0: with step 10 it can fall from 20 to 10, but not from 10 to 0. A
    // step of 0 means a fixed price.
    bool CanFall() const { return step > 0 && Price() - step > 0; }
    // Each limit belongs to the later phase: at exactly startAt bidding is open, at exactly endAt
    // it is closed. The calculating phase ends at resultAt.
    int Status(int64_t now) const {
        if (now < startAt) return kAuctionPre;
        if (now < endAt) return kAuctionStarted;
        if (now < resultAt && !settled) return kAuctionCalculating;
        return kAuctionEnded;
    }
    // The highest price a bid may name now.
    int64_t Top(int64_t now) const { return Status(now) == kAuctionPre ? begin : Price(); }
    // Price updates due by `now`: at startAt + k × duration, before the close of bidding.
    int64_t TicksDue(int64_t now) const {
        if (now < startAt || duration <= 0) return 0;
        // The second term leaves out an update that would fall on the close itself. With a
        // duration of 600 and bidding open for 3600 seconds, 1500 seconds in gives 2, and the
        // count stops at 3599 / 600 = 5, not 6.
        return std::max<int64_t>(0, std::min((now - startAt) / duration, (endAt - startAt - 1) / duration));
    }
    int64_t NextUpdateAt(int64_t now) const {
        int s = Status(now);
        if (s == kAuctionPre) return startAt;
        if (s != kAuctionStarted || duration <= 0) return endAt;
        // With the same numbers, 1500 seconds in gives 600 × 3 = 1800 after the start. After the
        // fifth update the answer is endAt, as no sixth follows.
        return std::min(endAt, startAt + duration * (TicksDue(now) + 1));
    }
};

// AuctionFrom reads these columns by position, so a change in their order or number has to be made
// in both places.
constexpr const char* kAuctionColumns =
    "SELECT id, card_id, round, bid_limit, total_card_limit, begin_price, decrease_amount, duration, "
    "start_at, "
    "end_at, result_at, step, ticks, frozen, last_update_at, last_bid_count, last_market_capitals, settled, "
    "success_total FROM auctions ";

Auction AuctionFrom(const SqlRow& r) {
    Auction a;
    a.id = r.Int(0);
    a.cardId = r.Int(1);
    a.round = r.Int(2);
    a.bidLimit = r.Int(3);
    a.limit = r.Int(4);
    a.begin = r.Int(5);
    a.step = r.Int(6);
    a.duration = r.Int(7);
    a.startAt = r.Int(8);
    a.endAt = r.Int(9);
    a.resultAt = r.Int(10);
    // Position 11 is the column named step, the count of falls; the size of a fall came from
    // position 6.
    a.fallen = r.Int(11);
    a.ticks = r.Int(12);
    a.frozen = r.Int(13) != 0;
    a.lastUpdateAt = r.Int(14);
    a.lastBidCount = r.Int(15);
    a.lastCapitals = r.Int(16);
    a.settled = r.Int(17) != 0;
    a.successTotal = r.Int(18);
    return a;
}

// Writes only what changes during an auction's life. Card, prices, limits and times keep the
// values AddRound inserted.
void Save(SqlSession& s, const Auction& a) {
    s.Execute("UPDATE auctions SET step = ?, ticks = ?, frozen = ?, last_update_at = ?, last_bid_count = ?, "
              "last_market_capitals = ?, settled = ?, success_total = ? WHERE id = ?",
              {a.fallen, a.ticks, int64_t{a.frozen ? 1 : 0}, a.lastUpdateAt, a.lastBidCount, a.lastCapitals,
               int64_t{a.settled ? 1 : 0}, a.successTotal, a.id});
}

// Copies bid for at `price` or above.
int64_t Demand(SqlSession& s, int64_t auctionId, int64_t price) {
    // Counts copies, not bids: one bid for 3 copies adds 3. SUM over no rows is NULL, which
    // COALESCE turns into 0.
    return s.QueryInt(
        "SELECT COALESCE(SUM(quantity), 0) FROM auction_bids WHERE auction_id = ? AND cancelled = 0 "
        "AND price >= ?",
        {auctionId, price});
}

// Handles the price updates due by `now`. The bids seen are those of now, which are the bids of each
// update time: every bid first brings its auction up to date.
void Advance(SqlSession& s, Auction& a, int64_t now) {
    int64_t due = a.TicksDue(now);
    // With no update due nothing is written, so calling this on every request costs little. A
    // settled auction no longer moves.
    if (a.settled || a.ticks >= due) return;
    while (a.ticks < due) {
        // A price that cannot move needs no demand check for the remaining updates; they are all
        // marked as handled at once.
        if (a.frozen || !a.CanFall()) {
            a.ticks = due;
            break;
        }
        // Demand is taken at the price before the fall, as it decides whether that price already
        // sells every copy.
        int64_t demand = Demand(s, a.id, a.Price());
        ++a.ticks;
        // Example with 5 copies: demand for 5 at 3300 freezes the price at 3300, and demand for 4
        // lets it fall to 3200. The update counts as handled either way, because ticks has already
        // gone up.
        if (demand >= a.limit) {
            a.frozen = true;
            continue;
        }
        // The last_ figures describe the price being left, so they are stored before fallen
        // changes: 2 copies wanted at 3600 give 7200, and then the price becomes 3500.
        a.lastBidCount = demand;
        a.lastCapitals = a.Price() * demand;
        ++a.fallen;
        // Uses the update's scheduled time, not now, so several updates caught up in one call get
        // the times they were due. It relies on ticks having been raised above.
        a.lastUpdateAt = a.startAt + a.duration * a.ticks;
    }
    Save(s, a);
}

void Settle(ServerContext& ctx, SqlSession& s, Auction& a) {
    Advance(s, a, a.endAt);
    int64_t price = a.Price(), left = a.limit, now = ctx.clock.Now();
    auto bids = s.Query(
        "SELECT id, user_id, price, quantity FROM auction_bids WHERE auction_id = ? AND cancelled = 0 "
        "ORDER BY price DESC, bid_time, id",
        {a.id});
    for (const auto& bid : bids) {
        int64_t bidId = bid.Int(0), userId = bid.Int(1), bidPrice = bid.Int(2), quantity = bid.Int(3);
        int64_t won = bidPrice >= price ? std::min(quantity, left) : 0;
        left -= won;
        int64_t paid = price * won, refund = bidPrice * quantity - paid;
        WalletEntry entry(ctx, s, userId, "auction_settle", "bid", bidId);
        entry.ReturnArk("bid", bidId, static_cast<double>(refund));
        if (won > 0) {
            GrantCard(ctx, s, userId, static_cast<int>(a.cardId), static_cast<int>(won), true);
            entry.Cards(won);
        }
        entry.Detail({{"auction_item_id", a.id}, {"price", price}, {"success_quantity", won}});
        s.Execute(
            "UPDATE auction_bids SET status = ?, success_quantity = ?, paid = ?, refund = ?, updated_at = ? "
            "WHERE id = ?",
            {int64_t{won > 0 ? kBidSuccess : kBidFailure}, won, static_cast<double>(paid),
             static_cast<double>(refund), now, bidId});
    }
    a.settled = true;
    a.successTotal = a.limit - left;
    Save(s, a);
    // Once only: a second settlement fails here and rolls back whole.
    s.Execute("INSERT INTO settlements (kind, ref_id, settled_at) VALUES ('auction', ?, ?)", {a.id, now});
    spdlog::info("auction {} settled at {} ARK: {} of {} copies of card {} sold", a.id, price, a.successTotal,
                 a.limit, a.cardId);
}

struct Terms {
    int64_t begin, step, limit, bidLimit;
};

// The rarer the card, the higher the price and the fewer the copies. In each row begin is 36 times
// step, so the price can fall at most 35 times and stops at one step, for example 100 for a legend
// card.
Terms TermsFor(int rarity) {
    switch (rarity) {
    case kLegend:
        return {3600, 100, 5, 1};
    case kPlatinum:
        return {1800, 50, 10, 3};
    case kGold:
        return {720, 20, 20, 5};
    default:
        return {360, 10, 30, 5};
    }
}

// The cards auctions offer: gold and above, or any card when the master has none of those.
std::vector<const MasterCard*> AuctionCards(const MasterData& master) {
    std::vector<const MasterCard*> cards;
    for (const auto& c : master.Cards())
        if (c.rarity >= kGold) cards.push_back(&c);
    if (cards.empty())
        for (const auto& c : master.Cards())
            cards.push_back(&c);
    return cards;
}

// Adds the two auctions of one round, both starting at start. The terms and times are copied into
// the rows, so later changes to the rules touch only rounds not yet planned.
void AddRound(ServerContext& ctx, SqlSession& s, int64_t round, int64_t start) {
    auto cards = AuctionCards(ctx.master);
    if (cards.empty()) return;
    const GameRules& rules = ctx.rules;
    int64_t n = static_cast<int64_t>(cards.size());
    for (int64_t k = 0; k < 2; ++k) {
        // Walks through the card list two at a time and wraps around. Round numbers can be
        // negative and % keeps the sign in C++, hence the added n: round -3 with 5 cards gives -6
        // % 5 = -1, then 4, and its second card is index 0. With a single card both auctions offer
        // the same one.
        const MasterCard* card = cards[static_cast<size_t>((((round * 2 + k) % n) + n) % n)];
        Terms t = TermsFor(card->rarity);
        int64_t end = start + rules.auctionBiddingSeconds;
        s.Execute(
            "INSERT INTO auctions (card_id, round, bid_limit, total_card_limit, begin_price, "
            "decrease_amount, "
            "duration, start_at, end_at, result_at, last_update_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {int64_t{card->id}, round, t.bidLimit, t.limit, t.begin, t.step, rules.auctionPriceSeconds, start,
             end, end + rules.auctionCalculatingSeconds, start});
    }
}

// Keeps the table filled until the latest round starts at or after now + auctionsAhead. Rounds
// start auctionRoundSeconds apart, counted on from the last one stored.
void PlanRounds(ServerContext& ctx, SqlSession& s, int64_t now) {
    const GameRules& rules = ctx.rules;
    // A round length of 0 or less would divide by zero below or keep the loop from ending. Without
    // cards no round could be stored, so the seed is not claimed either.
    if (rules.auctionRoundSeconds <= 0 || AuctionCards(ctx.master).empty()) return;
    auto last = s.QueryOne("SELECT round, start_at FROM auctions ORDER BY start_at DESC, id DESC LIMIT 1");
    int64_t round = 0, start = 0;
    if (!last) {
        if (!ClaimSeed(s, "auctions", now)) return;
        // First start: two rounds that have ended, two running (one began an hour ago) and the next ones.
        start = now / 600 * 600 - 3600 - 3 * rules.auctionRoundSeconds;
        // The loop below raises round and start together, so round 0 lands on the current
        // ten-minute mark minus one hour.
        round = -3;
        AddRound(ctx, s, round, start);
    } else {
        round = last->Int(0);
        start = last->Int(1);
        // Away for a long time: go on from the round that holds now, on the same rhythm.
        if (start + rules.auctionRoundSeconds < now) {
            // Stops one round short, because the loop below adds the next one. With rounds of
            // 3600, last start 0 as round 7 and now 10000, skip is 2; this gives round 8 at 3600,
            // and the loop first stores round 9 at 7200, the one that holds now. Round 8 is never
            // stored.
            int64_t skip = (now - start) / rules.auctionRoundSeconds;
            round += skip - 1;
            start += (skip - 1) * rules.auctionRoundSeconds;
        }
    }
    while (start < now + rules.auctionsAhead) {
        ++round;
        start += rules.auctionRoundSeconds;
        AddRound(ctx, s, round, start);
    }
}

std::optional<Auction> LoadAuction(SqlSession& s, int64_t id) {
    auto row = s.QueryOne(std::string(kAuctionColumns) + "WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return AuctionFrom(*row);
}

// The auction (the server's upkeep keeps it up to date); 404 when there is none.
Auction CurrentAuction(SqlSession& s, int64_t id) {
    auto a = LoadAuction(s, id);
    if (!a) Fail(404, {"オークションが見つかりません。", "No such auction."});
    return *a;
}

// Expects an auction already brought up to date, since the price comes straight from the stored
// falls.
Json AuctionJson(SqlSession& s, const Auction& a, int64_t now) {
    int status = a.Status(now);
    int64_t price = a.Price();
    // Counts only bids that reach the current price; total_bid_count below also includes those
    // still waiting lower down.
    int64_t demand = Demand(s, a.id, price);
    Json j;
    j["auction_item_id"] = a.id;
    j["card_id"] = a.cardId;
    j["bid_limit"] = a.bidLimit;
    j["auction_start"] = IsoTime(a.startAt);
    j["auction_end"] = IsoTime(a.endAt);
    j["auction_result_end"] = IsoTime(a.resultAt);
    j["duration"] = a.duration;
    j["decrease_amount"] = a.step;
    j["begin_price"] = a.begin;
    // While bidding runs, this is the price before the latest fall: 3600 when the current one is
    // 3500. Before the first fall and after the close it equals the current price.
    j["last_price"] = status == kAuctionStarted && a.fallen > 0 ? price + a.step : price;
    j["current_price"] = price;
    j["current_bid_count"] = demand;
    j["last_bid_count"] = a.lastBidCount;
    j["current_market_capitals"] = price * demand;
    j["last_market_capitals"] = a.lastCapitals;
    j["total_bid_count"] = s.QueryInt(
        "SELECT COALESCE(SUM(quantity), 0) FROM auction_bids WHERE auction_id = ? AND cancelled = 0", {a.id});
    j["total_card_limit"] = a.limit;
    j["total_success_count"] = a.settled ? a.successTotal : 0;
    j["price_update_date"] = IsoTime(a.NextUpdateAt(now));
    j["last_price_update_date"] = IsoTime(a.lastUpdateAt);
    j["status"] = status;
    return j;
}

// BidJson and the handlers read these by position; price is 3 and quantity is 4.
constexpr const char* kBidColumns =
    "SELECT id, auction_id, user_id, price, quantity, bid_time, created_at, updated_at, "
    "status, refund, success_quantity, cancelled FROM auction_bids ";

Json BidJson(const SqlRow& r) {
    return {{"bids_id", r.Int(0)},
            {"auction_item_id", r.Int(1)},
            {"user_id", r.Int(2)},
            {"price", r.Int(3)},
            {"quantity", r.Int(4)},
            {"bid_time", IsoTime(r.Int(5))},
            {"created_at", IsoTime(r.Int(6))},
            {"updated_at", IsoTime(r.Int(7))},
            {"status", r.Int(8)},
            {"refund", r.Int(9)},
            {"success_quantity", r.Int(10)}};
}

// The caller's own live bid on the auction; 404 otherwise.
SqlRow OwnBid(SqlSession& s, const Call& call, int64_t auctionId, int64_t bidId) {
    // Another player's bid gives the same 404 as one that does not exist, and so does a cancelled
    // bid.
    auto row = s.QueryOne(std::string(kBidColumns) +
                              "WHERE id = ? AND auction_id = ? AND user_id = ? AND cancelled = 0",
                          {bidId, auctionId, call.UserId()});
    if (!row) Fail(404, {"入札が見つかりません。", "No such bid."});
    return *row;
}

[[noreturn]] void NotOpen() {
    Fail(409, {"このオークションは入札を受け付けていません。", "This auction takes no bids now."});
}

// A price a bid may name: on the auction's ladder and not above `top`.
void CheckPrice(const Auction& a, int64_t price, int64_t top) {
    // A price below the current one is allowed: the bid waits and starts to count once the price
    // has come down to it.
    if (price <= 0) Fail(400, {"入札価格は1以上で指定してください。", "A bid price must be above 0."});
    if (price > top)
        Fail(409, {"現在の価格より高い値では入札できません。", "A bid cannot be above the current price."});
    // Prices must be ones the auction can reach. From 3600 in steps of 100, 3500 passes and 3550
    // does not; with a step of 0 only the opening price does.
    bool onLadder = a.step > 0 ? (a.begin - price) % a.step == 0 : price == a.begin;
    if (!onLadder)
        Fail(400, {"入札価格は" + std::to_string(a.step) + " ARK刻みで指定してください。",
                   "A bid price goes in steps of " + std::to_string(a.step) + " ARK."});
}

void RegisterBidRoutes(Router& router, ServerContext& ctx) {
    RouteOptions body;
    body.jsonBody = true;
    body.maxBody = 1024;

    router.Add("POST", R"(/auction/bids/(\d+))", body, [&ctx](Call& call) {
        int64_t auctionId = call.PathId(1);
        int64_t price = call.Int("price"), quantity = call.Int("quantity");
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            Auction a = CurrentAuction(s, auctionId);
            int64_t now = ctx.clock.Now();
            int status = a.Status(now);
            if (status != kAuctionPre && status != kAuctionStarted) NotOpen();
            if (quantity < 1 || quantity > a.bidLimit)
                Fail(400, {"数量は1〜" + std::to_string(a.bidLimit) + "枚で指定してください。",
                           "A bid asks for 1 to " + std::to_string(a.bidLimit) + " copies."});
            CheckPrice(a, price, a.Top(now));
            int64_t bidId =
                s.QueryInt("INSERT INTO auction_bids (auction_id, user_id, price, quantity, bid_time, "
                           "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id",
                           {auctionId, call.UserId(), price, quantity, now, now, now});
            WalletEntry entry(ctx, s, call.UserId(), "auction_bid", "bid", bidId);
            entry.SpendArk(static_cast<double>(price * quantity));
            entry.Detail({{"auction_item_id", auctionId}, {"price", price}, {"quantity", quantity}});
            j["bid"] = BidJson(*s.QueryOne(std::string(kBidColumns) + "WHERE id = ?", {bidId}));
            j["draw_points"] = BalanceJson(ctx, s, call.UserId());
        });
        return JsonReply(j);
    });

    router.Add("PUT", R"(/auction/bids/(\d+)/(\d+))", body, [&ctx](Call& call) {
        int64_t auctionId = call.PathId(1), bidId = call.PathId(2);
        int64_t price = call.Int("price");
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            Auction a = CurrentAuction(s, auctionId);
            SqlRow bid = OwnBid(s, call, auctionId, bidId);
            int64_t now = ctx.clock.Now();
            int status = a.Status(now);
            if (status != kAuctionPre && status != kAuctionStarted) NotOpen();
            int64_t old = bid.Int(3), quantity = bid.Int(4);
            if (price <= old)
                Fail(409, {"今の入札価格より高い値を指定してください。",
                           "The new price must be above the bid's price."});
            CheckPrice(a, price, a.Top(now));
            WalletEntry entry(ctx, s, call.UserId(), "auction_bid_change", "bid", bidId);
            entry.SpendArk(static_cast<double>((price - old) * quantity));
            entry.Detail({{"auction_item_id", auctionId}, {"from", old}, {"to", price}});
            s.Execute("UPDATE auction_bids SET price = ?, bid_time = ?, updated_at = ? WHERE id = ?",
                      {price, now, now, bidId});
            j["bid"] = BidJson(*s.QueryOne(std::string(kBidColumns) + "WHERE id = ?", {bidId}));
            j["draw_points"] = BalanceJson(ctx, s, call.UserId());
        });
        return JsonReply(j);
    });

    RouteOptions small;
    small.maxBody = 1024;
    router.Add("DELETE", R"(/auction/bids/(\d+)/(\d+))", small, [&ctx](Call& call) {
        int64_t auctionId = call.PathId(1), bidId = call.PathId(2);
        // The bid id comes again in the body; when it is there it must agree with the path.
        CheckBodyMatchesPath(call, "bids_id", bidId);
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            Auction a = CurrentAuction(s, auctionId);
            SqlRow bid = OwnBid(s, call, auctionId, bidId);
            int64_t now = ctx.clock.Now();
            if (a.Status(now) != kAuctionPre)
                Fail(409, {"開始後の入札は取り消せません。", "A bid cannot be cancelled after the start."});
            double held = static_cast<double>(bid.Int(3) * bid.Int(4));
            WalletEntry entry(ctx, s, call.UserId(), "auction_bid_cancel", "bid", bidId);
            entry.ReturnArk("bid", bidId, held);
            s.Execute(
                "UPDATE auction_bids SET cancelled = 1, status = ?, refund = ?, updated_at = ? WHERE id = ?",
                {int64_t{kBidFailure}, held, now, bidId});
            j["bids_id"] = bidId;
            j["refund"] = static_cast<int64_t>(held);
            j["draw_points"] = BalanceJson(ctx, s, call.UserId());
        });
        return JsonReply(j);
    });
}

} // namespace

int64_t MaintainAuctions(ServerContext& ctx, SqlSession& s) {
    int64_t now = ctx.clock.Now();
    PlanRounds(ctx, s, now);
    for (const auto& row :
         s.Query(std::string(kAuctionColumns) + "WHERE settled = 0 AND start_at <= ? ORDER BY result_at, id",
                 {now})) {
        Auction a = AuctionFrom(row);
        if (a.resultAt <= now)
            Settle(ctx, s, a);
        else
            Advance(s, a, now);
    }
    // When there is work again: the next price step or settlement, or the next round to plan.
    int64_t next = INT64_MAX;
    for (const auto& row : s.Query(std::string(kAuctionColumns) + "WHERE settled = 0")) {
        Auction a = AuctionFrom(row);
        next = std::min(next, a.resultAt);
        if (!a.frozen && a.CanFall() && a.duration > 0) {
            int64_t tick = a.startAt + a.duration * (a.ticks + 1);
            if (tick < a.endAt) next = std::min(next, tick);
        }
    }
    if (ctx.rules.auctionRoundSeconds > 0)
        if (auto last = s.QueryOne("SELECT MAX(start_at) FROM auctions"); last && !last->IsNull(0))
            next = std::min(next, last->Int(0) - ctx.rules.auctionsAhead + 1);
    return std::max(next, now + 1);
}

void RegisterAuctionRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/auction/list", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            int64_t now = ctx.clock.Now();
            std::vector<Auction> shown;
            for (const auto& row :
                 s.Query(std::string(kAuctionColumns) + "WHERE result_at > ? ORDER BY start_at, id",
                         {now - ctx.rules.endedAuctionsShown}))
                shown.push_back(AuctionFrom(row));
            // Running first (closing soonest first), then those to come, then the ended ones (latest first).
            auto rank = [now](const Auction& a) {
                int st = a.Status(now);
                return st == kAuctionStarted || st == kAuctionCalculating ? 0 : st == kAuctionPre ? 1 : 2;
            };
            std::stable_sort(shown.begin(), shown.end(), [&](const Auction& x, const Auction& y) {
                if (rank(x) != rank(y)) return rank(x) < rank(y);
                if (rank(x) == 0) return x.endAt < y.endAt;
                if (rank(x) == 2) return x.resultAt > y.resultAt;
                return false;
            });
            Json auctions = Json::array();
            for (const Auction& a : shown)
                auctions.push_back(AuctionJson(s, a, now));
            Json mine = Json::array();
            for (const auto& row :
                 s.Query("SELECT auction_id, SUM(quantity), SUM(success_quantity) FROM auction_bids "
                         "WHERE user_id = ? AND cancelled = 0 GROUP BY auction_id ORDER BY auction_id",
                         {call.UserId()}))
                mine.push_back({{"auction_item_id", row.Int(0)},
                                {"bidding_count", row.Int(1)},
                                {"success_count", row.Int(2)}});
            j["auction_info_list"] = auctions;
            j["user_info_list"] = mine;
        });
        return JsonReply(j);
    });

    router.Add("GET", R"(/auction/(\d+))", {}, [&ctx](Call& call) {
        int64_t auctionId = call.PathId(1);
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            CurrentAuction(s, auctionId);
            Json bids = Json::array();
            for (const auto& row :
                 s.Query(std::string(kBidColumns) +
                             "WHERE auction_id = ? AND user_id = ? AND cancelled = 0 ORDER BY id",
                         {auctionId, call.UserId()}))
                bids.push_back(BidJson(row));
            j["user_bids"] = bids;
        });
        return JsonReply(j);
    });

    RegisterBidRoutes(router, ctx);

    router.Add("GET", "/shops/history/auction", {}, [&ctx](Call& call) {
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            for (const auto& row :
                 s.Query("SELECT b.success_quantity, b.paid, a.card_id, b.updated_at FROM auction_bids b "
                         "JOIN auctions a ON a.id = b.auction_id WHERE b.user_id = ? AND "
                         "b.success_quantity > 0 ORDER BY b.updated_at DESC, b.id DESC",
                         {call.UserId()}))
                list.push_back({{"success_quantity", row.Int(0)},
                                {"price", row.Int(1)},
                                {"card_id", row.Int(2)},
                                {"updated_at", IsoTime(row.Int(3))}});
        });
        return JsonReply(list);
    });
}

} // namespace Tallowmere::Server
