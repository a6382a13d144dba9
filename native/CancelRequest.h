// The client library's cancel entry, db_cancel_request, bound apart from the
// binding orders of ClientLibrary.h: the entry is newer than those orders, so
// it is looked up when called and a library without it leaves the request
// unsent instead of failing the whole binding.
#pragma once

#include "dblib.h"

namespace dorvane {

// Sends the server's cancel request for the SQLCA's current connection through
// the bound library. Safe from a thread other than the one waiting in a call
// with the same SQLCA. False when no library is bound, the library has no
// db_cancel_request, or nothing was sent.
bool CancelClientRequest(SQLCA* ca);

}  // namespace dorvane
