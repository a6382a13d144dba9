// A libpq connection to the test run's server for the catalog tests: the test
// database fixture (its directory's postmaster.pid names the socket and port),
// or the connection string in DORVANE_CATALOG_TEST_CONNINFO. Each test suite
// works in a scratch database of its own, created fresh and dropped after.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace dblib::catalog::test {

struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

// The libpq connection string of the server, "" when none is configured.
// dbname overrides the database when given.
std::string ServerConninfo(const std::string& dbname = {});

// Why no server is available, for the skip message.
std::string NoServerReason();

// Connects; null with the message in *error on failure.
Conn Connect(const std::string& conninfo, std::string* error);

// Runs sql and returns the rows, each field as text ("<null>" for NULL).
// Fails the current test on an error (and returns no rows).
using Rows = std::vector<std::vector<std::string>>;
Rows Query(PGconn* conn, const std::string& sql);

// Runs sql; returns the server's message, "" on success.
std::string Exec(PGconn* conn, const std::string& sql);

// A fresh database on the server, dropped when this goes away.
class ScratchDatabase {
  public:
    explicit ScratchDatabase(const std::string& stem);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }
    std::string conninfo() const { return ServerConninfo(name_); }

  private:
    std::string name_;
    std::string error_;
};

}  // namespace dblib::catalog::test
