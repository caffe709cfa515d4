// The SQLite storage: WAL mode, transactions that roll back, migrations applied in order and in place,
// reads that never wait for a writer, and accounts that survive a restart of the server on the same data
// folder.
#include "PostgresCluster.h"
#include "PostgresStorage.h"
#include "Router.h"
#include "Schema.h"
#include "ServerFixture.h"
#include "SqliteStorage.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <chrono>
#include <libpq-fe.h>
#include <thread>

namespace Tallowmere::Testing {
namespace {

// Opens real databases, changes them inside Write and checks the outcome in a later Read, so each
// check sees only what was committed. Tests of SQLite's own behaviour skip themselves when the
// suite runs on PostgreSQL; the migration test goes through a small helper that picks the engine,
// and so covers both. Opening a storage is also what brings its schema up to date, so the upgrade
// test opens the same database first with a shortened migration list and then with the full one.
// The last tests start a whole server and reach its storage over HTTP, one with a second
// connection holding the write lock, one across a restart.
TEST(SqliteStorageTest, RunsInWalModeAndRollsBackAFailedTransaction) {
    if (TestsOnPostgres()) GTEST_SKIP() << "SQLite's own; the run on SQLite covers it";
    TempDir dir;
    std::string error;
    auto storage = Server::OpenSqliteStorage(dir / "db.sqlite3", 2, &error);
    ASSERT_TRUE(storage) << error;
    storage->Read([](Server::SqlSession& s) {
        EXPECT_EQ(s.QueryOne("PRAGMA journal_mode")->Text(0), "wal");
        EXPECT_EQ(s.QueryInt("SELECT MAX(version) FROM schema_migrations"), Server::LatestSchemaVersion());
    });
    // The baseline: this row commits, so every later count starts from 1.
    storage->Write([](Server::SqlSession& s) {
        s.Execute("INSERT INTO seasons (display_at, begin_at, end_at) VALUES (1, 1, 2)");
    });
    // The insert itself succeeds and only then does Fail throw. Write has to do two things here:
    // undo the row and let the ApiError through to the caller.
    EXPECT_THROW(storage->Write([](Server::SqlSession& s) {
        s.Execute("INSERT INTO seasons (display_at, begin_at, end_at) VALUES (3, 3, 4)");
        Server::Fail(409, {"だめ", "no"});
    }),
                 Server::ApiError);
    // Here the statement fails, not the code around it. Only std::exception is asked for, so the
    // test does not depend on the type the SQL layer throws.
    EXPECT_THROW(
        storage->Write([](Server::SqlSession& s) { s.Execute("INSERT INTO no_such_table VALUES (1)"); }),
        std::exception);
    // One row is the first write alone: the row (3, 3, 4) is gone. The read also shows that the
    // storage still works after two failed transactions.
    storage->Read([](Server::SqlSession& s) { EXPECT_EQ(s.QueryInt("SELECT COUNT(*) FROM seasons"), 1); });
    // Values are bound, never spliced into the text.
    storage->Write([](Server::SqlSession& s) {
        // Spliced into the statement, this text would close the VALUES list and run the DROP.
        // Bound to a placeholder it is just a value, so the table is still there below and the
        // count goes from 1 to 2.
        s.Execute("INSERT INTO seasons (display_at, begin_at, end_at) VALUES (?, ?, ?)",
                  {std::string("1); DROP TABLE seasons; --"), int64_t{5}, int64_t{6}});
    });
    storage->Read([](Server::SqlSession& s) { EXPECT_EQ(s.QueryInt("SELECT COUNT(*) FROM seasons"), 2); });
}

TEST(SqliteStorageTest, MigrationsUpgradeAnOlderFileInPlace) {
    if (TestsOnPostgres()) GTEST_SKIP() << "SQLite's own; the run on SQLite covers it";
    TempDir dir;
    auto file = (dir / "old.sqlite3").string();
    std::vector<Server::Migration> v1 = {
        {1, "notes", {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"}}};
    std::vector<Server::Migration> v2 = v1;
    // SQLite adds a NOT NULL column to an existing table only with a default that is not null;
    // rows already there take that default.
    v2.push_back({2, "note authors", {"ALTER TABLE notes ADD COLUMN author TEXT NOT NULL DEFAULT 'nobody'"}});
    v2.push_back({3, "tags", {"CREATE TABLE tags (name TEXT)"}});

    // A bare session over one SQLite connection, so that RunMigrations can be driven with made-up
    // migration lists and no Storage around it. It keeps a reference, so the database must outlive
    // it, and it opens no transaction of its own.
    class Direct : public Server::SqlSession {
    public:
        explicit Direct(SQLite::Database& db) : db_(db) {}
        bool ReadOnly() const override { return false; }
        std::vector<Server::SqlRow> Query(std::string_view sql,
                                          const std::vector<Server::SqlValue>& p) override {
            SQLite::Statement st(db_, std::string(sql));
            // SQLite numbers parameters from 1, the vector from 0. A parameter that is not bound
            // reads as NULL, which is how a null value gets through without a branch.
            for (size_t i = 0; i < p.size(); ++i)
                if (auto* v = std::get_if<int64_t>(&p[i]))
                    st.bind(static_cast<int>(i) + 1, *v);
                else if (auto* t = std::get_if<std::string>(&p[i]))
                    st.bind(static_cast<int>(i) + 1, *t);
            std::vector<Server::SqlRow> rows;
            while (st.executeStep()) {
                std::vector<Server::SqlValue> values;
                // Columns come back as null or as an integer, nothing else; a text such as 'kept'
                // would turn into 0. That is why the checks on text at the end of the test ask the
                // database directly.
                for (int c = 0; c < st.getColumnCount(); ++c)
                    if (st.getColumn(c).isNull())
                        values.emplace_back(nullptr);
                    else
                        values.emplace_back(static_cast<int64_t>(st.getColumn(c).getInt64()));
                rows.emplace_back(std::move(values));
            }
            return rows;
        }
        int64_t Execute(std::string_view sql, const std::vector<Server::SqlValue>& p) override {
            Query(sql, p);
            // SQLite's count covers the last INSERT, UPDATE or DELETE; a CREATE or ALTER leaves
            // the earlier number standing.
            return db_.getChanges();
        }

    private:
        SQLite::Database& db_;
    };
    {
        // The inner block closes this connection before the file is opened again, as a program
        // upgraded between two runs would find it.
        SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        Direct s(db);
        Server::RunMigrations(
            s, [&](const char* sql) { db.exec(sql); }, v1);
        // Written while the table has no author column yet, so the upgrade has a row to carry
        // over.
        db.exec("INSERT INTO notes (text) VALUES ('kept')");
    }
    // Without OPEN_CREATE a missing file is an error, so the upgrade below cannot pass by starting
    // on a new, empty one.
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    Direct s(db);
    Server::RunMigrations(
        s, [&](const char* sql) { db.exec(sql); }, v2);
    // Repeating a step would not go unnoticed: creating notes or adding author a second time is an
    // error in SQLite. The recorded versions must read 1,2,3 with none twice.
    Server::RunMigrations(
        s, [&](const char* sql) { db.exec(sql); }, v2); // a second run does nothing
    // The old row keeps its text and gains the default author: 'kept', '/' and 'nobody' joined.
    EXPECT_EQ(db.execAndGet("SELECT text || '/' || author FROM notes").getString(), "kept/nobody");
    EXPECT_EQ(db.execAndGet("SELECT group_concat(version) FROM schema_migrations").getString(), "1,2,3");
}

// A database on the engine the suite runs on, brought to `migrations`; the same place opened again
// finds the same database.
class EngineDatabase {
public:
    // An empty url_ stands for SQLite. The PostgreSQL database is made once here rather than in
    // Open, so that opening again finds the same one. Failure is thrown because gtest's fatal
    // assertions cannot be used in a constructor.
    EngineDatabase() {
        if (TestsOnPostgres()) {
            std::string why;
            Load::PostgresCluster* cluster = Load::PostgresCluster::Shared(&why);
            if (!cluster) throw std::runtime_error(why);
            url_ = cluster->NewDatabase();
        }
    }
    std::unique_ptr<Server::Storage> Open(const std::vector<Server::Migration>& migrations) {
        std::string error;
        auto storage = url_.empty()
                           ? Server::OpenSqliteStorage(dir_ / "db.sqlite3", 2, &error, false, migrations)
                           : Server::OpenPostgresStorage(url_, 2, &error, migrations);
        // ASSERT_TRUE works only in functions returning void, so a failure is recorded here and
        // the null storage handed back; callers must check it before use.
        EXPECT_TRUE(storage) << error;
        return storage;
    }

private:
    TempDir dir_;
    std::string url_;
};

TEST(MigrationsTest, TheSchemaComesToTheNewestFromAnEmptyDatabaseAndFromEveryEarlierVersion) {
    const auto& all = Server::Migrations();
    // `done` is how many migrations the old database already has. The bound is inclusive: with
    // three migrations the rounds are 0 (empty), 1, 2 and 3 (already newest, nothing left to do).
    for (size_t done = 0; done <= all.size(); ++done) {
        SCOPED_TRACE("from version " + std::to_string(done));
        EngineDatabase db;
        // A lot made once version 3 gave lots their opening moves has its moves from the start: only
        // older ones are arranged without.
        bool oldLot = done > 0 && done < 3;
        if (done > 0) {
            // The first `done` migrations only. The storage closes at the end of this block,
            // before the full list is applied to the same database.
            auto old =
                db.Open(std::vector<Server::Migration>(all.begin(), all.begin() + static_cast<long>(done)));
            ASSERT_TRUE(old);
            // What a player of that version had: the starter lot, granted before grants had moves.
            old->Write([&](Server::SqlSession& s) {
                // Runs on every version from 1 up, so it may name only columns that version 1
                // already has, and a column added to users later must be able to do without a
                // value here.
                s.Execute(
                    "INSERT INTO users (id, display_name, battle_points, created_at, updated_at) VALUES "
                    "(100001, 'Old', 5, 1, 1)");
                if (oldLot)
                    s.Execute("INSERT INTO ark_lots (user_id, ark_type, quantity, purchased_at, expired_at, "
                              "source) "
                              "VALUES (100001, 1, 1000, 1, 99999999999, 'starter')");
            });
        }
        auto storage = db.Open(all);
        ASSERT_TRUE(storage);
        storage->Read([&](Server::SqlSession& s) {
            EXPECT_EQ(s.QueryInt("SELECT MAX(version) FROM schema_migrations"),
                      Server::LatestSchemaVersion());
            // The highest version alone would not show a step left out in the middle; the number
            // of rows does.
            EXPECT_EQ(s.QueryInt("SELECT COUNT(*) FROM schema_migrations"), static_cast<int64_t>(all.size()));
            EXPECT_EQ(s.QueryInt("SELECT seq FROM ranking_clock WHERE id = 1"), 0);
            EXPECT_EQ(s.QueryInt("SELECT COUNT(*) FROM attempt_limits"), 0);
            if (oldLot) {
                // The old lot holds what its moves say.
                auto lot = s.QueryOne(
                    "SELECT l.quantity, (SELECT SUM(delta) FROM ark_moves m WHERE m.lot_id = l.id) "
                    "FROM ark_lots l WHERE l.user_id = 100001");
                ASSERT_TRUE(lot);
                // The lot was inserted without moves, and SUM over no rows is NULL. The upgrade
                // therefore has to add moves worth 1000 while leaving the quantity at 1000.
                EXPECT_EQ(lot->Real(0), 1000);
                EXPECT_EQ(lot->Real(1), 1000);
            }
        });
        // Opening it again changes nothing.
        ASSERT_TRUE(db.Open(all));
    }
}

TEST(DurableCommitsTest, WritersAtOnceAreAllAnsweredAfterTheirFlush) {
    if (TestsOnPostgres()) GTEST_SKIP() << "SQLite's own; the run on SQLite covers it";
    TempDir dir;
    std::string error;
    auto storage = Server::OpenSqliteStorage(dir / "db.sqlite3", 16, &error, true);
    ASSERT_TRUE(storage) << error;
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&] {
            // Every Write is a transaction of its own, so 80 commits compete. An exception
            // escaping one of these threads would end the whole test process.
            for (int i = 0; i < 10; ++i)
                storage->Write([](Server::SqlSession& s) {
                    s.Execute("INSERT INTO seasons (display_at, begin_at, end_at) VALUES (1, 1, 2)");
                });
        });
    // The threads use `storage` by reference and must be finished before it is read or destroyed.
    for (auto& t : writers)
        t.join();
    storage->Read([](Server::SqlSession& s) { EXPECT_EQ(s.QueryInt("SELECT COUNT(*) FROM seasons"), 80); });
}

TEST(ReadsTest, EveryGetIsServedWhileAnotherWriterHoldsTheDatabase) {
    TestServer server;
    // Signing up writes, so the account and the ids used in the paths must be fetched before the
    // lock is taken.
    std::string token = server.SignUp("reader@example.com");
    std::string me = server.Me(token)["user_id"];
    std::string copy;
    for (const auto& c : server.Get("/cards/send", token).Json())
        copy = std::to_string(c["unique_id"].get<int64_t>());
    std::string deck = std::to_string(server.Me(token)["default_deck"].get<int64_t>());
    // Another writer takes the database's write lock and keeps it; a GET that wrote would wait for it.
    // On PostgreSQL: every table locked against writes (not reads) in an open transaction.
    std::unique_ptr<SQLite::Database> db;
    PGconn* pg = nullptr;
    if (TestsOnPostgres()) {
        pg = PQconnectdb(server.Config().database.c_str());
        // PostgreSQL holds table locks until the transaction ends, so the whole loop has to run
        // inside one.
        PQclear(PQexec(pg, "BEGIN"));
        PGresult* tables = PQexec(pg, "SELECT tablename FROM pg_tables WHERE schemaname = 'public'");
        for (int i = 0; i < PQntuples(tables); ++i) {
            // EXCLUSIVE conflicts with every lock mode but ACCESS SHARE, the one a plain SELECT
            // takes. Inserts, updates, deletes and SELECT ... FOR UPDATE all wait.
            PGresult* r = PQexec(
                pg, (std::string("LOCK TABLE ") + PQgetvalue(tables, i, 0) + " IN EXCLUSIVE MODE").c_str());
            ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
            PQclear(r);
        }
        PQclear(tables);
    } else {
        db = std::make_unique<SQLite::Database>((server.DataDir() / "tallowmere.sqlite3").string(),
                                                SQLite::OPEN_READWRITE);
        // IMMEDIATE takes the write lock now; a plain BEGIN would take it only at the first write
        // and leave the test proving nothing. In WAL mode readers carry on beside it.
        db->exec("BEGIN IMMEDIATE");
    }
    for (const std::string& path : std::vector<std::string>{"/users/me",
                                                            "/users/me/profile",
                                                            "/users/me/registration",
                                                            "/users/" + me + "/icon",
                                                            "/icons/" + me + ".png",
                                                            "/cards",
                                                            "/decks",
                                                            "/decks/" + deck,
                                                            "/characters",
                                                            "/cards/send",
                                                            "/cards/send/" + copy,
                                                            "/cards/history/send",
                                                            "/cards/history/receive",
                                                            "/gacha",
                                                            "/gacha/1",
                                                            "/battles/ranks",
                                                            "/battles/ranking/all",
                                                            "/battles/ranking/me",
                                                            "/battles/ranking/previous",
                                                            "/battles/ranking/previousclose",
                                                            "/battles/season",
                                                            "/battles/season/rewards",
                                                            "/items/list",
                                                            "/items/icons/1.png",
                                                            "/shops",
                                                            "/shops/1",
                                                            "/shops/convert",
                                                            "/shops/ark",
                                                            "/shops/history/ark",
                                                            "/shops/history/item",
                                                            "/shops/history/auction",
                                                            "/auction/list",
                                                            "/auction/1",
                                                            "/",
                                                            "/time",
                                                            "/public/Cards",
                                                            "/pages/terms",
                                                            "/pages/banner.png"}) {
        auto start = std::chrono::steady_clock::now();
        Answer a = server.Get(path, token);
        EXPECT_EQ(a.status, 200) << path << ": " << a.body;
        // A handler that waited for the lock and then answered 200 would pass the status check, so
        // the time is limited as well.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << path;
    }
    // Closing the connection ends its open transaction and with it the locks. On either engine the
    // lock is gone before the server shuts down at the end of the test.
    if (pg) PQfinish(pg);
    if (db) db->exec("ROLLBACK");
}

TEST(ServerRestartTest, AccountsAndDecksSurviveARestart) {
    TempDir dir;
    json decks;
    {
        TestServer first(dir.Path());
        std::string token = first.SignUp("keeper@example.com");
        decks = first.Get("/decks", token).Json();
    }
    // The first server was destroyed with its block, so only what it stored is left. The same
    // folder leads to the same database on PostgreSQL too, through the server key kept in it.
    TestServer second(dir.Path());
    // Signing in, not up: this works only if the account and its password were read back from
    // storage.
    std::string token = second.SignIn("keeper@example.com");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(second.Get("/decks", token).Json(), decks);
}

} // namespace
} // namespace Tallowmere::Testing
