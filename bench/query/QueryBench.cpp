// A TASAQuery over the scan benchmarks' table (int, int, numeric(10,2),
// varchar(30), timestamp; 1,000,000 rows unless a count is given) read from
// first to last, every field of every row, against the engine facade's own
// scan of the same query (GetNextRecord, then GetField of every field):
//   - through Fields[i] with the typed reader of each field (AsInteger,
//     AsCurrency, AsString, AsDateTime), as an application reads a grid row;
//   - through FieldByName for each field of each row;
//   - the cost of Open beside the engine's own open of the same statement;
//   - the client's peak memory while the query reads every row;
//   - the same read beside raw libpq reading every value with one query, and
//     beside the peers that scroll when they are installed (psqlODBC's keyset
//     cursor, Qt's scrollable query), each as a ratio to that one query.
// Prints the medians of several rounds, their ranges and the ratios.
//
// Run after the tests have made the test database (it lives in the build
// folder), or point DORVANE_TEST_DBF / DORVANE_TEST_PWFILE at one.
#include <libpq-fe.h>

#include <time.h>
#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../common/ComponentDatabase.h"
#include "../common/EngineBench.h"
#include "../common/ScanRows.h"
#include "../common/Summary.h"
#include "../scan/ScanPeers.h"
#include "ASADbTables.h"
#include "LocalServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using dorvane::bench::Check;
using dorvane::bench::Seconds;
constexpr const char* kSelect = "select a, b, amount, name, stamp from bench_engine_rows";
constexpr const char* kSmallSelect =
    "select a, b, amount, name, stamp from bench_engine_rows where a <= 1000";
constexpr const char* kAlias = "bench";

struct Totals {
    int64_t rows = 0;
    int64_t ints = 0;
    int64_t textBytes = 0;
    double other = 0;  // decimals and stamps: read, not compared (their forms differ)
};

// The statement properties the query sets (a read-only, scrollable result),
// so that both paths ask the engine for the same cursor.
void LikeTheQuery(dorvane::TSQLAnywhere& engine, vcl::hDBIStmt stmt) {
    Check(engine, engine.SetEngProp(stmt, dorvane::stmtprop::kLiveness, 2), "SetEngProp");
    Check(engine, engine.SetEngProp(stmt, dorvane::stmtprop::kUniDirectional, 0), "SetEngProp");
}

Totals ScanFacade(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db) {
    vcl::hDBIStmt stmt = nullptr;
    vcl::hDBICur cursor = nullptr;
    Check(engine, engine.QAlloc(db, vcl::qrylangSQL, stmt), "QAlloc");
    LikeTheQuery(engine, stmt);
    Check(engine, engine.QPrepare(stmt, kSelect), "QPrepare");
    Check(engine, engine.QExec(stmt, &cursor), "QExec");
    const dorvane::bench::ScanTotals s = dorvane::bench::ReadEngineRows(engine, cursor);
    engine.CloseCursor(cursor);
    engine.QFree(stmt);
    return Totals{s.rows, s.ints, s.textBytes, s.stamps + static_cast<double>(s.cents)};
}

Totals ScanFields(dorvane::TASAQuery& q) {
    Totals t;
    q.Open();
    vcl::TFields* fields = q.Fields();
    for (; !q.Eof(); q.Next()) {
        t.ints += fields->Fields(0)->AsInteger() + fields->Fields(1)->AsInteger();
        t.other += static_cast<double>(fields->Fields(2)->AsCurrency().Raw());
        t.textBytes += static_cast<int64_t>(fields->Fields(3)->AsString().size());
        t.other += fields->Fields(4)->AsDateTime();
        ++t.rows;
    }
    q.Close();
    return t;
}

// The fields' values in their logical forms (TField::GetData), as the facade
// hands them out: what the dataset itself costs, without the field classes'
// conversions.
Totals ScanLogical(dorvane::TASAQuery& q) {
    Totals t;
    q.Open();
    vcl::TFields* fields = q.Fields();
    char text[64];
    vcl::TBcd bcd{};
    for (; !q.Eof(); q.Next()) {
        int32_t a = 0, b = 0;
        double stamp = 0;
        fields->Fields(0)->GetData(&a);
        fields->Fields(1)->GetData(&b);
        fields->Fields(2)->GetData(&bcd);
        fields->Fields(3)->GetData(text);
        fields->Fields(4)->GetData(&stamp);
        t.ints += a + b;
        t.other += bcd.Fraction[0] + stamp;
        t.textBytes += static_cast<int64_t>(std::strlen(text));
        ++t.rows;
    }
    q.Close();
    return t;
}

Totals ScanByName(dorvane::TASAQuery& q) {
    Totals t;
    q.Open();
    for (; !q.Eof(); q.Next()) {
        t.ints += q.FieldByName("a")->AsInteger() + q.FieldByName("b")->AsInteger();
        t.other += static_cast<double>(q.FieldByName("amount")->AsCurrency().Raw());
        t.textBytes += static_cast<int64_t>(q.FieldByName("name")->AsString().size());
        t.other += q.FieldByName("stamp")->AsDateTime();
        ++t.rows;
    }
    q.Close();
    return t;
}

