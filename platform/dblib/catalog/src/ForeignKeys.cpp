// The foreign key lookup over libpq (see ForeignKeys.h). One query resolves
// both names and returns the column pairs of every foreign key between the
// two tables, oriented as the caller asked (left column, right column).
#include "dblib/catalog/ForeignKeys.h"

#include <memory>
#include <string>

namespace dblib::catalog {
namespace {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace

namespace {

// The oid of the table that schema parameter s and name parameter n name: as
// the server resolves the quoted parts, else the one table whose names match
// without regard to case (visible on the search path when unqualified). Kept
// free of the catalog layer so that the lookup works, and fails no
// transaction, in a database without it.
std::string ResolveTable(const char* s, const char* n) {
    const std::string S = s, N = n;
    return "(SELECT COALESCE(pg_catalog.to_regclass(CASE WHEN " + S +
           "::text = '' THEN pg_catalog.quote_ident(" + N + "::text) ELSE pg_catalog.quote_ident(" + S +
           "::text) || '.' || pg_catalog.quote_ident(" + N +
           "::text) END)::oid, (SELECT pg_catalog.min(c.oid::bigint)::oid FROM pg_catalog.pg_class c "
           "JOIN pg_catalog.pg_namespace ns ON ns.oid = c.relnamespace "
           "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND pg_catalog.lower(c.relname::text) = "
           "pg_catalog.lower(" +
           N + "::text) AND (CASE WHEN " + S + "::text = '' THEN pg_catalog.pg_table_is_visible(c.oid) " +
           "ELSE pg_catalog.lower(ns.nspname::text) = pg_catalog.lower(" + S +
           "::text) END) HAVING pg_catalog.count(*) = 1)) AS oid)";
}

}  // namespace

const char* ForeignKeyQuery() {
    static const std::string query =
        "SELECT k.conname::text, la.attname::text, ra.attname::text FROM " + ResolveTable("$1", "$2") +
        " l, " + ResolveTable("$3", "$4") +
        " r, pg_catalog.pg_constraint k, "
        "LATERAL pg_catalog.generate_subscripts(k.conkey, 1) AS s(i), "
        "LATERAL (SELECT CASE WHEN k.conrelid = l.oid THEN k.conkey[s.i] ELSE k.confkey[s.i] END AS lnum, "
        "CASE WHEN k.conrelid = l.oid THEN k.confkey[s.i] ELSE k.conkey[s.i] END AS rnum) m, "
        "pg_catalog.pg_attribute la, pg_catalog.pg_attribute ra "
        "WHERE k.contype = 'f' "
        "AND ((k.conrelid = l.oid AND k.confrelid = r.oid) OR (k.conrelid = r.oid AND k.confrelid = l.oid)) "
        "AND la.attrelid = l.oid AND la.attnum = m.lnum AND ra.attrelid = r.oid AND ra.attnum = m.rnum "
        "ORDER BY k.oid, s.i";
    return query.c_str();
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
