#include "SqliteStorage.h"

#include "ConnectionPool.h"
#include "Schema.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <unistd.h>
#include <unordered_map>

namespace Tallowmere::Server {

namespace {

class SqliteConnection : public SqlSession {
public:
    // A connection serves one transaction at a time (the pool hands it out), so SQLite's own lock on it
    // is not needed.
    explicit SqliteConnection(const std::filesystem::path& file)
        : db_(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX) {
        db_.setBusyTimeout(15000);
        db_.exec("PRAGMA journal_mode=WAL");
        db_.exec("PRAGMA synchronous=NORMAL");
        db_.exec("PRAGMA foreign_keys=ON");
        // Pages are read through one mapping shared by every connection, not copied in by read() each
        // time a connection's own cache misses.
        db_.exec("PRAGMA mmap_size=1073741824");
        // The file grows 64 MiB at a time: each growth remaps the file for every connection, which is
        // dear (all threads' mappings are flushed), so it should be rare.
        int chunk = 64 * 1024 * 1024;
        sqlite3_file_control(db_.getHandle(), "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
    }

    // Copies all rows out before returning, so the cached statement is free again and a caller may
    // run the same SQL while looping over the result.
    std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& params) override {
        SQLite::Statement& st = Prepare(sql, params);
        std::vector<SqlRow> rows;
        try {
            while (st.executeStep()) {
                std::vector<SqlValue> values;
                int n = st.getColumnCount();
                values.reserve(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    SQLite::Column c = st.getColumn(i);
                    if (c.isNull())
                        values.emplace_back(nullptr);
                    else if (c.isInteger())
                        values.emplace_back(static_cast<int64_t>(c.getInt64()));
                    else if (c.isFloat())
                        values.emplace_back(c.getDouble());
                    else
                        values.emplace_back(c.getString());
                }
                rows.emplace_back(std::move(values));
            }
        } catch (...) {
            // A cached statement left in mid-run would refuse new bindings at its next use and
            // keep its read open.
            st.reset();
            throw;
        }
        st.reset();
        return rows;
    }

    int64_t Execute(std::string_view sql, const std::vector<SqlValue>& params) override {
        SQLite::Statement& st = Prepare(sql, params);
        try {
            while (st.executeStep()) {
            }
        } catch (...) {
            st.reset();
            throw;
        }
        st.reset();
        // SQLite's count covers the latest INSERT, UPDATE or DELETE; after any other statement it
        // still shows the earlier figure.
        return db_.getChanges();
    }

    // Transaction control, kept prepared like every other statement (each request runs a few).
    void Raw(const char* sql) {
        auto it = control_.find(sql);
        if (it == control_.end())
            it = control_.emplace(sql, std::make_unique<SQLite::Statement>(db_, sql)).first;
        SQLite::Statement& st = *it->second;
        try {
            st.exec();
        } catch (...) {
            st.reset();
            throw;
        }
        st.reset();
    }
    bool ReadOnly() const override { return readOnly_; }
    bool readOnly_ = false;
    int64_t TotalChanges() { return sqlite3_total_changes64(db_.getHandle()); }

private:
    // Returns the cached statement for this exact SQL text, compiling it on first use. The cache
    // does not shrink, so values belong in params, not in the text. Old bindings are cleared
    // first; a placeholder without a value is then NULL.
    SQLite::Statement& Prepare(std::string_view sql, const std::vector<SqlValue>& params) {
        std::string key(sql);
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(key, std::make_unique<SQLite::Statement>(db_, key)).first;
        SQLite::Statement& st = *it->second;
        st.clearBindings();
        for (size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            std::visit(
                [&](auto&& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, std::nullptr_t>)
                        st.bind(index);
                    else if constexpr (std::is_same_v<T, int64_t>)
                        st.bind(index, v);
                    else if constexpr (std::is_same_v<T, double>)
                        st.bind(index, v);
                    else
                        st.bind(index, v);
                },
                params[i]);
        }
        return st;
    }

