// Describing result columns: a PostgreSQL type (after domains are resolved to
// their base) becomes a DBLIB type code and length. Text without a declared
// length gets the library's text capacity; a result whose engine record would
// pass the 16-bit size gets smaller capacities, and long texts where even
// that does not fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Values.h"

namespace dorvane::dblib {

struct ColumnInfo {
    std::string name;
    unsigned oid = 0;  // base type
    int typmod = -1;
    char typcategory = 0;    // pg_type.typcategory ('A' arrays, 'E' enums, ...)
    bool unbounded = false;  // took the text capacity
    int16_t sqltype = 0;     // with the nulls-allowed bit
    int16_t sqllen = 0;
    uint16_t flags = 0;  // DT_FLAG_AUTOINCREMENT, DT_FLAG_UPDATABLE
    unsigned table = 0;  // the table the column comes from, 0 for an expression
    ValueKind kind = ValueKind::kOther;
};

struct TypeSettings {
    int textCapacity = 4095;  // 0: every unbounded text is a long varchar
    int numericScale = 6;     // scale of numeric without precision
    int maxCharBytes = 4;     // longest character of the client encoding
};

// Fills sqltype, sqllen, kind and unbounded of col from oid, typmod and typcategory.
void MapColumnType(ColumnInfo& col, const TypeSettings& settings);

// Lowers capacities so that the engine's work record of the result fits.
void FitRecordSize(std::vector<ColumnInfo>& cols);

// The engine's slot size of a column (what its work record holds for it).
int EngineSlotSize(const ColumnInfo& col);

}  // namespace dorvane::dblib
