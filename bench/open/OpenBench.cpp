// Opening an indexed table of 1,000,000 rows and reading its first row in
// key order: through the engine facade (OpenTable finds the indexes, orders
// by the primary key and opens the cursor; GetNextRecord reads row 1), and
// through raw libpq in two ways: a scrollable cursor over the same ordered
// select inside a transaction (nothing is kept after it), and the same work
// the engine does, a held scrollable cursor in key order, its row count and
// its first row, sent in one pipeline. The engine is measured on the first
// open of the table on a connection and on later opens; the open of a table
// of 1,000 rows shows what does not grow with the rows.
//
// For each path the program prints the median and the range of several
// runs, the round trips, statements and rows that one open sends and
// receives (counted as WireCounter.h says), and the ratios of the medians.
//
// Run after the tests have made the test database (it lives in the build
// folder), or point DORVANE_TEST_DBF / DORVANE_TEST_PWFILE at one.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../common/EngineBench.h"
#include "ASAAccess.h"
#include "WireCounter.h"
#include "vcl/Classes.h"

namespace {

using Clock = std::chrono::steady_clock;
using dorvane::bench::WireCounts;
using dorvane::bench::WireTotals;
constexpr int kRuns = 9;
constexpr int kFirstOpenRuns = 5;

using dorvane::bench::Check;
using dorvane::bench::Seconds;

void Exec(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "libpq: %s: %s\n", sql.c_str(), PQerrorMessage(conn));
        std::exit(1);
    }
    PQclear(result);
}

// A table of Rows rows with a primary key and a secondary index, made once.
void MakeTable(PGconn* conn, const std::string& name, int rows) {
    PGresult* count = PQexec(conn, ("select count(*) from " + name).c_str());
    const bool ready = PQresultStatus(count) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(count, 0, 0)) == rows;
    PQclear(count);
    if (ready) {
        return;
    }
    std::printf("creating %s (%d rows)...\n", name.c_str(), rows);
    Exec(conn, "drop table if exists " + name);
    Exec(conn, "create table " + name + " (id integer primary key, name varchar(30), amount numeric(10,2))");
    Exec(conn, "insert into " + name + " select g, 'name ' || (g % 997), g * 1.25 from generate_series(" +
                   std::to_string(rows) + ", 1, -1) g");
    Exec(conn, "create index " + name.substr(name.find('.') + 1) + "_name on " + name + " (name)");
    Exec(conn, "vacuum analyze " + name);
}

// One open as the benchmark saw it: its time, what went over the wire, and
// what it read.
struct Open {
    double seconds = 0;
    WireCounts wire;
    int32_t firstId = 0;
    int32_t rowCount = 0;
    // The close that follows (engine only).
    WireCounts closeWire;
};

// Our path: open in key order and read the first row; then close (not
// timed).
Open OpenEngine(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, const std::string& table) {
    Open open;
    const WireCounts before = WireTotals();
    const auto start = Clock::now();
    vcl::hDBICur cursor = nullptr;
    Check(engine,
          engine.OpenTable(db, table.c_str(), nullptr, nullptr, nullptr, 0, vcl::dbiREADONLY,
                           vcl::dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
          "OpenTable");
    vcl::CURProps props{};
    Check(engine, engine.GetCursorProps(cursor, props), "GetCursorProps");
    std::vector<uint8_t> record(props.iRecBufSize);
    Check(engine, engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr), "GetNextRecord");
    open.seconds = Seconds(start);
    open.wire = WireTotals() - before;
    int32_t blank = 0;
    engine.GetField(cursor, 1, record.data(), &open.firstId, blank);
    uint16_t length = 0;
    Check(engine,
          engine.GetEngProp(cursor, static_cast<int32_t>(vcl::stmtROWCOUNT), &open.rowCount,
                            sizeof open.rowCount, length),
          "GetEngProp");
    if (props.iIndexes != 2) {
        std::fprintf(stderr, "%s: %u indexes found, 2 expected\n", table.c_str(), props.iIndexes);
        std::exit(1);
    }
    const WireCounts beforeClose = WireTotals();
    engine.CloseCursor(cursor);
    open.closeWire = WireTotals() - beforeClose;
    return open;
}

// The same open inside a transaction that the application began (BeginTran,
// not timed): the cursor streams from the executor, so the open only counts
// the rows; the cursor is closed before the commit.
Open OpenEngineInTransaction(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, const std::string& table) {
    vcl::hDBIXact xact = nullptr;
    Check(engine, engine.BeginTran(db, vcl::xilREADCOMMITTED, xact), "BeginTran");
    const Open open = OpenEngine(engine, db, table);
    Check(engine, engine.EndTran(db, xact, vcl::xendCOMMIT), "EndTran");
    return open;
}

