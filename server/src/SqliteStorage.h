#pragma once
// The embedded storage: one SQLite file in WAL mode, a small pool of connections (one per request in
// flight), each keeping its prepared statements. Writes are durable when they return, by a flush of the
// log shared between the writers of the moment.
#include "Schema.h"
#include "Storage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Tallowmere::Server {

// Opens (creating when needed) the database file and brings its schema to the newest version. Gives
// nullptr and fills `error` when the file cannot be opened or upgraded. `durable`: a write that changed
// something returns only once it is on disk (its commit flushed, shared with the commits around it).
// `migrations`: the schema to bring it to (tests give an older one).
std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& file, size_t connections,
                                           std::string* error, bool durable = true,
                                           const std::vector<Migration>& migrations = Migrations());

} // namespace Tallowmere::Server
