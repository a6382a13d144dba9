// Resolving the names the server refused, and TRUNCATE TABLE (see TableNames.h).
#include "TableNames.h"

#include <libpq-fe.h>

#include <vector>

#include "CaseFold.h"
#include "Connection.h"
#include "DbError.h"
#include "SqlText.h"
#include "StatementTokens.h"

namespace dorvane::dblib {
namespace {

// sqlname holds 30 bytes; a name the engine took from there is at most that long.
constexpr size_t kCutNameMin = 29;

// The text between the first pair of double quotes of a server message.
std::optional<std::string> QuotedInMessage(std::string_view message) {
    // For the message: relation "orders" does not exist, the result is orders. With fewer than two
    // quotes b is npos, so the one test below covers both cases.
    const size_t a = message.find('"');
    const size_t b = a == std::string_view::npos ? a : message.find('"', a + 1);
    if (b == std::string_view::npos)
        return std::nullopt;
    return std::string(message.substr(a + 1, b - a - 1));
}

std::vector<PgResult> Ask(Connection& conn, const std::string& sql,
                          const std::vector<std::optional<std::string>>& p) {
    // The command points to p, so p must outlive the call. The callers' braced lists do, as
    // temporaries live to the end of the full expression.
    return conn.Run({Command::Query(sql, &p)}, RunMode::kRead);
}

// A half-open range of byte offsets in the statement: end is the first byte after the name.
struct Span {
    size_t begin, end;
};

// The spans must be in ascending order and must not overlap, which holds when they are collected
// in token order. For "select a from T" and the span 14 to 15, the first 14 bytes are copied, then
// the new name, then the empty rest.
std::string Replace(std::string_view sql, const std::vector<Span>& spans, const std::string& with) {
    std::string out;
    size_t at = 0;
    for (const Span& s : spans) {
        out.append(sql.substr(at, s.begin - at));
        out += with;
        at = s.end;
    }
    out.append(sql.substr(at));
    return out;
}

// The server folds unquoted names to lower case, so Orders is refused as orders though a table
// "Orders" may exist. The matching places are collected, the catalog is asked for the real
// spelling, and the quoted result replaces each place.
std::optional<std::string> ResolveTable(Connection& conn, std::string_view sql, const std::string& refused) {
    // The unquoted names (owner.name or name) that fold to the refused one.
    const std::vector<SqlToken> t = TokenizeSql(sql);
    std::vector<Span> spans;
    std::string schema, name;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != SqlToken::kWord)
            continue;
        // A qualified name is three tokens: word, dot, word. Quoted names are left out, as the
        // server takes them as written.
        const bool qualified = i + 2 < t.size() && IsPunct(t[i + 1], ".") && t[i + 2].kind == SqlToken::kWord;
        const std::string folded =
            qualified ? Lower(t[i].text) + "." + Lower(t[i + 2].text) : Lower(t[i].text);
        // A word after a dot is the tail of a longer name and must not be replaced by itself.
        if (folded != refused || (i > 0 && IsPunct(t[i - 1], ".")))
            continue;
        // The span of a qualified name runs from the owner to the end of the table name, so
        // Owner.Name is replaced as a unit.
        spans.push_back({t[i].begin, t[qualified ? i + 2 : i].end});
        schema = qualified ? t[i].text : "";
        name = qualified ? t[i + 2].text : t[i].text;
        if (qualified)
            i += 2;
    }
    if (spans.empty())
        return std::nullopt;
    std::vector<PgResult> r = Ask(
        conn,
        "SELECT n.nspname, c.relname FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND pg_catalog.lower(c.relname) = pg_catalog.lower($2) "
        "AND CASE WHEN $1 = '' THEN pg_catalog.pg_table_is_visible(c.oid) "
        "ELSE pg_catalog.lower(n.nspname) = pg_catalog.lower($1) END LIMIT 2",
        {schema, name});
    // LIMIT 2 is enough to tell one match from several. None or more than one leaves the name
    // unresolved instead of picking a table.
    if (PQntuples(r[0].get()) != 1)
        return std::nullopt;
    // The schema is written just where the statement had one; an unqualified name is still found
    // through the search path. Quoting stops the server from folding the name again.
    const std::string with =
        (schema.empty() ? std::string() : QuoteIdentifier(PQgetvalue(r[0].get(), 0, 0)) + ".") +
        QuoteIdentifier(PQgetvalue(r[0].get(), 0, 1));
    return Replace(sql, spans, with);
}

std::optional<std::string> ResolveColumn(Connection& conn, std::string_view sql, const std::string& refused) {
    // A shorter name cannot have been cut at that limit, so the catalog is not asked.
    if (refused.size() < kCutNameMin)
        return std::nullopt;
    std::vector<Span> spans;
    for (const SqlToken& tok : TokenizeSql(sql))
        if ((tok.kind == SqlToken::kQuotedIdent && tok.value == refused) ||
            (tok.kind == SqlToken::kWord && Lower(tok.text) == refused))
            spans.push_back({tok.begin, tok.end});
    // The server's message may name something that is not written in the statement in this form;
    // then there is nothing to replace.
    if (spans.empty())
        return std::nullopt;
    std::vector<PgResult> r = Ask(conn,
                                  "SELECT DISTINCT a.attname FROM pg_catalog.pg_attribute a "
                                  "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                                  "WHERE a.attnum > 0 AND NOT a.attisdropped "
                                  "AND c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                                  "AND pg_catalog.pg_table_is_visible(c.oid) "
                                  "AND pg_catalog.starts_with(a.attname::text, $1) "
                                  "AND a.attname::text <> $1 LIMIT 2",
                                  {refused});
    // DISTINCT makes a column name shared by several tables count once. Two different names with
    // the same beginning are ambiguous and give nothing.
    if (PQntuples(r[0].get()) != 1)
        return std::nullopt;
    return Replace(sql, spans, QuoteIdentifier(PQgetvalue(r[0].get(), 0, 0)));
}

}  // namespace

