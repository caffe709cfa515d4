/*
 * Runs the shops, the use of items, the conversion of spare bronze cards and the purchase of ARK.
 * What changes a player's holdings happens inside one storage write, with a WalletEntry recording
 * it; a failed check leaves through Fail, so steps already taken in that write are given up with
 * it. Goods are bought with ARK in a single request. ARK itself takes two: one opens a payment and
 * returns its key, and the capture with that key grants the ARK.
 */
#include "Shops.h"

#include "Auctions.h"
#include "Collection.h"
#include "Crypto.h"
#include "MasterData.h"
#include "Pictures.h"
#include "Players.h"
#include "Wallet.h"

#include <map>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

namespace {

// Values of shop_items.item_type, copied into item_purchases on a sale. A new kind needs its own
// branch in the purchase route, which otherwise refuses it.
constexpr int kCardGoods = 1, kItemGoods = 2, kGachaPointGoods = 3;
constexpr int64_t kGachaPouchItem = 3; // its picture stands for gacha points in the shops
constexpr int64_t kDay = 24 * 3600;

// Has the same path form as the icon route in RegisterItemRoutes, so the two must change together.
std::string ItemIconUri(const ServerContext& ctx, int64_t itemId) {
    return ctx.pictureBase + "/items/icons/" + std::to_string(itemId) + ".png";
}

// Gacha points borrow the pouch's picture and ignore their own item id. Cards and unknown kinds
// get an empty string.
std::string GoodsIconUri(const ServerContext& ctx, int itemType, int64_t itemId) {
    if (itemType == kItemGoods) return ItemIconUri(ctx, itemId);
    if (itemType == kGachaPointGoods) return ItemIconUri(ctx, kGachaPouchItem);
    return "";
}

// Expects the end time in the column right after the start. The start is inclusive and the end
// exclusive: a sale from 100 to 200 is open at 100 and closed at 200. A null end means that it
// stays open.
bool OpenAt(const SqlRow& row, size_t startColumn, int64_t now) {
    return row.Int(startColumn) <= now && (row.IsNull(startColumn + 1) || now < row.Int(startColumn + 1));
}

// ShopJson reads these by position, and OpenAt is given column 6 for start_at. A column added in
// the middle would shift both.
constexpr const char* kShopColumns = "SELECT shop_id, shop_type, name_ja, name_en, description_ja, "
                                     "description_en, start_at, end_at FROM shops ";

// Leaves end_date out when the shop has no end.
Json ShopJson(const SqlRow& row, const std::string& lang) {
    Json j;
    j["shop_id"] = row.Int(0);
    j["shop_type"] = row.Int(1);
    j["name"] = InLang(lang, row.Text(2), row.Text(3));
    j["description"] = InLang(lang, row.Text(4), row.Text(5));
    if (!row.IsNull(7)) j["end_date"] = IsoTime(row.Int(7));
    return j;
}

// Read by position in ShopItemJson and the purchase route: 10 and 11 are the sale window, 12 is
// the limit, which may be null.
constexpr const char* kShopItemColumns =
    "SELECT shop_item_id, shop_id, item_type, item_id, quantity, price, name_ja, name_en, description_ja, "
    "description_en, start_at, end_at, purchase_limit FROM shop_items ";

// Counts purchases, not pieces: buying a bundle of 10 potions once counts as 1 towards the limit.
int64_t PurchasedCount(SqlSession& s, int64_t userId, int64_t shopItemId) {
    return s.QueryInt("SELECT COUNT(*) FROM item_purchases WHERE user_id = ? AND shop_item_id = ?",
                      {userId, shopItemId});
}

// Needs the session and the call because a limited item also shows how often this player has
// bought it. Unlimited items skip that query and leave both fields out.
Json ShopItemJson(ServerContext& ctx, SqlSession& s, const SqlRow& row, const Call& call) {
    Json j;
    j["shop_item_id"] = row.Int(0);
    j["shop_id"] = row.Int(1);
    j["item_id"] = row.Int(3);
    j["item_type"] = row.Int(2);
    j["quantity"] = row.Int(4);
    j["price"] = row.Int(5);
    j["name"] = InLang(call.Lang(), row.Text(6), row.Text(7));
    j["description"] = InLang(call.Lang(), row.Text(8), row.Text(9));
    j["icon_uri"] = GoodsIconUri(ctx, static_cast<int>(row.Int(2)), row.Int(3));
    if (!row.IsNull(11)) j["end_date"] = IsoTime(row.Int(11));
    if (!row.IsNull(12)) {
        j["purchase_limit"] = row.Int(12);
        j["purchased"] = PurchasedCount(s, call.UserId(), row.Int(0));
    }
    return j;
}

// Spare bronze copies: those beyond what the player's fullest deck holds of each card, so that no deck
// loses a card it is built from.
std::map<int64_t, int64_t> SpareBronze(ServerContext& ctx, SqlSession& s, int64_t userId) {
    // The inner query counts the copies of a card in each deck and the outer one takes the highest
    // count, since decks can share copies: decks with 2 and 3 of a card need 3, not 5.
    std::map<int64_t, int64_t> inDecks;
    for (const auto& row : s.Query(
             "SELECT card_id, MAX(n) FROM (SELECT dc.deck_id, dc.card_id, COUNT(*) AS n FROM deck_cards dc "
             "JOIN decks d ON d.id = dc.deck_id WHERE d.user_id = ? GROUP BY dc.deck_id, dc.card_id) "
             "per_deck "
             "GROUP BY card_id",
             {userId}))
        inDecks[row.Int(0)] = row.Int(1);
    std::map<int64_t, int64_t> spare;
    for (const auto& row :
         s.Query("SELECT card_id, COUNT(*) FROM card_copies WHERE user_id = ? GROUP BY card_id", {userId})) {
        // Cards that the master data does not know are left out, so they are never converted.
        const MasterCard* card = ctx.master.Card(static_cast<int>(row.Int(0)));
        if (!card || card->rarity != kBronze) continue;
        // For a card in no deck the map lookup gives 0, which makes all its copies spare. With 5
        // owned and 3 needed, 2 are spare; a result of zero or less is not listed.
        int64_t n = row.Int(1) - inDecks[row.Int(0)];
        if (n > 0) spare[row.Int(0)] = n;
    }
    return spare;
}

// Serves both the preview and the conversion itself, so the two use the same sum. With 2 spare
// copies of one card and 1 of another, the total is 3 cards, times the ARK rate of the rules.
Json ConversionJson(ServerContext& ctx, const std::map<int64_t, int64_t>& spare) {
    int64_t cards = 0;
    for (const auto& [id, n] : spare)
        cards += n;
    return {{"total_cards", cards}, {"total_ark", static_cast<double>(cards) * ctx.rules.bronzeArk}};
}

// A payment row as read by FindPayment; state may differ from the stored one, as an open payment
// past its time is shown as expired.
struct Payment {
    int64_t id = 0, userId = 0, quantity = 0, price = 0, expiresAt = 0;
    std::string state;
};

// Finds a payment by the MAC of its key, as the row does not hold the key itself. The "payment:"
// prefix must be the same here and where the payment is opened, or no key would match.
Payment FindPayment(ServerContext& ctx, SqlSession& s, const std::string& key) {
    auto row =
        s.QueryOne("SELECT id, user_id, quantity, price, state, expires_at FROM payments WHERE key_hash = ?",
                   {ctx.key.Mac("payment:" + key)});
    if (!row) Fail(404, {"決済が見つかりません。", "No such payment."});
    // The struct has expiresAt before state, hence column 5 before column 4.
    Payment p{row->Int(0), row->Int(1), row->Int(2), row->Int(3), row->Int(5), row->Text(4)};
    // Changes the copy in memory only; the row stays open. A payment is expired from the second
    // expires_at names, not the one after.
    if (p.state == "open" && p.expiresAt <= ctx.clock.Now()) p.state = "expired";
    return p;
}

Json PaymentJson(const Payment& p) {
    return {{"state", p.state},
            {"quantity", p.quantity},
            {"price", p.price},
            {"expires_at", IsoTime(p.expiresAt)}};
}

// The player's inventory, the use of one item, and the item pictures.
void RegisterItemRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/items/list", {}, [&ctx](Call& call) {
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            for (const auto& row :
                 s.Query("SELECT i.item_id, v.quantity, i.name_ja, i.name_en, i.description_ja, "
                         "i.description_en FROM inventory v JOIN items i ON i.item_id = v.item_id "
                         "WHERE v.user_id = ? AND v.quantity > 0 ORDER BY i.item_id",
                         {call.UserId()}))
                list.push_back({{"item_id", row.Int(0)},
                                {"quantity", row.Int(1)},
                                {"icon_uri", ItemIconUri(ctx, row.Int(0))},
                                {"name", InLang(call.Lang(), row.Text(2), row.Text(3))},
                                {"description", InLang(call.Lang(), row.Text(4), row.Text(5))}});
        });
        return JsonReply(list);
    });

    // Uses up one piece of the item and answers with the player's new record. The pattern also
    // admits negative ids, which are looked up like the others.
    router.Add("PUT", R"(/items/(-?\d+))", {}, [&ctx](Call& call) {
        int64_t itemId = call.PathId(1);
        Json record;
        ctx.storage.Write([&](SqlSession& s) {
            auto item = s.QueryOne("SELECT effect, amount FROM items WHERE item_id = ?", {itemId});
            if (!item) Fail(404, {"そのアイテムはありません。", "No such item."});
            Player p = RefreshPlayer(ctx, s, call.UserId());
            WalletEntry entry(ctx, s, p.id, "item_use", "item", itemId);
            // The item is taken before its effect is known. The refusals below depend on the write
            // being undone as a whole to give it back.
            entry.Items(itemId, -1);
            std::string effect = item->Text(0);
            const int maxPoints = ctx.rules.maxBattlePoints;
            if (effect == "battle_points" || effect == "battle_points_full") {
                // Refuses instead of wasting the item on a player who has nothing to gain.
                if (p.battlePoints >= maxPoints)
                    Fail(409, {"バトルポイントはすでに満タンです。", "Your battle points are already full."});
                int before = p.battlePoints;
                if (effect == "battle_points") {
                    // An amount of zero or less in the items table still gives one point back.
                    for (int64_t i = 0; i < std::max<int64_t>(1, item->Int(1)); ++i)
                        ReturnBattlePoint(ctx, s, p.id);
                } else {
                    // Sets the maximum directly, whatever the player had, and clears bp_next_at
                    // with it.
                    s.Execute("UPDATE users SET battle_points = ?, bp_next_at = NULL WHERE id = ?",
                              {int64_t{maxPoints}, p.id});
                }
                // Reads the player again and records the real gain, which need not equal the
                // item's nominal amount.
                entry.Detail({{"battle_points", LoadPlayer(s, p.id).battlePoints - before}});
            } else if (effect == "gacha_points") {
                entry.GachaPoints(item->Int(1));
            } else {
                // Reached when the items table holds an effect that has no branch here. The log
                // names it for the operator, while the player keeps the item.
                spdlog::error("item {} has the unknown effect \"{}\"", itemId, effect);
                Fail(409, {"このアイテムは使えません。", "This item cannot be used."});
            }
            // Refreshes once more, as p still holds the values from before the effect.
            record = PlayerRecord(ctx, s, RefreshPlayer(ctx, s, p.id));
        });
        return JsonReply(record);
    });

    RouteOptions picture;
    // Pictures are open to callers without an account, unlike the two routes above, which use
    // call.UserId().
    picture.access = Access::Anyone;
    picture.api = false;
    router.Add("GET", R"(/items/icons/(\d+)\.png)", picture, [&ctx](Call& call) {
        int64_t itemId = call.PathId(1);
        ctx.storage.Read([&](SqlSession& s) {
            // The id is checked first, so that a picture is drawn only for an item that exists.
            if (s.QueryInt("SELECT COUNT(*) FROM items WHERE item_id = ?", {itemId}) == 0)
                Fail(404, {"そのアイテムはありません。", "No such item."});
        });
        Reply r;
        r.contentType = "image/png";
        r.body = ItemIconPng(itemId);
        return r;
    });
}

