// The SQL texts and key values behind a table cursor's indexes and ranges,
// as pure functions: the index discovery query of a table, the column lists
// that it answers, the ORDER BY lines of a key, field lists of the "@A@B"
// form, and the WHERE conditions of a range with one literal per key value.
//
// Every name and value that reaches SQL here goes through the one quoting of
// SqlNames.h: owner and table names as string literals with their quotes
// doubled, column names as quoted identifiers, texts as literals with quotes
// doubled, numbers with '.' as decimal point whatever the locale. A key value
// of a type that has no literal form is refused, never written as something
// else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

// Most key fields an index descriptor holds.
constexpr size_t kMaxKeyFields = 16;

// Splits "owner.table" at its first dot outside a quoted part. False (both
// outputs empty) when the name has no such dot.
bool SplitOwnerName(std::string_view name, std::string& owner, std::string& object);

// A name part as the catalog stores it: a quoted identifier loses its quotes
// and its doubled inner quotes; a plain part stays as written.
std::string UnquoteNamePart(std::string_view part);

// The catalog query that lists a table's plain indexes and its primary key
// (the row named 'KEY'), each with the comma-separated column numbers of its
// key. Owner and table are written as string literals.
std::string IndexDiscoveryQuery(std::string_view owner, std::string_view table);

// The same answer asked of the catalog views with every join written out,
// the key's columns listed in key order and the primary key's row first; for
// a server whose client library does not answer the query above itself.
// Owner and table are name parts as written (quoted or not).
std::string IndexDiscoveryFallbackQuery(std::string_view owner, std::string_view table);

// Column numbers of a comma-separated list, blanks trimmed: at most 16 are
// used, an empty or unreadable item gives 1. An empty list gives none.
std::vector<uint16_t> ParseKeyColumns(std::string_view list);

// The names of an "@NAME@CITY" field list (at most 16); empty parts are
// skipped.
std::vector<std::string> SplitFieldList(std::string_view list);

// True when Name holds the '@' that marks a field list.
inline bool IsFieldList(std::string_view name) {
    return name.find('@') != std::string_view::npos;
}

// The ORDER BY lines of a key over Columns: "ORDER BY ", then one quoted
// column per line, each but the last followed by a comma. No columns, no
// lines.
std::vector<std::string> OrderByLines(const std::vector<std::string>& columns);

// One key value in the logical form that the record layer gives for a field
// (see AdjustNativeField): the field's logical type, its native type, and
// the value bytes.
struct TKeyValue {
    uint16_t FieldType = 0;
    uint16_t NativeType = 0;
    const void* Data = nullptr;
    size_t Size = 0;  // bytes readable at Data
};

// The SQL literal of a key value, or nothing when its type has no literal
// form (long values, bytes, unknown types) or the value is not a valid one
// of its type (a day number outside the calendar, an infinite float, ...).
std::optional<std::string> KeyValueLiteral(const TKeyValue& value);

// One range condition: "where " for the first, "and " after; the quoted
// column; ">=" / ">" for a lower bound, "<=" / "<" for an upper one; the
// literal.
std::string RangeCondition(bool first, std::string_view column, bool lowerBound, bool inclusive,
                           std::string_view literal);

// One bound over several key fields, compared as the index orders them
// (field by field, the first that differs decides): "where " or "and ", the
// quoted columns and the literals as two rows, and the bound's operator.
// One column gives exactly RangeCondition's text.
std::string RowRangeCondition(bool first, const std::vector<std::string>& columns, bool lowerBound,
                              bool inclusive, const std::vector<std::string>& literals);

}  // namespace dorvane
