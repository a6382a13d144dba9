// Times the engine's catalog queries (table list, procedure list, procedure
// parameters, index discovery) as the client library sends them, in a scratch
// database of 2,000 tables and 400 functions, against plain queries over
// PostgreSQL's own catalog that return the same facts. Prints the median and
// the slowest of each, and our time as a ratio of the plain one; the budget
// for each catalog query is 20 ms.
//
// Usage: bench_catalog [conninfo]   (or DORVANE_CATALOG_BENCH_CONNINFO)
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dblib/catalog/CatalogLayer.h"
#include "dblib/catalog/SqlRewrite.h"

namespace {

using dblib::catalog::QuoteIdentifier;

// PQfinish is also due for a connection that failed to open, and this covers that case when
// Connect returns early.
struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
// Frees the result on both ways out of Exec, the failed one included.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The queries below name table T1234 and function F123, so kTables must stay above 1234 and
// kFunctions above 123.
constexpr int kTables = 2000;
constexpr int kFunctions = 400;
constexpr int kRuns = 50;

// Several statements in one string run as a single transaction, and PQexec returns the last
// result. rows is written only on success.
bool Exec(PGconn* conn, const std::string& sql, int* rows = nullptr) {
    Result r(PQexec(conn, sql.c_str()));
    // PQexec may return null when memory runs out or the command cannot be sent. PQresultStatus
    // reports null as a fatal error, so that case takes the failure path too.
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        // The SQL is cut to 200 characters because a batch from Populate holds a hundred tables'
        // worth of statements.
        std::fprintf(stderr, "failed: %s\n  in: %.200s\n", PQresultErrorMessage(r.get()), sql.c_str());
        return false;
    }
    if (rows != nullptr)
        *rows = PQntuples(r.get());
    return true;
}

// Returns null after printing the reason. The message belongs to the connection, so it is printed
// before conn goes out of scope.
Conn Connect(const std::string& info) {
    Conn conn(PQconnectdb(info.c_str()));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot connect: %s", PQerrorMessage(conn.get()));
        return nullptr;
    }
    Exec(conn.get(), "SET client_min_messages = warning");
    return conn;
}

// Both times stay 0 when a timed run fails, and Exec has then written the reason to stderr.
struct Timing {
    double median_ms = 0;
    double max_ms = 0;
    int rows = 0;
};

Timing Measure(PGconn* conn, const std::string& sql) {
    Timing t;
    std::vector<double> ms;
    // Five runs off the clock let the server load its caches first, so the median and the maximum
    // describe a warm session.
    for (int i = 0; i < 5; ++i)
        Exec(conn, sql, &t.rows);
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!Exec(conn, sql, &t.rows))
            return t;
        // Exec frees the result before it returns, so the time runs from sending the query to
        // receiving and releasing its rows.
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // With 50 sorted runs this is index 25, the upper of the two middle values.
    t.median_ms = ms[ms.size() / 2];
    t.max_ms = ms.back();
    return t;
}

// The first half of the union gives a row per index with its column numbers as a list, the second
// a row named 'KEY' for the primary key. owner and table go between the quotes as they are, so
// they must not contain a single quote.
std::string IndexQuery(const std::string& owner, const std::string& table) {
    return "select index_name,  (select cast (list(string(sys.syscolumn.column_id)) AS CHAR(130)) as listcol "
           "from "
           "SYS.SYSIXCOL join SYS.SYSCOLUMN where index_id=SYS.SYSINDEX.index_id and "
           "SYS.SYSIXCOL.table_id=SYS.SYSINDEX.table_id) from SYS.SYSTABLE join SYS.SYSINDEX where "
           "table_name='" +
           table + "' and sys.systable.creator=(select uid from dbo.sysusers  where name='" + owner +
           "') Union select 'KEY', list( string(Column_id)) as listcol from sys.syscolumn, sys.systable "
           "where "
           "sys.systable.table_id=sys.syscolumn.table_id and sys.systable.table_name='" +
           table + "' and PKey='Y' and sys.systable.creator=(select uid from dbo.sysusers  where name='" +
           owner + "') ";
}

