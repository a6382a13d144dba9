// 10,000 single-row changes, each committed on its own, through the engine
// facade and through raw libpq doing the same work, in several rounds.
//
// The figure of record is a facade change with auto-commit: move to the row,
// put the field, ModifyRecord (a positioned update that checks the row's
// version, then the commit) against raw libpq's BEGIN, UPDATE by key and
// COMMIT per row. Then a dataset's pessimistic edit (the row re-read by key
// and locked, the change, the commit) against raw libpq doing that same work
// (BEGIN, SELECT ... FOR UPDATE by key, UPDATE, COMMIT) and against BEGIN,
// UPDATE, COMMIT; last, for information, the facade change against one
// auto-committed UPDATE.
//
// Each ratio is taken within one round (both sides measured back to back) and
// printed as the median and range over the rounds, as are the times and the
// client CPU per change (user + system time of this process, which holds both
// the engine with its client library and the raw libpq reference).
//
// Run after the tests have made the test database (it lives in the build
// folder), or point DORVANE_TEST_DBF / DORVANE_TEST_PWFILE at one.
// DORVANE_BENCH_ROUNDS sets the number of rounds (5 by default).
#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../common/EngineBench.h"
#include "../common/Summary.h"
#include "ASAAccess.h"
#include "vcl/Classes.h"

namespace {

using dorvane::bench::Summarize;
using dorvane::bench::Summary;

using Clock = std::chrono::steady_clock;
constexpr int kRows = 10'000;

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

// Seconds of CPU this process has used, user and system together.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct Sample {
    double seconds = 0;
    double cpuSeconds = 0;
};

Sample Measure(const std::function<void()>& run) {
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    run();
    return Sample{std::chrono::duration<double>(Clock::now() - start).count(), CpuSeconds() - cpu};
}

// Changes v of every row through the engine; Reread re-reads each row by key
// and locks it first, as a dataset's pessimistic Edit does.
void ChangeEngine(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, int32_t delta, bool reread) {
    vcl::hDBIStmt stmt = nullptr;
    vcl::hDBICur cursor = nullptr;
    Check(engine, engine.QAlloc(db, vcl::qrylangSQL, stmt), "QAlloc");
    Check(engine, engine.QPrepare(stmt, "select id, v from bench_changes_rows order by id"), "QPrepare");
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

enum class RawWork {
    kAutoCommitted,  // one UPDATE, committed by the server on its own
    kTransaction,    // BEGIN, UPDATE, COMMIT
    kLockedEdit      // BEGIN, SELECT ... FOR UPDATE, UPDATE, COMMIT
};

void ChangeLibpq(PGconn* conn, int32_t delta, RawWork work) {
    const std::string d = std::to_string(delta);
    for (int id = 1; id <= kRows; ++id) {
        const std::string key = std::to_string(id);
        const char* values[] = {key.c_str(), d.c_str()};
        if (work != RawWork::kAutoCommitted) {
            CheckPq(conn, PQexec(conn, "BEGIN"), PGRES_COMMAND_OK);
        }
        if (work == RawWork::kLockedEdit) {
            CheckPq(conn, PQexecPrepared(conn, "lock", 1, values, nullptr, nullptr, 0), PGRES_TUPLES_OK);
        }
        CheckPq(conn, PQexecPrepared(conn, "change", 2, values, nullptr, nullptr, 0), PGRES_COMMAND_OK);
        if (work != RawWork::kAutoCommitted) {
            CheckPq(conn, PQexec(conn, "COMMIT"), PGRES_COMMAND_OK);
        }
    }
}

// One path's times over the rounds.
struct Series {
    const char* label;
    std::vector<Sample> samples;

    std::vector<double> Seconds() const {
        std::vector<double> s;
        for (const Sample& x : samples)
            s.push_back(x.seconds);
        return s;
    }
    std::vector<double> CpuMicrosPerChange() const {
        std::vector<double> s;
        for (const Sample& x : samples)
            s.push_back(x.cpuSeconds * 1e6 / kRows);
        return s;
    }
};

void PrintSeries(const Series& s) {
    const Summary t = Summarize(s.Seconds());
    const Summary c = Summarize(s.CpuMicrosPerChange());
    std::printf("  %-58s %6.3f s (%.3f-%.3f), client CPU %3.0f us/change (%.0f-%.0f)\n", s.label, t.median,
                t.low, t.high, c.median, c.low, c.high);
}

void PrintRatio(const char* label, const Series& ours, const Series& reference) {
    std::vector<double> r;
    for (size_t i = 0; i < ours.samples.size(); ++i)
        r.push_back(ours.samples[i].seconds / reference.samples[i].seconds);
    const Summary s = Summarize(r);
    std::printf("  ratio %-52s %5.2f (%.2f-%.2f)\n", label, s.median, s.low, s.high);
}

}  // namespace

