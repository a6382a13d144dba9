// A forward scan of 1,000,000 rows (int, int, numeric(10,2), varchar(30),
// timestamp) read value by value: through the engine facade (GetNextRecord,
// then GetField of every field) and through raw libpq in text mode with each
// value converted to the same logical form, and through raw libpq doing the
// engine's own work (a held scroll cursor, its count, blocks of rows), once
// plainly and once at its quickest. The engine reads the rows of a table
// without a key and of one with a primary key, outside a transaction (a held
// snapshot) and inside one that the application began (BeginTran: the
// cursor streams from the executor). Beside them, when installed, two peers
// that scroll: psqlODBC's keyset cursor and Qt's scrollable query
// (ScanPeers.h). Prints the times and the ratios, median and range of
// several rounds.
//
// Run after the tests have made the test database (it lives in the build
// folder), or point DORVANE_TEST_DBF / DORVANE_TEST_PWFILE at one.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../common/EngineBench.h"
#include "../common/RawLibpqReading.h"
#include "../common/ScanRows.h"
#include "../common/Summary.h"
#include "ASAAccess.h"
#include "LocalServer.h"
#include "ScanPeers.h"
#include "TestDatabase.h"
#include "vcl/Classes.h"
#include "vcl/FMTBcd.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 1'000'000;
constexpr const char* kSelect = "select a, b, amount, name, stamp from bench_engine_rows";
// The same rows in a table with a primary key: the cursor needs only the
// row version besides the columns it shows, where a table without a key
// needs the ctid too.
constexpr const char* kSelectKeyed = "select a, b, amount, name, stamp from bench_engine_keyed";

using dorvane::bench::Check;
using dorvane::bench::Seconds;

// ---- our path -------------------------------------------------------------

using Totals = dorvane::bench::ScanTotals;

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

Totals ScanEngine(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, const char* select = kSelect) {
    vcl::hDBIStmt stmt = nullptr;
    vcl::hDBICur cursor = nullptr;
    Check(engine, engine.QAlloc(db, vcl::qrylangSQL, stmt), "QAlloc");
    Check(engine, engine.QPrepare(stmt, select), "QPrepare");
    Check(engine, engine.QExec(stmt, &cursor), "QExec");
    const Totals t = dorvane::bench::ReadEngineRows(engine, cursor);
    engine.CloseCursor(cursor);
    engine.QFree(stmt);
    return t;
}

// The same scan inside a transaction that the application began, committed
// once the cursor is closed.
Totals ScanEngineInTransaction(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db) {
    vcl::hDBIXact xact = nullptr;
    Check(engine, engine.BeginTran(db, vcl::xilREADCOMMITTED, xact), "BeginTran");
    const Totals t = ScanEngine(engine, db);
    Check(engine, engine.EndTran(db, xact, vcl::xendCOMMIT), "EndTran");
    return t;
}

// ---- reference path -------------------------------------------------------

// Reads and converts every value of rows of result into t.
void ReadRows(const PGresult* result, Totals& t) {
    const int rows = PQntuples(result);
    for (int r = 0; r < rows; ++r)
        dorvane::bench::ReadLibpqRow(result, r, [&](int64_t) -> Totals& { return t; });
}

PGresult* ExecOrDie(PGconn* conn, const char* sql, ExecStatusType expected) {
    PGresult* result = PQexec(conn, sql);
    if (PQresultStatus(result) != expected) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    return result;
}

// The whole result in one query: the cheapest way to read every row.
Totals ScanLibpq(PGconn* conn) {
    Totals t;
    PGresult* result = ExecOrDie(conn, kSelect, PGRES_TUPLES_OK);
    ReadRows(result, t);
    PQclear(result);
    return t;
}

// The same work as the engine's cursor does, in raw libpq: a scrollable
// cursor that outlives the transaction, its exact row count, then the rows in
// blocks of 1,000.
Totals ScanLibpqCursor(PGconn* conn) {
    Totals t;
    PQclear(ExecOrDie(conn, (std::string("declare bench_c scroll cursor with hold for ") + kSelect).c_str(),
                      PGRES_COMMAND_OK));
    PQclear(ExecOrDie(conn, "move all in bench_c", PGRES_COMMAND_OK));
    PQclear(ExecOrDie(conn, "move absolute 0 in bench_c", PGRES_COMMAND_OK));
    for (;;) {
        PGresult* block = ExecOrDie(conn, "fetch forward 1000 from bench_c", PGRES_TUPLES_OK);
        const int rows = PQntuples(block);
        ReadRows(block, t);
        PQclear(block);
        if (rows == 0)
            break;
    }
    PQclear(ExecOrDie(conn, "close bench_c", PGRES_COMMAND_OK));
    return t;
}

