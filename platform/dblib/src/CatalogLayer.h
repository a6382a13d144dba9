// The catalog layer: the views and functions in every database the system
// uses (sys.systable, sys.syscolumn, ..., string(), list(), db_property()).
// The creation tool installs it into a new local database and into an
// existing database on any server.
#pragma once

#include <libpq-fe.h>

#include <string_view>

namespace dorvane::dblib {

// Installs (or refreshes) the catalog layer in the database of conn.
// Throws DbError when the server refuses it.
void InstallCatalogLayer(PGconn* conn);

// One statement that each connection runs right after connecting, outside any
// transaction: it puts the catalog layer's schema on the search path.
std::string_view SessionSetupSql();

}  // namespace dorvane::dblib
