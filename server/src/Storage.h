#pragma once
// What the game rules need from a database: transactions of prepared statements with bound values.
// The embedded default is SQLite (SqliteStorage.h); a shared SQL server can take its place by implementing
// these two classes, since the rules speak only plain SQL through them (no string building of values).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Tallowmere::Server {

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

// One result row; columns by position, as the query lists them.
class SqlRow {
public:
    explicit SqlRow(std::vector<SqlValue> values) : values_(std::move(values)) {}
    size_t Size() const { return values_.size(); }
    bool IsNull(size_t i) const;
    int64_t Int(size_t i) const;      // 0 for NULL; a real is truncated
    double Real(size_t i) const;      // 0 for NULL
    std::string Text(size_t i) const; // "" for NULL; numbers in decimal

private:
    std::vector<SqlValue> values_;
};

using SqlParams = std::initializer_list<SqlValue>;

// One open transaction. A statement that fails throws (and the transaction is rolled back).
class SqlSession {
public:
    virtual ~SqlSession() = default;
    virtual std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& params) = 0;
    // Runs a statement that returns no rows; the number of rows it changed.
    virtual int64_t Execute(std::string_view sql, const std::vector<SqlValue>& params) = 0;

    std::vector<SqlRow> Query(std::string_view sql, SqlParams params = {}) {
        return Query(sql, std::vector<SqlValue>(params));
    }
    int64_t Execute(std::string_view sql, SqlParams params = {}) {
        return Execute(sql, std::vector<SqlValue>(params));
    }
    std::optional<SqlRow> QueryOne(std::string_view sql, SqlParams params = {});
    // True inside Storage::Read: what it sees is committed.
    virtual bool ReadOnly() const = 0;
    // The first column of the first row, or `fallback` when there is no row.
    int64_t QueryInt(std::string_view sql, SqlParams params = {}, int64_t fallback = 0);
};

class Storage {
public:
    virtual ~Storage() = default;
    // Runs `work` in one transaction. Read sees a consistent snapshot; Write is serialised with the other
    // writers and commits when `work` returns; an exception from `work` rolls everything back and goes on
    // to the caller.
    //
    // `work` may run more than once: an engine that detects a conflict with a concurrent writer (a
    // serialization failure, a deadlock) rolls back and runs it again, a bounded number of times. So
    // `work` must not keep anything from an earlier run: it sets its results, it does not add to them.
    virtual void Read(const std::function<void(SqlSession&)>& work) = 0;
    virtual void Write(const std::function<void(SqlSession&)>& work) = 0;
    // True when several server processes may use the database at once.
    virtual bool SharedByProcesses() const { return false; }
    // A write that at most one process at a time runs for `key` (periodic work); it starts after the one
    // before it has committed, so it sees what that one did.
    virtual void WriteExclusive(int64_t key, const std::function<void(SqlSession&)>& work) {
        (void)key;
        Write(work);
    }
};

} // namespace Tallowmere::Server
