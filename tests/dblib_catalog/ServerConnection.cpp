// The catalog tests' access to the server (see ServerConnection.h).
#include "ServerConnection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "dblib/catalog/SqlRewrite.h"

#ifdef DORVANE_HAVE_TEST_DATABASE
#include "TestDatabase.h"
#endif

namespace dblib::catalog::test {
namespace {

// Finds a PostgreSQL server, runs SQL on it through libpq and keeps a scratch database for the
// lifetime of an object. The connection string comes from the environment first, then from the
// fixture; an empty one means no server, and the ScratchDatabase constructor then stops with a
// reason in error_. Creating and dropping each open a short admin connection without naming the
// scratch database, since PostgreSQL refuses to drop the database a session is using. Connections
// and results sit in unique_ptrs, so early returns release them too.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A conninfo value in single quotes, backslashes and quotes escaped.
std::string ConninfoValue(const std::string& v) {
    // The quotes hold blanks and empty values together: it's becomes 'it\'s'.
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

std::string FixtureConninfo(const std::string& dbname) {
#ifdef DORVANE_HAVE_TEST_DATABASE
    if (!dorvane::test::TestDatabaseAvailable())
        return {};
    const dorvane::test::TestDatabaseParams& p = dorvane::test::TestDatabase();
    // postmaster.pid: pid, data directory, start time, port, socket directory.
    std::ifstream pid(p.dbf + "/postmaster.pid");
    std::string lines[5];
    for (std::string& line : lines)
        std::getline(pid, line);
    // A missing or short pid file leaves these strings empty, which counts as no server.
    if (lines[3].empty() || lines[4].empty())
        return {};
    return "host=" + ConninfoValue(lines[4]) + " port=" + ConninfoValue(lines[3]) +
           " dbname=" + ConninfoValue(dbname.empty() ? p.dbn : dbname) + " user=" + ConninfoValue(p.uid) +
           " password=" + ConninfoValue(p.pwd);
#else
    (void)dbname;
    return {};
#endif
}

}  // namespace

std::string ServerConninfo(const std::string& dbname) {
    const char* env = std::getenv("DORVANE_CATALOG_TEST_CONNINFO");
    if (env != nullptr && *env != '\0') {
        std::string s = env;
        // libpq lets the last of two equal keywords win, so this dbname replaces one already in
        // the string.
        if (!dbname.empty())
            s += " dbname=" + ConninfoValue(dbname);
        return s;
    }
    return FixtureConninfo(dbname);
}

std::string NoServerReason() {
    return "no test database: run under CTest with the test_database fixture (running server), or set "
           "DORVANE_CATALOG_TEST_CONNINFO to a libpq connection string";
}

Conn Connect(const std::string& conninfo, std::string* error) {
    Conn conn(PQconnectdb(conninfo.c_str()));
    // PQconnectdb hands back an object on failure too; the message lives in it and is copied
    // before conn frees it.
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        if (error != nullptr)
            *error = PQerrorMessage(conn.get());
        return nullptr;
    }
    // Silences notices, such as the one for DROP DATABASE IF EXISTS on a missing database.
    Result r(PQexec(conn.get(), "SET client_min_messages = warning"));
    return conn;
}

Rows Query(PGconn* conn, const std::string& sql) {
    Result r(PQexec(conn, sql.c_str()));
    Rows rows;
    // Only a statement that returns rows passes; a plain command belongs in Exec.
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        ADD_FAILURE() << PQresultErrorMessage(r.get()) << "in: " << sql;
        return rows;
    }
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::vector<std::string> row;
        for (int j = 0; j < PQnfields(r.get()); ++j) {
            // PQgetvalue gives an empty string for NULL, so NULL is asked for separately.
            row.push_back(PQgetisnull(r.get(), i, j) ? "<null>" : PQgetvalue(r.get(), i, j));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string Exec(PGconn* conn, const std::string& sql) {
    Result r(PQexec(conn, sql.c_str()));
    const ExecStatusType s = PQresultStatus(r.get());
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK ? std::string()
                                                         : std::string(PQresultErrorMessage(r.get()));
}

ScratchDatabase::ScratchDatabase(const std::string& stem) {
    const std::string info = ServerConninfo();
    if (info.empty()) {
        error_ = NoServerReason();
        return;
    }
    Conn admin = Connect(info, &error_);
    if (!admin)
        return;
    const std::string name = stem + "_" + std::to_string(::getpid());
    // Clears a leftover of the same name. Its result is dropped: if the old database stays, the
    // CREATE below reports it. The two run as separate calls because neither is allowed in a
    // transaction block.
    Exec(admin.get(), "DROP DATABASE IF EXISTS " + QuoteIdentifier(name));
    error_ =
        Exec(admin.get(), "CREATE DATABASE " + QuoteIdentifier(name) + " TEMPLATE template0 ENCODING 'UTF8'");
    // Set only after success, so ok() and the destructor act on a database that was really
    // created.
    if (error_.empty())
        name_ = name;
}

ScratchDatabase::~ScratchDatabase() {
    if (name_.empty())
        return;
    std::string ignored;
    Conn admin = Connect(ServerConninfo(), &ignored);
    // FORCE ends sessions still open on the database, which would otherwise block the drop.
    if (admin)
        Exec(admin.get(), "DROP DATABASE IF EXISTS " + QuoteIdentifier(name_) + " WITH (FORCE)");
}

}  // namespace dblib::catalog::test
