// The installer of the catalog layer: runs the embedded script in one
// transaction, serialised with other installers on the same database by an
// advisory lock, and the statement that each connection runs to find the
// layer's functions.
#include <memory>
#include <string>

#include "dblib/catalog/CatalogLayer.h"

namespace dblib::catalog {
namespace {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Arbitrary but fixed: the advisory lock key that installers share.
constexpr const char* kLockStatement = "SELECT pg_catalog.pg_advisory_xact_lock(4242170001)";

bool Run(PGconn* conn, const char* sql, InstallResult& outcome) {
    Result result(PQexec(conn, sql));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return true;
    outcome.ok = false;
    outcome.message = result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn);
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    outcome.sqlstate = state != nullptr ? state : "";
    return false;
}

}  // namespace

InstallResult Install(PGconn* conn) {
    InstallResult outcome;
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        outcome.message = "not connected";
        return outcome;
    }
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
        outcome.message = "the catalog layer installs outside a transaction; the connection is inside one";
        return outcome;
    }
    const std::string script(InstallScript());
    if (Run(conn, "BEGIN", outcome) && Run(conn, "SET LOCAL client_min_messages = warning", outcome) &&
        Run(conn, kLockStatement, outcome) && Run(conn, script.c_str(), outcome) &&
        Run(conn, "COMMIT", outcome)) {
        outcome.ok = true;
        return outcome;
    }
    InstallResult ignored;
    if (PQtransactionStatus(conn) != PQTRANS_IDLE)
        Run(conn, "ROLLBACK", ignored);
    return outcome;
}

std::string_view SessionSetupSql() {
    return "SELECT pg_catalog.set_config('search_path', "
           "CASE WHEN pg_catalog.current_setting('search_path') = '' THEN 'sys' "
           "ELSE pg_catalog.current_setting('search_path') || ', sys' END, false) "
           "WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = 'sys') "
           "AND NOT ('sys' = ANY (pg_catalog.current_schemas(false)))";
}

}  // namespace dblib::catalog
