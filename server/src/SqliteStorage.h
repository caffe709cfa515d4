#pragma once
// The embedded storage: one SQLite file in WAL mode, a small pool of connections (one per request in
// flight), each keeping its prepared statements.
#include "Storage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Tallowmere::Server {

// Opens (creating when needed) the database file and brings its schema to the newest version. Gives
// nullptr and fills `error` when the file cannot be opened or upgraded.
std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& file, size_t connections,
                                           std::string* error);

} // namespace Tallowmere::Server
