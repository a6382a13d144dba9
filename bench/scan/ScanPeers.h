// Other libraries' scrollable cursors over the scan benchmark's rows, read
// value by value into the same totals: psqlODBC's keyset-driven cursor
// through the ODBC API and Qt's scrollable QSqlQuery, each moving forward
// over every row. Each is built only when its library is installed; absent,
// it answers that it is not there and the benchmark leaves its line out.
#pragma once

#include <optional>
#include <string>

#include "../common/ScanRows.h"

namespace dorvane::bench {

// Where the reference server listens and how to log in to it.
struct PeerLogin {
    std::string socketDir;
    std::string port;
    std::string database;
    std::string user;
    std::string password;
};

// The totals of every row of select, or nothing when the peer is not built in.
std::optional<ScanTotals> ScanOdbcKeyset(const PeerLogin& login, const char* select);
std::optional<ScanTotals> ScanQtScrollable(const PeerLogin& login, const char* select);

}  // namespace dorvane::bench
