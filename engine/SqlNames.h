// The one place where the engine checks and quotes names and texts that it
// writes into SQL of its own (the table statement, the procedure call, the
// plan query, and the ORDER BY and WHERE texts built later from column names).
//
// A table or procedure name is taken as the user wrote it, so that the
// server folds its case, but only when it is an identifier or a quoted
// identifier with at most one dot; anything else is refused before any SQL is
// built from it.
#pragma once

#include <string>
#include <string_view>

namespace dorvane {

// True for `name`, `owner.name`, `"Name"`, `"Owner"."Name"` and mixtures; a
// quoted part doubles its inner quotes. Plain parts start with a letter, '_'
// or a non-ASCII byte and go on with those, digits, '$', '#' or '@'.
bool IsSafeObjectName(std::string_view name);

// The text with ASCII letters in lower case: the one folding of SQL
// keywords the engine looks for in a statement's text.
std::string AsciiLower(std::string_view text);

// A byte that continues an SQL word: a letter, a digit or '_'.
bool IsWordByte(char c);

// Column and other identifiers written quoted, inner double quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// A text written as the body of a '...' literal: every single quote doubled.
std::string DoubleSingleQuotes(std::string_view text);

}  // namespace dorvane
