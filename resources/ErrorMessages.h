// The error message table: one short English sentence per engine result code
// (the BDE-style DBIResult codes), compiled into the package.
//
// The component layer builds the text of a database error from it; everything else
// that needs the standard wording of a result code asks here too. The table is sorted
// by code, so lookups are a binary search and a walk visits the codes in order.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dorvane {

struct ErrorMessageRow {
    uint16_t code;
    const char* text;
};

// The text of a result code, or "" when the table has no row for it.
std::string ErrorMessageText(uint16_t code);

// Every row, in ascending code order.
std::span<const ErrorMessageRow> ErrorMessageRows();

}  // namespace dorvane