// Returns the whole statement with the name replaced, or nothing when the message quotes no name,
// the state is another one or the match is not unique.
std::optional<std::string> ResolveRefusedName(Connection& conn, std::string_view sql,
                                              std::string_view sqlstate, std::string_view message) {
    const std::optional<std::string> refused = QuotedInMessage(message);
    if (!refused)
        return std::nullopt;
    // The parameter sqlstate does not hide the namespace here: before '::' the language looks up
    // namespaces and types, not variables.
    if (sqlstate == sqlstate::kUndefinedTable)
        return ResolveTable(conn, sql, *refused);
    if (sqlstate == sqlstate::kUndefinedColumn)
        return ResolveColumn(conn, sql, *refused);
    return std::nullopt;
}

std::optional<std::string> ParseTruncate(std::string_view sql) {
    std::vector<SqlToken> t = TokenizeSql(sql);
    // Semicolons are dropped first, because the length tests below expect the name to be the last
    // token.
    while (!t.empty() && IsPunct(t.back(), ";"))
        t.pop_back();
    size_t i = 1;
    if (t.empty() || !IsWord(t[0], "TRUNCATE"))
        return std::nullopt;
    if (i < t.size() && IsWord(t[i], "TABLE"))
        ++i;
    auto name = [](const SqlToken& k) {
        return k.kind == SqlToken::kWord || k.kind == SqlToken::kQuotedIdent;
    };
    // Accepts one name or two joined by a dot, and nothing after them. TRUNCATE TABLE a.b has five
    // tokens with i = 2, so i + 3 equals the size. A list of tables or a trailing CASCADE gives
    // nothing.
    if (i < t.size() && name(t[i]) &&
        (i + 1 == t.size() || (i + 3 == t.size() && IsPunct(t[i + 1], ".") && name(t[i + 2]))))
        return std::string(sql.substr(t[i].begin, t.back().end - t[i].begin));
    return std::nullopt;
}

TruncateTarget ResolveTruncateTarget(Connection& conn, const std::string& written) {
    // As the server resolves the name, else the one table that matches
    // without regard to case.
    const std::vector<SqlToken> t = TokenizeSql(written);
    // Three tokens mean owner, dot and table. These parts serve the search without regard to case;
    // to_regclass gets the text as written and reads its quotes itself.
    const std::string schema = t.size() == 3 ? TokenName(t[0]) : "";
    const std::string name = t.empty() ? "" : TokenName(t.back());
    // to_regclass gives null, not an error, for an unknown name, and COALESCE then goes on to the
    // search. There HAVING count(*) = 1 lets no row through unless the match is unique, and min()
    // merely picks that one oid.
    std::vector<PgResult> r = Ask(
        conn,
        "WITH target AS (SELECT COALESCE(pg_catalog.to_regclass($1)::pg_catalog.oid, "
        "(SELECT pg_catalog.min(c.oid) FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p') AND pg_catalog.lower(c.relname) = pg_catalog.lower($3) "
        "AND CASE WHEN $2 = '' THEN pg_catalog.pg_table_is_visible(c.oid) "
        "ELSE pg_catalog.lower(n.nspname) = pg_catalog.lower($2) END HAVING pg_catalog.count(*) = 1)) AS "
        "oid) "
        "SELECT t.oid, t.oid::pg_catalog.regclass::text, EXISTS (SELECT 1 FROM pg_catalog.pg_constraint f "
        "WHERE f.contype = 'f' AND f.confrelid = t.oid) FROM target t WHERE t.oid IS NOT NULL",
        {written, schema, name});
    if (PQntuples(r[0].get()) != 1)
        throw DbError(kErrTableNotFound, "Table '" + written + "' not found", sqlstate::kUndefinedTable);
    TruncateTarget target;
    // An oid is an unsigned 32-bit number and may exceed the range of int, hence strtoul.
    target.oid = static_cast<unsigned>(std::strtoul(PQgetvalue(r[0].get(), 0, 0), nullptr, 10));
    target.quotedName = PQgetvalue(r[0].get(), 0, 1);
    // True when a foreign key points at the table; EmptyTableRows chooses its statement by this.
    target.referenced = PQgetvalue(r[0].get(), 0, 2)[0] == 't';
    return target;
}

// PostgreSQL refuses to truncate a table alone when another table's foreign key refers to it, so
// its rows are deleted instead. The name must not be quoted again: it may contain a schema and a
// dot, which would become part of one identifier.
void EmptyTableRows(Connection& conn, const TruncateTarget& target) {
    // The name comes from the server's own regclass output, quoted where it needs it.
    conn.Run({Command::Query((target.referenced ? "DELETE FROM " : "TRUNCATE TABLE ") + target.quotedName)},
             RunMode::kWrite);
}

}  // namespace dorvane::dblib
