/*
 * Chooses the storage by the prefix of the `database` setting; text that is neither empty nor a
 * PostgreSQL address is refused, with no fallback to SQLite.
 */
#include "Databases.h"

#include "PostgresStorage.h"
#include "SqliteStorage.h"

namespace Tallowmere::Server {

std::unique_ptr<Storage> OpenStorage(const ServerConfig& config, size_t connections, std::string* error) {
    if (config.database.rfind("postgresql://", 0) == 0 || config.database.rfind("postgres://", 0) == 0)
        return OpenPostgresStorage(config.database, connections, error);
    if (!config.database.empty()) {
        // `error` may be null; the nullptr result alone then tells of the failure.
        if (error)
            *error = "unknown kind of database (postgresql://... or none for SQLite): " + config.database;
        return nullptr;
    }
    return OpenSqliteStorage(config.dataDir / "tallowmere.sqlite3", connections, error,
                             config.durableCommits);
}

} // namespace Tallowmere::Server
