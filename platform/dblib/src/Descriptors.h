// SQLDA management. The library keeps its own record of every descriptor it
// allocated or filled (process-wide, keyed by address): which buffers fill
// allocated, so that freeing releases exactly those even after the caller
// swapped pointers or retyped variables, and the column flags of the last
// describe, which fill puts into the indicators.
#pragma once

#include <cstdint>
#include <vector>

#include "Types.h"
#include "dblib.h"

namespace dorvane::dblib {

SQLDA* AllocSqlda(unsigned count);
SQLDA* FillSqlda(SQLDA* da);
SQLDA* FillStringSqlda(SQLDA* da, unsigned maxlen);
void FreeSqlda(SQLDA* da);  // buffers fill allocated, then the descriptor when the library allocated it

// Describe: sets sqld to the real count and fills at most sqln variables
// (type, length, name, and the flags into an existing indicator); never
// touches sqldata.
void DescribeInto(SQLDA* da, const std::vector<ColumnInfo>& cols);

// Bytes fill allocates for a variable of this type and length.
size_t FillSize(int type, int len);

}  // namespace dorvane::dblib
