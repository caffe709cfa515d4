#pragma once
// The database schema as ordered migrations. A fresh file gets them all; an older file gets the ones it
// lacks, each in its own transaction, and remembers the newest applied in schema_migrations. Add a
// migration at the end for every change; never edit one that has shipped.
#include "Storage.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tallowmere::Server {

struct Migration {
    int version;
    const char* name;
    std::vector<const char*> statements;
};

const std::vector<Migration>& Migrations();
int LatestSchemaVersion();

// What differs between the engines, kept here: the statements of the migrations are written for SQLite,
// and the other engine's form is made from them (types and key columns); transaction control.
enum class Engine { Sqlite, Postgres };
struct Dialect {
    Engine engine = Engine::Sqlite;
    // The statement as this engine takes it.
    std::string Schema(const char* statement) const;
    const char* BeginWrite() const { return engine == Engine::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN"; }
};

// Applies the missing migrations through `session`; `raw` runs transaction control statements. On
// PostgreSQL the caller holds a lock that keeps other processes from migrating at the same time.
void RunMigrations(SqlSession& session, const std::function<void(const char*)>& raw,
                   const std::vector<Migration>& migrations = Migrations(), const Dialect& dialect = {});

// A storage engine made from `args` with its schema brought up to date; null, with the reason in
// `error`, when either fails.
template <class Engine, class... Args>
std::unique_ptr<Storage> OpenMigrated(std::string* error, const std::vector<Migration>& migrations,
                                      Args&&... args) {
    try {
        auto storage = std::make_unique<Engine>(std::forward<Args>(args)...);
        storage->Migrate(migrations);
        return storage;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

} // namespace Tallowmere::Server