// The least the server must do for a snapshot cursor with its count, and
// every way of doing it quickly: the declare and the count in one pipeline,
// then blocks of 1,000 sent three ahead with no per-block MOVE, without the
// identity columns that a writable cursor also carries. No implementation of
// such a cursor can read faster than this.
Totals ScanLibpqCursorFloor(PGconn* conn) {
    const auto fail = [conn] {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    };
    // The results up to the next sync; rows ones are read into t.
    const auto collect = [&](Totals* t) {
        for (;;) {
            PGresult* r = PQgetResult(conn);
            if (r == nullptr)
                continue;
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                return;
            }
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
                fail();
            if (t != nullptr && st == PGRES_TUPLES_OK)
                ReadRows(r, *t);
            PQclear(r);
        }
    };
    const auto send = [&](const std::string& sql) {
        if (PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            fail();
    };
    if (PQenterPipelineMode(conn) != 1)
        fail();
    send(std::string("declare bench_f scroll cursor with hold for ") + kSelect);
    PQpipelineSync(conn);
    send("move all in bench_f");
    send("move absolute 0 in bench_f");
    PQpipelineSync(conn);
    collect(nullptr);
    collect(nullptr);
    constexpr int kBlocks = kRows / 1000 + 1;
    int sent = 0;
    const auto sendBlock = [&] {
        send("fetch forward 1000 from bench_f");
        PQpipelineSync(conn);
        ++sent;
    };
    while (sent < 3)
        sendBlock();
    Totals t;
    for (int received = 0; received < kBlocks; ++received) {
        if (sent < kBlocks)
            sendBlock();
        collect(&t);
    }
    PQexitPipelineMode(conn);
    PQclear(ExecOrDie(conn, "close bench_f", PGRES_COMMAND_OK));
    return t;
}

double Median(const std::vector<double>& v) {
    return dorvane::bench::Summarize(v).median;
}

}  // namespace

