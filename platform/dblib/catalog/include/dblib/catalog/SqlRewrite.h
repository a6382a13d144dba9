// SQL dialect rewrites of the client library: pure functions that take the
// text of a statement and give the text to send to PostgreSQL. They change
// only what PostgreSQL would otherwise refuse or answer differently:
//   - SQL Anywhere's key join: a JOIN without ON (or KEY JOIN) gets its ON
//     condition from the foreign key between the two tables; between the
//     catalog views the join is fixed (sysixcol-syscolumn on table_id and
//     column_id, systable-sysindex and systable-syscolumn on table_id, ...).
//   - the engine's index discovery query, answered by an equivalent query
//     whose column lists come in key order.
// Everything else in a statement stays byte for byte as it was. The functions
// accept any input (they never crash and never throw on odd text); text they
// do not understand is left alone for the server to judge.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dblib::catalog {

// A table name as a statement writes it: an optional schema and the name,
// each with its quoting, and the text as written (parts joined by '.').
struct QualifiedName {
    std::string schema;  // empty when the name is not qualified
    std::string name;
    bool schema_quoted = false;
    bool name_quoted = false;
    std::string text;

    // The parts as the server resolves them: unquoted parts folded to lower
    // case (ASCII letters, as PostgreSQL folds identifiers), quoted ones exact.
    std::string FoldedSchema() const;
    std::string FoldedName() const;
};

// One column pair of a foreign key: a column of the left table and the column
// of the right table that it matches.
struct ColumnPair {
    std::string left;
    std::string right;
};

// A foreign key between two tables, in either direction, given as the column
// pairs that join them (oriented left, right as the lookup was asked).
struct ForeignKey {
    std::string name;
    std::vector<ColumnPair> columns;
};

// Supplied by the client library: the foreign keys between two user tables
// (either referencing the other), empty when there is none or a table is not
// found. It may cache; it is called only for joins that have no ON.
using ForeignKeyLookup =
    std::function<std::vector<ForeignKey>(const QualifiedName& left, const QualifiedName& right)>;

struct RewriteResult {
    std::string sql;       // the statement to send
    bool changed = false;  // sql differs from the input
    // The statement is one of the engine's catalog queries, answered over the
    // server's catalog: its result is a handful of rows.
    bool catalog = false;
    // Set when a key join could not be resolved (no foreign key, or more than
    // one): that join is left as written, and the caller may report this text
    // instead of the server's syntax error.
    std::string error;
};

// Adds ON conditions to key joins. Without a lookup only joins between the
// catalog views are resolved.
RewriteResult RewriteKeyJoins(std::string_view sql, const ForeignKeyLookup& lookup = {});

// When sql is the engine's index discovery query (whatever its spacing or
// keyword case, its owner and table values filled in), the equivalent query
// to send: same result columns (index name, comma-separated column numbers),
// lists in key order, the primary key first as 'KEY', owner and table matched
// as the server resolves names and else without regard to case. nullopt for
// any other text.
std::optional<std::string> RewriteIndexQuery(std::string_view sql);

// The statement path's entry: the index query rewrite, else the key joins.
// Cheap for statements that need nothing (one scan for the word JOIN).
RewriteResult RewriteStatement(std::string_view sql, const ForeignKeyLookup& lookup = {});

// The one quoting function for identifiers written into SQL: always quoted,
// inner double quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// A string literal that means the same whatever standard_conforming_strings
// says: E'...' with quotes and backslashes doubled.
std::string QuoteLiteral(std::string_view value);

}  // namespace dblib::catalog
