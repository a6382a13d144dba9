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

#include <cstdio>
#include <cstdlib>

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

}  // namespace dorvane::bench
