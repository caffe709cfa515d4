/*
 * Lets many clients spend and earn for the same players at once and checks that no ARK or gacha
 * points appear or vanish. It first reads each player's balance, an open auction and the sendable
 * copies through the first port. Then every client thread picks random players and operations and
 * books what each successful answer says into shared per-player deltas under one mutex. Once all
 * threads have been joined, each balance is read back through every port and compared with its
 * start plus its delta.
 */
#include "MoneyRace.h"

#include "LoadClient.h"

#include <atomic>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

namespace Tallowmere::Load {

namespace {

using nlohmann::json;

// The answers do not say from which of the two kinds of ARK a price was taken, so only the sum can
// be checked.
struct Balance {
    double ark = 0; // free and paid together, in units of 0.5
    int64_t gacha = 0;
};

// Opens a connection of its own for each call, so it can ask any port. Anything but a 200 with a
// JSON object gives nullopt: parse is told not to throw and returns a discarded value, which is
// not an object.
std::optional<Balance> BalanceOf(int port, const RacePlayer& p) {
    Connection c(port);
    std::string body;
    if (c.Request("GET", "/users/me", p.token, "", &body) != 200) return std::nullopt;
    json j = json::parse(body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const json& d = j["draw_points"];
    return Balance{d["free_ark"].get<double>() + d["paid_ark"].get<double>(),
                   d["gacha_points"].get<int64_t>()};
}

// What the race needs to bid: the price when the list was read and the amount of one step down. It
// is read once and not changed afterwards, so the threads share it without a lock.
struct Auction {
    int64_t id = 0, price = 0, step = 0;
};

// An auction that takes bids now and for a good while yet.
std::optional<Auction> OpenAuction(int port, const RacePlayer& p) {
    Connection c(port);
    std::string body;
    if (c.Request("GET", "/auction/list", p.token, "", &body) != 200) return std::nullopt;
    json j = json::parse(body, nullptr, false);
    // The price must be above one step, because the race bids one step below it: 100 with a step
    // of 10 gives a bid of 90, while 10 with a step of 10 would give 0.
    for (const auto& a : j["auction_info_list"])
        if (a["status"] == 2 && a["current_price"].get<int64_t>() > a["decrease_amount"].get<int64_t>())
            return Auction{a["auction_item_id"], a["current_price"], a["decrease_amount"]};
    return std::nullopt;
}

} // namespace

RaceOutcome RunMoneyRace(const std::vector<int>& ports, const std::vector<RacePlayer>& players, int clients,
                         int operations, unsigned seed) {
    // Needs at least one port and two players: index 0 of both is used directly, and sending a
    // card needs somebody else to send it to.
    RaceOutcome out;
    std::vector<Balance> start(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
        auto b = BalanceOf(ports[0], players[i]);
        // Without a starting balance nothing can be checked later, so the race ends here before
        // any request that changes something.
        if (!b) {
            out.problems.push_back("no balance for player " + players[i].userId);
            return out;
        }
        start[i] = *b;
    }
    auto auction = OpenAuction(ports[0], players[0]);
    // The copies each player may send, shared out as the race goes.
    std::vector<std::vector<int64_t>> copies(players.size());
    // A player whose list cannot be read simply has no copies, and the turns that would send one
    // are skipped.
    for (size_t i = 0; i < players.size(); ++i) {
        Connection c(ports[0]);
        std::string body;
        if (c.Request("GET", "/cards/send", players[i].token, "", &body) == 200)
            for (const auto& copy : json::parse(body, nullptr, false))
                copies[i].push_back(copy["unique_id"].get<int64_t>());
    }
    // Guards arkDelta, gachaDelta and the copies lists. It is never held during a request, so it
    // does not keep the clients from reaching the server at the same time.
    std::mutex mutex;
    std::vector<double> arkDelta(players.size());
    std::vector<int64_t> gachaDelta(players.size());
    std::atomic<int64_t> answered{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&, t] {
            // Each client has its own generator, seeded with seed + t, so its random numbers
            // repeat from run to run; the order in which the server meets the requests does not.
            std::mt19937 random(seed + static_cast<unsigned>(t));
            int port = ports[static_cast<size_t>(t) % ports.size()];
            auto conn = std::make_unique<Connection>(port);
            // Books a change only after the server has confirmed it, so a refused request leaves
            // the expected balance as it was.
            auto note = [&](size_t who, double ark, int64_t gacha) {
                std::lock_guard lock(mutex);
                arkDelta[who] += ark;
                gachaDelta[who] += gacha;
            };
            for (int op = 0; op < operations; ++op) {
                if (!conn->Open()) conn = std::make_unique<Connection>(port);
                // Players are not tied to clients: several threads can act for the same player at
                // the same moment, which is the case the race is about.
                size_t who = random() % players.size();
                const RacePlayer& p = players[who];
                std::string body;
                int status = 0;
                switch (random() % 7) {
                case 0: // a potion for 50 ARK
                    status = conn->Request("POST", "/shops/1/1", p.token, "", &body);
                    if (status == 200) note(who, -50, 0);
                    break;
                // Two steps: the order returns a payment key, and only the capture of that key
                // adds ARK. So nothing is booked after the first answer, and the quantity comes
                // from the second. The capture is sent without a player's token.
                case 1: { // an ARK pack, paid through the gateway
                    status = conn->Request("POST", "/shops/ark/1", p.token, "", &body);
                    json j = json::parse(body, nullptr, false);
                    if (status != 200 || !j.is_object() || j["payment_key"] == "") break;
                    status = conn->Request("POST", "/payments/capture", "",
                                           json{{"payment_key", j["payment_key"]}}.dump(), &body);
                    if (status == 200) note(who, json::parse(body)["quantity"].get<double>(), 0);
                    break;
                }
                case 2: // a draw for 30 gacha points
                    status = conn->Request("POST", "/gacha/2/1", p.token, "", &body);
                    if (status == 200) note(who, 0, -30);
                    break;
                case 3: { // a bid one step below the price, sometimes raised to the price
                    if (!auction) break;
                    int64_t price = auction->price - auction->step;
                    status = conn->Request("POST", fmt::format("/auction/bids/{}", auction->id), p.token,
                                           json{{"price", price}, {"quantity", 1}}.dump(), &body);
                    if (status != 200) break;
                    // The full bid is booked at once and a successful raise books only the
                    // difference. With price 100 and step 10 that is -90, then -10, together the
                    // raised price of 100.
                    json bid = json::parse(body)["bid"];
                    note(who, -static_cast<double>(bid["price"].get<int64_t>()), 0);
                    if (random() % 2) {
                        status = conn->Request(
                            "PUT",
                            fmt::format("/auction/bids/{}/{}", auction->id, bid["bids_id"].get<int64_t>()),
                            p.token, json{{"price", auction->price}}.dump(), &body);
                        if (status == 200) note(who, -static_cast<double>(auction->price - price), 0);
                    }
                    break;
                }
                case 4: { // a copy to another player
                    int64_t copy = 0;
                    {
                        // The copy leaves the list before it is sent, so two clients acting for
                        // the same player never send the same one. It is not put back if the
                        // server refuses, and copies received during the race are not sent on.
                        std::lock_guard lock(mutex);
                        if (!copies[who].empty()) {
                            copy = copies[who].back();
                            copies[who].pop_back();
                        }
                    }
                    if (copy == 0) break;
                    // Picks anyone but the sender. With 4 players and who = 2 the sum is 3, 4 or
                    // 5, which modulo 4 gives 3, 0 or 1.
                    size_t to = (who + 1 + random() % (players.size() - 1)) % players.size();
                    status = conn->Request("POST", fmt::format("/cards/send/{}/{}", copy, players[to].userId),
                                           p.token, "{}", &body);
                    // Only the sender's balance changes, by the fee the answer names.
                    if (status == 200)
                        note(who, -json::parse(body)["card_data"]["send_fee"].get<double>(), 0);
                    break;
                }
                case 5: // the spare bronze copies into ARK
                    status = conn->Request("DELETE", "/shops/convert", p.token, "", &body);
                    if (status == 200) note(who, json::parse(body)["total_ark"].get<double>(), 0);
                    break;
                default: // a read among the writes
                    status = conn->Request("GET", "/users/me", p.token, "", &body);
                    break;
                }
                if (status >= 200 && status < 300)
                    ++answered;
                else if (status >= 400 && status < 500)
                    ++refused;
                else if (status != 0 || !body.empty())
                    ++failed;
            }
        });
    // All threads must be done before the balances are read, or a change could be on the server
    // and not yet in the deltas.
    for (auto& t : threads)
        t.join();
    out.answered = answered;
    out.refused = refused;
    out.failed = failed;
    for (size_t i = 0; i < players.size(); ++i) {
        // Read back through every port: each process must see the same books.
        for (int port : ports) {
            auto b = BalanceOf(port, players[i]);
            if (!b) {
                out.problems.push_back("no balance for player " + players[i].userId);
                continue;
            }
            double ark = start[i].ark + arkDelta[i];
            int64_t gacha = start[i].gacha + gachaDelta[i];
            // ARK is a floating-point sum and gets a tiny tolerance, far below its unit of 0.5;
            // gacha points are integers and must match exactly.
            if (std::abs(b->ark - ark) > 1e-6 || b->gacha != gacha)
                out.problems.push_back(
                    fmt::format("player {} on port {}: ARK {} (answers say {}), gacha points {} "
                                "(answers say {})",
                                players[i].userId, port, b->ark, ark, b->gacha, gacha));
        }
    }
    return out;
}

} // namespace Tallowmere::Load
