/*
 * Brings a database up to the schema this code expects by running numbered lists of SQL
 * statements, each list once per database. The list holds the tables, indexes, seed rows and
 * backfills in SQLite's wording, and each statement passes through the dialect on its way to the
 * engine, where it stays as it is or has its column types rewritten. RunMigrations reads the
 * highest version recorded in schema_migrations, then applies each later version in its own write
 * transaction together with the row that records it. A failure therefore leaves the database at
 * the last complete version, and the next run goes on from there.
 */
#include "Schema.h"

#include <ctime>
#include <regex>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

// Versions must rise from entry to entry, since LatestSchemaVersion takes the last one and
// RunMigrations skips whatever is not above the recorded maximum. A schema change goes in as a new
// entry at the end: editing an entry does nothing for a database that already recorded it, and a
// number at or below the recorded maximum is not run. Within an entry order counts too, as tables
// come before the indexes, references and seed rows that use them. A NOT NULL column added to a
// table that may hold rows needs a default, as battles.answered has with 1, which marks older
// battles as answered.
const std::vector<Migration>& Migrations() {
    // The backfill in version 3 takes two statements that depend on their order. The first writes
    // a history row for each lot whose quantity differs from the sum of its moves by more than
    // 0.000001: a lot of 50 with moves adding up to 30 gets 20, in paid_ark when ark_type is 2 and
    // in free_ark otherwise. A lot without moves counts as a sum of 0 and gets its whole quantity.
    // The second finds those rows by their 'lot_opening' action and writes a move of free_ark +
    // paid_ark, here 20 + 0, so the moves then add up to 50.
    static const std::vector<Migration> all = {
        {1,
         "accounts, collection, battles and seasons",
         {
             R"(CREATE TABLE users (
                 id INTEGER PRIMARY KEY,
                 display_name TEXT NOT NULL,
                 lang TEXT NOT NULL DEFAULT 'ja',
                 first_login INTEGER NOT NULL DEFAULT 1,
                 default_deck INTEGER NOT NULL DEFAULT 0,
                 icon_version INTEGER NOT NULL DEFAULT 0,
                 phone_number TEXT,
                 battle_points INTEGER NOT NULL,
                 bp_next_at INTEGER,
                 gacha_points INTEGER NOT NULL DEFAULT 0,
                 rank_id INTEGER NOT NULL DEFAULT 1,
                 rank_points INTEGER NOT NULL DEFAULT 0,
                 season_id INTEGER NOT NULL DEFAULT 0,
                 created_at INTEGER NOT NULL,
                 updated_at INTEGER NOT NULL))",
             R"(CREATE TABLE logins (
                 id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 social_name TEXT NOT NULL,
                 username TEXT NOT NULL,
                 secret_hash TEXT NOT NULL,
                 created_at INTEGER NOT NULL,
                 UNIQUE (social_name, username),
                 UNIQUE (user_id, social_name)))",
             R"(CREATE TABLE tokens (
                 id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 token_hash TEXT NOT NULL UNIQUE,
                 expires_at INTEGER NOT NULL,
                 renewed INTEGER NOT NULL DEFAULT 0,
                 revoked INTEGER NOT NULL DEFAULT 0,
                 created_at INTEGER NOT NULL))",
             "CREATE INDEX tokens_user ON tokens(user_id)",
             R"(CREATE TABLE one_time_codes (
                 id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 purpose TEXT NOT NULL,
                 target TEXT NOT NULL DEFAULT '',
                 code_hash TEXT NOT NULL,
                 expires_at INTEGER NOT NULL,
                 attempts INTEGER NOT NULL DEFAULT 0,
                 used INTEGER NOT NULL DEFAULT 0,
                 created_at INTEGER NOT NULL))",
             "CREATE INDEX one_time_codes_hash ON one_time_codes(purpose, code_hash)",
             R"(CREATE TABLE ark_lots (
                 id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 ark_type INTEGER NOT NULL,
                 quantity REAL NOT NULL,
                 purchased_at INTEGER NOT NULL,
                 expired_at INTEGER NOT NULL,
                 source TEXT NOT NULL DEFAULT ''))",
             "CREATE INDEX ark_lots_user ON ark_lots(user_id)",
             R"(CREATE TABLE card_copies (
                 unique_id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 card_id INTEGER NOT NULL,
                 serial_number INTEGER NOT NULL,
                 acquired_at INTEGER NOT NULL,
                 UNIQUE (card_id, serial_number)))",
             "CREATE INDEX card_copies_owner ON card_copies(user_id, card_id)",
             "CREATE TABLE card_serials (card_id INTEGER PRIMARY KEY, last_serial INTEGER NOT NULL)",
             R"(CREATE TABLE card_marks (
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 card_id INTEGER NOT NULL,
                 item_new INTEGER NOT NULL,
                 PRIMARY KEY (user_id, card_id)))",
             R"(CREATE TABLE characters (
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 character_id INTEGER NOT NULL,
                 experience INTEGER NOT NULL DEFAULT 0,
                 PRIMARY KEY (user_id, character_id)))",
             R"(CREATE TABLE decks (
                 id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 deck_name TEXT NOT NULL,
                 character_id INTEGER NOT NULL,
                 type_attack INTEGER NOT NULL,
                 type_support INTEGER NOT NULL,
                 type_special INTEGER NOT NULL,
                 created_at INTEGER NOT NULL,
                 updated_at INTEGER NOT NULL))",
             "CREATE INDEX decks_user ON decks(user_id)",
             R"(CREATE TABLE deck_cards (
                 deck_id INTEGER NOT NULL REFERENCES decks(id) ON DELETE CASCADE,
                 position INTEGER NOT NULL,
                 card_id INTEGER NOT NULL,
                 PRIMARY KEY (deck_id, position)))",
             R"(CREATE TABLE daily_counters (
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 day INTEGER NOT NULL,
                 experience INTEGER NOT NULL DEFAULT 0,
                 gacha_points INTEGER NOT NULL DEFAULT 0,
                 PRIMARY KEY (user_id, day)))",
             R"(CREATE TABLE seasons (
                 id INTEGER PRIMARY KEY,
                 display_at INTEGER NOT NULL,
                 begin_at INTEGER NOT NULL,
                 end_at INTEGER NOT NULL,
                 calculated INTEGER NOT NULL DEFAULT 0))",
             R"(CREATE TABLE season_rewards (
                 id INTEGER PRIMARY KEY,
                 season_id INTEGER NOT NULL REFERENCES seasons(id),
                 rank_from INTEGER NOT NULL,
                 rank_to INTEGER NOT NULL,
                 rewards TEXT NOT NULL,
                 created_at INTEGER NOT NULL))",
             R"(CREATE TABLE season_entries (
                 season_id INTEGER NOT NULL REFERENCES seasons(id),
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 rank_id INTEGER NOT NULL,
                 rank_points INTEGER NOT NULL,
                 final_ranking INTEGER NOT NULL DEFAULT 0,
                 created_at INTEGER NOT NULL,
                 updated_at INTEGER NOT NULL,
                 PRIMARY KEY (season_id, user_id)))",
             "CREATE INDEX season_entries_order ON season_entries(season_id, rank_points, updated_at)",
             R"(CREATE TABLE rank_rewards_given (
                 season_id INTEGER NOT NULL,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 rank_id INTEGER NOT NULL,
                 PRIMARY KEY (season_id, user_id, rank_id)))",
             R"(CREATE TABLE battles (
                 id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 mode TEXT NOT NULL,
                 state TEXT NOT NULL,
                 deck_id INTEGER NOT NULL,
                 character_id INTEGER NOT NULL,
                 opponent_id INTEGER,
                 room_id TEXT,
                 bp_spent INTEGER NOT NULL DEFAULT 0,
                 created_at INTEGER NOT NULL,
                 last_seen_at INTEGER NOT NULL,
                 begun_at INTEGER,
                 completed_at INTEGER,
                 season_id INTEGER NOT NULL DEFAULT 0,
                 valid INTEGER,
                 disconnected INTEGER,
                 victory INTEGER,
                 delay_time REAL,
                 result TEXT,
                 rank_before INTEGER,
                 points_before INTEGER,
                 rank_after INTEGER,
                 points_after INTEGER,
                 experience_change INTEGER,
                 gacha_change INTEGER))",
             "CREATE INDEX battles_user_state ON battles(user_id, state)",
             R"(CREATE TABLE battle_logs (
                 battle_id INTEGER PRIMARY KEY REFERENCES battles(id),
                 fps_log TEXT NOT NULL,
                 logs TEXT NOT NULL))",
         }},
        {2,
         "economy: history, items, shops, ARK packs and payments, gachas, auctions, card sending",
         {
             // One row per change of a player's ARK, gacha points, items or cards, with its totals; the
             // per-lot ARK moves hang off it so a hold (an auction bid) can go back to the lots it came from.
             R"(CREATE TABLE economy_history (
                 id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 action TEXT NOT NULL,
                 ref_kind TEXT NOT NULL DEFAULT '',
                 ref_id INTEGER NOT NULL DEFAULT 0,
                 free_ark REAL NOT NULL DEFAULT 0,
                 paid_ark REAL NOT NULL DEFAULT 0,
                 gacha_points INTEGER NOT NULL DEFAULT 0,
                 items INTEGER NOT NULL DEFAULT 0,
                 cards INTEGER NOT NULL DEFAULT 0,
                 detail TEXT NOT NULL DEFAULT '',
                 created_at INTEGER NOT NULL))",
             "CREATE INDEX economy_history_user ON economy_history(user_id, id)",
             "CREATE INDEX economy_history_ref ON economy_history(ref_kind, ref_id)",
             R"(CREATE TABLE ark_moves (
                 id INTEGER PRIMARY KEY,
                 history_id INTEGER NOT NULL REFERENCES economy_history(id),
                 lot_id INTEGER NOT NULL REFERENCES ark_lots(id),
                 delta REAL NOT NULL))",
             "CREATE INDEX ark_moves_history ON ark_moves(history_id)",
             R"(CREATE TABLE items (
                 item_id INTEGER PRIMARY KEY,
                 name_ja TEXT NOT NULL,
                 name_en TEXT NOT NULL,
                 description_ja TEXT NOT NULL,
                 description_en TEXT NOT NULL,
                 effect TEXT NOT NULL,
                 amount INTEGER NOT NULL DEFAULT 0))",
             R"(CREATE TABLE inventory (
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 item_id INTEGER NOT NULL REFERENCES items(item_id),
                 quantity INTEGER NOT NULL CHECK (quantity >= 0),
                 PRIMARY KEY (user_id, item_id)))",
             R"(CREATE TABLE shops (
                 shop_id INTEGER PRIMARY KEY,
                 shop_type INTEGER NOT NULL DEFAULT 1,
                 name_ja TEXT NOT NULL,
                 name_en TEXT NOT NULL,
                 description_ja TEXT NOT NULL,
                 description_en TEXT NOT NULL,
                 start_at INTEGER NOT NULL DEFAULT 0,
                 end_at INTEGER,
                 sort_order INTEGER NOT NULL DEFAULT 0))",
             // item_type: 1 card, 2 item, 3 gacha points; `quantity` of it per purchase.
             R"(CREATE TABLE shop_items (
                 shop_item_id INTEGER PRIMARY KEY,
                 shop_id INTEGER NOT NULL REFERENCES shops(shop_id),
                 item_type INTEGER NOT NULL,
                 item_id INTEGER NOT NULL,
                 quantity INTEGER NOT NULL,
                 price INTEGER NOT NULL CHECK (price >= 0),
                 name_ja TEXT NOT NULL,
                 name_en TEXT NOT NULL,
                 description_ja TEXT NOT NULL,
                 description_en TEXT NOT NULL,
                 start_at INTEGER NOT NULL DEFAULT 0,
                 end_at INTEGER,
                 purchase_limit INTEGER,
                 sort_order INTEGER NOT NULL DEFAULT 0))",
             R"(CREATE TABLE item_purchases (
                 purchase_id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 shop_item_id INTEGER NOT NULL REFERENCES shop_items(shop_item_id),
                 item_type INTEGER NOT NULL,
                 item_id INTEGER NOT NULL,
                 quantity INTEGER NOT NULL,
                 name_ja TEXT NOT NULL,
                 name_en TEXT NOT NULL,
                 price REAL NOT NULL,
                 history_id INTEGER NOT NULL REFERENCES economy_history(id),
                 created_at INTEGER NOT NULL))",
             "CREATE INDEX item_purchases_user ON item_purchases(user_id, shop_item_id)",
             R"(CREATE TABLE ark_packs (
                 ark_shop_id INTEGER PRIMARY KEY,
                 quantity INTEGER NOT NULL,
                 price INTEGER NOT NULL,
                 sort_order INTEGER NOT NULL DEFAULT 0,
                 active INTEGER NOT NULL DEFAULT 1))",
             // A payment opened for an ARK pack; only the HMAC of its key is kept.
             R"(CREATE TABLE payments (
                 id INTEGER PRIMARY KEY,
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 ark_shop_id INTEGER NOT NULL REFERENCES ark_packs(ark_shop_id),
                 quantity INTEGER NOT NULL,
                 price INTEGER NOT NULL,
                 key_hash TEXT NOT NULL UNIQUE,
                 state TEXT NOT NULL DEFAULT 'open',
                 created_at INTEGER NOT NULL,
                 expires_at INTEGER NOT NULL,
                 settled_at INTEGER))",
             "CREATE INDEX payments_user ON payments(user_id, state)",
             R"(CREATE TABLE gachas (
                 gacha_id INTEGER PRIMARY KEY,
                 name_ja TEXT NOT NULL,
                 name_en TEXT NOT NULL,
                 cost INTEGER NOT NULL CHECK (cost >= 0),
                 event_start INTEGER NOT NULL,
                 event_end INTEGER,
                 sort_order INTEGER NOT NULL DEFAULT 0,
                 created_at INTEGER NOT NULL,
                 updated_at INTEGER NOT NULL))",
             // supply_limit 0: no limit. The supply is shared by all players.
             R"(CREATE TABLE gacha_entries (
                 gacha_id INTEGER NOT NULL REFERENCES gachas(gacha_id),
                 position INTEGER NOT NULL,
                 item_type INTEGER NOT NULL DEFAULT 1,
                 item_id INTEGER NOT NULL,
                 rarity INTEGER NOT NULL,
                 supply_limit INTEGER NOT NULL DEFAULT 0,
                 supply_remaining INTEGER NOT NULL DEFAULT 0 CHECK (supply_remaining >= 0),
                 PRIMARY KEY (gacha_id, position)))",
             // Prices fall by decrease_amount every `duration` seconds from start_at (step counts the
             // falls, ticks the price updates handled); bidding closes at end_at, results at result_at.
             R"(CREATE TABLE auctions (
                 id INTEGER PRIMARY KEY,
                 card_id INTEGER NOT NULL,
                 round INTEGER NOT NULL DEFAULT 0,
                 bid_limit INTEGER NOT NULL,
                 total_card_limit INTEGER NOT NULL,
                 begin_price INTEGER NOT NULL,
                 decrease_amount INTEGER NOT NULL,
                 duration INTEGER NOT NULL,
                 start_at INTEGER NOT NULL,
                 end_at INTEGER NOT NULL,
                 result_at INTEGER NOT NULL,
                 step INTEGER NOT NULL DEFAULT 0,
                 ticks INTEGER NOT NULL DEFAULT 0,
                 frozen INTEGER NOT NULL DEFAULT 0,
                 last_update_at INTEGER NOT NULL,
                 last_bid_count INTEGER NOT NULL DEFAULT 0,
                 last_market_capitals INTEGER NOT NULL DEFAULT 0,
                 settled INTEGER NOT NULL DEFAULT 0,
                 success_total INTEGER NOT NULL DEFAULT 0))",
             "CREATE INDEX auctions_schedule ON auctions(settled, result_at)",
             "CREATE INDEX auctions_start ON auctions(start_at)",
             R"(CREATE TABLE auction_bids (
                 id INTEGER PRIMARY KEY,
                 auction_id INTEGER NOT NULL REFERENCES auctions(id),
                 user_id INTEGER NOT NULL REFERENCES users(id),
                 price INTEGER NOT NULL,
                 quantity INTEGER NOT NULL,
                 status INTEGER NOT NULL DEFAULT 1,
                 cancelled INTEGER NOT NULL DEFAULT 0,
                 refund REAL NOT NULL DEFAULT 0,
                 success_quantity INTEGER NOT NULL DEFAULT 0,
                 paid REAL NOT NULL DEFAULT 0,
                 bid_time INTEGER NOT NULL,
                 created_at INTEGER NOT NULL,
                 updated_at INTEGER NOT NULL))",
             "CREATE INDEX auction_bids_auction ON auction_bids(auction_id, cancelled, price)",
             "CREATE INDEX auction_bids_user ON auction_bids(user_id, auction_id)",
             R"(CREATE TABLE card_sends (
                 history_id INTEGER PRIMARY KEY REFERENCES economy_history(id),
                 unique_id INTEGER NOT NULL,
                 card_id INTEGER NOT NULL,
                 serial_number INTEGER NOT NULL,
                 from_user INTEGER NOT NULL REFERENCES users(id),
                 to_user INTEGER NOT NULL REFERENCES users(id),
                 fee REAL NOT NULL,
                 created_at INTEGER NOT NULL))",
             "CREATE INDEX card_sends_from ON card_sends(from_user, history_id)",
             "CREATE INDEX card_sends_to ON card_sends(to_user, history_id)",
             // Content made once from the master documents at start (gachas, auctions, limited shop).
             "CREATE TABLE content_seeds (name TEXT PRIMARY KEY, created_at INTEGER NOT NULL)",
             R"(INSERT INTO items (item_id, name_ja, name_en, description_ja, description_en, effect, amount)
                VALUES
                (1, 'バトルポイント回復薬', 'Battle point potion', 'バトルポイントを1回復します。',
                 'Restores one battle point.', 'battle_points', 1),
                (2, 'バトルポイント全回復薬', 'Full battle point potion',
                 'バトルポイントを最大まで回復します。', 'Restores every battle point.',
                 'battle_points_full', 0),
                (3, 'ガチャポイントの袋', 'Pouch of gacha points', 'ガチャポイントを100獲得します。',
                 'Gives 100 gacha points.', 'gacha_points', 100))",
             R"(INSERT INTO shops (shop_id, shop_type, name_ja, name_en, description_ja, description_en,
                                   start_at, end_at, sort_order)
                VALUES (1, 1, 'アイテムショップ', 'Item shop', 'バトルに役立つアイテムを揃えています。',
                        'Items that help in battle.', 0, NULL, 1))",
             R"(INSERT INTO shop_items (shop_item_id, shop_id, item_type, item_id, quantity, price, name_ja,
                                        name_en, description_ja, description_en, purchase_limit, sort_order)
                VALUES
                (1, 1, 2, 1, 1, 50, 'バトルポイント回復薬', 'Battle point potion',
                 'バトルポイントを1回復します。', 'Restores one battle point.', NULL, 1),
                (2, 1, 2, 1, 5, 200, 'バトルポイント回復薬 ×5', 'Battle point potion ×5',
                 '回復薬5個のお得なセットです。', 'Five potions at a better price.', NULL, 2),
                (3, 1, 2, 2, 1, 150, 'バトルポイント全回復薬', 'Full battle point potion',
                 'バトルポイントを最大まで回復します。', 'Restores every battle point.', 3, 3),
                (4, 1, 2, 3, 1, 100, 'ガチャポイントの袋', 'Pouch of gacha points',
                 '使うとガチャポイントを100獲得します。', 'Use it for 100 gacha points.', 10, 4))",
             R"(INSERT INTO ark_packs (ark_shop_id, quantity, price, sort_order) VALUES
                (1, 100, 120, 1), (2, 500, 600, 2), (3, 1000, 1100, 3), (4, 3000, 3200, 4),
                (5, 10000, 10000, 5))",
         }},
        {3,
         "attempt limits, ranking order, settlements, opening moves of the lots granted before history",
         {
             // One counter per key and window (sign-ins, sign-ups, codes), shared by every server process.
             R"(CREATE TABLE attempt_limits (
                 key TEXT PRIMARY KEY,
                 window_start INTEGER NOT NULL,
                 count INTEGER NOT NULL))",
             "CREATE INDEX attempt_limits_start ON attempt_limits(window_start)",
             // Every change of a ranked standing takes the next number of ranking_clock (its row is locked
             // until the change commits, so the numbers commit in order); readers follow the changes by it.
             "ALTER TABLE season_entries ADD COLUMN seq INTEGER NOT NULL DEFAULT 0",
             "CREATE INDEX season_entries_seq ON season_entries(seq)",
             "CREATE INDEX season_entries_final ON season_entries(season_id, final_ranking)",
             "CREATE TABLE ranking_clock (id INTEGER PRIMARY KEY, seq INTEGER NOT NULL)",
             "INSERT INTO ranking_clock (id, seq) VALUES (1, 0)",
             // Work done once per due time (a season's settlement, an auction's) leaves its row here; a
             // second run fails on the key instead of paying twice.
             R"(CREATE TABLE settlements (
                 kind TEXT NOT NULL,
                 ref_id INTEGER NOT NULL,
                 settled_at INTEGER NOT NULL,
                 PRIMARY KEY (kind, ref_id)))",
             // Lots granted before every grant was a history row (the starter ARK, season rewards) get
             // the history row and move they lacked, so that every lot holds what its moves say.
             R"(INSERT INTO economy_history (user_id, action, ref_kind, ref_id, free_ark, paid_ark, created_at)
                SELECT l.user_id, 'lot_opening', 'lot', l.id,
                       CASE WHEN l.ark_type = 2 THEN 0 ELSE l.quantity - COALESCE(m.total, 0) END,
                       CASE WHEN l.ark_type = 2 THEN l.quantity - COALESCE(m.total, 0) ELSE 0 END,
                       l.purchased_at
                FROM ark_lots l LEFT JOIN (SELECT lot_id, SUM(delta) AS total FROM ark_moves GROUP BY lot_id) m
                  ON m.lot_id = l.id
                WHERE ABS(l.quantity - COALESCE(m.total, 0)) > 0.000001)",
             R"(INSERT INTO ark_moves (history_id, lot_id, delta)
                SELECT h.id, h.ref_id, h.free_ark + h.paid_ark FROM economy_history h
                WHERE h.action = 'lot_opening' AND h.ref_kind = 'lot')",
         }},
        {4,
         "ranked results agreed between both reports",
         {
             // A ranked report waits ('reported') for the opponent's; how it was settled, the report and the
             // answer for a player whose report was settled by the opponent's request (answered 0 until
             // its client asks again).
             "ALTER TABLE battles ADD COLUMN reported_at INTEGER",
             "ALTER TABLE battles ADD COLUMN report TEXT",
             "ALTER TABLE battles ADD COLUMN settlement TEXT",
             "ALTER TABLE battles ADD COLUMN desync_count INTEGER",
             "ALTER TABLE battles ADD COLUMN answer TEXT",
             "ALTER TABLE battles ADD COLUMN answered INTEGER NOT NULL DEFAULT 1",
             "CREATE INDEX battles_room ON battles(room_id, user_id)",
             "CREATE INDEX battles_reported ON battles(state, reported_at)",
         }},
    };
    // The list is a function-local static, built on the first call and kept until the program
    // ends, so callers may hold on to this reference. C++ makes that first construction happen
    // once even when several threads arrive together.
    return all;
}

