/*
 * Applies each change of a player's holdings to its table at once, while the entry gathers the
 * totals and the ARK moves in memory. Write then turns these into one history row and its move
 * rows, either from Id or from the destructor. After that, Move, AddTotals and Detail work on the
 * stored row instead, so changes made after Id still count in the same row. The functions after
 * the class methods read balances and inventory and claim seed names.
 */
#include "Wallet.h"

#include "Players.h"

#include <algorithm>
#include <exception>

namespace Tallowmere::Server {

void FailNotEnoughArk() {
    Fail(409, {"ARKが足りません。", "You do not have enough ARK."});
}

// The time is read once, so lots, expiry checks and the history row of one entry agree. The count
// of exceptions in flight is kept for the destructor to compare.
WalletEntry::WalletEntry(ServerContext& ctx, SqlSession& s, int64_t userId, std::string action,
                         std::string refKind, int64_t refId)
    : s_(s), userId_(userId), now_(ctx.clock.Now()), action_(std::move(action)), refKind_(std::move(refKind)),
      refId_(refId), uncaught_(std::uncaught_exceptions()) {}

WalletEntry::~WalletEntry() noexcept(false) {
    // Comparing counts, not just asking whether an exception is in flight, lets an entry created
    // during unwinding still write its row. Write may throw here, hence noexcept(false).
    if (!written_ && std::uncaught_exceptions() == uncaught_) Write();
}

int64_t WalletEntry::Id() {
    if (!written_) Write();
    return id_;
}

void WalletEntry::Write() {
    // Set before the statements run, so a failed insert is not tried again by the destructor.
    written_ = true;
    id_ = s_.QueryInt(
        "INSERT INTO economy_history (user_id, action, ref_kind, ref_id, free_ark, paid_ark, "
        "gacha_points, items, cards, detail, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "RETURNING id",
        {userId_, action_, refKind_, refId_, free_, paid_, gacha_, items_, cards_, detail_, now_});
    // The moves refer to the history row, so they can only follow once its id is known.
    for (const auto& [lot, delta] : moves_)
        s_.Execute("INSERT INTO ark_moves (history_id, lot_id, delta) VALUES (?, ?, ?)", {id_, lot, delta});
    moves_.clear();
}

void WalletEntry::Move(int64_t lotId, double delta) {
    if (written_)
        s_.Execute("INSERT INTO ark_moves (history_id, lot_id, delta) VALUES (?, ?, ?)", {id_, lotId, delta});
    else
        moves_.emplace_back(lotId, delta);
}

// The amounts are signed changes, added to the members before the row exists and to its columns
// afterwards.
void WalletEntry::AddTotals(double freeArk, double paidArk, int64_t gacha, int64_t items, int64_t cards) {
    if (written_) {
        s_.Execute("UPDATE economy_history SET free_ark = free_ark + ?, paid_ark = paid_ark + ?, "
                   "gacha_points = gacha_points + ?, items = items + ?, cards = cards + ? WHERE id = ?",
                   {freeArk, paidArk, gacha, items, cards, id_});
        return;
    }
    free_ += freeArk;
    paid_ += paidArk;
    gacha_ += gacha;
    items_ += items;
    cards_ += cards;
}

// With a free lot of 3 and a paid lot of 5, spending 4 empties the free lot, leaves 4 in the paid
// one and returns free 3, paid 1. The history totals get -3 and -1.
ArkAmounts WalletEntry::SpendArk(double amount) {
    ArkAmounts taken;
    if (amount <= 0) return taken;
    // A lot whose expiry equals the current time no longer counts as live.
    auto lots = s_.Query("SELECT id, ark_type, quantity FROM ark_lots WHERE user_id = ? AND expired_at > ? "
                         "AND quantity > 0 ORDER BY CASE WHEN ark_type = ? THEN 0 ELSE 1 END, expired_at, id",
                         {userId_, now_, int64_t{kFreeArk}});
    double have = 0;
    for (const auto& lot : lots)
        have += lot.Real(2);
    // The whole sum is checked before a lot is touched, so a refusal comes before the first
    // update.
    if (have + kArkEpsilon < amount) FailNotEnoughArk();
    double left = amount;
    for (const auto& lot : lots) {
        if (left <= kArkEpsilon) break;
        double quantity = lot.Real(2);
        double take = std::min(quantity, left);
        double rest = quantity - take;
        // A rounding remainder becomes exactly 0, so the emptied lot drops out of later queries
        // for quantity > 0.
        if (rest < kArkEpsilon) rest = 0;
        s_.Execute("UPDATE ark_lots SET quantity = ? WHERE id = ?", {rest, lot.Int(0)});
        Move(lot.Int(0), -take);
        (lot.Int(1) == kPaidArk ? taken.paid : taken.free) += take;
        left -= take;
    }
    AddTotals(-taken.free, -taken.paid, 0, 0, 0);
    return taken;
}

// A zero or negative amount makes no lot. Any type other than kPaidArk is counted as free in the
// totals.
void WalletEntry::GrantArk(int arkType, double amount, int64_t lifetime, const std::string& source) {
    if (amount <= 0) return;
    int64_t lot = s_.QueryInt("INSERT INTO ark_lots (user_id, ark_type, quantity, purchased_at, expired_at, "
                              "source) VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
                              {userId_, int64_t{arkType}, amount, now_, now_ + lifetime, source});
    Move(lot, amount);
    if (arkType == kPaidArk)
        AddTotals(0, amount, 0, 0, 0);
    else
        AddTotals(amount, 0, 0, 0, 0);
}

// If 3 was taken from lot A and then 1 from lot B, returning 2 puts 1 into B and 1 into A. This
// entry must carry the same refKind and refId itself, or its positive moves will not lower what a
// later call finds still held. The sum covers moves already stored, not those an unwritten entry
// still buffers.
ArkAmounts WalletEntry::ReturnArk(const std::string& refKind, int64_t refId, double amount) {
    ArkAmounts back;
    if (amount <= 0) return back;
    // What each lot still holds for (refKind, refId): the moves out minus what came back, the lot taken
    // from last first.
    auto held = s_.Query(
        "SELECT m.lot_id, -SUM(m.delta), l.ark_type, MAX(CASE WHEN m.delta < 0 THEN m.id ELSE 0 END) AS last "
        "FROM ark_moves m JOIN economy_history h ON h.id = m.history_id JOIN ark_lots l ON l.id = m.lot_id "
        "WHERE h.user_id = ? AND h.ref_kind = ? AND h.ref_id = ? GROUP BY m.lot_id, l.ark_type "
        "HAVING -SUM(m.delta) > ? ORDER BY last DESC",
        {userId_, refKind, refId, kArkEpsilon});
    double left = amount;
    for (const auto& lot : held) {
        if (left <= kArkEpsilon) break;
        double give = std::min(lot.Real(1), left);
        s_.Execute("UPDATE ark_lots SET quantity = quantity + ? WHERE id = ?", {give, lot.Int(0)});
        Move(lot.Int(0), give);
        (lot.Int(2) == kPaidArk ? back.paid : back.free) += give;
        left -= give;
    }
    // Less than the amount may have gone back, so the totals use what the lots really received.
    AddTotals(back.free, back.paid, 0, 0, 0);
    return back;
}

void WalletEntry::GachaPoints(int64_t delta) {
    if (delta == 0) return;
    // Check and change are one statement, so no other write can come between them. With 5 points
    // and a delta of -6 the condition fails, no row is updated and the call is refused.
    if (s_.Execute("UPDATE users SET gacha_points = gacha_points + ? WHERE id = ? AND gacha_points + ? >= 0",
                   {delta, userId_, delta}) == 0)
        Fail(409, {"ガチャポイントが足りません。", "You do not have enough gacha points."});
    AddTotals(0, 0, delta, 0, 0);
}

// Gaining an item creates its inventory row or adds to it. Taking one needs an existing row with
// enough in it, so an item never held is refused like one held in too small a number. The history
// total sums over all item ids: +2 of one and -2 of another give 0.
void WalletEntry::Items(int64_t itemId, int64_t delta) {
    if (delta == 0) return;
    if (delta > 0)
        s_.Execute(
            "INSERT INTO inventory (user_id, item_id, quantity) VALUES (?, ?, ?) "
            "ON CONFLICT (user_id, item_id) DO UPDATE SET quantity = inventory.quantity + excluded.quantity",
            {userId_, itemId, delta});
    else if (s_.Execute("UPDATE inventory SET quantity = quantity + ? WHERE user_id = ? AND item_id = ? "
                        "AND quantity + ? >= 0",
                        {delta, userId_, itemId, delta}) == 0)
        Fail(409, {"そのアイテムを持っていません。", "You do not have that item."});
    AddTotals(0, 0, 0, delta, 0);
}

void WalletEntry::Cards(int64_t delta) {
    if (delta != 0) AddTotals(0, 0, 0, 0, delta);
}

// A later call replaces the earlier detail; nothing is merged.
void WalletEntry::Detail(const nlohmann::json& detail) {
    if (written_)
        s_.Execute("UPDATE economy_history SET detail = ? WHERE id = ?", {detail.dump(), id_});
    else
        detail_ = detail.dump();
}

bool ClaimSeed(SqlSession& s, const std::string& name, int64_t now) {
    if (s.QueryInt("SELECT COUNT(*) FROM content_seeds WHERE name = ?", {name}) > 0) return false;
    // Two callers may both have counted 0 above. The conflict clause lets one insert the name, and
    // the other changes no row and gets false.
    return s.Execute(
               "INSERT INTO content_seeds (name, created_at) VALUES (?, ?) ON CONFLICT (name) DO NOTHING",
               {name, now}) > 0;
}

Json BalanceJson(ServerContext& ctx, SqlSession& s, int64_t userId) {
    ArkBalance ark = ArkOf(s, userId, ctx.clock.Now());
    return {{"gacha_points", s.QueryInt("SELECT gacha_points FROM users WHERE id = ?", {userId})},
            {"paid_ark", ark.paid},
            {"free_ark", ark.free}};
}

// Items leaves a used-up item's row at quantity 0, so the filter is needed to hide it.
std::vector<std::pair<int64_t, int64_t>> InventoryOf(SqlSession& s, int64_t userId) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& row : s.Query(
             "SELECT item_id, quantity FROM inventory WHERE user_id = ? AND quantity > 0 ORDER BY item_id",
             {userId}))
        out.emplace_back(row.Int(0), row.Int(1));
    return out;
}

} // namespace Tallowmere::Server
