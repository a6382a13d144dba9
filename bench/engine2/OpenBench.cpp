// Opening an indexed table of 1,000,000 rows and reading its first row in
// key order: through the engine facade (OpenTable discovers the indexes,
// orders by the primary key and opens the cursor; GetNextRecord reads row 1)
// and through raw libpq (a scrollable cursor over the same ordered select in
// a transaction, its row count, and the first row). The same open of a
// table of 1,000 rows shows that the open does not grow with the rows.
// Prints the times and the ratio.
//
// Run after the tests have made the test database (it lives in the build
// folder), or point DORVANE_TEST_DBF / DORVANE_TEST_PWFILE at one.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/EngineBench.h"
#include "ASAAccess.h"
#include "vcl/Classes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;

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

// Our path: open in key order, read the first row, close.
double OpenEngine(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, const std::string& table, int32_t& firstId,
                  int32_t& rowCount) {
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
    const double seconds = Seconds(start);
    int32_t blank = 0;
    engine.GetField(cursor, 1, record.data(), &firstId, blank);
    rowCount = static_cast<dorvane::TNativeDataSet*>(cursor)->RowCount;
    if (props.iIndexes != 2) {
        std::fprintf(stderr, "%s: %u indexes found, 2 expected\n", table.c_str(), props.iIndexes);
        std::exit(1);
    }
    engine.CloseCursor(cursor);
    return seconds;
}

// The reference: a scrollable cursor over the ordered select, its row count
// (the engine reports one at open) and the first row.
double OpenLibpq(PGconn* conn, const std::string& table, int32_t& firstId) {
    const auto start = Clock::now();
    Exec(conn, "begin");
    Exec(conn, "declare c scroll cursor for select * from " + table + " order by id");
    Exec(conn, "move forward all in c");
    PGresult* first = PQexec(conn, "fetch absolute 1 from c");
    firstId = PQntuples(first) == 1 ? std::atoi(PQgetvalue(first, 0, 0)) : -1;
    PQclear(first);
    const double seconds = Seconds(start);
    Exec(conn, "close c");
    Exec(conn, "commit");
    return seconds;
}

}  // namespace

int main() {
    dorvane::bench::BindClientLibrary();

    PGconn* conn = dorvane::bench::ConnectRaw();
    Exec(conn, "create schema if not exists bench_open");
    MakeTable(conn, "bench_open.big", 1'000'000);
    MakeTable(conn, "bench_open.small", 1'000);

    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb db = dorvane::bench::ConnectEngine(engine);

    double big = 1e30;
    double small = 1e30;
    double reference = 1e30;
    int32_t id = 0;
    int32_t count = 0;
    int32_t referenceId = 0;
    for (int round = 0; round < kRounds; ++round) {
        big = std::min(big, OpenEngine(engine, db, "bench_open.big", id, count));
        int32_t smallId = 0;
        int32_t smallCount = 0;
        small = std::min(small, OpenEngine(engine, db, "bench_open.small", smallId, smallCount));
        reference = std::min(reference, OpenLibpq(conn, "bench_open.big", referenceId));
    }
    if (id != 1 || referenceId != 1 || count != 1'000'000) {
        std::fprintf(stderr, "unexpected first row %d / %d or count %d\n", id, referenceId, count);
        return 1;
    }
    std::printf("open of an indexed table in key order and its first row (best of %d)\n", kRounds);
    std::printf("  engine facade, 1,000,000 rows: %.4f s (row count %d, first id %d)\n", big, count, id);
    std::printf("  engine facade, 1,000 rows:     %.4f s\n", small);
    std::printf("  raw libpq scroll cursor with count, 1,000,000 rows: %.4f s\n", reference);
    std::printf("  ratio engine / libpq: %.2f; engine 1,000,000 / 1,000 rows: %.1f\n", big / reference,
                big / small);
    PQfinish(conn);
    engine.CloseDatabase(db);
    return 0;
}
