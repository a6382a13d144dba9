// db_cancel_request: asks the server to stop the statement that the SQLCA's
// current connection is running. Built into each of the three client
// libraries (beside EntryPoints.cpp), not into the core archive, so that it is
// exported. It takes no lock and allocates nothing: it reads the session, its
// current connection and the cancel key made at connect, then sends the key
// with PQcancel, which is async-signal-safe. So another thread, or a signal
// handler, may call it while the SQLCA's own thread waits inside a call; that
// call then ends with SQLE_INTERRUPTED (-299, "statement interrupted"). A
// request when nothing runs does nothing.
#include "Connection.h"
#include "Session.h"
#include "dblib.h"

extern "C" DBLIB_EXPORT unsigned db_cancel_request(SQLCA* ca) {
    if (ca == nullptr || ca->sqlprivate == nullptr)
        return 0;
    const auto* session = static_cast<const dorvane::dblib::Session*>(ca->sqlprivate);
    const dorvane::dblib::Connection* conn = session->CurrentOrNull();
    if (conn == nullptr || conn->CancelKey() == nullptr)
        return 0;
    char reason[256];
    return PQcancel(conn->CancelKey(), reason, static_cast<int>(sizeof reason)) != 0 ? 1 : 0;
}
