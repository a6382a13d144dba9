// A forward scan of 1,000,000 rows (int, int, numeric(10,2), varchar(30),
// timestamp) read value by value: through the engine facade (GetNextRecord,
// then GetField of every field) and through raw libpq in text mode with each
// value converted to the same logical form. Prints both times and the ratio.
//
// Run after the tests have made the test database (it lives in the build
// folder), or point DORVANE_TEST_DBF / DORVANE_TEST_PWFILE at one.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/EngineBench.h"
#include "../common/RawLibpqReading.h"
#include "ASAAccess.h"
#include "vcl/Classes.h"
#include "vcl/FMTBcd.h"

namespace {

using Clock = std::chrono::steady_clock;
// The create statement in main has this number written out in generate_series. Change both
// together, or the table is made again on each run and the final check fails.
constexpr int kRows = 1'000'000;
// The order of the columns fixes the numbers used below, counted from 1 in GetField and from 0 in
// PQgetvalue: amount is field 3 there and column 2 here.
constexpr const char* kSelect = "select a, b, amount, name, stamp from bench_engine_rows";

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Check(dorvane::TSQLAnywhere& engine, vcl::DBIResult result, const char* what) {
    if (result != 0) {
        std::fprintf(stderr, "%s failed: %d %s\n", what, static_cast<int>(engine.LastNativeError()),
                     engine.LastNativeMessage().c_str());
        std::exit(1);
    }
}

// ---- our path -------------------------------------------------------------

struct Totals {
    int64_t rows = 0;
    // Needs 64 bits: over the whole table a adds up to 500,000,500,000 and b to 499,500,000,
    // together 501,000,000,000.
    int64_t ints = 0;
    // Adds up the first packed byte of each fraction, not an amount in cents. It makes use of the
    // converted decimal, and main leaves it out of the comparison.
    int64_t cents = 0;
    int64_t textBytes = 0;
    double stamps = 0;
};

// Moves through the rows without reading a field: what the fetch path alone
// costs (client library calls and the copy into the record); openSeconds
// gets the part of it that opening the cursor took.
int64_t FetchOnly(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, double& openSeconds) {
    vcl::hDBIStmt stmt = nullptr;
    vcl::hDBICur cursor = nullptr;
    const auto start = Clock::now();
    Check(engine, engine.QAlloc(db, vcl::qrylangSQL, stmt), "QAlloc");
    Check(engine, engine.QPrepare(stmt, kSelect), "QPrepare");
    Check(engine, engine.QExec(stmt, &cursor), "QExec");
    // Covers allocating, preparing and executing. The caller's own clock runs over the whole call,
    // so this is a part of that time and not an addition to it.
    openSeconds = Seconds(start);
    vcl::CURProps props{};
    Check(engine, engine.GetCursorProps(cursor, props), "GetCursorProps");
    std::vector<uint8_t> record(props.iRecBufSize);
    int64_t rows = 0;
    while (engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr) == 0) {
        ++rows;
    }
    engine.CloseCursor(cursor);
    engine.QFree(stmt);
    return rows;
}

Totals ScanEngine(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db) {
    Totals t;
    vcl::hDBIStmt stmt = nullptr;
    vcl::hDBICur cursor = nullptr;
    Check(engine, engine.QAlloc(db, vcl::qrylangSQL, stmt), "QAlloc");
    Check(engine, engine.QPrepare(stmt, kSelect), "QPrepare");
    Check(engine, engine.QExec(stmt, &cursor), "QExec");
    vcl::CURProps props{};
    Check(engine, engine.GetCursorProps(cursor, props), "GetCursorProps");
    // One record buffer serves for the whole scan; each GetNextRecord overwrites it, so the fields
    // have to be taken out before the next move.
    std::vector<uint8_t> record(props.iRecBufSize);
    engine.InitRecord(cursor, record.data());
    // GetField is given no buffer length, so this has to be large enough for any name. The
    // longest, "name 1000000", takes 12 bytes and the terminator.
    char text[64];
    vcl::TBcd bcd{};
    // Any nonzero result ends the loop, an error as well as the end of the rows. A scan that
    // breaks off is noticed by main, which compares the row count with kRows.
    while (engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr) == 0) {
        int32_t blank = 0;
        // Set to zero for each row, so that a read that delivers nothing adds nothing, where the
        // previous row's value would hide it in the totals.
        int32_t a = 0, b = 0;
        double stamp = 0;
        engine.GetField(cursor, 1, record.data(), &a, blank);
        engine.GetField(cursor, 2, record.data(), &b, blank);
        engine.GetField(cursor, 3, record.data(), &bcd, blank);
        engine.GetField(cursor, 4, record.data(), text, blank);
        engine.GetField(cursor, 5, record.data(), &stamp, blank);
        ++t.rows;
        // The sum is formed in 32 bits before it is widened; it reaches 1,000,998 at most, in row
        // 999,999.
        t.ints += a + b;
        t.cents += bcd.Fraction[0];
        t.textBytes += static_cast<int64_t>(std::strlen(text));
        t.stamps += stamp;
    }
    // The cursor came from executing the statement, so it is closed before the statement is freed.
    engine.CloseCursor(cursor);
    engine.QFree(stmt);
    return t;
}

// ---- reference path -------------------------------------------------------

