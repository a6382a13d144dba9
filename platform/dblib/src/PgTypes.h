// The OIDs of PostgreSQL's builtin types that the library tells apart; they
// are fixed in every server release.
#pragma once

namespace dorvane::dblib::pgoid {

enum : unsigned {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kJson = 114,
    kXml = 142,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kInterval = 1186,
    kTimeTz = 1266,
    kNumeric = 1700,
    kUuid = 2950,
    kJsonb = 3802,
    // The builtin array types lie in this range, beside a few scalar types.
    kBuiltinArraysFirst = 1000,
    kBuiltinArraysEnd = 1100,
    // Types from here on may be domains or user types: their base and
    // category come from the catalog.
    kFirstNonBuiltin = 10000,
};

}  // namespace dorvane::dblib::pgoid
