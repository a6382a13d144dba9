// The table component over bench_engine_keyed (a million rows, primary key
// a): FindKey on the primary key, SetRange selecting 100 rows and reading
// them, and opening in the order of a secondary index and reading the first
// 100 rows. Each figure is the median of several rounds, printed in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "../common/ComponentDatabase.h"
#include "../common/EngineBench.h"
#include "../common/RawLibpqReading.h"
#include "../common/ScanRows.h"
#include "../common/Summary.h"
#include "ASADbTables.h"
#include "vcl/DBFilter.h"

namespace {

using Clock = std::chrono::steady_clock;
using dorvane::bench::Seconds;
constexpr const char* kAlias = "bench";

// Takes a copy, so sorting leaves the caller's rounds in their order. The vector must not be
// empty; an even count gives the upper of the two middle values, so 1, 2, 3, 4 yields 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// Arguments are the row count and the number of rounds, 1,000,000 and 15 by default. rows must be
// above 100, because the range test takes a remainder by rows - 100, and rounds at least 1 for the
// medians. A wrong row or count returns 1 at once, so no figure is printed for a part that read
// the wrong data.
int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    dorvane::bench::BindClientLibrary();
    {
        PGconn* conn = dorvane::bench::ConnectRaw();
        dorvane::bench::EnsureScanRows(conn, rows);
        // The index on b gives the ordered open further down an index to follow. The vacuum after
        // it refreshes the planner's statistics and the visibility map before any timing starts.
        PQclear(PQexec(conn, "create index if not exists bench_engine_keyed_b on bench_engine_keyed (b)"));
        PQclear(PQexec(conn, "vacuum analyze bench_engine_keyed"));
        PQfinish(conn);
    }
    dorvane::TASADatabase db(nullptr);
    db.SetASAVersion(dorvane::vASA70);
    dorvane::bench::OpenTestDatabase(db, kAlias);

    dorvane::TASATable t(nullptr);
    t.SetDatabaseName(kAlias);
    t.SetTableName("public.bench_engine_keyed");
    // Opening in key order is timed once, not as a median; the same open table then serves the
    // FindKey and SetRange rounds.
    auto start = Clock::now();
    t.Open();
    std::printf("open in key order: %.1f ms\n", Seconds(start) * 1000);

    std::vector<double> find;
    // A fixed seed, so runs with the same C library and arguments look up the same keys and
    // ranges.
    std::srand(7);
    for (int i = 0; i < rounds; ++i) {
        // Keys run from 1 to rows, the values that column a is expected to hold.
        const int key = 1 + std::rand() % rows;
        start = Clock::now();
        const bool found = t.FindKey({vcl::Variant(key)});
        // The clock stops before the check, so reading the field back is not part of the figure.
        find.push_back(Seconds(start) * 1000);
        if (!found || t.FieldByName("a")->AsInteger() != key) {
            std::fprintf(stderr, "FindKey(%d) missed\n", key);
            return 1;
        }
    }
    std::printf("FindKey on the primary key: median %.2f ms (target under 20 ms)\n", Median(find));

