// The engine discovers a table's indexes with one fixed catalog query. Run
// over the catalog views it would answer, but the order of the column numbers
// inside each list would be the server's join order, while the engine takes
// them as the key's column order. So the statement path recognises that query
// (token by token, with its owner and table values) and answers it with a
// query of its own over PostgreSQL's catalog: the same two result columns, the
// lists in key order, the primary key row first.
#include <array>

#include "SqlTokens.h"
#include "dblib/catalog/SqlRewrite.h"

namespace dblib::catalog {
namespace {

// The engine's query; each '%s' stands for a string literal (table, owner,
// table, owner).
constexpr std::string_view kIndexQuery =
    "select index_name,  (select cast (list(string(sys.syscolumn.column_id)) AS CHAR(130)) as listcol from "
    "SYS.SYSIXCOL join SYS.SYSCOLUMN where index_id=SYS.SYSINDEX.index_id and "
    "SYS.SYSIXCOL.table_id=SYS.SYSINDEX.table_id) from SYS.SYSTABLE join SYS.SYSINDEX where table_name='%s' "
    "and "
    "sys.systable.creator=(select uid from dbo.sysusers  where name='%s') Union select 'KEY', list( "
    "string(Column_id)) as listcol from sys.syscolumn, sys.systable where "
    "sys.systable.table_id=sys.syscolumn.table_id and sys.systable.table_name='%s' and PKey='Y' and "
    "sys.systable.creator=(select uid from dbo.sysusers  where name='%s')";

// Matches sql against the query; on success values holds the four literals.
bool MatchIndexQuery(std::string_view sql, std::array<std::string, 4>& values) {
    static const std::vector<Token> pattern = Tokenize(kIndexQuery);
    const std::vector<Token> tokens = Tokenize(sql);
    std::size_t n = tokens.size();
    // The engine joins its lines with blanks and may end with a semicolon.
    if (n == pattern.size() + 1 && TokenText(sql, tokens[n - 1]) == ";")
        --n;
    if (n != pattern.size())
        return false;
    std::size_t captured = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Token& p = pattern[i];
        const Token& t = tokens[i];
        if (p.kind != t.kind)
            return false;
        const std::string_view pt = TokenText(kIndexQuery, p);
        const std::string_view tt = TokenText(sql, t);
        if (p.kind == TokenKind::String && pt == "'%s'") {
            if (captured >= values.size() || !PlainStringValue(tt, values[captured]))
                return false;
            ++captured;
        } else if (p.kind == TokenKind::Word) {
            if (FoldCase(pt) != FoldCase(tt))
                return false;
        } else if (pt != tt) {
            return false;
        }
    }
    return captured == values.size() && values[0] == values[2] && values[1] == values[3];
}

// A name as the engine passes it: a quoted identifier is taken exactly; an
// unquoted one may match as the server folds it, as written, or else without
// regard to case.
struct NameArg {
    std::string raw;
    std::string folded;
    bool quoted = false;
};

NameArg ReadName(const std::string& value) {
    NameArg arg;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        arg.raw = QuotedNameValue(value);
        arg.folded = arg.raw;
        arg.quoted = true;
    } else {
        arg.raw = value;
        arg.folded = FoldCase(value);
    }
    return arg;
}

