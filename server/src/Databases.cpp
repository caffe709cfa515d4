#include "Databases.h"

#include "SqliteStorage.h"

namespace Tallowmere::Server {

std::unique_ptr<Storage> OpenStorage(const ServerConfig& config, size_t connections, std::string* error) {
    if (!config.database.empty()) {
        if (error) *error = "unknown kind of database: " + config.database;
        return nullptr;
    }
    return OpenSqliteStorage(config.dataDir / "tallowmere.sqlite3", connections, error,
                             config.durableCommits);
}

} // namespace Tallowmere::Server
