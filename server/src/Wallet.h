#pragma once
// Every change of what a player holds in the economy (ARK, gacha points, items, cards) goes through one
// WalletEntry: a row of economy_history that carries the totals of the change, and for ARK one move per lot
// touched. Used inside a write transaction, so a refusal (Fail) anywhere rolls back the row and every
// change with it: nothing is created or lost half-way.
//
// ARK is taken from the player's live lots, free lots before paid ones and the soonest expiry first in
// each kind; a hold that is given back (a cancelled or unsuccessful auction bid) returns to the lots it
// came from, the last taken first.
#include "Context.h"
#include "Router.h"

#include <string>

namespace Tallowmere::Server {

struct ArkAmounts {
    double free = 0, paid = 0;
    double Total() const { return free + paid; }
};

// Amounts are compared with this slack (they are whole or half ARK, exact in binary).
constexpr double kArkEpsilon = 1e-6;

[[noreturn]] void FailNotEnoughArk();

class WalletEntry {
public:
    // The history row of one action; `refKind`/`refId` name what it belongs to ("bid", 12). The row is
    // written once, with its totals and its moves, when the entry ends (or when its id is asked for),
    // not inserted first and updated with every change: on a shared database each update would conflict
    // with the other writers of the moment. An entry left by an exception writes nothing (the
    // transaction is rolled back anyway).
    WalletEntry(ServerContext& ctx, SqlSession& s, int64_t userId, std::string action,
                std::string refKind = {}, int64_t refId = 0);
    ~WalletEntry() noexcept(false);
    WalletEntry(const WalletEntry&) = delete;
    WalletEntry& operator=(const WalletEntry&) = delete;

    // Writes the row now (when it is not yet) and gives its id.
    int64_t Id();
    int64_t UserId() const { return userId_; }

    // Takes `amount` ARK; 409 "not enough ARK" when the live lots hold less.
    ArkAmounts SpendArk(double amount);
    // Adds a new lot of `arkType` (kFreeArk / kPaidArk) that lives `lifetime` seconds.
    void GrantArk(int arkType, double amount, int64_t lifetime, const std::string& source);
    // Gives back up to `amount` of what the entries of (refKind, refId) of this player took and did not get
    // back yet, into the same lots. Returns what went back.
    ArkAmounts ReturnArk(const std::string& refKind, int64_t refId, double amount);

    // Adds (or takes, when negative) gacha points; 409 when the player would fall below 0.
    void GachaPoints(int64_t delta);
    // Adds (or takes) items; 409 when the player would fall below 0.
    void Items(int64_t itemId, int64_t delta);
    // Records a change of card copies made by the caller (GrantCard, a transfer, a deletion).
    void Cards(int64_t delta);
    void Detail(const nlohmann::json& detail);

private:
    void AddTotals(double freeArk, double paidArk, int64_t gacha, int64_t items, int64_t cards);
    void Move(int64_t lotId, double delta);
    void Write();
    SqlSession& s_;
    int64_t userId_;
    int64_t id_ = 0;
    int64_t now_;
    std::string action_, refKind_;
    int64_t refId_;
    double free_ = 0, paid_ = 0;
    int64_t gacha_ = 0, items_ = 0, cards_ = 0;
    std::string detail_;
    std::vector<std::pair<int64_t, double>> moves_; // lot, delta, until the row is written
    bool written_ = false;
    int uncaught_;
};

// What the player holds now: {"gacha_points", "paid_ark", "free_ark"}, as in the player record.
Json BalanceJson(ServerContext& ctx, SqlSession& s, int64_t userId);

// True the first time it is asked for `name` (and remembers it): content made once at first start.
bool ClaimSeed(SqlSession& s, const std::string& name, int64_t now);

// The text of the caller's language from a (ja, en) pair of columns.
inline std::string InLang(const std::string& lang, const std::string& ja, const std::string& en) {
    return lang == "en" ? en : ja;
}

// The player's items with a quantity above 0, in item order: item_id, quantity.
std::vector<std::pair<int64_t, int64_t>> InventoryOf(SqlSession& s, int64_t userId);

} // namespace Tallowmere::Server
