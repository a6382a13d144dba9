// The rows of the scan benchmarks' table (see EnsureScanRows) read value by
// value, through an engine cursor and from a libpq result, into totals that
// show both paths read the same values.
#pragma once

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ASAAccess.h"
#include "RawLibpqReading.h"
#include "vcl/FMTBcd.h"

namespace dorvane::bench {

struct ScanTotals {
    int64_t rows = 0;
    int64_t ints = 0;
    int64_t cents = 0;
    int64_t textBytes = 0;
    double stamps = 0;

    // The decimals' packed digits differ in layout between the two forms,
    // so they are summed but not compared. A large table's scans may start
    // where the last one was (the server's synchronised scans), and the
    // timestamps summed in another order round a little differently.
    bool SameValues(const ScanTotals& o) const {
        return rows == o.rows && ints == o.ints && textBytes == o.textBytes &&
               std::fabs(stamps - o.stamps) <= 1e-9 * std::fabs(stamps);
    }
};

// Reads every row left in the engine cursor with GetNextRecord, and every
// field of it with GetField.
inline ScanTotals ReadEngineRows(TSQLAnywhere& engine, vcl::hDBICur cursor) {
    ScanTotals t;
    vcl::CURProps props{};
    engine.GetCursorProps(cursor, props);
    std::vector<uint8_t> record(props.iRecBufSize);
    engine.InitRecord(cursor, record.data());
    char text[64];
    vcl::TBcd bcd{};
    while (engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr) == 0) {
        int32_t blank = 0;
        int32_t a = 0, b = 0;
        double stamp = 0;
        engine.GetField(cursor, 1, record.data(), &a, blank);
        engine.GetField(cursor, 2, record.data(), &b, blank);
        engine.GetField(cursor, 3, record.data(), &bcd, blank);
        engine.GetField(cursor, 4, record.data(), text, blank);
        engine.GetField(cursor, 5, record.data(), &stamp, blank);
        ++t.rows;
        t.ints += a + b;
        t.cents += bcd.Fraction[0];
        t.textBytes += static_cast<int64_t>(std::strlen(text));
        t.stamps += stamp;
    }
    return t;
}

// Reads and converts every value of row r of a libpq text result, as the
// engine's caller gets them, into the totals that into(b) gives for the
// row's second integer.
template <class Into>
void ReadLibpqRow(const PGresult* result, int r, Into&& into) {
    char text[64];
    PackedDecimal bcd;
    const int64_t a = ParseInt(PQgetvalue(result, r, 0));
    const int64_t b = ParseInt(PQgetvalue(result, r, 1));
    ParseDecimal(PQgetvalue(result, r, 2), bcd);
    const size_t length = std::min<size_t>(static_cast<size_t>(PQgetlength(result, r, 3)), sizeof text - 1);
    std::memcpy(text, PQgetvalue(result, r, 3), length);
    text[length] = '\0';
    const double stamp = ParseTimestamp(PQgetvalue(result, r, 4));
    ScanTotals& t = into(b);
    ++t.rows;
    t.ints += a + b;
    t.cents += bcd.fraction[0];
    t.textBytes += static_cast<int64_t>(std::strlen(text));
    t.stamps += stamp;
}

}  // namespace dorvane::bench