// Stops at the first failure and leaves what was made so far, since main drops the whole database
// anyway.
bool Populate(PGconn* conn) {
    if (!Exec(conn, "CREATE SCHEMA bench"))
        return false;
    std::string batch;
    for (int i = 0; i < kTables; ++i) {
        const std::string t = "bench.t" + std::to_string(i);
        // Dropping the first column leaves a gap in PostgreSQL's numbering: id is 2, name 3,
        // region 4 and note 7. The three indexes then have indkey 2, "4 3" and 0, where 0 stands
        // for the expression lower(note). The queries thus meet column numbers that differ from
        // positions, and an index without a plain column.
        batch +=
            "CREATE TABLE " + t +
            " (dropme int, id int PRIMARY KEY, name text, region varchar(20), amount numeric(10,2), created "
            "timestamp, note text); ALTER TABLE " +
            t + " DROP COLUMN dropme; CREATE INDEX ON " + t + " (region, name); CREATE INDEX ON " + t +
            " (lower(note));";
        // Sends at i = 99, 199 and so on up to 1999, 20 batches in all. Each is one transaction,
        // which limits the locks held at once. Should kTables not be a multiple of 100, the
        // remainder goes out with the functions.
        if (i % 100 == 99) {
            if (!Exec(conn, batch))
                return false;
            batch.clear();
        }
    }
    for (int i = 0; i < kFunctions; ++i) {
        // The OUT argument makes PostgreSQL fill proallargtypes and proargmodes, which the plain
        // parameter query reads.
        batch += "CREATE FUNCTION bench.f" + std::to_string(i) +
                 "(a int, b text, OUT c numeric) LANGUAGE sql AS 'SELECT 1.0';";
    }
    // ANALYZE without a table name also covers the system catalogs the role may analyze, so the
    // planner knows their new size.
    return Exec(conn, batch) && Exec(conn, "ANALYZE");
}

}  // namespace