// The shop list, a single shop with its goods, and the purchase of one of them.
void RegisterShopListRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/shops", {}, [&ctx](Call& call) {
        Json list = Json::array();
        int64_t now = ctx.clock.Now();
        ctx.storage.Read([&](SqlSession& s) {
            // The sale window is checked here and not in the query, so that the three routes share
            // the rule in OpenAt.
            for (const auto& row : s.Query(std::string(kShopColumns) + "ORDER BY sort_order, shop_id"))
                if (OpenAt(row, 6, now)) list.push_back(ShopJson(row, call.Lang()));
        });
        return JsonReply(list);
    });

    router.Add("GET", R"(/shops/(\d+))", {}, [&ctx](Call& call) {
        int64_t shopId = call.PathId(1);
        int64_t now = ctx.clock.Now();
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            auto shop = s.QueryOne(std::string(kShopColumns) + "WHERE shop_id = ?", {shopId});
            // A shop outside its window answers like one that does not exist; the purchase route
            // below tells the two apart.
            if (!shop || !OpenAt(*shop, 6, now)) Fail(404, {"ショップが見つかりません。", "No such shop."});
            j = ShopJson(*shop, call.Lang());
            Json items = Json::array();
            // Goods have a window of their own inside the shop's, so an open shop can leave some
            // of them out.
            for (const auto& row : s.Query(std::string(kShopItemColumns) +
                                               "WHERE shop_id = ? ORDER BY sort_order, shop_item_id",
                                           {shopId}))
                if (OpenAt(row, 10, now)) items.push_back(ShopItemJson(ctx, s, row, call));
            j["shop_items"] = items;
        });
        return JsonReply(j);
    });

    // Checks the sale window and the limit, takes the price, hands over the goods and records the
    // purchase, in one write. The time is read once, so the checks and the recorded created_at
    // agree.
    router.Add("POST", R"(/shops/(\d+)/(\d+))", {}, [&ctx](Call& call) {
        int64_t shopId = call.PathId(1), shopItemId = call.PathId(2);
        int64_t now = ctx.clock.Now();
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            auto shop = s.QueryOne(std::string(kShopColumns) + "WHERE shop_id = ?", {shopId});
            // The shop id must match too: goods asked for under another shop's path are not found.
            auto item = s.QueryOne(std::string(kShopItemColumns) + "WHERE shop_item_id = ? AND shop_id = ?",
                                   {shopItemId, shopId});
            if (!shop || !item) Fail(404, {"商品が見つかりません。", "No such goods."});
            if (!OpenAt(*shop, 6, now) || !OpenAt(*item, 10, now)) {
                // One of the two windows is closed. If either has yet to begin, the answer is "not
                // yet", even when the other has already ended.
                if (item->Int(10) > now || shop->Int(6) > now)
                    Fail(409, {"この商品はまだ販売されていません。", "This is not on sale yet."});
                Fail(409, {"この商品の販売期間は終了しました。", "The sale of this has ended."});
            }
            // A null limit means no limit. With a limit of 2, the third purchase finds 2 rows and
            // is refused.
            if (!item->IsNull(12) && PurchasedCount(s, call.UserId(), shopItemId) >= item->Int(12))
                Fail(409, {"この商品の購入上限に達しました。", "You have bought this as often as allowed."});
            int type = static_cast<int>(item->Int(2));
            int64_t goodsId = item->Int(3), quantity = item->Int(4);
            double price = static_cast<double>(item->Int(5));
            WalletEntry entry(ctx, s, call.UserId(), "shop_buy", "shop_item", shopItemId);
            // The price is taken before the kind of goods is looked at, so the refusal in the last
            // branch must undo it by leaving the transaction.
            entry.SpendArk(price);
            if (type == kItemGoods) {
                entry.Items(goodsId, quantity);
            } else if (type == kGachaPointGoods) {
                // The condition that follows also looks the card up: goods naming a card the
                // master data lacks fall through to the error and are not sold.
                entry.GachaPoints(quantity);
            } else if (type == kCardGoods && ctx.master.Card(static_cast<int>(goodsId))) {
                GrantCard(ctx, s, call.UserId(), static_cast<int>(goodsId), static_cast<int>(quantity), true);
                entry.Cards(quantity);
            } else {
                spdlog::error("shop item {} sells goods of an unknown kind ({} {})", shopItemId, type,
                              goodsId);
                Fail(409, {"この商品は購入できません。", "This cannot be bought."});
            }
            // Copies kind, quantity, both names and the price into the purchase, so the history
            // keeps showing what was bought if the shop item changes later. The history_id ties it
            // to the wallet entry.
            int64_t purchase = s.QueryInt(
                "INSERT INTO item_purchases (user_id, shop_item_id, item_type, item_id, quantity, name_ja, "
                "name_en, "
                "price, history_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING purchase_id",
                {call.UserId(), shopItemId, int64_t{type}, goodsId, quantity, item->Text(6), item->Text(7),
                 price, entry.Id(), now});
            j["purchase_id"] = purchase;
            j["draw_points"] = BalanceJson(ctx, s, call.UserId());
        });
        return JsonReply(j);
    });
}

