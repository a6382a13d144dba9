// The foreign key lookup over libpq (see ForeignKeys.h). One query resolves
// both names and returns the column pairs of every foreign key between the
// two tables, oriented as the caller asked (left column, right column).
#include "dblib/catalog/ForeignKeys.h"

#include <memory>

namespace dblib::catalog {
namespace {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace

const char* ForeignKeyQuery() {
    return "SELECT k.conname::text, la.attname::text, ra.attname::text "
           "FROM (SELECT sys.resolve_table($1, $2) AS oid) l, (SELECT sys.resolve_table($3, $4) AS oid) r, "
           "pg_catalog.pg_constraint k, "
           "LATERAL pg_catalog.generate_subscripts(k.conkey, 1) AS s(i), "
           "LATERAL (SELECT CASE WHEN k.conrelid = l.oid THEN k.conkey[s.i] ELSE k.confkey[s.i] END AS lnum, "
           "CASE WHEN k.conrelid = l.oid THEN k.confkey[s.i] ELSE k.conkey[s.i] END AS rnum) m, "
           "pg_catalog.pg_attribute la, pg_catalog.pg_attribute ra "
           "WHERE k.contype = 'f' "
           "AND ((k.conrelid = l.oid AND k.confrelid = r.oid) OR (k.conrelid = r.oid AND k.confrelid = "
           "l.oid)) "
           "AND la.attrelid = l.oid AND la.attnum = m.lnum AND ra.attrelid = r.oid AND ra.attnum = m.rnum "
           "ORDER BY k.oid, s.i";
}

std::vector<ForeignKey> LookupForeignKeys(PGconn* conn, const QualifiedName& left, const QualifiedName& right,
                                          std::string* error) {
    std::vector<ForeignKey> keys;
    if (conn == nullptr) {
        if (error != nullptr)
            *error = "not connected";
        return keys;
    }
    const std::string values[4] = {left.FoldedSchema(), left.FoldedName(), right.FoldedSchema(),
                                   right.FoldedName()};
    const char* params[4] = {values[0].c_str(), values[1].c_str(), values[2].c_str(), values[3].c_str()};
    Result result(PQexecParams(conn, ForeignKeyQuery(), 4, nullptr, params, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        if (error != nullptr)
            *error = PQresultErrorMessage(result.get());
        return keys;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        const std::string name = PQgetvalue(result.get(), row, 0);
        if (keys.empty() || keys.back().name != name)
            keys.push_back({name, {}});
        keys.back().columns.push_back({PQgetvalue(result.get(), row, 1), PQgetvalue(result.get(), row, 2)});
    }
    return keys;
}

ForeignKeyLookup MakeForeignKeyLookup(PGconn* conn) {
    return [conn](const QualifiedName& left, const QualifiedName& right) {
        return LookupForeignKeys(conn, left, right);
    };
}

}  // namespace dblib::catalog
