// Installing the catalog layer (see CatalogLayer.h). This is the one place
// that runs its SQL, inside one transaction, so a database has either all of
// it or none. It lives in schema sys, which every connection of the library
// has on its search path (after the user's own schemas). So far it holds
// db_property; the catalog views come with positioned writes.
#include "CatalogLayer.h"

#include <string>

#include "DbError.h"
#include "Errors.h"
#if defined(DORVANE_DBLIB_CATALOG)
#include "dblib/catalog/CatalogLayer.h"
#endif

namespace dorvane::dblib {

#if defined(DORVANE_DBLIB_CATALOG)
void InstallCatalogLayer(PGconn* conn) {
    const ::dblib::catalog::InstallResult r = ::dblib::catalog::Install(conn);
    if (!r.ok)
        throw DbError(SqlCodeForState(r.sqlstate), "Cannot install the catalog layer: " + r.message,
                      r.sqlstate);
}

std::string_view SessionSetupSql() {
    return ::dblib::catalog::SessionSetupSql();
}
#else
// Without the catalog layer's own folder: the one function the components
// need on connecting.
void InstallCatalogLayer(PGconn* conn) {
    static const char* const kScript[] = {
        "CREATE SCHEMA IF NOT EXISTS sys",
        // DB_PROPERTY('CharSet') names the connection's client encoding as a code page.
        "CREATE OR REPLACE FUNCTION sys.db_property(name text) RETURNS text LANGUAGE sql STABLE AS $$ "
        "SELECT CASE lower(name) "
        "WHEN 'charset' THEN CASE current_setting('client_encoding') "
        "WHEN 'UTF8' THEN 'cp65001' WHEN 'WIN1252' THEN 'cp1252' WHEN 'LATIN1' THEN 'cp28591' "
        "WHEN 'LATIN9' THEN 'cp28605' WHEN 'SQL_ASCII' THEN 'cp20127' "
        "ELSE lower(current_setting('client_encoding')) END "
        "WHEN 'name' THEN current_database() "
        "ELSE NULL END $$",
    };
    PGresult* r = PQexec(conn, "BEGIN");
    PQclear(r);
    for (const char* sql : kScript) {
        r = PQexec(conn, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const std::string err = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) {
            PQclear(PQexec(conn, "ROLLBACK"));
            throw DbError(kErrRuntime, "Cannot install the catalog layer: " + err);
        }
    }
    r = PQexec(conn, "COMMIT");
    PQclear(r);
}

std::string_view SessionSetupSql() {
    return "SELECT pg_catalog.set_config('search_path', pg_catalog.current_setting('search_path') || ', "
           "sys', false) "
           "WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = 'sys') "
           "AND 'sys' <> ALL (pg_catalog.current_schemas(false))";
}
#endif

}  // namespace dorvane::dblib
