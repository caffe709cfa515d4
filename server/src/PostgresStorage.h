#pragma once
// The shared storage: a PostgreSQL database (through libpq) that several server processes use at once.
// A pool of connections, each keeping its prepared statements. Writes run SERIALIZABLE, so the rules see
// the same one-writer-at-a-time world as on SQLite; a write that meets a serialization failure or a
// deadlock is rolled back whole and run again, a bounded number of times. Reads run REPEATABLE READ READ
// ONLY (one consistent snapshot). Commits are durable when they return (PostgreSQL's synchronous commit).
#include "Schema.h"
#include "Storage.h"

#include <memory>
#include <string>

namespace Tallowmere::Server {

// Connects to `url` (postgresql://user@host:port/name) and brings the schema to the newest version, one
// process at a time. Gives nullptr and fills `error` when it cannot.
// `migrations`: the schema to bring it to (tests give an older one).
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, size_t connections, std::string* error,
                                             const std::vector<Migration>& migrations = Migrations());

} // namespace Tallowmere::Server
