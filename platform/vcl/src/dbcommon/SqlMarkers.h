// The scanner behind TParams::ParseSQL: finds the named parameter markers of an
// SQL text (":name" and ':"quoted name"') and replaces each with the positional
// marker "?" that the engine binds by position. It knows enough of PostgreSQL's
// lexical rules to leave markers alone inside quoted texts, quoted identifiers,
// dollar-quoted bodies and comments, and it keeps the "::" cast operator intact.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vcl::detail {

// Returns sql with every marker replaced by "?"; the marker names are appended to
// names in text order, one per occurrence (a name used twice is listed twice).
std::string ReplaceSQLMarkers(std::string_view sql, std::vector<std::string>& names);

}  // namespace vcl::detail