int main() {
    dorvane::bench::BindClientLibrary();

    // The engine's connection first: it starts the local server when none runs.
    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb db = dorvane::bench::ConnectEngine(engine);

    PGconn* conn = dorvane::bench::ConnectRaw();
    CheckPq(conn, PQexec(conn, "drop table if exists bench_changes_rows"), PGRES_COMMAND_OK);
    for (const char* sql :
         {"create table bench_changes_rows (id integer primary key, v integer, label varchar(30))",
          "insert into bench_changes_rows select g, g, 'row ' || g from generate_series(1, 10000) g",
          "vacuum analyze bench_changes_rows"}) {
        CheckPq(conn, PQexec(conn, sql), PGRES_COMMAND_OK);
    }
    CheckPq(conn,
            PQprepare(conn, "change",
                      "update bench_changes_rows set v = v + $2::integer where id = $1::integer", 2, nullptr),
            PGRES_COMMAND_OK);
    CheckPq(conn,
            PQprepare(conn, "lock", "select id, v from bench_changes_rows where id = $1::integer for update",
                      1, nullptr),
            PGRES_COMMAND_OK);

    // DORVANE_BENCH_ENGINE_ONLY=1 runs one round of the facade change only
    // (for profiling), =2 the pessimistic edit; =3 and =4 run raw libpq's
    // BEGIN/UPDATE/COMMIT and its locked edit alone, for comparison.
    if (const char* only = std::getenv("DORVANE_BENCH_ENGINE_ONLY");
        only != nullptr && *only >= '1' && *only <= '4') {
        const Sample s = Measure([&] {
            if (*only <= '2')
                ChangeEngine(engine, db, 1, *only == '2');
            else
                ChangeLibpq(conn, 1, *only == '3' ? RawWork::kTransaction : RawWork::kLockedEdit);
        });
        std::printf("one path only: %d changes in %.3f s, client CPU %.1f us/change\n", kRows, s.seconds,
                    s.cpuSeconds * 1e6 / kRows);
        PQfinish(conn);
        engine.CloseDatabase(db);
        return 0;
    }
    int rounds = 5;
    if (const char* r = std::getenv("DORVANE_BENCH_ROUNDS"); r != nullptr && std::atoi(r) > 0)
        rounds = std::atoi(r);

    Series change{"facade change (PutField, ModifyRecord, auto-commit)", {}};
    Series edit{"facade pessimistic edit (locked re-read, change, commit)", {}};
    Series rawTx{"libpq BEGIN, UPDATE, COMMIT", {}};
    Series rawEdit{"libpq BEGIN, SELECT ... FOR UPDATE, UPDATE, COMMIT", {}};
    Series rawAuto{"libpq one auto-committed UPDATE", {}};
    for (int round = 0; round < rounds; ++round) {
        // Each path adds 1 to every row; the order alternates so that no path
        // always follows the same one.
        std::vector<std::pair<Series*, std::function<void()>>> paths = {
            {&change, [&] { ChangeEngine(engine, db, 1, false); }},
            {&rawTx, [&] { ChangeLibpq(conn, 1, RawWork::kTransaction); }},
            {&edit, [&] { ChangeEngine(engine, db, 1, true); }},
            {&rawEdit, [&] { ChangeLibpq(conn, 1, RawWork::kLockedEdit); }},
            {&rawAuto, [&] { ChangeLibpq(conn, 1, RawWork::kAutoCommitted); }}};
        if (round % 2 == 1)
            std::reverse(paths.begin(), paths.end());
        for (auto& [series, run] : paths)
            series->samples.push_back(Measure(run));
    }
    const std::string expected =
        "select count(*) from bench_changes_rows where v <> id + " + std::to_string(5 * rounds);
    PGresult* check = PQexec(conn, expected.c_str());
    const bool right = PQresultStatus(check) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(check, 0, 0)) == 0;
    PQclear(check);
    if (!right) {
        std::fprintf(stderr, "the paths did not change every row once per round\n");
        return 1;
    }
    std::printf("%d single-row changes, each committed; median (range) of %d rounds\n", kRows, rounds);
    PrintRatio("facade change / libpq BEGIN, UPDATE, COMMIT", change, rawTx);
    PrintRatio("pessimistic edit / libpq same work", edit, rawEdit);
    PrintRatio("pessimistic edit / libpq BEGIN, UPDATE, COMMIT", edit, rawTx);
    PrintRatio("facade change / libpq auto-committed UPDATE", change, rawAuto);
    for (const Series* s : {&change, &rawTx, &edit, &rawEdit, &rawAuto})
        PrintSeries(*s);
    PQfinish(conn);
    engine.CloseDatabase(db);
    return 0;
}