// The engine's own open of the statement: allocate, prepare, open, and the
// cursor properties that any reader asks for first.
double OpenFacade(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, const char* select) {
    const auto start = Clock::now();
    vcl::hDBIStmt stmt = nullptr;
    vcl::hDBICur cursor = nullptr;
    Check(engine, engine.QAlloc(db, vcl::qrylangSQL, stmt), "QAlloc");
    LikeTheQuery(engine, stmt);
    Check(engine, engine.QPrepare(stmt, select), "QPrepare");
    Check(engine, engine.QExec(stmt, &cursor), "QExec");
    vcl::CURProps props{};
    Check(engine, engine.GetCursorProps(cursor, props), "GetCursorProps");
    std::vector<uint8_t> record(props.iRecBufSize);
    Check(engine, engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr), "GetNextRecord");
    const double seconds = Seconds(start);
    engine.CloseCursor(cursor);
    engine.QFree(stmt);
    return seconds;
}

double OpenQuery(dorvane::TASAQuery& q) {
    const auto start = Clock::now();
    q.Open();
    const double seconds = Seconds(start);
    q.Close();
    return seconds;
}

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
long StatusKB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key) + 1);
    }
    return -1;
}

// Forgets the peak resident size so far, so the next VmHWM is the scan's.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Seconds of processor time this process has used: the client's own share
// of a path, which a busy server or machine disturbs far less than the
// elapsed time.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(const std::vector<double>& v) {
    return dorvane::bench::Summarize(v).median;
}

