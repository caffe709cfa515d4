/*
 * Runs the server's storage work on PostgreSQL through libpq. A call to the storage leases a
 * pooled connection, opens a transaction, hands the connection to the caller's work as its
 * session, and commits. Write conflicts are rolled back and the whole work is run again, at first
 * freely and later under a lock shared by all processes. Each connection prepares a statement on
 * first use and keeps it for later calls. Migrations run on a leased connection under a lock of
 * their own.
 */
#include "PostgresStorage.h"

#include "ConnectionPool.h"
#include "Schema.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fmt/format.h>
#include <libpq-fe.h>
#include <mutex>
#include <random>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace Tallowmere::Server {

namespace {

// How often a write that conflicted with another is run again before its request fails; from the
// attempt after kFastAttempts on it runs in the slow lane, one such write at a time in all processes
// (so a write that keeps meeting rivals stops meeting the other slow ones).
constexpr int kWriteAttempts = 24, kFastAttempts = 3;
constexpr int64_t kSlowLaneLock = 0x746d5f736c6f; // "tm_slo"
// The key of the advisory lock held while the schema is migrated.
constexpr int64_t kMigrationLock = 0x746d5f6d6967; // "tm_mig"

// Carries the SQLSTATE beside the message, so Run can tell a conflict from a real error. The state
// is empty when the server sent none, as after a lost connection, and such an error is not
// retried.
class PgError : public std::runtime_error {
public:
    PgError(std::string state, const std::string& message)
        : std::runtime_error(message), state_(std::move(state)) {}
    // Serialization failure or deadlock: the transaction may simply be run again.
    bool Retryable() const { return state_ == "40001" || state_ == "40P01"; }
    const std::string& State() const { return state_; }

private:
    std::string state_;
};

// "?" placeholders as PostgreSQL numbers them ($1, $2, ...), outside quoted text.
std::string Numbered(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    // Counts the placeholders from 1: "a = ? AND b = '?'" becomes "a = $1 AND b = '?'".
    int n = 0;
    // Holds the quote character that opened the current text, or 0 outside one. A doubled quote
    // inside a text closes and reopens it at once, so it needs no case of its own.
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
            out.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.push_back(c);
        } else if (c == '?') {
            out += "$" + std::to_string(++n);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Values go as text; PostgreSQL gives each parameter the type its place in the statement needs.
std::string ValueText(const SqlValue& v) {
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    // Seventeen significant digits are enough for a double to come back as exactly the same value.
    if (auto* d = std::get_if<double>(&v)) return fmt::format("{:.17g}", *d);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    // NULL ends up here too; Run sends a null pointer in its place, so this empty text is not used
    // for it.
    return {};
}

// Type numbers of pg_type for the result columns read as numbers.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

// Parses the text form of a value, which is why Run asks for text results. The column's type, not
// the look of the text, picks the kind of value.
SqlValue ResultValue(PGresult* res, int row, int col) {
    if (PQgetisnull(res, row, col)) return nullptr;
    const char* text = PQgetvalue(res, row, col);
    switch (PQftype(res, col)) {
    case kInt2:
    case kInt4:
    case kInt8:
        return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
    case kFloat4:
    case kFloat8:
        return std::strtod(text, nullptr);
    case kNumeric: // sums of integers come as numeric
        // The sum "12" is read as the integer 12, while "12.5" becomes a double.
        if (std::strchr(text, '.') == nullptr) return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
        return std::strtod(text, nullptr);
    case kBool:
        return int64_t{text[0] == 't' ? 1 : 0};
    // Types not listed above are handed on as the text PostgreSQL sends.
    default:
        return std::string(text, static_cast<size_t>(PQgetlength(res, row, col)));
    }
}

// One database session. Its prepared statements belong to it alone, and it serves one lease at a
// time.
class PgConnection : public SqlSession {
public:
    explicit PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            // libpq keeps the message inside the connection, so it is copied before PQfinish. The
            // connection has to be closed here because the destructor does not run when the
            // constructor throws.
            std::string message = PQerrorMessage(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            throw std::runtime_error("cannot connect to the database: " + message);
        }
        Raw("SET client_min_messages = error");
    }
    ~PgConnection() override {
        if (conn_) PQfinish(conn_);
    }

    // Copies the values out before the result is cleared, so the rows stay valid on their own.
    std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& params) override {
        PGresult* res = Run(sql, params);
        std::vector<SqlRow> rows;
        int n = PQntuples(res), cols = PQnfields(res);
        rows.reserve(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            std::vector<SqlValue> values;
            values.reserve(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c)
                values.push_back(ResultValue(res, r, c));
            rows.emplace_back(std::move(values));
        }
        PQclear(res);
        return rows;
    }