    std::vector<double> range;
    for (int i = 0; i < rounds; ++i) {
        // With 1,000,000 rows low is at most 999,900 and the upper bound 999,999, so the range
        // always lies within the keys.
        const int low = 1 + std::rand() % (rows - 100);
        start = Clock::now();
        t.SetRange({vcl::Variant(low)}, {vcl::Variant(low + 99)});
        int n = 0;
        int64_t sum = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            sum += t.FieldByName("b")->AsInteger();
            ++n;
        }
        static_cast<void>(sum); // the read is what is timed
        range.push_back(Seconds(start) * 1000);
        // Both bounds are inclusive: low to low + 99 is exactly 100 keys, and another count means
        // the range was not applied as asked.
        if (n != 100) {
            std::fprintf(stderr, "range read %d rows\n", n);
            return 1;
        }
    }
    t.CancelRange();
    std::printf("SetRange of 100 rows and reading them: median %.2f ms (target under 20 ms)\n",
                Median(range));
    t.Close();

    // Opening in the order of the index on b and reading 100 rows, against
    // raw libpq declaring the same held scrollable cursor and fetching them.
    PGconn* raw = dorvane::bench::ConnectRaw();
    std::vector<double> openRatio;
    std::vector<double> opens;
    // At most five rounds, since each one opens a cursor over the whole table twice.
    for (int i = 0; i < std::min(rounds, 5); ++i) {
        // A new table object each round, so every Open is a first one with nothing kept from the
        // round before.
        dorvane::TASATable s(nullptr);
        s.SetDatabaseName(kAlias);
        s.SetTableName("public.bench_engine_keyed");
        s.SetIndexFieldNames("b");
        start = Clock::now();
        s.Open();
        int n = 0;
        // n rises only when b is not negative, which makes the field read part of the loop's own
        // condition; the clock stops after 100 such rows or at the end.
        for (; !s.Eof() && n < 100; s.Next())
            n += s.FieldByName("b")->AsInteger() >= 0 ? 1 : 0;
        const double ours = Seconds(start);
        start = Clock::now();
        // Outside a transaction block the declare commits by itself, and a cursor WITH HOLD is
        // materialized at commit. The reference time therefore includes running the whole ordered
        // query, not just its first 100 rows.
        PQclear(PQexec(raw,
                       "declare raw_c scroll cursor with hold for select * from public.bench_engine_keyed "
                       "order by b"));
        PGresult* r = PQexec(raw, "fetch 100 from raw_c");
        int64_t sum = 0;
        for (int row = 0; row < PQntuples(r); ++row)
            sum += dorvane::bench::ParseInt(PQgetvalue(r, row, 1));
        PQclear(r);
        const double reference = Seconds(start);
        // The held cursor outlives its transaction, so it must be closed before the next round
        // declares the same name. This comes after the clock has stopped.
        PQclear(PQexec(raw, "close raw_c"));
        opens.push_back(ours * 1000);
        // Dividing within a round sets two neighbouring measurements against each other: 12 ms
        // against 10 ms gives 1.20.
        openRatio.push_back(ours / reference);
        (void)sum;
    }
    const dorvane::bench::Summary os = dorvane::bench::Summarize(openRatio);
    std::printf(
        "open in secondary index order, first 100 rows: median %.1f ms, %.2f x raw libpq's held cursor "
        "(range %.2f-%.2f; target within 1.2)\n",
        Median(opens), os.median, os.low, os.high);
    PQfinish(raw);

    // A filtered scan of every row (Filter text, 1 row in 100 passing),
    // every field of each kept row read, against the facade's own scan of the
    // same table cursor with the same filter block.
    dorvane::TSQLAnywhere engine;
    vcl::hDBIDb hdb = dorvane::bench::ConnectEngine(engine);
    std::vector<double> filterRatio;
    for (int i = 0; i < std::min(rounds, 5); ++i) {
        dorvane::TASATable f(nullptr);
        f.SetDatabaseName(kAlias);
        f.SetTableName("public.bench_engine_keyed");
        f.SetFilterText("b < 10");
        f.SetFiltered(true);
        start = Clock::now();
        f.Open();
        int64_t kept = 0;
        int64_t ints = 0;
        // Fetched once after Open, so the loop reaches fields by position and pays for no lookup
        // by name on each row.
        vcl::TFields* fields = f.Fields();
        for (; !f.Eof(); f.Next()) {
            // The sums exist only so that each of the five fields is really converted; their total
            // is not compared with anything.
            ints += fields->Fields(0)->AsInteger() + fields->Fields(1)->AsInteger();
            ints += static_cast<int64_t>(fields->Fields(2)->AsCurrency().Raw() % 7);
            ints += static_cast<int64_t>(fields->Fields(3)->AsString().size());
            ints += static_cast<int64_t>(fields->Fields(4)->AsDateTime());
            ++kept;
        }
        const double ours = Seconds(start);

        start = Clock::now();
        vcl::hDBICur cursor = nullptr;
        dorvane::bench::Check(
            engine,
            engine.OpenTable(hdb, "public.bench_engine_keyed", nullptr, "", "", 0, vcl::dbiREADWRITE,
                             vcl::dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
            "OpenTable");
        // Compiles the same text against f, which is still open here, into the filter block for
        // the facade. The parser is a named local because AddFilter receives a pointer into its
        // data.
        const vcl::TExprParser parser(&f, "b < 10", {});
        vcl::hDBIFilter filter = nullptr;
        dorvane::bench::Check(
            engine,
            engine.AddFilter(cursor, 0, 0, false,
                             reinterpret_cast<const vcl::CANExpr*>(parser.FilterData().data()), nullptr,
                             filter),
            "AddFilter");
        // Must come before the read: without an active filter the scan would return every row and
        // the count check below would fail.
        engine.ActivateFilter(cursor, filter);
        const dorvane::bench::ScanTotals t = dorvane::bench::ReadEngineRows(engine, cursor);
        // Taken before CloseCursor, just as the component's time was taken before f.Close, so
        // neither side includes closing.
        const double reference = Seconds(start);
        engine.CloseCursor(cursor);
        f.Close();
        // A ratio means something only if both scans kept the same number of rows; the values
        // themselves are not compared.
        if (t.rows != kept) {
            std::fprintf(stderr, "filtered scans disagree: %lld and %lld rows\n",
                         static_cast<long long>(kept), static_cast<long long>(t.rows));
            return 1;
        }
        filterRatio.push_back(ours / reference);
        (void)ints;
    }
    const dorvane::bench::Summary fs = dorvane::bench::Summarize(filterRatio);
    std::printf(
        "filtered scan of %d rows (1%% kept): %.2f x the facade's filtered scan (range %.2f-%.2f; "
        "target within 1.2)\n",
        rows, fs.median, fs.low, fs.high);
    engine.CloseDatabase(hdb);
    return 0;
}
