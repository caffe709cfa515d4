/*
 * Quotes, carries out and lists transfers of single card copies between players. The two quoting
 * routes and the POST share SendableCopy for the checks on the copy and SendJson for the answer,
 * so a quote and the finished sending have the same shape. The POST adds the deck check, charges
 * the sender through one WalletEntry, credits the receiver through another and hands over the
 * copy, all in a single storage.Write. The card_sends row it leaves there is what HistoryJson
 * later reads for both sides.
 */
#include "CardSending.h"

#include "Auctions.h"
#include "MasterData.h"
#include "Players.h"
#include "Wallet.h"

namespace Tallowmere::Server {

namespace {

struct Copy {
    int64_t uniqueId = 0, cardId = 0, serial = 0;
    int rarity = 0;
};

// The caller's copy, which must be one that can be sent; 404 / 409 otherwise.
Copy SendableCopy(ServerContext& ctx, SqlSession& s, int64_t userId, int64_t uniqueId) {
    // The owner is part of the condition, so another player's copy gives the same 404 as one that
    // does not exist.
    auto row = s.QueryOne(
        "SELECT unique_id, card_id, serial_number FROM card_copies WHERE unique_id = ? AND user_id = ?",
        {uniqueId, userId});
    if (!row) Fail(404, {"そのカードは持っていません。", "You do not own that copy."});
    Copy c{row->Int(0), row->Int(1), row->Int(2), 0};
    const MasterCard* card = ctx.master.Card(static_cast<int>(c.cardId));
    // Without a master entry the rarity is 0, and the range check below decides about such a card.
    c.rarity = card ? card->rarity : 0;
    // The bounds also limit the values that FeeFor uses as an index into sendFee.
    if (c.rarity <= kBronze || c.rarity > kLegend)
        Fail(409, {"このカードは送れません。", "This card cannot be sent."});
    return c;
}

// Expects a copy that came through SendableCopy, since the rarity is used as an index unchecked.
double FeeFor(const ServerContext& ctx, const Copy& c) {
    return static_cast<double>(ctx.rules.sendFee[c.rarity]);
}

struct Receiver {
    int64_t id = 0;
    std::string name;
    int64_t iconVersion = 0;
};

// Tests for the sender's own id before the lookup, because that id does exist and would otherwise
// be found as a valid receiver.
Receiver FindReceiver(SqlSession& s, int64_t senderId, int64_t targetId) {
    if (targetId == senderId)
        Fail(409, {"自分にはカードを送れません。", "You cannot send a card to yourself."});
    auto row = s.QueryOne("SELECT id, display_name, icon_version FROM users WHERE id = ?", {targetId});
    if (!row) Fail(404, {"ユーザーが見つかりませんでした。", "No player has that user id."});
    return {row->Int(0), row->Text(1), row->Int(2)};
}

// The ARK balance is the caller's, never that of who, and is read afresh at each call. The quotes
// call this with nothing spent; the POST calls it after SpendArk.
Json SendJson(ServerContext& ctx, SqlSession& s, int64_t userId, const Copy& c, const Receiver& who) {
    ArkBalance ark = ArkOf(s, userId, ctx.clock.Now());
    return {{"card_data",
             {{"card_id", c.cardId},
              {"unique_id", c.uniqueId},
              {"serial_number", c.serial},
              {"paid_ark", ark.paid},
              {"free_ark", ark.free},
              {"send_fee", FeeFor(ctx, c)}}},
            {"user",
             {{"user_id", who.id},
              {"display_name", who.name},
              {"icon_uri", IconUri(ctx, who.id, who.iconVersion)}}}};
}

// Lists one side of card_sends, highest history id first. The join picks the other party: the
// receiver for sent cards, the sender for received ones, and that player becomes "target". Being
// an inner join, it drops a row whose other party is no longer in users.
Json HistoryJson(ServerContext& ctx, SqlSession& s, int64_t userId, bool sent) {
    Json list = Json::array();
    std::string sql =
        std::string("SELECT c.history_id, c.card_id, c.created_at, u.id, u.display_name, u.icon_version, "
                    "c.unique_id, c.serial_number, c.fee FROM card_sends c JOIN users u ON u.id = ") +
        (sent ? "c.to_user WHERE c.from_user = ?" : "c.from_user WHERE c.to_user = ?") +
        " ORDER BY c.history_id DESC";
    for (const auto& row : s.Query(sql, {userId})) {
        Json j{{"history_id", row.Int(0)},
               {"user_id", userId},
               {"card_id", row.Int(1)},
               {"unique_id", row.Int(6)},
               {"serial_number", row.Int(7)},
               {"created_at", IsoTime(row.Int(2))},
               {"target",
                {{"user_id", row.Int(3)},
                 {"icon_uri", IconUri(ctx, row.Int(3), row.Int(5))},
                 {"display_name", row.Text(4)}}}};
        // Only the sender's list shows the fee; the receiver did not pay it.
        if (sent) j["send_fee"] = row.Real(8);
        list.push_back(j);
    }
    return list;
}

} // namespace

// The handlers keep a reference to ctx, so ctx must outlive the router.
void RegisterCardSendingRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/cards/send", {}, [&ctx](Call& call) {
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            for (const auto& row :
                 s.Query("SELECT unique_id, serial_number, card_id FROM card_copies WHERE user_id = ? "
                         "ORDER BY card_id, serial_number",
                         {call.UserId()})) {
                const MasterCard* card = ctx.master.Card(static_cast<int>(row.Int(2)));
                // Rarity comes from the master data, not from the table, so the filter runs here
                // instead of in the SQL.
                if (!card || card->rarity <= kBronze) continue;
                list.push_back(
                    {{"unique_id", row.Int(0)}, {"serial_number", row.Int(1)}, {"card_id", row.Int(2)}});
            }
        });
        return JsonReply(list);
    });

    router.Add("GET", R"(/cards/send/(\d+))", {}, [&ctx](Call& call) {
        int64_t uniqueId = call.PathId(1);
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            Copy c = SendableCopy(ctx, s, call.UserId(), uniqueId);
            Player me = LoadPlayer(s, call.UserId());
            // With no receiver chosen yet, the caller's own profile fills the "user" part.
            j = SendJson(ctx, s, me.id, c, {me.id, me.displayName, me.iconVersion});
        });
        return JsonReply(j);
    });

    // Quotes for a chosen receiver. It does not look at the decks, so the POST can still refuse a
    // copy quoted here.
    router.Add("GET", R"(/cards/send/(\d+)/(\d+))", {}, [&ctx](Call& call) {
        int64_t uniqueId = call.PathId(1), targetId = call.PathId(2);
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            Copy c = SendableCopy(ctx, s, call.UserId(), uniqueId);
            j = SendJson(ctx, s, call.UserId(), c, FindReceiver(s, call.UserId(), targetId));
        });
        return JsonReply(j);
    });

    RouteOptions body;
    body.maxBody = 1024;
    router.Add("POST", R"(/cards/send/(\d+)/(\d+))", body, [&ctx](Call& call) {
        int64_t uniqueId = call.PathId(1), targetId = call.PathId(2);
        // The receiver comes again in the body ({"target_id": ...}); when it is there it must agree.
        CheckBodyMatchesPath(call, "target_id", targetId);
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            int64_t me = call.UserId(), now = ctx.clock.Now();
            Copy c = SendableCopy(ctx, s, me, uniqueId);
            Receiver to = FindReceiver(s, me, targetId);
            // Counted before the move, so it still includes the copy being sent.
            int64_t owned = s.QueryInt("SELECT COUNT(*) FROM card_copies WHERE user_id = ? AND card_id = ?",
                                       {me, c.cardId});
            // Decks name card ids, not copies, and can share copies, so the largest need of any
            // one deck counts, not the sum. With decks using 2 and 1 of a card, needed is 2: an
            // owner of 3 may send one, an owner of 2 may not. A card in no deck gives 0.
            int64_t needed =
                s.QueryInt("SELECT COALESCE(MAX(n), 0) FROM (SELECT COUNT(*) AS n FROM deck_cards dc JOIN "
                           "decks d ON d.id = dc.deck_id WHERE d.user_id = ? AND dc.card_id = ? GROUP BY "
                           "dc.deck_id) per_deck",
                           {me, c.cardId});
            if (owned - 1 < needed)
                Fail(409, {"デッキで使っているカードは送れません。",
                           "A card that one of your decks needs cannot be sent."});
            double fee = FeeFor(ctx, c);
            WalletEntry out(ctx, s, me, "card_send", "copy", c.uniqueId);
            out.SpendArk(fee);
            out.Cards(-1);
            // The row itself changes hands, which keeps unique_id and serial number; only the
            // owner and the time of acquisition change.
            s.Execute("UPDATE card_copies SET user_id = ?, acquired_at = ? WHERE unique_id = ?",
                      {to.id, now, c.uniqueId});
            // The receiver may already have a mark for this card from earlier copies, so an
            // existing row is set back to new.
            s.Execute("INSERT INTO card_marks (user_id, card_id, item_new) VALUES (?, ?, 1) ON CONFLICT "
                      "(user_id, card_id) "
                      "DO UPDATE SET item_new = 1",
                      {to.id, c.cardId});
            WalletEntry in(ctx, s, to.id, "card_receive", "copy", c.uniqueId);
            in.Cards(1);
            Json detail{{"unique_id", c.uniqueId},
                        {"card_id", c.cardId},
                        {"serial_number", c.serial},
                        {"from", me},
                        {"to", to.id},
                        {"fee", fee}};
            out.Detail(detail);
            in.Detail(detail);
            // The history id is the id of the sender's wallet entry, and this one row serves both
            // the sent and the received history.
            s.Execute("INSERT INTO card_sends (history_id, unique_id, card_id, serial_number, from_user, "
                      "to_user, fee, "
                      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                      {out.Id(), c.uniqueId, c.cardId, c.serial, me, to.id, fee, now});
            j = SendJson(ctx, s, me, c, to);
        });
        return JsonReply(j);
    });

    router.Add("GET", "/cards/history/send", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Read([&](SqlSession& s) { j = HistoryJson(ctx, s, call.UserId(), true); });
        return JsonReply(j);
    });
    router.Add("GET", "/cards/history/receive", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Read([&](SqlSession& s) { j = HistoryJson(ctx, s, call.UserId(), false); });
        return JsonReply(j);
    });
}

} // namespace Tallowmere::Server
