// psqlODBC's keyset-driven cursor over the scan rows (see ScanPeers.h):
// the driver is loaded by file through unixODBC's driver manager, the
// statement asks for SQL_CURSOR_KEYSET_DRIVEN, and SQLFetchScroll moves
// forward over every row, each value read with SQLGetData into the forms
// the other paths give.
#include "ScanPeers.h"

#ifdef DORVANE_BENCH_ODBC

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef DORVANE_BENCH_PSQLODBC
#define DORVANE_BENCH_PSQLODBC "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"
#endif

namespace dorvane::bench {

namespace {

// Ends the benchmark with the driver's message when a call failed.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (SQL_SUCCEEDED(rc)) {
        return;
    }
    SQLCHAR state[6] = {};
    SQLCHAR text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    std::fprintf(stderr, "odbc %s: %s %s\n", what, state, text);
    std::exit(1);
}

// A connection-string value, in braces ('}' doubled) when it holds a
// character that would end it; psqlODBC takes the braces of any other value
// as part of it.
std::string Braced(const std::string& value) {
    if (value.find_first_of(";{}=") == std::string::npos) {
        return value;
    }
    std::string out = "{";
    for (const char c : value) {
        out += c;
        if (c == '}') {
            out += '}';
        }
    }
    return out + "}";
}

}  // namespace

std::optional<ScanTotals> ScanOdbcKeyset(const PeerLogin& login, const char* select) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // The server's socket folder as its host, as libpq under the driver reads it.
    const std::string text = "DRIVER=" + Braced(DORVANE_BENCH_PSQLODBC) +
                             ";SERVER=" + Braced(login.socketDir) + ";PORT=" + login.port +
                             ";DATABASE=" + Braced(login.database) + ";UID=" + Braced(login.user) +
                             ";PWD=" + Braced(login.password) + ";";
    Check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "connect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    Check(
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0),
        SQL_HANDLE_STMT, stmt, "keyset cursor");
    Check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(select)), SQL_NTS),
          SQL_HANDLE_STMT, stmt, "execute");
    ScanTotals t;
    char decimal[64];
    char name[64];
    PackedDecimal bcd;
    for (;;) {
        const SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
        if (rc == SQL_NO_DATA) {
            break;
        }
        Check(rc, SQL_HANDLE_STMT, stmt, "fetch");
        SQLBIGINT a = 0;
        SQLBIGINT b = 0;
        SQL_TIMESTAMP_STRUCT stamp{};
        SQLLEN ind = 0;
        SQLGetData(stmt, 1, SQL_C_SBIGINT, &a, 0, &ind);
        SQLGetData(stmt, 2, SQL_C_SBIGINT, &b, 0, &ind);
        SQLGetData(stmt, 3, SQL_C_CHAR, decimal, sizeof decimal, &ind);
        ParseDecimal(decimal, bcd);
        SQLGetData(stmt, 4, SQL_C_CHAR, name, sizeof name, &ind);
        SQLGetData(stmt, 5, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &ind);
        ++t.rows;
        t.ints += a + b;
        t.cents += bcd.fraction[0];
        t.textBytes += static_cast<int64_t>(std::strlen(name));
        t.stamps += TimestampMs(stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return t;
}

}  // namespace dorvane::bench

#else

namespace dorvane::bench {

std::optional<ScanTotals> ScanOdbcKeyset(const PeerLogin&, const char*) {
    return std::nullopt;
}

}  // namespace dorvane::bench

#endif