    int64_t Execute(std::string_view sql, const std::vector<SqlValue>& params) override {
        PGresult* res = Run(sql, params);
        const char* tuples = PQcmdTuples(res);
        // libpq gives an empty text for a command that has no row count; that reads as 0.
        int64_t changed = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
        PQclear(res);
        return changed;
    }

    bool ReadOnly() const override { return readOnly_; }

    // For commands without parameters, such as BEGIN, COMMIT and the advisory locks. The text is
    // sent as written, with no placeholders replaced.
    void Raw(const char* sql) {
        PGresult* res = PQexec(conn_, sql);
        Check(res);
        PQclear(res);
    }
    // The state libpq last noticed; it sends nothing to the server, so a dropped link shows only
    // after a command has failed on it.
    bool Broken() const { return PQstatus(conn_) != CONNECTION_OK; }

    // Set by PostgresStorage::Run at each lease, since a pooled connection serves reads and writes
    // in turn. It only informs the work; the BEGIN statement is what makes the transaction
    // read-only.
    bool readOnly_ = false;

private:
    PGresult* Run(std::string_view sql, const std::vector<SqlValue>& params) {
        // Statements are cached by their text with the "?" still in it. Put changing values into
        // parameters: each different text stays prepared as long as the connection lives.
        std::string key(sql);
        auto it = prepared_.find(key);
        if (it == prepared_.end()) {
            // Entries are never removed, so the size gives a new name each time: s0, s1, s2. A
            // statement that fails to prepare is not entered, and its name is used again.
            std::string name = "s" + std::to_string(prepared_.size());
            PGresult* res = PQprepare(conn_, name.c_str(), Numbered(sql).c_str(), 0, nullptr);
            Check(res);
            PQclear(res);
            it = prepared_.emplace(key, name).first;
        }
        std::vector<std::string> texts;
        std::vector<const char*> values;
        // The reserve is required, not just faster: `values` points into these strings, and a
        // growing vector would move them and leave the pointers dangling.
        texts.reserve(params.size());
        for (const SqlValue& v : params) {
            texts.push_back(ValueText(v));
            values.push_back(std::holds_alternative<std::nullptr_t>(v) ? nullptr : texts.back().c_str());
        }
        // The final 0 asks for results as text, the form ResultValue parses.
        PGresult* res = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()),
                                       values.data(), nullptr, nullptr, 0);
        try {
            Check(res);
        } catch (PgError& e) {
            // Which statement it was (its text, never its values) says where a failure comes from.
            throw PgError(e.State(), std::string(e.what()) + " (in: " + key.substr(0, 90) + ")");
        }
        return res;
    }

    // On success the caller still owns the result and must clear it; on failure it is cleared here
    // before the throw, so callers must not touch it again. A null result counts as a failure,
    // with the message taken from the connection.
    void Check(PGresult* res) {
        ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        std::string message = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
        std::string code = state ? state : "";
        PQclear(res);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        throw PgError(code, message);
    }

    PGconn* conn_ = nullptr;
    // From statement text to prepared name. Prepared statements survive a rollback, so the map
    // stays right when a transaction is undone.
    std::unordered_map<std::string, std::string> prepared_;
};

class PostgresStorage : public Storage {
public:
    PostgresStorage(std::string url, size_t connections)
        : url_(std::move(url)), pool_(connections, [this] { return std::make_unique<PgConnection>(url_); }) {}