std::string BuildQuery(const NameArg& owner, const NameArg& table) {
    std::string q;
    q += "WITH arg AS (SELECT ";
    q += QuoteLiteral(owner.folded) + "::text AS owner_folded, " + QuoteLiteral(owner.raw) +
         "::text AS owner_raw, ";
    q += QuoteLiteral(table.folded) + "::text AS table_folded, " + QuoteLiteral(table.raw) +
         "::text AS table_raw), ";
    // Candidate tables ranked: the name as the server resolves it, then as
    // written, then matching without regard to case. Exact spellings are
    // looked up through the catalog's name index; the scan that compares
    // without regard to case runs only when none of them exists.
    const std::string rank =
        "SELECT c.oid, "
        "(CASE WHEN n.nspname = a.owner_folded THEN 0 WHEN n.nspname = a.owner_raw THEN 1 ELSE 2 END) * 3 + "
        "(CASE WHEN c.relname = a.table_folded THEN 0 WHEN c.relname = a.table_raw THEN 1 ELSE 2 END) AS "
        "rank "
        "FROM arg a, pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p', 'm', 'f', 'v')";
    q += "exact AS (" + rank +
         (owner.quoted ? " AND n.nspname = a.owner_raw" : " AND n.nspname IN (a.owner_folded, a.owner_raw)") +
         (table.quoted ? " AND c.relname = a.table_raw" : " AND c.relname IN (a.table_folded, a.table_raw)") +
         "), ";
    q += "cand AS (SELECT oid, rank FROM exact UNION ALL " + rank +
         " AND NOT EXISTS (SELECT 1 FROM exact) "
         "AND pg_catalog.lower(n.nspname::text) = pg_catalog.lower(a.owner_raw) "
         "AND pg_catalog.lower(c.relname::text) = pg_catalog.lower(a.table_raw)";
    if (owner.quoted)
        q += " AND n.nspname = a.owner_raw";
    if (table.quoted)
        q += " AND c.relname = a.table_raw";
    q += "), ";
    // Only a single best match counts: two tables that differ only in case
    // and match neither way exactly are ambiguous.
    q += "tab AS (SELECT b.oid FROM cand b WHERE b.rank = (SELECT pg_catalog.min(rank) FROM cand) "
         "AND (SELECT pg_catalog.count(*) FROM cand c2 WHERE c2.rank = b.rank) = 1), ";
    // Plain indexes and the primary key; column numbers count the columns
    // that select * returns (dropped columns leave gaps in attnum).
    q += "ix AS (SELECT x.indisprimary AS is_key, "
         "(CASE WHEN x.indisprimary THEN 'KEY' ELSE ic.relname::text END) AS index_name, "
         "(SELECT pg_catalog.string_agg((SELECT pg_catalog.count(*) FROM pg_catalog.pg_attribute att "
         "WHERE att.attrelid = x.indrelid AND att.attnum > 0 AND att.attnum <= x.indkey[k.pos] "
         "AND NOT att.attisdropped)::text, ',' ORDER BY k.pos) "
         "FROM pg_catalog.generate_series(0, x.indnkeyatts - 1) AS k(pos)) AS listcol "
         "FROM tab JOIN pg_catalog.pg_index x ON x.indrelid = tab.oid "
         "JOIN pg_catalog.pg_class ic ON ic.oid = x.indexrelid "
         "JOIN pg_catalog.pg_am am ON am.oid = ic.relam "
         "WHERE x.indisvalid AND x.indexprs IS NULL AND x.indpred IS NULL "
         "AND (x.indisprimary OR am.amname = 'btree')) ";
    // As the engine's query, a table without a primary key still gives a
    // 'KEY' row, with no column list.
    q += "SELECT index_name, listcol FROM (SELECT is_key, index_name, listcol FROM ix "
         "UNION ALL SELECT true, 'KEY', NULL::text WHERE NOT EXISTS (SELECT 1 FROM ix WHERE ix.is_key)) u "
         "ORDER BY is_key DESC, index_name";
    return q;
}

}  // namespace

std::optional<std::string> RewriteIndexQuery(std::string_view sql) {
    // Cheap refusal for everything else: the query starts with these words.
    std::size_t start = 0;
    while (start < sql.size() &&
           (sql[start] == ' ' || sql[start] == '\t' || sql[start] == '\n' || sql[start] == '\r')) {
        ++start;
    }
    if (sql.size() - start < kIndexQuery.size() / 2 || FoldCase(sql.substr(start, 6)) != "select") {
        return std::nullopt;
    }
    std::array<std::string, 4> values;
    if (!MatchIndexQuery(sql, values))
        return std::nullopt;
    for (const std::string& v : values) {
        if (v.find('\0') != std::string::npos)
            return std::nullopt;
    }
    return BuildQuery(ReadName(values[1]), ReadName(values[0]));
}

}  // namespace dblib::catalog
