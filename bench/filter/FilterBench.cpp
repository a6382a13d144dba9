// A filtered forward scan of 1,000,000 rows (int, int, numeric(10,2),
// varchar(30), timestamp): through the engine facade with a filter that keeps
// 1 row in 100 ("b < 10" on b = g % 1000, made into a filter block by the
// class library's filter parser as a dataset's Filter text is), GetNextRecord
// to the end and GetField of every field of each kept row; against raw libpq
// reading all 1,000,000 rows in text mode with every value converted. Several
// rounds; each round's ratio is taken from its own pair of runs, and the
// median and range over the rounds are printed.
//
// Run after the tests have made the test database (it lives in the build
// folder), or point DORVANE_TEST_DBF / DORVANE_TEST_PWFILE at one.
// DORVANE_BENCH_ROUNDS sets the number of rounds (5 by default);
// DORVANE_BENCH_ENGINE_ONLY=1 runs the engine path once (for profiling).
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
#include "../common/ScanRows.h"
#include "../common/Summary.h"
#include "ASAAccess.h"
#include "vcl/Classes.h"
#include "vcl/DBFilter.h"
#include "vcl/FMTBcd.h"
#include "vcl/SysUtils.h"

namespace {

using dorvane::bench::Summarize;
using dorvane::bench::Summary;

using Clock = std::chrono::steady_clock;
constexpr int kRows = 1'000'000;
constexpr int kKept = kRows / 100;
constexpr const char* kSelect = "select a, b, amount, name, stamp from bench_engine_rows";
constexpr const char* kFilter = "b < 10";

using dorvane::bench::Check;
using dorvane::bench::Seconds;

using Totals = dorvane::bench::ScanTotals;

// The fields as a dataset over the select would describe them to the parser.
bool BenchFields(const std::string& name, vcl::TFilterField& field) {
    static const vcl::TFilterField fields[] = {{"a", vcl::ftInteger, 0, 1},
                                               {"b", vcl::ftInteger, 0, 2},
                                               {"amount", vcl::ftBCD, 2, 3},
                                               {"name", vcl::ftString, 30, 4},
                                               {"stamp", vcl::ftDateTime, 0, 5}};
    for (const vcl::TFilterField& f : fields) {
        if (vcl::AnsiSameText(f.FieldName, name)) {
            field = f;
            return true;
        }
    }
    return false;
}

// ---- our path -------------------------------------------------------------

Totals ScanEngine(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, const vcl::TExprData& filterBlock) {
    vcl::hDBIStmt stmt = nullptr;
    vcl::hDBICur cursor = nullptr;
    Check(engine, engine.QAlloc(db, vcl::qrylangSQL, stmt), "QAlloc");
    Check(engine, engine.QPrepare(stmt, kSelect), "QPrepare");
    Check(engine, engine.QExec(stmt, &cursor), "QExec");
    vcl::hDBIFilter filter = nullptr;
    Check(engine,
          engine.AddFilter(cursor, 0, 1, false, reinterpret_cast<const vcl::CANExpr*>(filterBlock.data()),
                           nullptr, filter),
          "AddFilter");
    Check(engine, engine.ActivateFilter(cursor, filter), "ActivateFilter");
    const Totals t = dorvane::bench::ReadEngineRows(engine, cursor);
    engine.DropFilter(cursor, filter);
    engine.CloseCursor(cursor);
    engine.QFree(stmt);
    return t;
}

// ---- reference path -------------------------------------------------------

// Reads and converts every row, as bench/scan's ScanLibpq does; the totals
// of the rows the filter keeps are gathered on the side, to check the
// engine's answer (one integer compare per row).
Totals ScanLibpq(PGconn* conn, Totals& all) {
    Totals kept;
    all = Totals{};
    PGresult* result = PQexec(conn, kSelect);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    const int rows = PQntuples(result);
    for (int r = 0; r < rows; ++r)
        dorvane::bench::ReadLibpqRow(result, r, [&](int64_t b) -> Totals& { return b < 10 ? kept : all; });
    all.rows += kept.rows;
    PQclear(result);
    return kept;
}

}  // namespace

int main() {
    dorvane::bench::BindClientLibrary();

    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb db = dorvane::bench::ConnectEngine(engine);

    // The same table as bench/scan's, made the same way when missing.
    PGconn* conn = dorvane::bench::ConnectRaw();
    dorvane::bench::EnsureScanRows(conn, kRows);

    const vcl::TExprParser parser(BenchFields, kFilter, {});
    const vcl::TExprData& block = parser.FilterData();

    if (const char* only = std::getenv("DORVANE_BENCH_ENGINE_ONLY"); only != nullptr && *only == '1') {
        const auto start = Clock::now();
        const Totals t = ScanEngine(engine, db, block);
        std::printf("engine path only: %lld rows kept in %.3f s\n", static_cast<long long>(t.rows),
                    Seconds(start));
        PQfinish(conn);
        engine.CloseDatabase(db);
        return 0;
    }
    int rounds = 5;
    if (const char* r = std::getenv("DORVANE_BENCH_ROUNDS"); r != nullptr && std::atoi(r) > 0) {
        rounds = std::atoi(r);
    }
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < rounds; ++round) {
        // The order alternates, so that neither path always runs first.
        Totals engineTotals, kept, all;
        double e = 0, l = 0;
        for (int k = 0; k < 2; ++k) {
            const auto start = Clock::now();
            if ((k == 0) == (round % 2 == 0)) {
                engineTotals = ScanEngine(engine, db, block);
                e = Seconds(start);
            } else {
                kept = ScanLibpq(conn, all);
                l = Seconds(start);
            }
        }
        if (engineTotals.rows != kKept || !engineTotals.SameValues(kept) || all.rows != kRows) {
            std::fprintf(stderr, "the two paths read different values (rows %lld / %lld of %lld)\n",
                         static_cast<long long>(engineTotals.rows), static_cast<long long>(kept.rows),
                         static_cast<long long>(all.rows));
            return 1;
        }
        ours.push_back(e);
        theirs.push_back(l);
        ratios.push_back(e / l);
    }
    const Summary e = Summarize(ours), l = Summarize(theirs), r = Summarize(ratios);
    std::printf("filtered scan of %d rows keeping %d (\"%s\"), every field of the kept rows read;\n", kRows,
                kKept, kFilter);
    std::printf("median (range) of %d rounds\n", rounds);
    std::printf("  engine facade (filter, GetNextRecord + GetField): %.3f s (%.3f-%.3f)\n", e.median, e.low,
                e.high);
    std::printf("  raw libpq, all rows read, values converted:      %.3f s (%.3f-%.3f)\n", l.median, l.low,
                l.high);
    std::printf("  ratio engine / libpq: %.2f (%.2f-%.2f)\n", r.median, r.low, r.high);
    PQfinish(conn);
    engine.CloseDatabase(db);
    return 0;
}
