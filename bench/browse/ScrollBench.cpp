// Scrolling a big table in the grid model as dorvane-browse does: a
// TASATable under a TDBGridModel of one screen (40 rows), End, Home, pages
// down and up, each step followed by reading every cell and the status line
// (a draw). Prints each step's time and the process's resident memory (now and
// at its peak).
//
//   bench_browse [ROWS]     ROWS defaults to 10,000,000; the table
//                           public.bench_browse_rows is made once and kept.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "ASADbTables.h"
#include "ClientLibrary.h"
#include "TestDatabase.h"
#include "vcl/DBGrids.h"
#include "vcl/DataSource.h"

using namespace dorvane;

namespace {

// Linux lists these figures as text lines in /proc/self/status. The matching lines are kept whole,
// label and unit included. If the file cannot be opened, the loop never runs and the result is
// empty.
std::string Memory() {
    std::ifstream status("/proc/self/status");
    std::string line, out;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS", 0) == 0 || line.rfind("VmHWM", 0) == 0) {
            out += line + "  ";
        }
    }
    return out;
}

// Reads the cells as a paint would and adds up their lengths, so the sum shows whether the grid
// gave any text. With status false the status text is not asked for at all.
void Draw(vcl::TDBGridModel& grid, bool status = true) {
    size_t chars = status ? grid.StatusText().size() : 0;
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColumnCount(); ++c) {
            chars += grid.CellText(r, c).size();
        }
    }
    // A grid without any text would give fast times that mean nothing, so the run ends here
    // instead of printing them.
    if (chars == 0) {
        std::fprintf(stderr, "nothing drawn\n");
        std::exit(1);
    }
}

// The time covers body and the draw after it, so work that the grid puts off until its cells are
// read is counted too.
void Step(const char* what, vcl::TDBGridModel& grid, vcl::TDataSet& ds, const std::function<void()>& body,
          bool status = true) {
    const auto start = std::chrono::steady_clock::now();
    body();
    Draw(grid, status);
    // Taken before the printf, so neither RecNo nor the output is part of the time.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %9.2f ms   RecNo %d\n", what, ms, ds.RecNo());
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 10'000'000L;
    if (!test::TestDatabaseAvailable()) {
        std::fprintf(stderr, "the test database is not there: run the tests first\n");
        return 1;
    }
    SetClientLibraryFolder(DORVANE_BENCH_LIBDIR);
    try {
        const test::TestDatabaseParams& p = test::TestDatabase();
        TASADatabase db(nullptr);
        // The query and the table below give this same name to say which database they belong to.
        db.SetDatabaseName("bench");
        db.SetUserName(p.uid);
        db.SetUserPassword(p.pwd);
        db.SetDataBaseFile(p.dbf);
        db.Params()->SetValues("DatabaseName", p.dbn);
        db.Open();
        TASAQuery count(nullptr);
        count.SetDatabaseName("bench");
        // Looks in pg_class first, because counting the rows of a table that does not exist is an
        // error on the server.
        count.SQL()->SetText(
            "select count(*) as n from pg_class where relname = 'bench_browse_rows' and relkind = 'r'");
        count.Open();
        bool ready = count.Fields()->Fields(0)->AsInteger() == 1;
        count.Close();
        if (ready) {
            count.SQL()->SetText("select count(*) as n from public.bench_browse_rows");
            count.Open();
            // A double holds whole numbers exactly up to 2^53, so comparing the count with == is
            // exact for tables of this size.
            ready = count.Fields()->Fields(0)->AsFloat() == static_cast<double>(rows);
            count.Close();
        }
        // A table with another row count is dropped and filled again, so a run with a new ROWS
        // value pays for the fill once.
        if (!ready) {
            std::printf("making public.bench_browse_rows with %ld rows...\n", rows);
            db.Execute("drop table if exists public.bench_browse_rows");
            db.Execute(
                "create table public.bench_browse_rows (id integer primary key, name varchar(30), "
                "amount numeric(10,2), made timestamp)");
            // For g = 123456 the row is 'row 123456', amount 23456 / 100.0 = 234.56 and made
            // 2024-01-02 10:17:36. The remainder keeps amount at 999.99 or less, well inside
            // numeric(10,2).
            db.Execute(
                "insert into public.bench_browse_rows select g, 'row ' || g, (g % 100000) / 100.0, "
                "timestamp '2024-01-01' + g * interval '1 second' from generate_series(1, " +
                std::to_string(rows) + ") g");
            db.Execute("analyze public.bench_browse_rows");
        }
        std::printf("start: %s\n", Memory().c_str());

        TASATable table(nullptr);
        table.SetDatabaseName("bench");
        table.SetTableName("public.bench_browse_rows");
        vcl::TDataSource source(nullptr);
        source.SetDataSet(&table);
        vcl::TDBGridModel grid(nullptr);
        grid.SetDataSource(&source);
        grid.SetVisibleRows(40);
        // The status line is left out here so that its row count falls into the next step and gets
        // a time of its own.
        Step(
            "open (cells only)", grid, table, [&] { table.Open(); }, false);
        // The first draw counts the table for the status line, once.
        Step("first draw (count)", grid, table, [] {});
        // The second round repeats the same jumps, which shows whether the first one paid a cost
        // that does not come back.
        for (int round = 0; round < 2; ++round) {
            Step("End (last record)", grid, table, [&] { grid.HandleKey(vcl::TGridKey::End); });
            Step("Home (first record)", grid, table, [&] { grid.HandleKey(vcl::TGridKey::Home); });
        }
        // Each page is drawn inside the body and Step draws once more at the end, so the time
        // covers 100 key presses and 101 draws.
        Step("100 x PageDown", grid, table, [&] {
            for (int i = 0; i < 100; ++i) {
                grid.HandleKey(vcl::TGridKey::PageDown);
                Draw(grid);
            }
        });
        // Goes to the last record first, so that the 100 pages up have rows above them to move
        // through.
        Step("End", grid, table, [&] { grid.HandleKey(vcl::TGridKey::End); });
        Step("100 x PageUp", grid, table, [&] {
            for (int i = 0; i < 100; ++i) {
                grid.HandleKey(vcl::TGridKey::PageUp);
                Draw(grid);
            }
        });
        Step("Home", grid, table, [&] { grid.HandleKey(vcl::TGridKey::Home); });
        std::printf("after scrolling: %s\n", Memory().c_str());
        std::printf("status: %s\n", grid.StatusText().c_str());
        // The grid lets go of the source before the table closes, so it does not follow the
        // closing.
        grid.SetDataSource(nullptr);
        table.Close();
        db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