void PrintLine(const char* what, const std::vector<double>& v) {
    const dorvane::bench::Summary s = dorvane::bench::Summarize(v);
    std::printf("  %-52s %.3f [%.3f-%.3f]\n", what, s.median, s.low, s.high);
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    dorvane::bench::BindClientLibrary();
    // A new database component binds the oldest client library; both paths
    // run on the 7.x one, chosen before any connection is made.
    dorvane::TASADatabase db(nullptr);
    db.SetASAVersion(dorvane::vASA70);
    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb hdb = dorvane::bench::ConnectEngine(engine);  // starts the local server when it is down
    {
        PGconn* conn = dorvane::bench::ConnectRaw();
        dorvane::bench::EnsureScanRows(conn, rows);
        PQfinish(conn);
    }
    dorvane::bench::OpenTestDatabase(db, kAlias);
    dorvane::TASAQuery q(nullptr);
    q.SetDatabaseName(kAlias);
    q.SQL()->SetText(kSelect);

    // A third argument runs one path alone, for profiling: facade, fields or
    // byname.
    if (argc > 3) {
        const std::string only = argv[3];
        const auto start = Clock::now();
        const Totals t = only == "facade"    ? ScanFacade(engine, hdb)
                         : only == "fields"  ? ScanFields(q)
                         : only == "logical" ? ScanLogical(q)
                                             : ScanByName(q);
        std::printf("%s alone: %lld rows in %.3f s\n", only.c_str(), static_cast<long long>(t.rows),
                    Seconds(start));
        engine.CloseDatabase(hdb);
        return 0;
    }
    std::vector<double> logical, logicalRatio, cpuRatio[3];
    std::vector<double> facade, fields, byName, fieldRatio, nameRatio, openFacade, openQuery, openExtra;
    Totals f, a, b;
    Totals l;
    for (int round = 0; round < rounds; ++round) {
        // Each round runs the four paths in another order, so that none of
        // them always follows the same one on a busy machine.
        double facadeCpu = 0, cpuOf[3] = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const int path = (k + round) % 4;
            const auto start = Clock::now();
            const double cpu = CpuSeconds();
            switch (path) {
                case 0:
                    f = ScanFacade(engine, hdb);
                    facade.push_back(Seconds(start));
                    facadeCpu = CpuSeconds() - cpu;
                    break;
                case 1:
                    a = ScanFields(q);
                    fields.push_back(Seconds(start));
                    cpuOf[0] = CpuSeconds() - cpu;
                    break;
                case 2:
                    b = ScanByName(q);
                    byName.push_back(Seconds(start));
                    cpuOf[1] = CpuSeconds() - cpu;
                    break;
                default:
                    l = ScanLogical(q);
                    logical.push_back(Seconds(start));
                    cpuOf[2] = CpuSeconds() - cpu;
                    break;
            }
        }
        fieldRatio.push_back(fields.back() / facade.back());
        nameRatio.push_back(byName.back() / facade.back());
        logicalRatio.push_back(logical.back() / facade.back());
        for (int i = 0; i < 3; ++i)
            cpuRatio[i].push_back(cpuOf[i] / facadeCpu);
    }
    // Open, on a result of a thousand rows so that the engine's own open is
    // small beside what the component adds.
    dorvane::TASAQuery small(nullptr);
    small.SetDatabaseName(kAlias);
    small.SQL()->SetText(kSmallSelect);
    for (int i = 0; i < 31; ++i) {
        openFacade.push_back(OpenFacade(engine, hdb, kSmallSelect));
        openQuery.push_back(OpenQuery(small));
        openExtra.push_back((openQuery.back() - openFacade.back()) * 1000);
    }
    if (l.rows != f.rows || l.ints != f.ints || l.textBytes != f.textBytes) {
        std::fprintf(stderr, "the logical path read different values\n");
        return 1;
    }
    for (const Totals* other : {&a, &b}) {
        if (f.rows != rows || other->rows != f.rows || other->ints != f.ints ||
            other->textBytes != f.textBytes) {
            std::fprintf(stderr, "the paths read different values (rows %lld / %lld)\n",
                         static_cast<long long>(f.rows), static_cast<long long>(other->rows));
            return 1;
        }
    }

    // Memory: the peak resident size while the query reads every row once.
    const long before = StatusKB("VmRSS");
    ResetPeak();
    a = ScanFields(q);
    const long peak = StatusKB("VmHWM");

    std::printf(
        "TASAQuery over %d rows (int, int, numeric(10,2), varchar(30), timestamp), every field of"
        " every row; median of %d rounds [range], seconds\n",
        rows, rounds);
    PrintLine("engine facade (GetNextRecord + GetField):", facade);
    PrintLine("query, Fields[i] with typed readers:", fields);
    PrintLine("query, FieldByName for every field:", byName);
    PrintLine("query, Fields[i]->GetData (logical forms, no conversion):", logical);
    std::printf("  ratio Fields[i] / facade:    %.3f [%.3f-%.3f]  (target <= 1.15)\n", Median(fieldRatio),
                dorvane::bench::Summarize(fieldRatio).low, dorvane::bench::Summarize(fieldRatio).high);
    std::printf("  ratio FieldByName / facade:  %.3f [%.3f-%.3f]  (target <= 1.30)\n", Median(nameRatio),
                dorvane::bench::Summarize(nameRatio).low, dorvane::bench::Summarize(nameRatio).high);
    std::printf("  ratio GetData / facade:      %.3f [%.3f-%.3f]  (the dataset alone)\n",
                Median(logicalRatio), dorvane::bench::Summarize(logicalRatio).low,
                dorvane::bench::Summarize(logicalRatio).high);
    std::printf("  client processor time / facade's: Fields[i] %.3f, FieldByName %.3f, GetData %.3f\n",
                Median(cpuRatio[0]), Median(cpuRatio[1]), Median(cpuRatio[2]));
    std::printf(
        "  open of 1,000 rows: facade %.2f ms, query %.2f ms, query's extra %.2f ms [%.2f-%.2f]"
        "  (target <= 10 ms)\n",
        Median(openFacade) * 1000, Median(openQuery) * 1000, Median(openExtra),
        dorvane::bench::Summarize(openExtra).low, dorvane::bench::Summarize(openExtra).high);
    std::printf(
        "  client memory: resident %.1f MB before the scan, peak %.1f MB during it  (target < 64 MB)\n",
        before / 1024.0, peak / 1024.0);

    // The same read beside raw libpq's one query and the peers that scroll.
    const dorvane::test::TestDatabaseParams& p = dorvane::test::TestDatabase();
    const dorvane::dblib::ServerAddress address = dorvane::dblib::LocalServer::Running(p.dbf);
    const dorvane::bench::PeerLogin login{address.socketDir, address.port, p.dbn, p.uid, p.pwd};
    PGconn* raw = dorvane::bench::ConnectRaw();
    std::vector<double> queryToRaw, odbcToRaw, qtToRaw;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        PGresult* result = PQexec(raw, kSelect);
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(raw));
            return 1;
        }
        dorvane::bench::ScanTotals one;
        for (int r = 0; r < PQntuples(result); ++r) {
            dorvane::bench::ReadLibpqRow(result, r,
                                         [&](int64_t) -> dorvane::bench::ScanTotals& { return one; });
        }
        PQclear(result);
        const double rawSeconds = Seconds(start);
        start = Clock::now();
        a = ScanFields(q);
        queryToRaw.push_back(Seconds(start) / rawSeconds);
        start = Clock::now();
        if (dorvane::bench::ScanOdbcKeyset(login, kSelect)) {
            odbcToRaw.push_back(Seconds(start) / rawSeconds);
        }
        start = Clock::now();
        if (dorvane::bench::ScanQtScrollable(login, kSelect)) {
            qtToRaw.push_back(Seconds(start) / rawSeconds);
        }
    }
    PQfinish(raw);
    const auto printRatio = [](const char* what, const std::vector<double>& v) {
        if (v.empty()) {
            std::printf("  %s not installed\n", what);
            return;
        }
        const dorvane::bench::Summary s = dorvane::bench::Summarize(v);
        std::printf("  %-44s %.3f [%.3f-%.3f]\n", what, s.median, s.low, s.high);
    };
    std::printf(
        "  beside raw libpq's one-query read of every value (ratio to it; the query must be ahead):\n");
    printRatio("query, Fields[i] / libpq one query:", queryToRaw);
    printRatio("psqlODBC keyset cursor / libpq one query:", odbcToRaw);
    printRatio("Qt scrollable query / libpq one query:", qtToRaw);
    q.Close();
    engine.CloseDatabase(hdb);
    return 0;
}