// What the end of a transaction costs when it keeps a cursor: the cursor is
// opened inside BeginTran and still open at EndTran, where the server runs
// its query once more and keeps the rows. Returns the seconds of EndTran
// and checks that the cursor still reads its rows at the same position.
double CommitKeepingCursor(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, const std::string& table) {
    vcl::hDBIXact xact = nullptr;
    Check(engine, engine.BeginTran(db, vcl::xilREADCOMMITTED, xact), "BeginTran");
    vcl::hDBICur cursor = nullptr;
    Check(engine,
          engine.OpenTable(db, table.c_str(), nullptr, nullptr, nullptr, 0, vcl::dbiREADONLY,
                           vcl::dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
          "OpenTable");
    vcl::CURProps props{};
    Check(engine, engine.GetCursorProps(cursor, props), "GetCursorProps");
    std::vector<uint8_t> record(props.iRecBufSize);
    Check(engine, engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr), "GetNextRecord");
    Check(engine, engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr), "GetNextRecord");
    const auto start = Clock::now();
    Check(engine, engine.EndTran(db, xact, vcl::xendCOMMIT), "EndTran");
    const double seconds = Seconds(start);
    Check(engine, engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr), "GetNextRecord");
    int32_t id = 0;
    int32_t blank = 0;
    engine.GetField(cursor, 1, record.data(), &id, blank);
    if (id != 3) {
        std::fprintf(stderr, "after the commit the cursor read row %d, 3 expected\n", id);
        std::exit(1);
    }
    engine.CloseCursor(cursor);
    return seconds;
}

// The first open of the table on a connection: a new connection each time
// (its connect is not timed).
Open FirstOpenEngine(const std::string& table) {
    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb db = dorvane::bench::ConnectEngine(engine);
    const Open open = OpenEngine(engine, db, table);
    engine.CloseDatabase(db);
    return open;
}

// A reference inside a transaction: a scrollable cursor over the ordered
// select, its row count (the engine reports one at open) and the first row.
Open OpenLibpqInTransaction(PGconn* conn, const std::string& table) {
    Open open;
    const WireCounts before = WireTotals();
    const auto start = Clock::now();
    Exec(conn, "begin");
    Exec(conn, "declare c scroll cursor for select * from " + table + " order by id");
    PGresult* moved = PQexec(conn, "move forward all in c");
    open.rowCount = std::atoi(PQcmdTuples(moved));
    PQclear(moved);
    PGresult* first = PQexec(conn, "fetch absolute 1 from c");
    open.firstId = PQntuples(first) == 1 ? std::atoi(PQgetvalue(first, 0, 0)) : -1;
    PQclear(first);
    open.seconds = Seconds(start);
    open.wire = WireTotals() - before;
    Exec(conn, "close c");
    Exec(conn, "commit");
    return open;
}

// The reference for the same work as the engine: a held scrollable cursor in
// key order (the server keeps its rows after the transaction that declared
// it), its row count and the first row, in one pipeline of one round trip.
Open OpenLibpqHeld(PGconn* conn, const std::string& table) {
    Open open;
    const WireCounts before = WireTotals();
    const auto start = Clock::now();
    const std::string declare =
        "declare h scroll cursor with hold for select * from " + table + " order by id";
    bool sent = PQenterPipelineMode(conn) == 1;
    sent = sent && PQsendQueryParams(conn, declare.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent && PQpipelineSync(conn) == 1;
    sent = sent &&
           PQsendQueryParams(conn, "move forward all in h", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent &&
           PQsendQueryParams(conn, "fetch absolute 1 from h", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent && PQpipelineSync(conn) == 1;
    if (!sent) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    // Results: declare, sync, move, fetch, sync; each statement's result is
    // followed by a null.
    int syncs = 0;
    int statement = 0;
    while (syncs < 2) {
        PGresult* result = PQgetResult(conn);
        if (result == nullptr) {
            continue;
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_PIPELINE_SYNC) {
            ++syncs;
        } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "libpq: %s\n", PQresultErrorMessage(result));
            std::exit(1);
        } else {
            ++statement;
            if (statement == 2) {
                open.rowCount = std::atoi(PQcmdTuples(result));
            } else if (statement == 3) {
                open.firstId = PQntuples(result) == 1 ? std::atoi(PQgetvalue(result, 0, 0)) : -1;
            }
        }
        PQclear(result);
    }
    PQexitPipelineMode(conn);
    open.seconds = Seconds(start);
    open.wire = WireTotals() - before;
    Exec(conn, "close h");
    return open;
}

// Runs an open several times; the wire counts are those of the last run.
struct Figures {
    std::vector<double> seconds;
    Open last;
    double Median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s.size() % 2 == 1 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
    double Low() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double High() const { return *std::max_element(seconds.begin(), seconds.end()); }
};

void Add(Figures& figures, const Open& open, int32_t wantedCount) {
    if (open.firstId != 1 || open.rowCount != wantedCount) {
        std::fprintf(stderr, "unexpected first row %d or count %d\n", open.firstId, open.rowCount);
        std::exit(1);
    }
    figures.seconds.push_back(open.seconds);
    figures.last = open;
}

void Print(const char* what, const Figures& figures) {
    const WireCounts& w = figures.last.wire;
    std::printf(
        "  %-46s median %.4f s (%.4f .. %.4f, %zu runs); %ld round trips, %ld statements + %ld "
        "prepared, %ld rows received\n",
        what, figures.Median(), figures.Low(), figures.High(), figures.seconds.size(), w.roundTrips,
        w.statements, w.prepares, w.rows);
}

void PrintClose(const char* what, const Figures& figures) {
    const WireCounts& w = figures.last.closeWire;
    std::printf("  %-46s %ld round trips, %ld statements, %ld rows received\n", what, w.roundTrips,
                w.statements, w.rows);
}

}  // namespace

