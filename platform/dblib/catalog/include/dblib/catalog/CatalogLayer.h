// The catalog layer of the client library: SQL Anywhere's system views
// (sys.systable, sys.syscolumn, sys.sysindex, sys.sysixcol, sys.sysprocedure,
// "SYS"."SYSPROCEDURE", "SYS"."SYSPROCPARM", dbo.sysusers) and the functions
// string, list, db_property and + on texts, as one SQL script that installs
// into any PostgreSQL 13+ database and upgrades itself when run again.
//
// The creation tool installs it into every new local database and into an
// existing database on any server (Install). Each connection then runs
// SessionSetupSql() once, outside any transaction, so that the schema sys,
// which holds the functions, is on its search path.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

namespace dblib::catalog {

// The SQL of the catalog layer. Every statement creates or replaces, so the
// script can run on a database that holds an older or the same layer.
std::string_view InstallScript();

// The version the script installs; sys.catalog_layer_version() and
// db_property('CatalogVersion') report it in an installed database.
constexpr int kCatalogLayerVersion = 1;

struct InstallResult {
    bool ok = false;
    std::string message;   // the server's message when not ok
    std::string sqlstate;  // the server's SQLSTATE when not ok
};

// Installs or upgrades the catalog layer on conn, in one transaction that
// serialises with concurrent installers; on failure nothing of it is left
// behind. conn must be connected and idle (no transaction open). The role
// needs CREATE on the database; installed by a superuser, string() takes
// arguments of any mix of types, otherwise arguments of one type family.
// The installer also appends sys to the database's default search path when
// the role may change the database's settings.
InstallResult Install(PGconn* conn);

// One statement that puts sys at the end of the connection's search path when
// it is missing there and the schema exists (a database without the layer is
// left alone). The client library runs it once right after connecting, before
// it opens the first transaction (a set_config inside a rolled-back
// transaction would be undone).
std::string_view SessionSetupSql();

}  // namespace dblib::catalog
