// 10,000 single-row changes, each committed on its own: through the engine
// facade as a dataset posts an edit (move to the row, re-read it for the
// change, put the field, write the record, commit outside a transaction),
// and through raw libpq as BEGIN, a prepared UPDATE by key and COMMIT per
// row. Prints both times and the ratio; also the engine path without the
// re-read, and libpq's single auto-committed UPDATE per row.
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
constexpr int kRows = 10'000;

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

void CheckPq(PGconn* conn, PGresult* result, ExecStatusType expected) {
    if (PQresultStatus(result) != expected) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    PQclear(result);
}

// Changes v of every row through the engine; Reread re-reads each row for
// the change first, as a dataset's Edit does.
void ChangeEngine(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, int32_t delta, bool reread) {
    vcl::hDBIStmt stmt = nullptr;
    vcl::hDBICur cursor = nullptr;
    Check(engine, engine.QAlloc(db, vcl::qrylangSQL, stmt), "QAlloc");
    Check(engine, engine.QPrepare(stmt, "select id, v from bench_engine3_rows order by id"), "QPrepare");
    Check(engine, engine.QExec(stmt, &cursor), "QExec");
    vcl::CURProps props{};
    Check(engine, engine.GetCursorProps(cursor, props), "GetCursorProps");
    std::vector<uint8_t> record(props.iRecBufSize);
    int changed = 0;
    while (engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr) == 0) {
        if (reread) {
            Check(engine, engine.GetRecord(cursor, vcl::dbiWRITELOCK, record.data(), nullptr), "GetRecord");
        }
        int32_t v = 0;
        int32_t blank = 0;
        Check(engine, engine.GetField(cursor, 2, record.data(), &v, blank), "GetField");
        v += delta;
        Check(engine, engine.PutField(cursor, 2, record.data(), &v), "PutField");
        Check(engine, engine.ModifyRecord(cursor, record.data(), true), "ModifyRecord");
        ++changed;
    }
    if (changed != kRows) {
        std::fprintf(stderr, "the engine changed %d rows\n", changed);
        std::exit(1);
    }
    Check(engine, engine.CloseCursor(cursor), "CloseCursor");
    Check(engine, engine.QFree(stmt), "QFree");
}

void ChangeLibpq(PGconn* conn, int32_t delta, bool transactionBlock) {
    const std::string d = std::to_string(delta);
    for (int id = 1; id <= kRows; ++id) {
        const std::string key = std::to_string(id);
        const char* values[] = {key.c_str(), d.c_str()};
        if (transactionBlock) {
            CheckPq(conn, PQexec(conn, "BEGIN"), PGRES_COMMAND_OK);
        }
        CheckPq(conn, PQexecPrepared(conn, "change", 2, values, nullptr, nullptr, 0), PGRES_COMMAND_OK);
        if (transactionBlock) {
            CheckPq(conn, PQexec(conn, "COMMIT"), PGRES_COMMAND_OK);
        }
    }
}

}  // namespace

int main() {
    dorvane::bench::BindClientLibrary();

    PGconn* conn = dorvane::bench::ConnectRaw();
    CheckPq(conn, PQexec(conn, "drop table if exists bench_engine3_rows"), PGRES_COMMAND_OK);
    for (const char* sql :
         {"create table bench_engine3_rows (id integer primary key, v integer, label varchar(30))",
          "insert into bench_engine3_rows select g, g, 'row ' || g from generate_series(1, 10000) g",
          "vacuum analyze bench_engine3_rows"}) {
        CheckPq(conn, PQexec(conn, sql), PGRES_COMMAND_OK);
    }
    CheckPq(conn,
            PQprepare(conn, "change",
                      "update bench_engine3_rows set v = v + $2::integer where id = $1::integer", 2, nullptr),
            PGRES_COMMAND_OK);

    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb db = dorvane::bench::ConnectEngine(engine);

    // DORVANE_BENCH_ENGINE_ONLY=1 runs one round of the engine path only
    // (for profiling), =2 the same with the re-read for the change.
    if (const char* only = std::getenv("DORVANE_BENCH_ENGINE_ONLY");
        only != nullptr && (*only == '1' || *only == '2')) {
        const auto start = Clock::now();
        ChangeEngine(engine, db, 1, *only == '2');
        std::printf("engine path only: %d changes in %.3f s\n", kRows, Seconds(start));
        PQfinish(conn);
        engine.CloseDatabase(db);
        return 0;
    }
    double best[4] = {1e30, 1e30, 1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        ChangeEngine(engine, db, 1, true);
        best[0] = std::min(best[0], Seconds(start));
        start = Clock::now();
        ChangeLibpq(conn, 1, true);
        best[1] = std::min(best[1], Seconds(start));
        start = Clock::now();
        ChangeEngine(engine, db, 1, false);
        best[2] = std::min(best[2], Seconds(start));
        start = Clock::now();
        ChangeLibpq(conn, 1, false);
        best[3] = std::min(best[3], Seconds(start));
    }
    // Every path added 1 to every row in each round.
    PGresult* check = PQexec(conn, "select count(*) from bench_engine3_rows where v <> id + 12");
    const bool right = PQresultStatus(check) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(check, 0, 0)) == 0;
    PQclear(check);
    if (!right) {
        std::fprintf(stderr, "the paths did not change every row once per round\n");
        return 1;
    }
    std::printf("%d single-row changes, each committed (best of 3)\n", kRows);
    std::printf("  engine (re-read for the change, write, commit): %.3f s\n", best[0]);
    std::printf("  libpq  (BEGIN, UPDATE, COMMIT):                  %.3f s\n", best[1]);
    std::printf("  ratio: %.2f\n", best[0] / best[1]);
    std::printf("  engine (write, commit; no re-read):             %.3f s\n", best[2]);
    std::printf("  libpq  (one auto-committed UPDATE):             %.3f s\n", best[3]);
    std::printf("  ratio: %.2f\n", best[2] / best[3]);
    PQfinish(conn);
    engine.CloseDatabase(db);
    return 0;
}
