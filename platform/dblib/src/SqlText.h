// Reading the caller's SQL text without parsing it: host-variable markers
// ('?' and ':name') become server parameters $1, $2 ... in order of
// appearance, while literals, quoted identifiers, comments, dollar quotes and
// PostgreSQL's '::' cast pass unchanged. Also the small classifications the
// library needs: whether a statement only reads, and the plan query.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dblib/catalog/SqlRewrite.h"

namespace dorvane::dblib {

struct RewrittenSql {
    std::string text;                // with $n in place of the markers
    std::vector<std::string> names;  // one per marker: the host-variable name, "" for '?'
};

RewrittenSql RewriteMarkers(std::string_view sql);

// The first keyword of the statement, in upper case ("" for none).
std::string FirstKeyword(std::string_view sql);

// True for statements that only read (SELECT without INTO, VALUES, TABLE,
// SHOW, SET and RESET of a session setting, EXPLAIN without ANALYZE, WITH
// without a data-changing part).
bool IsReadOnlyStatement(std::string_view sql);

// select "PLAN"('...'): the statement inside, its quotes undoubled; nothing
// for any other text.
std::optional<std::string> PlanQueryText(std::string_view sql);

// Identifiers are quoted by the dialect layer's one function: "name" with
// inner quotes doubled.
using ::dblib::catalog::QuoteIdentifier;
// Quotes a value as an SQL literal: 'text' with inner quotes doubled (the
// connection runs with standard_conforming_strings on).
std::string QuoteLiteral(std::string_view value);

}  // namespace dorvane::dblib

namespace dorvane::dblib {
// Statements the server refuses inside a transaction block (VACUUM, CREATE or
// DROP DATABASE/TABLESPACE, ALTER SYSTEM, ... CONCURRENTLY).
bool NeedsNoTransaction(std::string_view sql);
}  // namespace dorvane::dblib

namespace dorvane::dblib {
// True for a select whose rows can be written back one by one: no DISTINCT,
// GROUP BY, HAVING, set operation, join or window.
bool IsSingleTableSelect(std::string_view sql);
}  // namespace dorvane::dblib

namespace dorvane::dblib {
// The first n words of the statement outside literals and comments, upper case.
std::vector<std::string> LeadingKeywords(std::string_view sql, size_t n);
}  // namespace dorvane::dblib