// Exits with 2 when no server is named, 1 when connecting or setting up fails, and 0 once the
// measurements have been made.
int main(int argc, char** argv) {
    const char* env = std::getenv("DORVANE_CATALOG_BENCH_CONNINFO");
    const std::string info = argc > 1 ? argv[1] : (env != nullptr ? env : "");
    if (info.empty()) {
        std::fprintf(
            stderr,
            "bench_catalog needs a server: pass a libpq connection string as the first argument or in "
            "DORVANE_CATALOG_BENCH_CONNINFO (a role that may create databases)\n");
        return 2;
    }
    // This connection stays outside the scratch database, because a database cannot be dropped
    // from a session within it.
    Conn admin = Connect(info);
    if (!admin)
        return 1;
    // The process id keeps the names of runs going on at the same time on one machine apart.
    const std::string db = "dorvane_catalog_bench_" + std::to_string(::getpid());
    if (!Exec(admin.get(), "CREATE DATABASE " + QuoteIdentifier(db)))
        return 1;
    int status = 1;
    {
        // The added dbname overrides an earlier one in info, which must therefore be in
        // keyword=value form. The enclosing block closes conn at its end, as DROP DATABASE fails
        // while a session is still connected.
        Conn conn = Connect(info + " dbname=" + db);
        const auto setup_start = std::chrono::steady_clock::now();
        // The order matters: the catalog layer goes in before the tables and functions are made,
        // and the session setup runs last on the connection that is then measured. Any failure
        // skips the measurements and leaves status at 1.
        if (conn && dblib::catalog::Install(conn.get()).ok && Populate(conn.get()) &&
            Exec(conn.get(), std::string(dblib::catalog::SessionSetupSql()))) {
            std::printf(
                "database of %d tables and %d functions ready in %.1f s\n", kTables, kFunctions,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - setup_start).count());
            struct Pair {
                const char* what;
                std::string ours;
                std::string reference;
            };
            // The rewrites run once, while this array is built, so their cost is not in the times.
            // The two index entries start from the same IndexQuery text and share a reference, so
            // their lines show what the two rewrites make of it.
            const Pair pairs[] = {
                {"table list",
                 "Select string(name+'.'+table_name) as tables from SYS.SYSTABLE, DBO.sysusers where "
                 "creator=DBO.sysusers.uid and creator>0",
                 "SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = "
                 "c.relnamespace "
                 "WHERE c.relkind IN ('r','p','v','m','f') AND n.nspname NOT LIKE 'pg\\_%' AND n.nspname NOT "
                 "IN "
                 "('information_schema','sys','SYS','dbo')"},
                {"table list with system tables",
                 "Select string(name+'.'+table_name) as tables from SYS.SYSTABLE, DBO.sysusers where "
                 "creator=DBO.sysusers.uid",
                 "SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = "
                 "c.relnamespace "
                 "WHERE c.relkind IN ('r','p','v','m','f') AND n.nspname NOT LIKE 'pg\\_toast%'"},
                {"procedure list",
                 "Select left(string(\"name\"+'.'+proc_name),250) from SYS.SYSPROCEDURE, DBO.sysusers where "
                 "creator>0 and creator=dbo.sysusers.uid",
                 "SELECT DISTINCT n.nspname || '.' || p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid "
                 "= "
                 "p.pronamespace WHERE p.prokind IN ('f','p') AND n.nspname NOT LIKE 'pg\\_%' AND n.nspname "
                 "NOT IN "
                 "('information_schema','sys','SYS','dbo')"},
                {"procedure parameters",
                 "SELECT parm_id,parm_type,parm_mode_in,parm_mode_out, domain_id,width,scale,parm_name FROM "
                 "\"SYS\".\"SYSPROCPARM\" where proc_id = (SELECT proc_id FROM \"SYS\".\"SYSPROCEDURE\"  "
                 "where "
                 "proc_name = 'F123') and parm_type = 0 order by parm_id ",
                 "SELECT k.i, p.proargmodes[k.i], p.proallargtypes[k.i], p.proargnames[k.i] FROM pg_proc p, "
                 "generate_series(1, coalesce(array_length(p.proallargtypes, 1), p.pronargs)) k(i) WHERE "
                 "p.proname = "
                 "'f123' ORDER BY 1"},
                {"index discovery", dblib::catalog::RewriteStatement(IndexQuery("bench", "T1234")).sql,
                 "SELECT i.indexrelid::regclass, i.indkey FROM pg_index i WHERE i.indrelid = "
                 "'bench.t1234'::regclass"},
                {"index discovery over the views",
                 dblib::catalog::RewriteKeyJoins(IndexQuery("bench", "T1234")).sql,
                 "SELECT i.indexrelid::regclass, i.indkey FROM pg_index i WHERE i.indrelid = "
                 "'bench.t1234'::regclass"},
                {"character set", "SELECT DB_PROPERTY('CharSet') as CS", "SHOW client_encoding"},
            };
            std::printf("%-32s %6s %10s %10s %12s %8s\n", "query", "rows", "median ms", "max ms", "plain ms",
                        "ratio");
            // From here on the exit code is 0. A query over the budget only gets a note on its
            // line.
            status = 0;
            for (const Pair& p : pairs) {
                // Both sides run on the same connection, one straight after the other, so they
                // share the session's settings.
                const Timing ours = Measure(conn.get(), p.ours);
                const Timing ref = Measure(conn.get(), p.reference);
                // The row count is that of our query. Medians of 3.00 and 1.50 ms print a ratio of
                // 2.00, and a reference of 0 prints 0.00 instead of dividing by zero.
                std::printf("%-32s %6d %10.2f %10.2f %12.2f %8.2f%s\n", p.what, ours.rows, ours.median_ms,
                            ours.max_ms, ref.median_ms,
                            ref.median_ms > 0 ? ours.median_ms / ref.median_ms : 0.0,
                            ours.median_ms < 20.0 ? "" : "  over 20 ms");
            }
        }
    }
    // Reached after a failed setup as well, so a half-filled database is dropped too.
    Exec(admin.get(), "DROP DATABASE IF EXISTS " + QuoteIdentifier(db));
    return status;
}