// The version a database has after a full run of the built-in list, currently 4. It is read from
// the last entry instead of being kept as a separate constant, so appending a migration raises it
// without a second edit. It looks only at the list, not at what a database has recorded.
int LatestSchemaVersion() {
    // Calling back() on an empty vector is undefined, hence the check. An empty list gives 0,
    // which is also the number RunMigrations starts from when nothing has been recorded.
    return Migrations().empty() ? 0 : Migrations().back().version;
}

// Turns one statement written for SQLite into the wording of the engine in use. The change is a
// plain, case-sensitive text replacement with no parsing of SQL, so it applies to CREATE, ALTER
// and INSERT statements alike and would also alter the capitalised words INTEGER or REAL inside a
// quoted string. Type names in the migrations must therefore be in capitals, and seed texts must
// not contain those words in capitals. `statement` must not be null, because it is copied into a
// std::string first.
std::string Dialect::Schema(const char* statement) const {
    std::string sql = statement;
    // The migrations are already in SQLite's own wording, so they go through untouched. Here
    // INTEGER PRIMARY KEY has to stay exactly as written: SQLite makes such a column an alias of
    // the rowid and fills it in by itself, which it does not do for BIGINT PRIMARY KEY.
    if (engine == Engine::Sqlite) return sql;
    // SQLite's INTEGER is 64 bits and an INTEGER PRIMARY KEY numbers itself; REAL is a double.
    static const std::regex key(R"(\bINTEGER PRIMARY KEY\b)"), integer(R"(\bINTEGER\b)"), real(R"(\bREAL\b)");
    // This has to run before the plain INTEGER replacement, which would otherwise turn the text
    // into BIGINT PRIMARY KEY and leave nothing for this pattern to match, so inserts that give no
    // id would fail. BY DEFAULT, unlike ALWAYS, still accepts an id given by the statement; the
    // seed rows for items, shops and packs rely on that, and so does the ranking_clock row with id
    // 1. Keys that are not self-numbered in meaning, such as card_serials.card_id, are rewritten
    // the same way and can still be given explicitly.
    sql = std::regex_replace(sql, key, "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    // Takes the INTEGER columns that are left. For example, "card_id INTEGER PRIMARY KEY,
    // last_serial INTEGER NOT NULL" has become "card_id BIGINT GENERATED BY DEFAULT AS IDENTITY
    // PRIMARY KEY, last_serial INTEGER NOT NULL" by now, and this step changes only last_serial,
    // to BIGINT. The text put in by the step before holds no INTEGER, so it is not rewritten
    // twice.
    sql = std::regex_replace(sql, integer, "BIGINT");
    // Keeps fractional amounts at the precision SQLite gives them: "delta REAL NOT NULL" becomes
    // "delta DOUBLE PRECISION NOT NULL". Engines that read REAL as a four-byte number hold only
    // about seven digits, too few for sums that the version 3 backfill compares to within
    // 0.000001.
    sql = std::regex_replace(sql, real, "DOUBLE PRECISION");
    return sql;
}

// Applies the migrations that the database has not recorded yet, in list order. Transaction
// control goes through `raw` and the other statements through `session`, so both must reach the
// same connection, or the rollback would not cover the work. The caller must not have a
// transaction open, since the COMMIT and ROLLBACK here would end it. The first error is passed on
// and the later versions are not tried. Running it again on an up-to-date database changes
// nothing.
void RunMigrations(SqlSession& session, const std::function<void(const char*)>& raw,
                   const std::vector<Migration>& migrations, const Dialect& dialect) {
    // The bookkeeping table gets a transaction of its own, committed before any migration starts,
    // because the version query below needs the table on a brand new database and a failing
    // migration must not take it away again.
    raw(dialect.BeginWrite());
    try {
        // This statement does not pass through Dialect::Schema, so it uses BIGINT directly, a type
        // name that SQLite accepts as well. The version is not self-numbered and is supplied by
        // each insert. As the primary key it also ensures that a version can be recorded only
        // once. IF NOT EXISTS makes the statement harmless on later runs.
        session.Execute(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, name TEXT NOT NULL, "
            "applied_at BIGINT NOT NULL)");
        raw("COMMIT");
    } catch (...) {
        // The transaction has to be ended before the error leaves, or the connection would go back
        // to the caller with it still open.
        raw("ROLLBACK");
        throw;
    }
    // MAX over an empty table gives NULL, and the 0 covers that case, so a fresh database starts
    // with version 1. Only the highest number is used and gaps below it go unnoticed: with 1 and 3
    // recorded the result is 3, and 2 is skipped. The value is read outside a transaction, so it
    // only serves to pass over finished work cheaply; the decision to apply a version is made
    // again inside the loop.
    int current = static_cast<int>(session.QueryInt("SELECT MAX(version) FROM schema_migrations", {}, 0));
    for (const Migration& m : migrations) {
        // With 2 recorded, versions 1 and 2 are passed over without opening a transaction, and 3
        // and 4 go on. A database whose maximum is above the last entry passes over the whole
        // list.
        if (m.version <= current) continue;
        // One transaction per version, not one for the whole run, so finished versions stay when a
        // later one fails. If 3 fails after 1 and 2 were committed, the next run reads 2 and
        // begins again at 3.
        raw(dialect.BeginWrite());
        try {
            // Another process may have applied it meanwhile.
            if (session.QueryInt("SELECT COUNT(*) FROM schema_migrations WHERE version = ?",
                                 {int64_t{m.version}}) == 0) {
                // Statements run in the order they are listed, each translated on its own. Later
                // ones build on earlier ones in the same transaction, for instance when version 3
                // adds season_entries.seq and then indexes it.
                for (const char* sql : m.statements)
                    session.Execute(dialect.Schema(sql));
                // Recorded in the same transaction as the statements, so the row exists exactly
                // when their changes do. Written separately, a crash in between would leave the
                // tables without their version, and the next run would fail on a CREATE TABLE for
                // a table that is already there. The time is in whole seconds, as std::time gives
                // it.
                session.Execute(
                    "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
                    {int64_t{m.version}, std::string(m.name), static_cast<int64_t>(std::time(nullptr))});
                spdlog::info("database schema upgraded to version {} ({})", m.version, m.name);
            }
            // Also reached when the count above was not 0. Suppose two processes both read 2 as
            // the maximum and the other one commits version 3 first: this one then finds its row,
            // runs no statements and commits an empty transaction before going on to version 4.
            raw("COMMIT");
        } catch (...) {
            // Undoes the statements of this version that had already succeeded, along with its
            // record, so the retry starts from the state the previous version left. The rethrow
            // then ends the loop, which keeps later versions from running on a schema that lacks
            // this one.
            raw("ROLLBACK");
            throw;
        }
    }
}

} // namespace Tallowmere::Server