    SQLite::Database db_;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> cache_, control_;
};

// Makes commits durable before they are answered without holding the write lock through an fsync:
// transactions commit with synchronous=NORMAL (the WAL is written, not yet flushed), then wait here for a
// flush of the WAL file that started after their commit. One flush serves every commit that came before
// it, so writers at once share flushes instead of queueing one each. (A checkpoint flushes the WAL before
// copying it and the database after, so a commit whose frames were checkpointed meanwhile is on disk too.)
class WalFlusher {
public:
    explicit WalFlusher(const std::filesystem::path& wal) : wal_(wal) {}
    ~WalFlusher() {
        if (fd_ >= 0) ::close(fd_);
    }

    void AfterCommit() {
        std::unique_lock lock(mutex_);
        uint64_t mine = ++committed_;
        while (flushed_ < mine) {
            if (flushing_) {
                flushedCv_.wait(lock);
                continue;
            }
            flushing_ = true;
            uint64_t upTo = committed_;
            lock.unlock();
            bool ok = Flush();
            lock.lock();
            flushing_ = false;
            if (ok) flushed_ = std::max(flushed_, upTo);
            flushedCv_.notify_all();
            if (!ok) throw std::runtime_error("cannot flush the database log " + wal_.string());
        }
    }

private:
    bool Flush() {
        if (fd_ < 0) fd_ = ::open(wal_.c_str(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0 && ::fdatasync(fd_) == 0;
    }

    std::filesystem::path wal_;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable flushedCv_;
    uint64_t committed_ = 0, flushed_ = 0;
    bool flushing_ = false;
};

class SqliteStorage : public Storage {
public:
    SqliteStorage(std::filesystem::path file, size_t connections, bool durable)
        : file_(std::move(file)),
          pool_(connections, [this] { return std::make_unique<SqliteConnection>(file_); }) {
        if (durable) flusher_ = std::make_unique<WalFlusher>(file_.string() + "-wal");
    }

    void Read(const std::function<void(SqlSession&)>& work) override { Run(work, "BEGIN", false); }
    void Write(const std::function<void(SqlSession&)>& work) override { Run(work, "BEGIN IMMEDIATE", true); }

    void Migrate(const std::vector<Migration>& migrations) {
        auto conn = Acquire();
        try {
            RunMigrations(
                *conn, [&](const char* sql) { conn->Raw(sql); }, migrations);
        } catch (...) {
            Release(std::move(conn));
            throw;
        }
        Release(std::move(conn));
    }

private:
    void Run(const std::function<void(SqlSession&)>& work, const char* begin, bool write) {
        // Writers of this process queue here rather than in SQLite's busy handler, which polls with
        // sleeps of up to 100 ms: the lock goes to the next writer the moment it is free.
        std::unique_lock<std::mutex> writing;
        if (write) writing = std::unique_lock(writeMutex_);
        auto conn = Acquire();
        conn->readOnly_ = !write;
        int64_t changesBefore = conn->TotalChanges();
        try {
            conn->Raw(begin);
        } catch (...) {
            Release(std::move(conn));
            throw;
        }
        bool changed = false;
        try {
            work(*conn);
            conn->Raw("COMMIT");
            changed = write && conn->TotalChanges() != changesBefore;
        } catch (...) {
            try {
                conn->Raw("ROLLBACK");
            } catch (const std::exception& e) {
                spdlog::error("rollback failed: {}", e.what());
            }
            Release(std::move(conn));
            throw;
        }
        Release(std::move(conn));
        if (writing) writing.unlock();
        // Answered only once on disk (a transaction that changed nothing has nothing to wait for).
        if (changed && flusher_) flusher_->AfterCommit();
    }

    std::unique_ptr<SqliteConnection> Acquire() { return pool_.Acquire(); }
    void Release(std::unique_ptr<SqliteConnection> c) { pool_.Release(std::move(c)); }

    std::filesystem::path file_;
    ConnectionPool<SqliteConnection> pool_;
    std::mutex writeMutex_;
    std::unique_ptr<WalFlusher> flusher_;
};

} // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& file, size_t connections,
                                           std::string* error, bool durable,
                                           const std::vector<Migration>& migrations) {
    // Memory statistics take a lock shared by every connection on each allocation; the server reads none.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    return OpenMigrated<SqliteStorage>(error, migrations, file, connections < 1 ? 1 : connections, durable);
}

} // namespace Tallowmere::Server
