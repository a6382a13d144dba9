// Installing the catalog layer (see CatalogLayer.h). The layer's SQL is not
// written yet; this is the one place that will run it, inside one
// transaction, so a database has either all of it or none.
#include "CatalogLayer.h"

#include <string>

#include "DbError.h"

namespace dorvane::dblib {

void InstallCatalogLayer(PGconn* conn) {
    static const char* const kScript[] = {
        "CREATE SCHEMA IF NOT EXISTS sys",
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

}  // namespace dorvane::dblib
