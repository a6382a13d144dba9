// What one connection has learnt about the tables it opened: for each table
// name (as the caller wrote it), the columns that "Select * from" described
// and the indexes that the catalog reported, with the ORDER BY lines of each.
// Opening the same table again then asks neither the catalog nor the server
// for an unordered describe: the first statement prepared is already the one
// in key order, and its describe is checked against the columns remembered
// here, so a table whose columns changed is discovered afresh.
//
// What the connection cannot check by a describe is an index made or dropped
// by another connection. The connection forgets everything whenever it runs
// a statement of its own that may change a table (anything but a query), a
// procedure call, a rollback or a reconnect; the index list always asks the
// catalog again, and so does an open by an index name that is not remembered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ASATYPES.h"
#include "EngineBDE.h"

namespace dorvane {

// One result column as the describe of the table statement gave it.
struct TKnownColumn {
    std::string Name;
    int16_t Type = 0;
    int16_t Length = 0;
    bool operator==(const TKnownColumn&) const = default;
};

struct TKnownTable {
    std::vector<TKnownColumn> Columns;
    // Field names as the cursor's fields give them (the ORDER BY and field
    // list names), by field number - 1.
    std::vector<std::string> FieldNames;
    std::vector<IDXDesc> Indexes;
    // ORDER BY lines of each index, in the order of Indexes.
    std::vector<std::vector<std::string>> OrderLines;
    // Position of the primary key among Indexes, FFFFh without one.
    uint16_t PrimaryIndex = kNoIndex;
};

// The columns of a described result descriptor (none without one).
std::vector<TKnownColumn> DescribedColumns(const SQLDA* sqlda);

// The index a table cursor opens by, from what is known of its table: an
// empty name takes the primary key (else the first index), a name with '@'
// is a field list that must equal an index's key fields, any other name must
// equal an index name exactly. Nothing when the table has no index or none
// matches (the catalog is then asked, which may know more).
std::optional<uint16_t> ChooseKnownIndex(const TKnownTable& table, std::string_view indexName);

// True when a statement text can change no table: it begins with SELECT
// (after blanks and opening parentheses). Anything else may be DDL.
bool IsPlainQuery(std::string_view sql);

class TKnownTables {
  public:
    // The entry of that table, or null; valid until the next change here.
    const TKnownTable* Find(const std::string& table) const;
    void Remember(const std::string& table, TKnownTable known);
    void Forget(const std::string& table);
    void Clear() { tables_.clear(); }
    size_t Count() const { return tables_.size(); }

  private:
    std::map<std::string, TKnownTable> tables_;
};

}  // namespace dorvane