Totals ScanLibpq(PGconn* conn) {
    Totals t;
    // PQexec returns once the whole result is in client memory, so the loop below only converts
    // values and waits for nothing from the server.
    PGresult* result = PQexec(conn, kSelect);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    const int rows = PQntuples(result);
    char text[64];
    dorvane::bench::PackedDecimal bcd;
    for (int r = 0; r < rows; ++r) {
        const int64_t a = dorvane::bench::ParseInt(PQgetvalue(result, r, 0));
        const int64_t b = dorvane::bench::ParseInt(PQgetvalue(result, r, 1));
        dorvane::bench::ParseDecimal(PQgetvalue(result, r, 2), bcd);
        const char* name = PQgetvalue(result, r, 3);
        const size_t length =
            std::min<size_t>(static_cast<size_t>(PQgetlength(result, r, 3)), sizeof text - 1);
        // The value belongs to the result and is gone after PQclear. It is copied so that this
        // path, like GetField, hands over the text in the caller's buffer; at most 63 bytes are
        // taken, which leaves room for the terminator.
        std::memcpy(text, name, length);
        text[length] = '\0';
        const double stamp = dorvane::bench::ParseTimestamp(PQgetvalue(result, r, 4));
        ++t.rows;
        t.ints += a + b;
        t.cents += bcd.fraction[0];
        t.textBytes += static_cast<int64_t>(std::strlen(text));
        t.stamps += stamp;
    }
    PQclear(result);
    return t;
}

}  // namespace

int main() {
    dorvane::bench::BindClientLibrary();

    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb db = dorvane::bench::ConnectEngine(engine);

    PGconn* conn = dorvane::bench::ConnectRaw();
    PGresult* count = PQexec(conn, "select count(*) from bench_engine_rows");
    // A missing table gives an error status, and the test stops before reading a value that isn't
    // there. Only the number of rows is looked at: after a change to the columns below, an
    // existing table of the right size is kept and has to be dropped by hand.
    const bool ready =
        PQresultStatus(count) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(count, 0, 0)) == kRows;
    PQclear(count);
    if (!ready) {
        std::printf("creating %d rows...\n", kRows);
        PQclear(PQexec(conn, "drop table if exists bench_engine_rows"));
        // Row 3, for example, becomes 3, 3, 3.75, "name 3" and three seconds past midnight. No
        // column gets a null, which is why the scans can ignore the blank flag.
        PQclear(PQexec(conn,
                       "create table bench_engine_rows as select g as a, g % 1000 as b,"
                       " (g * 1.25)::numeric(10,2) as amount, ('name ' || g)::varchar(30) as name,"
                       " timestamp '2020-01-01' + g * interval '1 second' as stamp"
                       " from generate_series(1, 1000000) g"));
        // Done before any clock starts, so that the first scan of a new table doesn't bear the
        // upkeep of freshly written rows.
        PQclear(PQexec(conn, "vacuum analyze bench_engine_rows"));
    }

    // DORVANE_BENCH_ENGINE_ONLY=1 runs only the engine path (for profiling).
    if (const char* only = std::getenv("DORVANE_BENCH_ENGINE_ONLY"); only != nullptr && *only == '1') {
        const auto start = Clock::now();
        const Totals t = ScanEngine(engine, db);
        std::printf("engine path only: %lld rows in %.3f s\n", static_cast<long long>(t.rows),
                    Seconds(start));
        PQfinish(conn);
        engine.CloseDatabase(db);
        return 0;
    }
    // The slots are the engine scan, libpq, moving alone and opening the cursor. The start value
    // is beyond any real time, so the first round replaces it.
    double best[4] = {1e30, 1e30, 1e30, 1e30};
    // Overwritten in each round, so the check after the loop sees the totals of the last one.
    Totals ours, theirs;
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        ours = ScanEngine(engine, db);
        best[0] = std::min(best[0], Seconds(start));
        start = Clock::now();
        theirs = ScanLibpq(conn);
        best[1] = std::min(best[1], Seconds(start));
        start = Clock::now();
        double open = 0;
        FetchOnly(engine, db, open);
        best[2] = std::min(best[2], Seconds(start));
        best[3] = std::min(best[3], open);
    }
    // The count is held against kRows as well as the other path, since two scans that stopped
    // short alike would otherwise agree. A mismatch ends the run before any time is printed.
    if (ours.rows != kRows || ours.rows != theirs.rows || ours.ints != theirs.ints ||
        ours.textBytes != theirs.textBytes || ours.stamps != theirs.stamps) {
        std::fprintf(stderr, "the two paths read different values (rows %lld / %lld)\n",
                     static_cast<long long>(ours.rows), static_cast<long long>(theirs.rows));
        return 1;
    }
    std::printf("forward scan of %d rows, every field read (best of 3)\n", kRows);
    std::printf("  engine facade (GetNextRecord + GetField): %.3f s\n", best[0]);
    std::printf("  raw libpq, text results, values converted: %.3f s\n", best[1]);
    // Each slot keeps its own minimum, perhaps from different rounds, so the time for reading the
    // fields is an estimate: a best scan of 0.50 s and a best move of 0.30 s give 0.20 s.
    std::printf(
        "  (of the engine's time, moving alone: %.3f s, of which opening the cursor %.3f s;"
        " reading the fields: %.3f s)\n",
        best[2], best[3], best[0] - best[2]);
    std::printf("  ratio engine / libpq: %.2f\n", best[0] / best[1]);
    PQfinish(conn);
    engine.CloseDatabase(db);
    return 0;
}
