// Writes through a cursor: positioned update and delete of the row last
// fetched, put of a new row, and the re-read with a lock that an edit starts
// with. A row is found again by its identity, taken from the library's own
// copy of the fetched row and never from the caller's buffers: the primary
// key where the table has one, else the ctid, always with the row version
// (xmin) and, for tables whose rows may live in several relations
// (partitioned or inherited), the tableoid. A row that another connection
// changed, or a new row that took a freed ctid, fails the version test and is
// never written.
//
// Values come from the caller's descriptor by one rule per variable: a nil
// sqldata leaves the column out; type 600 sends the connection variable named
// in the buffer; a long variable (456, 524, 528) is left out of a put and,
// on an update, sends NULL only when its indicator is -1 (its 4-byte buffer
// never); a set negative indicator sends NULL; anything else is converted to
// the target column's type. RETURNING gives the row as the cursor shows it afterwards
// (new identity and version, serials, what triggers changed).
#pragma once

#include <libpq-fe.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ConnectionVariables.h"
#include "SqlCodes.h"
#include "Types.h"
#include "dblib.h"

namespace dorvane::dblib {

class Connection;
struct Command;

struct WriteColumn {
    std::string name;  // as the table spells it
    unsigned typeOid = 0;
    bool writable = true;  // not generated, not an identity ALWAYS column
};

// What writes need to know of a cursor's one table, read once from the
// server's catalog.
struct WriteTable {
    unsigned oid = 0;
    std::string quotedName;              // "schema"."name"
    bool severalRelations = false;       // partitioned or inherited: tableoid joins the identity
    std::vector<int> keyAttnums;         // primary key columns in key order; empty: ctid
    std::map<int, WriteColumn> columns;  // by attnum
    // The statement texts of the writes made so far, by the shape of the
    // write (what it writes, which columns the cursor shows): a cursor that
    // writes row after row builds its text once. The texts depend only on
    // what is above, which never changes once loaded.
    mutable std::unordered_map<std::string, std::string> statements;
};

WriteTable LoadWriteTable(Connection& conn, unsigned tableOid);
// The same in two halves, for a caller that sends the query with others:
// the query of the table whose oid is the one parameter, and its answer
// read (nothing when the oid names no table that rows can be written to).
Command WriteTableQuery(const std::vector<std::optional<std::string>>* tableOidParam);
std::optional<WriteTable> ReadWriteTable(unsigned tableOid, const PGresult* res);

// The identity columns appended to the select list of a cursor that shows
// the columns of those attnums (", ... " text), and how many there are: the
// ctid or the key columns that the cursor does not show as they are, xmin,
// then tableoid.
std::string IdentitySelectList(const WriteTable& table, const std::vector<int>& shownAttnums);
size_t IdentityWidth(const WriteTable& table, const std::vector<int>& shownAttnums);

// The select text with extra select-list text inserted before its top-level
// FROM; nothing when the text has no top-level FROM.
std::optional<std::string> AddSelectColumns(std::string_view select, std::string_view extra);

// A row as the library keeps it: the texts of the shown columns, then of the
// identity columns that IdentitySelectList adds (nullopt for NULL).
using RowTexts = std::vector<std::optional<std::string>>;

struct WriteContext {
    Connection* conn = nullptr;
    const WriteTable* table = nullptr;
    const std::vector<ColumnInfo>* shown = nullptr;  // the cursor's described columns
    const std::vector<int>* attnums = nullptr;       // per shown column: its attnum, 0 for an expression
    const ConnectionVariables* vars = nullptr;       // may be null: no variables
};

// Positioned update of the row `current` (shown + identity texts). Returns
// the row as it is now, or nothing when no column was left to write (a no-op).
// Throws DbError: kErrRowChanged when the row changed or went, kErrCannotModify for a column that
// cannot be written, the server's error otherwise; nothing is written then.
std::optional<RowTexts> UpdateRow(const WriteContext& w, const RowTexts& current, const SQLDA& da);

// Positioned delete; returns 0, or kNotFound when the row is already
// gone. Throws kErrRowChanged when the row is still there in another version.
int DeleteRow(const WriteContext& w, const RowTexts& current);

// A new row from the descriptor (defaults when no column is left).
void PutRow(const WriteContext& w, const SQLDA& da);

// Reads the committed row again by identity and locks it (a lock that is not
// granted within the wait gives kErrLocked). Returns the row as it is now, or
// nothing when it is gone.
std::optional<RowTexts> LockRow(const WriteContext& w, const RowTexts& current);

}  // namespace dorvane::dblib
