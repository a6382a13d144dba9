// SQL Anywhere's dialect where PostgreSQL would refuse it or answer
// otherwise, applied to a statement before it goes to the server: key joins
// (a JOIN without ON takes its condition from the foreign keys) and the
// engine's index query (answered in key order), through the catalog layer's
// rewrites, with the foreign keys looked up on the statement's connection.
// Text that needs none of it comes back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::dblib {

class Connection;

// catalogQuery, when given, is set to whether the statement is one of the
// engine's catalog queries (a small result).
std::string DialectRewrite(Connection& conn, std::string_view sql, bool* catalogQuery = nullptr);

}  // namespace dorvane::dblib