    // All queries of one read see the same snapshot, however many the work runs.
    void Read(const std::function<void(SqlSession&)>& work) override {
        Run(work, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", true, 0);
    }
    void Write(const std::function<void(SqlSession&)>& work) override {
        Run(work, "BEGIN ISOLATION LEVEL SERIALIZABLE", false, 0);
    }
    bool SharedByProcesses() const override { return true; }
    // Writes with the same key run one after another in all processes. The key must not be 0,
    // which Run takes as no lock.
    void WriteExclusive(int64_t key, const std::function<void(SqlSession&)>& work) override {
        Run(work, "BEGIN ISOLATION LEVEL SERIALIZABLE", false, key);
    }

    void Migrate(const std::vector<Migration>& migrations) {
        Lease conn(*this);
        Dialect dialect{Engine::Postgres};
        // The lock belongs to the session, not to a transaction, so it can span whatever
        // transactions the migrations open. Both ways out release it, or the connection would go
        // back to the pool still holding it.
        conn->Raw(fmt::format("SELECT pg_advisory_lock({})", kMigrationLock).c_str());
        try {
            RunMigrations(
                *conn, [&](const char* sql) { conn->Raw(sql); }, migrations, dialect);
        } catch (...) {
            conn->Raw(fmt::format("SELECT pg_advisory_unlock({})", kMigrationLock).c_str());
            throw;
        }
        conn->Raw(fmt::format("SELECT pg_advisory_unlock({})", kMigrationLock).c_str());
    }

private:
    // A connection taken from the pool for one transaction; a broken one is not given back.
    class Lease {
    public:
        explicit Lease(PostgresStorage& owner) : owner_(owner), conn_(owner.Acquire()) {}
        ~Lease() { owner_.Release(std::move(conn_)); }
        PgConnection* operator->() { return conn_.get(); }
        PgConnection& operator*() { return *conn_; }

    private:
        PostgresStorage& owner_;
        std::unique_ptr<PgConnection> conn_;
    };

    // The work may run several times, so it must start afresh on each call and leave effects
    // outside the database until Run has returned. Attempts 1 to 3 of a plain write take no lock
    // and 4 to 24 use the slow lane; a write with its own key holds that key from the first
    // attempt.
    void Run(const std::function<void(SqlSession&)>& work, const char* begin, bool read, int64_t lockKey) {
        // Sets the pause between attempts: below 200 microseconds after the first, below 1000
        // after the fifth.
        std::mt19937 random(std::random_device{}());
        for (int attempt = 1;; ++attempt) {
            Lease conn(*this);
            conn->readOnly_ = read;
            // The lock is taken before the transaction begins, so its snapshot comes after whatever the
            // holder before it committed.
            if (!read && !lockKey && attempt > kFastAttempts) lockKey = kSlowLaneLock;
            if (lockKey) conn->Raw(fmt::format("SELECT pg_advisory_lock({})", lockKey).c_str());
            try {
                conn->Raw(begin);
                work(*conn);
                // A serializable transaction can still fail at COMMIT, so this stands inside the
                // try and is retried like a conflict in the work itself.
                conn->Raw("COMMIT");
                // Neither COMMIT nor ROLLBACK releases a session lock, so it is given up
                // explicitly, and only after the commit, when the next holder can see the changes.
                if (lockKey) conn->Raw(fmt::format("SELECT pg_advisory_unlock({})", lockKey).c_str());
                return;
            } catch (const PgError& e) {
                spdlog::debug("write conflicted (attempt {}): {}", attempt, e.what());
                RollBack(*conn, lockKey);
                // Other database errors, such as a broken constraint, go to the caller at once, as
                // running the work again would not help.
                if (!e.Retryable() || attempt >= kWriteAttempts) throw;
                // Apart a little, more with every attempt, so the rivals do not meet again at once.
                std::this_thread::sleep_for(
                    std::chrono::microseconds(random() % (200u * static_cast<unsigned>(attempt))));
            } catch (...) {
                // An exception thrown by the work itself undoes its writes and reaches the caller
                // unchanged, with no retry.
                RollBack(*conn, lockKey);
                throw;
            }
        }
    }

    // Only logs its own failures, so the caller still gets the exception that led here. If the
    // connection is lost, the server drops the session's lock along with it.
    static void RollBack(PgConnection& conn, int64_t lockKey) {
        try {
            conn.Raw("ROLLBACK");
            if (lockKey) conn.Raw(fmt::format("SELECT pg_advisory_unlock({})", lockKey).c_str());
        } catch (const std::exception& e) {
            spdlog::error("rollback failed: {}", e.what());
        }
    }

    std::unique_ptr<PgConnection> Acquire() { return pool_.Acquire(); }
    void Release(std::unique_ptr<PgConnection> c) {
        // Tested before the pointer is moved away. An unusable connection is reported to the pool
        // as such.
        bool usable = c && !c->Broken();
        pool_.Release(std::move(c), usable);
    }

    // Declared before the pool, so it is set before the pool's connection factory can read it.
    std::string url_;
    ConnectionPool<PgConnection> pool_;
};

} // namespace

// A pool size of 0 is raised to 1, since a transaction needs a connection to run on.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, size_t connections, std::string* error,
                                             const std::vector<Migration>& migrations) {
    return OpenMigrated<PostgresStorage>(error, migrations, url, connections < 1 ? 1 : connections);
}

} // namespace Tallowmere::Server