// GET shows what a conversion would bring and writes nothing; DELETE carries it out.
void RegisterConversionRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/shops/convert", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Read([&](SqlSession& s) { j = ConversionJson(ctx, SpareBronze(ctx, s, call.UserId())); });
        return JsonReply(j);
    });

    router.Add("DELETE", "/shops/convert", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            // Worked out afresh inside the write and not taken from an earlier preview, so cards
            // won or put in a deck since then are taken into account.
            auto spare = SpareBronze(ctx, s, call.UserId());
            if (spare.empty())
                Fail(409, {"変換できるブロンズカードがありません。",
                           "You have no spare bronze cards to convert."});
            WalletEntry entry(ctx, s, call.UserId(), "bronze_convert");
            // Keeps the number converted per card for the wallet entry. JSON object keys are
            // strings, hence the to_string below.
            Json detail = Json::object();
            int64_t cards = 0;
            for (const auto& [cardId, n] : spare) {
                // The newest serial numbers go first.
                s.Execute(
                    "DELETE FROM card_copies WHERE unique_id IN (SELECT unique_id FROM card_copies WHERE "
                    "user_id = ? AND card_id = ? ORDER BY serial_number DESC LIMIT ?)",
                    {call.UserId(), cardId, n});
                detail[std::to_string(cardId)] = n;
                cards += n;
            }
            // Negative, since the copies leave the player.
            entry.Cards(-cards);
            entry.Detail({{"cards", detail}});
            j = ConversionJson(ctx, spare);
            // Grants the very figure the answer shows, so the two cannot differ.
            entry.GrantArk(kFreeArk, j["total_ark"].get<double>(), ctx.rules.arkLifetime,
                           "bronze conversion");
            j["draw_points"] = BalanceJson(ctx, s, call.UserId());
        });
        return JsonReply(j);
    });
}

