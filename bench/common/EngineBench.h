// What the engine benchmarks share: the test database that the tests made,
// the client library bound by file name, the engine facade connected to that
// database, and a raw libpq connection to the same server for the reference
// path. Every failure ends the program with a message: a benchmark has no one
// to hand an error to.
//
// DORVANE_BENCH_LIBDIR (the build's library folder) is defined by each
// benchmark target.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ASAAccess.h"
#include "ClientLibrary.h"
#include "LocalServer.h"
#include "TestDatabase.h"
#include "vcl/Classes.h"

namespace dorvane::bench {

// Checks that the test database exists and binds the 7.x client library.
inline void BindClientLibrary() {
    if (!test::TestDatabaseAvailable()) {
        std::fprintf(stderr,
                     "the test database is not there: run the tests first (ctest -R test_database)\n");
        std::exit(1);
    }
    SetClientLibraryFolder(DORVANE_BENCH_LIBDIR);
    isASA70 = true;
    LoadSQLLibrary("DBLIB7.DLL");
}

// The engine facade connected to the test database.
inline vcl::hDBIDb ConnectEngine(TSQLAnywhere& engine) {
    const test::TestDatabaseParams& p = test::TestDatabase();
    vcl::TStringList params;
    params.Add("UID=" + p.uid);
    params.Add("PWD=" + p.pwd);
    params.Add("DatabaseName=" + p.dbn);
    params.Add("DatabaseFile=" + p.dbf);
    vcl::hDBIDb db = nullptr;
    if (engine.OpenDatabase(vcl::dbiREADWRITE, vcl::dbiOPENSHARED, &params, db) != 0) {
        std::fprintf(stderr, "connect: %s\n", engine.LastNativeMessage().c_str());
        std::exit(1);
    }
    return db;
}

// A raw libpq connection to the test database's server, for the reference.
// Keyword/value pairs, so no value needs quoting.
inline PGconn* ConnectRaw() {
    const test::TestDatabaseParams& p = test::TestDatabase();
    const dblib::ServerAddress address = dblib::LocalServer::Running(p.dbf);
    if (address.socketDir.empty()) {
        std::fprintf(stderr, "no server runs on %s\n", p.dbf.c_str());
        std::exit(1);
    }
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {address.socketDir.c_str(),
                            address.port.c_str(),
                            p.dbn.c_str(),
                            p.uid.c_str(),
                            p.pwd.c_str(),
                            nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    return conn;
}

inline double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ends the benchmark when an engine call fails.
inline void Check(TSQLAnywhere& engine, vcl::DBIResult result, const char* what) {
    if (result != 0) {
        std::fprintf(stderr, "%s failed: %d %s\n", what, static_cast<int>(engine.LastNativeError()),
                     engine.LastNativeMessage().c_str());
        std::exit(1);
    }
}

// The scan benchmarks' tables, made when missing or of another size:
// bench_engine_rows, rows of (int, int, numeric(10,2), varchar(30),
// timestamp) with no key, and bench_engine_keyed, the same rows with the
// first column as primary key.
inline void EnsureScanRows(PGconn* conn, int rows) {
    const auto ready = [&](const char* table) {
        PGresult* count = PQexec(conn, (std::string("select count(*) from ") + table).c_str());
        const bool ok =
            PQresultStatus(count) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(count, 0, 0)) == rows;
        PQclear(count);
        return ok;
    };
    if (!ready("bench_engine_rows")) {
        std::printf("creating %d rows...\n", rows);
        PQclear(PQexec(conn, "drop table if exists bench_engine_keyed"));
        PQclear(PQexec(conn, "drop table if exists bench_engine_rows"));
        const std::string create =
            "create table bench_engine_rows as select g as a, g % 1000 as b,"
            " (g * 1.25)::numeric(10,2) as amount, ('name ' || g)::varchar(30) as name,"
            " timestamp '2020-01-01' + g * interval '1 second' as stamp"
            " from generate_series(1, " +
            std::to_string(rows) + ") g";
        PQclear(PQexec(conn, create.c_str()));
        PQclear(PQexec(conn, "vacuum analyze bench_engine_rows"));
    }
    if (!ready("bench_engine_keyed")) {
        PQclear(PQexec(conn, "drop table if exists bench_engine_keyed"));
        PQclear(PQexec(conn, "create table bench_engine_keyed as select * from bench_engine_rows"));
        PQclear(PQexec(conn, "alter table bench_engine_keyed add primary key (a)"));
        PQclear(PQexec(conn, "vacuum analyze bench_engine_keyed"));
    }
}

}  // namespace dorvane::bench
