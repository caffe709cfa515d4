#pragma once
// The database schema as ordered migrations. A fresh file gets them all; an older file gets the ones it
// lacks, each in its own transaction, and remembers the newest applied in schema_migrations. Add a
// migration at the end for every change; never edit one that has shipped.
#include "Storage.h"

#include <functional>

namespace Tallowmere::Server {

struct Migration {
    int version;
    const char* name;
    std::vector<const char*> statements;
};

const std::vector<Migration>& Migrations();
int LatestSchemaVersion();

// Applies the missing migrations through `session`; `raw` runs transaction control statements.
void RunMigrations(SqlSession& session, const std::function<void(const char*)>& raw,
                   const std::vector<Migration>& migrations = Migrations());

} // namespace Tallowmere::Server