int main() {
    dorvane::bench::BindClientLibrary();

    // The engine's connection starts the local server when none runs.
    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb db = dorvane::bench::ConnectEngine(engine);
    PGconn* conn = dorvane::bench::ConnectRaw();
    Exec(conn, "create schema if not exists bench_open");
    MakeTable(conn, "bench_open.big", 1'000'000);
    MakeTable(conn, "bench_open.small", 1'000);

    Figures firstBig;
    for (int run = 0; run < kFirstOpenRuns; ++run) {
        Add(firstBig, FirstOpenEngine("bench_open.big"), 1'000'000);
    }

    // The first open of each table on this connection is counted above.
    OpenEngine(engine, db, "bench_open.big");
    OpenEngine(engine, db, "bench_open.small");
    Figures big;
    Figures small;
    Figures inTransaction;
    Figures held;
    Figures engineInTransaction;
    // A close outside a transaction goes to the server with the next
    // statement, and freeing a held cursor of a million rows takes the server
    // about 10 ms: the small table's opens come after one untimed open that
    // takes the last big cursor's close with it.
    for (int run = 0; run < kRuns; ++run) {
        Add(big, OpenEngine(engine, db, "bench_open.big"), 1'000'000);
    }
    OpenEngine(engine, db, "bench_open.small");
    for (int run = 0; run < kRuns; ++run) {
        Add(small, OpenEngine(engine, db, "bench_open.small"), 1'000);
    }
    for (int run = 0; run < kRuns; ++run) {
        Add(engineInTransaction, OpenEngineInTransaction(engine, db, "bench_open.big"), 1'000'000);
    }
    std::vector<double> keepingCommits;
    for (int run = 0; run < kFirstOpenRuns; ++run) {
        keepingCommits.push_back(CommitKeepingCursor(engine, db, "bench_open.big"));
    }
    for (int run = 0; run < kRuns; ++run) {
        Add(inTransaction, OpenLibpqInTransaction(conn, "bench_open.big"), 1'000'000);
        Add(held, OpenLibpqHeld(conn, "bench_open.big"), 1'000'000);
    }

    std::printf("open of an indexed table in key order and its first row\n");
    Print("engine facade, 1,000,000 rows, first open:", firstBig);
    Print("engine facade, 1,000,000 rows, later opens:", big);
    Print("engine facade, 1,000,000 rows, inside BeginTran:", engineInTransaction);
    Print("engine facade, 1,000 rows, later opens:", small);
    PrintClose("  and its close:", big);
    Print("raw libpq held scroll cursor, count, 1M rows:", held);
    Print("raw libpq scroll cursor in a transaction, 1M:", inTransaction);
    std::printf("  ratio engine / raw libpq held cursor: %.2f (first open %.2f)\n",
                big.Median() / held.Median(), firstBig.Median() / held.Median());
    std::printf("  ratio engine / raw libpq cursor in a transaction: %.2f\n",
                big.Median() / inTransaction.Median());
    std::printf(
        "  ratio engine inside BeginTran / raw libpq cursor in a transaction: %.2f"
        " (engine held / inside BeginTran: %.2f)\n",
        engineInTransaction.Median() / inTransaction.Median(), big.Median() / engineInTransaction.Median());
    std::printf("  engine 1,000,000 / 1,000 rows: %.1f\n", big.Median() / small.Median());
    std::sort(keepingCommits.begin(), keepingCommits.end());
    std::printf(
        "  EndTran that keeps an open cursor of 1,000,000 rows (made then): median %.4f s (%.4f .. %.4f)\n",
        keepingCommits[keepingCommits.size() / 2], keepingCommits.front(), keepingCommits.back());
    PQfinish(conn);
    engine.CloseDatabase(db);
    return 0;
}