int main() {
    dorvane::bench::BindClientLibrary();

    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb db = dorvane::bench::ConnectEngine(engine);

    PGconn* conn = dorvane::bench::ConnectRaw();
    dorvane::bench::EnsureScanRows(conn, kRows);

    // DORVANE_BENCH_ENGINE_ONLY=1 runs only the engine path, =2 only the
    // engine path inside BeginTran (for profiling).
    if (const char* only = std::getenv("DORVANE_BENCH_ENGINE_ONLY");
        only != nullptr && (*only == '1' || *only == '2')) {
        const auto start = Clock::now();
        const Totals t = *only == '1' ? ScanEngine(engine, db) : ScanEngineInTransaction(engine, db);
        std::printf("engine path only: %lld rows in %.3f s\n", static_cast<long long>(t.rows),
                    Seconds(start));
        PQfinish(conn);
        engine.CloseDatabase(db);
        return 0;
    }
    const dorvane::test::TestDatabaseParams& p = dorvane::test::TestDatabase();
    const dorvane::dblib::ServerAddress address = dorvane::dblib::LocalServer::Running(p.dbf);
    const dorvane::bench::PeerLogin login{address.socketDir, address.port, p.dbn, p.uid, p.pwd};
    constexpr int kRounds = 5;
    // 0 engine, 1 libpq one query, 2 libpq same cursor, 3 engine moving only,
    // 4 its open, 5 libpq quickest cursor, 6 engine keyed, 7 engine inside
    // BeginTran, 8 psqlODBC keyset, 9 Qt scrollable.
    std::vector<double> times[10];
    Totals ours, theirs, cursor, floor, keyed, inTransaction;
    std::optional<Totals> odbc, qt;
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        ours = ScanEngine(engine, db);
        times[0].push_back(Seconds(start));
        start = Clock::now();
        theirs = ScanLibpq(conn);
        times[1].push_back(Seconds(start));
        start = Clock::now();
        cursor = ScanLibpqCursor(conn);
        times[2].push_back(Seconds(start));
        start = Clock::now();
        double open = 0;
        FetchOnly(engine, db, open);
        times[3].push_back(Seconds(start));
        times[4].push_back(open);
        start = Clock::now();
        floor = ScanLibpqCursorFloor(conn);
        times[5].push_back(Seconds(start));
        start = Clock::now();
        keyed = ScanEngine(engine, db, kSelectKeyed);
        times[6].push_back(Seconds(start));
        start = Clock::now();
        inTransaction = ScanEngineInTransaction(engine, db);
        times[7].push_back(Seconds(start));
        start = Clock::now();
        odbc = dorvane::bench::ScanOdbcKeyset(login, kSelect);
        times[8].push_back(Seconds(start));
        start = Clock::now();
        qt = dorvane::bench::ScanQtScrollable(login, kSelect);
        times[9].push_back(Seconds(start));
    }
    std::vector<const Totals*> others = {&theirs, &cursor, &floor, &keyed, &inTransaction};
    if (odbc) {
        others.push_back(&*odbc);
    }
    if (qt) {
        others.push_back(&*qt);
    }
    for (size_t i = 0; i < others.size(); ++i) {
        const Totals& other = *others[i];
        if (ours.rows != kRows || !ours.SameValues(other)) {
            std::fprintf(
                stderr,
                "the paths read different values (path %zu: rows %lld / %lld, text bytes %lld / %lld, "
                "stamps %.0f / %.0f)\n",
                i, static_cast<long long>(ours.rows), static_cast<long long>(other.rows),
                static_cast<long long>(ours.textBytes), static_cast<long long>(other.textBytes), ours.stamps,
                other.stamps);
            return 1;
        }
    }
    const auto range = [](const std::vector<double>& v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    // The ratio of path a to path b, round by round.
    const auto ratio = [&](int a, int b) {
        std::vector<double> r;
        for (size_t round = 0; round < static_cast<size_t>(kRounds); ++round) {
            r.push_back(times[a][round] / times[b][round]);
        }
        return r;
    };
    const std::vector<double> ratios = ratio(0, 1), keyedRatios = ratio(6, 1), cursorRatios = ratio(0, 2),
                              floorRatios = ratio(5, 1), overFloor = ratio(0, 5),
                              keyedOverFloor = ratio(6, 5), inTransactionRatios = ratio(7, 1),
                              odbcRatios = ratio(8, 1), qtRatios = ratio(9, 1);
    std::printf("forward scan of %d rows, every field read (median of %d rounds, range in brackets)\n", kRows,
                kRounds);
    struct Line {
        int path;
        const char* text;
        bool shown;
    };
    const Line lines[] = {
        {0, "engine facade (GetNextRecord + GetField):", true},
        {1, "raw libpq, one query, values converted:", true},
        {2, "raw libpq, held scroll cursor with count, blocks of 1,000:", true},
        {5, "raw libpq, the same cursor at its quickest (see source):", true},
        {6, "engine facade, the same rows in a table with a key:", true},
        {7, "engine facade inside BeginTran (the cursor streams):", true},
        {8, "psqlODBC, keyset-driven cursor, forward over every row:", odbc.has_value()},
        {9, "Qt, scrollable QSqlQuery, forward over every row:", qt.has_value()},
    };
    for (const Line& line : lines) {
        if (line.shown) {
            std::printf("  %-58s %.3f s [%.3f-%.3f]\n", line.text, Median(times[line.path]),
                        range(times[line.path]).first, range(times[line.path]).second);
        }
    }
    std::printf(
        "  (of the engine's time, moving alone: %.3f s, of which opening the cursor %.3f s;"
        " reading the fields: %.3f s)\n",
        Median(times[3]), Median(times[4]), Median(times[0]) - Median(times[3]));
    std::printf("  ratio engine / libpq one query:    %.2f [%.2f-%.2f]\n", Median(ratios),
                range(ratios).first, range(ratios).second);
    std::printf("  ratio engine over the keyed table / libpq one query: %.2f [%.2f-%.2f]\n",
                Median(keyedRatios), range(keyedRatios).first, range(keyedRatios).second);
    std::printf("  ratio engine / libpq same cursor:  %.2f [%.2f-%.2f]\n", Median(cursorRatios),
                range(cursorRatios).first, range(cursorRatios).second);
    std::printf("  ratio quickest same cursor / libpq one query: %.2f [%.2f-%.2f]\n", Median(floorRatios),
                range(floorRatios).first, range(floorRatios).second);
    std::printf("  ratio engine / quickest same cursor (floor):   %.2f [%.2f-%.2f]\n", Median(overFloor),
                range(overFloor).first, range(overFloor).second);
    std::printf("  ratio engine over the keyed table / floor:     %.2f [%.2f-%.2f]\n", Median(keyedOverFloor),
                range(keyedOverFloor).first, range(keyedOverFloor).second);
    std::printf("  ratio engine inside BeginTran / libpq one query: %.2f [%.2f-%.2f]\n",
                Median(inTransactionRatios), range(inTransactionRatios).first,
                range(inTransactionRatios).second);
    if (odbc) {
        std::printf("  ratio psqlODBC keyset cursor / libpq one query: %.2f [%.2f-%.2f]\n",
                    Median(odbcRatios), range(odbcRatios).first, range(odbcRatios).second);
    }
    if (qt) {
        std::printf("  ratio Qt scrollable query / libpq one query:    %.2f [%.2f-%.2f]\n", Median(qtRatios),
                    range(qtRatios).first, range(qtRatios).second);
    }
    PQfinish(conn);
    engine.CloseDatabase(db);
    return 0;
}
