// Helpers for the client library's integration tests: an SQLCA that is
// initialised and connected to the test database, and small wrappers that run
// one call and report the SQLCA's outcome.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestDatabase.h"
#include "dblib.h"

namespace dorvane::dblib::test {

inline std::string Outcome(const SQLCA& ca) {
    return std::to_string(ca.sqlcode) + " " +
           std::string(ca.sqlerrmc, strnlen(ca.sqlerrmc, sizeof ca.sqlerrmc));
}

// Owns a descriptor from alloc_sqlda, filled or not.
struct Sqlda {
    SQLDA* da = nullptr;
    explicit Sqlda(unsigned n) : da(alloc_sqlda(n)) {}
    ~Sqlda() {
        if (da != nullptr)
            free_filled_sqlda(da);
    }
    Sqlda(const Sqlda&) = delete;
    Sqlda& operator=(const Sqlda&) = delete;
    SQLDA* operator->() const { return da; }
    SQLVAR& var(int i) const { return da->sqlvar[i]; }
};

// One SQLCA with one connection to the test database.
class Db {
  public:
    explicit Db(const std::string& con = "main", const std::string& extra = {}) : con_(con) {
        db_init(&ca);
        connected_ = db_string_connect(&ca, dorvane::test::TestConnectionString(con, extra).c_str()) != 0;
    }
    ~Db() {
        if (connected_)
            db_string_disconnect(&ca, con_.c_str());
        db_fini(&ca);
    }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    bool Connected() const { return connected_; }
    int Exec(const std::string& sql) {
        dbpp_setconnect(&ca, con_.c_str());
        dbpp_execute_imm(&ca, sql.c_str(), 2);
        return ca.sqlcode;
    }
    int16_t Prepare(const std::string& sql) {
        int16_t stmt = 0;
        dbpp_setconnect(&ca, con_.c_str());
        dbpp_prepare_into(&ca, nullptr, "test", &stmt, sql.c_str(), nullptr, nullptr, 3);
        return stmt;
    }
    // The process id of this connection's server backend (0 when the query
    // fails, with the sqlcode in ca).
    int32_t BackendPid() {
        int16_t q = Prepare("SELECT pg_backend_pid()");
        Sqlda out(1);
        dbpp_describe(&ca, nullptr, "test", &q, out.da, 11);
        fill_sqlda(out.da);
        dbpp_select(&ca, nullptr, "test", &q, nullptr, out.da);
        return ca.sqlcode == 0 ? *static_cast<int32_t*>(out.var(0).sqldata) : 0;
    }
    // Prepares, declares and opens a cursor; returns the row count (or -1).
    long Open(const std::string& name, const std::string& sql, SQLDA* params = nullptr, int isolation = 1) {
        stmt_ = Prepare(sql);
        if (ca.sqlcode < 0)
            return -1;
        dbpp_declare(&ca, name.c_str(), nullptr, "test", &stmt_, 0x62);
        if (ca.sqlcode < 0)
            return -1;
        dbpp_open(&ca, name.c_str(), nullptr, "test", nullptr, params, 10, static_cast<int16_t>(isolation),
                  0x62);
        return ca.sqlcode < 0 ? -1 : ca.sqlerrd[2];
    }
    int Fetch(const std::string& name, unsigned type, int32_t offset, SQLDA* da) {
        dbpp_fetch(&ca, name.c_str(), type, offset, da, 10, 0);
        return ca.sqlcode;
    }
    int Commit() {
        dbpp_commit(&ca, 0);
        return ca.sqlcode;
    }
    int Rollback() {
        dbpp_rollback(&ca, 0);
        return ca.sqlcode;
    }
    int16_t LastStatement() const { return stmt_; }

    SQLCA ca{};

  private:
    std::string con_;
    bool connected_ = false;
    int16_t stmt_ = 0;
};

#define REQUIRE_TEST_DATABASE()                      \
    do {                                             \
        if (!dorvane::test::TestDatabaseAvailable()) \
            GTEST_SKIP() << "no test database";      \
    } while (0)

}  // namespace dorvane::dblib::test