// Lists the ARK packs, opens payments for them, and plays the gateway that looks up, captures or
// cancels a payment.
void RegisterArkShopRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/shops/ark", {}, [&ctx](Call&) {
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            for (const auto& row :
                 s.Query("SELECT ark_shop_id, quantity, price FROM ark_packs WHERE active = 1 "
                         "ORDER BY sort_order, ark_shop_id"))
                list.push_back({{"ark_shop_id", row.Int(0)},
                                {"quantity", row.Int(1)},
                                {"price", row.Int(2)},
                                {"name", std::to_string(row.Int(1)) + "ARK"},
                                {"description", ""}});
        });
        return JsonReply(list);
    });

    // Opens a payment and grants nothing yet; the ARK comes with the capture.
    router.Add("POST", R"(/shops/ark/(\d+))", {}, [&ctx](Call& call) {
        int64_t packId = call.PathId(1);
        int64_t now = ctx.clock.Now();
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            // Quantity and price are copied into the payment below, so a later change to the pack
            // does not touch payments already opened. An inactive pack counts as missing.
            auto pack = s.QueryOne(
                "SELECT quantity, price FROM ark_packs WHERE ark_shop_id = ? AND active = 1", {packId});
            if (!pack) Fail(404, {"そのARKパックはありません。", "No such ARK pack."});
            // Expired payments keep the state 'open' in their row, so the time must be compared as
            // well. Otherwise abandoned payments would count against the player for good.
            int64_t open =
                s.QueryInt("SELECT COUNT(*) FROM payments WHERE user_id = ? AND state = 'open' AND "
                           "expires_at > ?",
                           {call.UserId(), now});
            // The refusal is an ordinary answer with a result code and an empty key, not an error
            // status. The return leaves just the lambda; the reply is still sent below.
            if (open >= ctx.rules.maxOpenPayments) {
                // The gateway's own refusal: no payment is opened.
                j = {{"payment_key", ""},
                     {"result_code", "E101"},
                     {"message",
                      InLang(call.Lang(), "未完了の決済が多すぎます。しばらくしてからお試しください。",
                             "Too many payments are still open. Please try again later.")}};
                return;
            }
            // The key appears in this answer alone, as the row gets its MAC. The insert names no
            // state and so leaves it to the table's default, which the routes below expect to be
            // 'open'.
            std::string key = RandomToken();
            int64_t id = s.QueryInt(
                "INSERT INTO payments (user_id, ark_shop_id, quantity, price, key_hash, created_at, "
                "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id",
                {call.UserId(), packId, pack->Int(0), pack->Int(1), ctx.key.Mac("payment:" + key), now,
                 now + ctx.rules.paymentLifetime});
            spdlog::info("payment {} opened: {} ARK for {} (account {})", id, pack->Int(0), pack->Int(1),
                         call.UserId());
            j = {{"payment_key", key}, {"result_code", "0000"}, {"message", ""}};
        });
        return JsonReply(j);
    });

    // The sandbox's stand-in for the payment gateway. The key is the credential; it travels in the body so
    // that no request log holds it.
    RouteOptions gateway;
    // These routes know no signed-in player; the account to credit comes from the payment row.
    gateway.access = Access::Anyone;
    gateway.jsonBody = true;
    gateway.maxBody = 1024;
    // Reports an open payment past its time as expired without changing it.
    router.Add("POST", "/payments/status", gateway, [&ctx](Call& call) {
        std::string key = call.Text("payment_key", 128);
        Json j;
        ctx.storage.Read([&](SqlSession& s) { j = PaymentJson(FindPayment(ctx, s, key)); });
        return JsonReply(j);
    });

    // Grants the ARK and closes the payment in one write, so that neither can happen without the
    // other.
    router.Add("POST", "/payments/capture", gateway, [&ctx](Call& call) {
        std::string key = call.Text("payment_key", 128);
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            Payment p = FindPayment(ctx, s, key);
            // Tested before the general check, which would otherwise report an expired payment as
            // already closed.
            if (p.state == "expired") Fail(409, {"決済の有効期限が切れました。", "The payment has expired."});
            if (p.state != "open")
                Fail(409, {"この決済はすでに終了しています。", "The payment is already closed."});
            // The entry belongs to the owner stored in the payment, not to whoever sent the key.
            WalletEntry entry(ctx, s, p.userId, "ark_purchase", "payment", p.id);
            // Granted as paid ARK, unlike the free ARK of a bronze conversion.
            entry.GrantArk(kPaidArk, static_cast<double>(p.quantity), ctx.rules.arkLifetime,
                           "payment " + std::to_string(p.id));
            // From here on a further capture finds a state other than open and is refused, so a
            // payment is credited once.
            s.Execute("UPDATE payments SET state = 'paid', settled_at = ? WHERE id = ?",
                      {ctx.clock.Now(), p.id});
            p.state = "paid";
            j = PaymentJson(p);
        });
        return JsonReply(j);
    });

    router.Add("POST", "/payments/cancel", gateway, [&ctx](Call& call) {
        std::string key = call.Text("payment_key", 128);
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            Payment p = FindPayment(ctx, s, key);
            // An expired payment may still be cancelled, as its row is in fact still open. Paid
            // and cancelled ones may not.
            if (p.state != "open" && p.state != "expired")
                Fail(409, {"この決済はすでに終了しています。", "The payment is already closed."});
            s.Execute("UPDATE payments SET state = 'cancelled', settled_at = ? WHERE id = ?",
                      {ctx.clock.Now(), p.id});
            p.state = "cancelled";
            j = PaymentJson(p);
        });
        return JsonReply(j);
    });
}

void RegisterHistoryRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/shops/history/ark", {}, [&ctx](Call& call) {
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            // Lists paid payments only. The created_at of the answer holds settled_at, the time of
            // the capture and not of the opening.
            for (const auto& row :
                 s.Query("SELECT quantity, price, settled_at FROM payments WHERE user_id = ? AND "
                         "state = 'paid' ORDER BY settled_at DESC, id DESC",
                         {call.UserId()}))
                list.push_back(
                    {{"quantity", row.Int(0)}, {"price", row.Int(1)}, {"created_at", IsoTime(row.Int(2))}});
        });
        return JsonReply(list);
    });

    router.Add("GET", "/shops/history/item", {}, [&ctx](Call& call) {
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            // Reads names and price from the purchase rows themselves, without a join to the shop,
            // so purchases stay listed with the terms they were made on.
            for (const auto& row :
                 s.Query("SELECT purchase_id, user_id, shop_item_id, item_type, item_id, quantity, name_ja, "
                         "name_en, "
                         "price, created_at FROM item_purchases WHERE user_id = ? ORDER BY purchase_id DESC",
                         {call.UserId()}))
                list.push_back({{"purchase_id", row.Int(0)},
                                {"user_id", row.Int(1)},
                                {"shop_item_id", row.Int(2)},
                                {"item_type", row.Int(3)},
                                {"item_id", row.Int(4)},
                                {"quantity", row.Int(5)},
                                {"name", InLang(call.Lang(), row.Text(6), row.Text(7))},
                                {"price", row.Int(8)},
                                {"created_at", IsoTime(row.Int(9))}});
        });
        return JsonReply(list);
    });
}

} // namespace

