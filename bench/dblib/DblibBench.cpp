// bench_dblib: the client library against raw libpq on a temporary local
// database. Prints, in one run:
//   - first connect to a new local database (server start) and a connect while it runs;
//   - opening a cursor on 1,000,000 rows (row count exact, first block only);
//   - a forward scan by relative fetches of 1 into a filled SQLDA, every value
//     converted, against raw libpq reading every value, as a ratio, with the
//     peak client memory of the library's scan;
//   - re-reading the current row (served from the window, no round trip).
// Usage: bench_dblib [rows] (default 1000000).
#include <libpq-fe.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../common/RawLibpqReading.h"
#include "../common/ScratchDatabase.h"
#include "../common/Summary.h"
#include "LocalServer.h"
#include "dblib.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

long PeakRssMb() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

long CurrentRssMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

using dorvane::bench::Check;

// Raw libpq: the whole result in text form, every value read and converted
// as every benchmark's reference does (../common/RawLibpqReading.h): the
// integers, the numeric's packed digits, the text copied, the timestamp.
double RawScan(const dorvane::dblib::ServerAddress& a, const std::string& pw, long* sum) {
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {a.socketDir.c_str(), a.port.c_str(), "bench", pw.c_str(), "bench", nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    const auto t0 = Clock::now();
    PGresult* r = PQexec(c, "SELECT a, b, c, d, e FROM bench ORDER BY a");
    long acc = 0;
    char text[64];
    dorvane::bench::PackedDecimal packed;
    const int n = PQntuples(r);
    for (int i = 0; i < n; ++i) {
        acc += static_cast<long>(dorvane::bench::ParseInt(PQgetvalue(r, i, 0)));
        acc += static_cast<long>(dorvane::bench::ParseInt(PQgetvalue(r, i, 1)));
        dorvane::bench::ParseDecimal(PQgetvalue(r, i, 2), packed);
        acc += packed.fraction[0];
        const size_t length = std::min<size_t>(static_cast<size_t>(PQgetlength(r, i, 3)), sizeof text - 1);
        std::memcpy(text, PQgetvalue(r, i, 3), length);
        text[length] = '\0';
        acc += text[0];
        acc += static_cast<long>(dorvane::bench::ParseTimestamp(PQgetvalue(r, i, 4)) > 0);
    }
    PQclear(r);
    const auto t1 = Clock::now();
    PQfinish(c);
    *sum = acc;
    return Seconds(t0, t1);
}

double Median(const std::vector<double>& v) {
    return dorvane::bench::Summarize(v).median;
}
double Low(const std::vector<double>& v) {
    return dorvane::bench::Summarize(v).low;
}
double High(const std::vector<double>& v) {
    return dorvane::bench::Summarize(v).high;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const dorvane::bench::ScratchDatabase scratch;
    const std::string& dir = scratch.Dir();
    const std::string& pw = scratch.Password();
    const std::string cs = scratch.Connection("bench");
    SQLCA ca{};
    db_init(&ca);
    auto t0 = Clock::now();
    db_string_connect(&ca, cs.c_str());
    auto t1 = Clock::now();
    Check(ca, "first connect");
    std::printf("first connect to a new local database (server start): %.3f s (target < 3 s)\n",
                Seconds(t0, t1));
    SQLCA ca2{};
    db_init(&ca2);
    t0 = Clock::now();
    db_string_connect(&ca2, (cs + "2").c_str());
    t1 = Clock::now();
    Check(ca2, "second connect");
    std::printf("connect while the server runs: %.1f ms (target < 50 ms)\n", Seconds(t0, t1) * 1000);
    db_string_disconnect(&ca2, "bench2");
    db_fini(&ca2);

    dbpp_setconnect(&ca, "bench");
    dbpp_execute_imm(
        &ca, "CREATE TABLE bench (a integer, b integer, c numeric(10,2), d varchar(30), e timestamp)", 2);
    Check(ca, "create");
    const std::string fill =
        "INSERT INTO bench SELECT g, g % 1000, (g % 100000) / 7.0, 'name ' || g, "
        "timestamp '2000-01-01' + g * interval '1 minute' FROM generate_series(1, " +
        std::to_string(rows) + ") g";
    dbpp_execute_imm(&ca, fill.c_str(), 2);
    Check(ca, "fill");
    dbpp_commit(&ca, 0);
    dbpp_execute_imm(&ca, "VACUUM ANALYZE bench", 2);
    Check(ca, "vacuum");
    const long rssBefore = CurrentRssMb();

    // Our path: prepare, describe, fill, open, relative fetches of 1; then
    // raw libpq. Several rounds, each path once per round.
    int16_t stmt = 0;
    dbpp_prepare_into(&ca, nullptr, "bench", &stmt, "SELECT a, b, c, d, e FROM bench ORDER BY a", nullptr,
                      nullptr, 3);
    Check(ca, "prepare");
    SQLDA* da = alloc_sqlda(5);
    dbpp_describe(&ca, nullptr, "bench", &stmt, da, 11);
    fill_sqlda(da);
    da->sqlvar[4].sqltype = DT_TIMESTAMP_STRUCT | 1;  // as the engine retypes it
    da->sqlvar[4].sqllen = 16;
    constexpr int kRounds = 5;
    std::vector<double> opens, scans, raws, ratios;
    long peak = 0;
    double reread = 0;
    long count = 0;
    long acc = 0;
    const dorvane::dblib::ServerAddress addr = dorvane::dblib::LocalServer::Running(dir);
    for (int round = 0; round < kRounds; ++round) {
        dbpp_declare(&ca, "C", nullptr, "bench", &stmt, 0x62);
        t0 = Clock::now();
        dbpp_open(&ca, "C", nullptr, "bench", nullptr, nullptr, 10, 1, 0x62);
        t1 = Clock::now();
        Check(ca, "open");
        opens.push_back(Seconds(t0, t1));
        count = ca.sqlerrd[2];

        acc = 0;
        t0 = Clock::now();
        for (;;) {
            dbpp_fetch(&ca, "C", CUR_RELATIVE, 1, da, 10, 0);
            if (ca.sqlcode != 0)
                break;
            int32_t a, b;
            std::memcpy(&a, da->sqlvar[0].sqldata, 4);
            std::memcpy(&b, da->sqlvar[1].sqldata, 4);
            acc += a + b;
        }
        t1 = Clock::now();
        Check(ca, "fetch");
        scans.push_back(Seconds(t0, t1));
        if (round == 0) {
            peak = PeakRssMb();
            // Re-reading the current row: served from the window.
            t0 = Clock::now();
            const int rereads = 100000;
            for (int i = 0; i < rereads; ++i)
                dbpp_fetch(&ca, "C", CUR_RELATIVE, 0, da, 10, 0);
            t1 = Clock::now();
            Check(ca, "reread");
            reread = Seconds(t0, t1) / rereads;
        }
        dbpp_close(&ca, "C");

        long rawSum = 0;
        raws.push_back(RawScan(addr, pw, &rawSum));
        ratios.push_back(scans.back() / raws.back());
    }

    std::printf("median of %d rounds, range in brackets:\n", kRounds);
    std::printf("open a cursor on %ld rows: %.3f s [%.3f-%.3f], row count %ld (target < 1 s)\n", rows,
                Median(opens), Low(opens), High(opens), count);
    std::printf("forward scan of %ld rows by relative fetches of 1: %.3f s [%.3f-%.3f]\n", rows,
                Median(scans), Low(scans), High(scans));
    std::printf("raw libpq reading every value (one query):      %.3f s [%.3f-%.3f]\n", Median(raws),
                Low(raws), High(raws));
    std::printf("ratio (ours / raw libpq): %.2f [%.2f-%.2f] (target <= 1.3); with the open: %.2f\n",
                Median(ratios), Low(ratios), High(ratios), (Median(scans) + Median(opens)) / Median(raws));
    std::printf(
        "peak client memory during our scan: %ld MB (process before the scan: %ld MB; target < 64 MB)\n",
        peak, rssBefore);
    std::printf("re-read of the current row: %.2f us (a round trip costs ~50 us and more)\n", reread * 1e6);
    free_filled_sqlda(da);
    db_string_disconnect(&ca, "bench");
    db_fini(&ca);
    return acc == 0 ? 1 : 0;
}
