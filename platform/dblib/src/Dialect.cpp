// The dialect rewrites of the statement path (see Dialect.h).
#include "Dialect.h"

#include "Connection.h"
#include "DbError.h"
#if defined(DORVANE_DBLIB_CATALOG)
#include "dblib/catalog/ForeignKeys.h"
#include "dblib/catalog/SqlRewrite.h"
#endif

namespace dorvane::dblib {

#if defined(DORVANE_DBLIB_CATALOG)
std::string DialectRewrite(Connection& conn, std::string_view sql, bool* catalogQuery) {
    namespace cat = ::dblib::catalog;
    // The lookup runs through the connection's own statement path, so a
    // failing lookup undoes only itself, inside or outside a transaction.
    const cat::ForeignKeyLookup lookup = [&conn](const cat::QualifiedName& left,
                                                 const cat::QualifiedName& right) {
        const std::vector<std::optional<std::string>> params = {left.FoldedSchema(), left.FoldedName(),
                                                                right.FoldedSchema(), right.FoldedName()};
        const Command q = Command::Query(cat::ForeignKeyQuery(), &params);
        std::vector<cat::ForeignKey> keys;
        std::vector<PgResult> r;
        try {
            r = conn.Run({q}, RunMode::kRead);
        } catch (const DbError&) {
            return keys;  // no keys: the join stays as written for the server to judge
        }
        const PGresult* res = r[0].get();
        for (int i = 0; i < PQntuples(res); ++i) {
            const std::string name = PQgetvalue(res, i, 0);
            if (keys.empty() || keys.back().name != name)
                keys.push_back(cat::ForeignKey{name, {}});
            keys.back().columns.push_back(cat::ColumnPair{PQgetvalue(res, i, 1), PQgetvalue(res, i, 2)});
        }
        return keys;
    };
    cat::RewriteResult r = cat::RewriteStatement(sql, lookup);
    if (catalogQuery != nullptr)
        *catalogQuery = r.catalog;
    return r.changed ? std::move(r.sql) : std::string(sql);
}
#else
std::string DialectRewrite(Connection&, std::string_view sql, bool* catalogQuery) {
    if (catalogQuery != nullptr)
        *catalogQuery = false;
    return std::string(sql);
}
#endif

}  // namespace dorvane::dblib