// Fills in the limited shop and three goods, and does nothing when ClaimSeed returns false. The
// first of the goods goes into shop 1, which is not created here and has to come from elsewhere.
void SeedShops(ServerContext& ctx, SqlSession& s) {
    int64_t now = ctx.clock.Now();
    if (!ClaimSeed(s, "shops", now)) return;
    // The windows count from the start of the game day, so they end on a day boundary and not at
    // the hour the server first ran.
    int64_t day = GameDayStart(now);
    s.Execute(
        "INSERT INTO shops (shop_id, shop_type, name_ja, name_en, description_ja, description_en, start_at, "
        "end_at, sort_order) VALUES (2, 2, '期間限定ショップ', 'Limited shop', "
        "'期間限定のお得なセットです。', 'Bargains for a limited time.', ?, ?, 2)",
        {day, day + 30 * kDay});
    // The three inserts share this statement, so their values must keep its order. The last two
    // are the purchase limit and the sort order: 2 and 5 in the first one mean two purchases per
    // player, listed at place 5.
    const char* sql = "INSERT INTO shop_items (shop_item_id, shop_id, item_type, item_id, quantity, price, "
                      "name_ja, name_en, "
                      "description_ja, description_en, start_at, end_at, purchase_limit, sort_order) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    s.Execute(sql, {int64_t{5}, int64_t{1}, int64_t{kItemGoods}, int64_t{1}, int64_t{3}, int64_t{100},
                    std::string("週末セール 回復薬 ×3"), std::string("Weekend sale: 3 potions"),
                    std::string("回復薬3個を特別価格で。"), std::string("Three potions at a special price."),
                    day, day + 7 * kDay, int64_t{2}, int64_t{5}});
    s.Execute(sql,
              {int64_t{6}, int64_t{2}, int64_t{kItemGoods}, int64_t{1}, int64_t{10}, int64_t{300},
               std::string("スタートダッシュセット"), std::string("Starter bundle"),
               std::string("回復薬10個のセット。おひとり様1回まで。"),
               std::string("Ten potions, once per player."), day, day + 30 * kDay, int64_t{1}, int64_t{1}});
    // Gacha points are no item of the inventory, so the item id is 0; the quantity of 500 is what
    // the purchase route credits.
    s.Execute(sql, {int64_t{7}, int64_t{2}, int64_t{kGachaPointGoods}, int64_t{0}, int64_t{500}, int64_t{400},
                    std::string("ガチャポイント 500"), std::string("500 gacha points"),
                    std::string("ガチャポイントを500獲得します。"), std::string("Adds 500 gacha points."),
                    day, day + 30 * kDay, int64_t{3}, int64_t{2}});
}

void RegisterShopRoutes(Router& router, ServerContext& ctx) {
    RegisterItemRoutes(router, ctx);
    // The fixed paths first: /shops/convert, /shops/ark and /shops/history are no shop ids.
    RegisterConversionRoutes(router, ctx);
    RegisterArkShopRoutes(router, ctx);
    RegisterHistoryRoutes(router, ctx);
    RegisterShopListRoutes(router, ctx);
}

} // namespace Tallowmere::Server
