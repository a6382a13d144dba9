// Server errors as the library reports them: the SQLSTATE of a failed result
// mapped onto the library's sqlcode, the server's primary message kept whole.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

#include "DbError.h"

namespace dorvane::dblib {

// The sqlcode for a SQLSTATE.
int SqlCodeForState(std::string_view sqlstate);

// The error of a failed result (or of the connection when res is null or has
// no SQLSTATE): a lost connection gives kErrTerminated.
DbError ServerError(PGconn* conn, const PGresult* res);

}  // namespace dorvane::dblib
