// Names in the SQL that the system writes, resolved the way SQL Anywhere's
// catalog finds them: an unquoted table name resolves as the server resolves
// it, and else to the one table whose name matches without regard to case; a
// quoted column name cut to the 30 bytes of sqlname (the engine builds ORDER
// BY and WHERE texts from the described names) stands for the one column
// whose name it begins. The statement path tries the text as it is and asks
// here only after the server refused a name, so the common case costs nothing.
// Also TRUNCATE TABLE, which names a table the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::dblib {

class Connection;

// The statement with the name that the server's error (SQLSTATE 42P01 or
// 42703, message) refused replaced by the name it stands for, or nothing
// when there is no such name or more than one.
std::optional<std::string> ResolveRefusedName(Connection& conn, std::string_view sql,
                                              std::string_view sqlstate, std::string_view message);

// TRUNCATE [TABLE] name: the name as written, or nothing for other text.
std::optional<std::string> ParseTruncate(std::string_view sql);

struct TruncateTarget {
    unsigned oid = 0;
    std::string quotedName;
    bool referenced = false;  // a foreign key references the table
};

// The table a TRUNCATE names (kErrTableNotFound when there is none).
TruncateTarget ResolveTruncateTarget(Connection& conn, const std::string& written);

// Empties the table: TRUNCATE, or DELETE of every row where a foreign key
// references it (a referencing row then refuses it, and nothing is removed).
void EmptyTableRows(Connection& conn, const TruncateTarget& target);

}  // namespace dorvane::dblib
