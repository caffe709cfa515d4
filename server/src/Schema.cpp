#include "Schema.h"

#include <ctime>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

const std::vector<Migration>& Migrations() {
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
    };
    return all;
}

int LatestSchemaVersion() {
    return Migrations().empty() ? 0 : Migrations().back().version;
}

void RunMigrations(SqlSession& session, const std::function<void(const char*)>& raw,
                   const std::vector<Migration>& migrations) {
    raw("BEGIN IMMEDIATE");
    try {
        session.Execute(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
            "applied_at INTEGER NOT NULL)");
        raw("COMMIT");
    } catch (...) {
        raw("ROLLBACK");
        throw;
    }
    int current = static_cast<int>(session.QueryInt("SELECT MAX(version) FROM schema_migrations", {}, 0));
    for (const Migration& m : migrations) {
        if (m.version <= current) continue;
        raw("BEGIN IMMEDIATE");
        try {
            // Another process may have applied it meanwhile.
            if (session.QueryInt("SELECT COUNT(*) FROM schema_migrations WHERE version = ?",
                                 {int64_t{m.version}}) == 0) {
                for (const char* sql : m.statements)
                    session.Execute(sql);
                session.Execute(
                    "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
                    {int64_t{m.version}, std::string(m.name), static_cast<int64_t>(std::time(nullptr))});
                spdlog::info("database schema upgraded to version {} ({})", m.version, m.name);
            }
            raw("COMMIT");
        } catch (...) {
            raw("ROLLBACK");
            throw;
        }
    }
}

} // namespace Tallowmere::Server
