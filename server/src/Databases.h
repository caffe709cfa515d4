#pragma once
// Which storage the settings name: the SQLite file of the data folder by default, or a PostgreSQL
// database (`database`: postgresql://...) that several server processes share.
#include "Config.h"
#include "Storage.h"

#include <memory>
#include <string>

namespace Tallowmere::Server {

// Opens the storage and brings its schema to the newest version; nullptr with `error` filled otherwise.
std::unique_ptr<Storage> OpenStorage(const ServerConfig& config, size_t connections, std::string* error);

} // namespace Tallowmere::Server
