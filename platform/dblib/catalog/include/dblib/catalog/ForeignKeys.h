// The foreign key lookup that key joins need, over libpq, for a client
// library that has no lookup of its own: a ready ForeignKeyLookup that asks
// the server on the given connection. Names resolve as the server resolves
// them, else to the one table that matches without regard to case (as the
// catalog layer's sys.resolve_table does); the query needs nothing of the
// catalog layer and only reads the server's catalog.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "dblib/catalog/SqlRewrite.h"

namespace dblib::catalog {

// The query behind the lookup: $1 left schema, $2 left name, $3 right schema,
// $4 right name (folded as the server folds them; schemas may be empty); rows
// of (constraint name, left column, right column) ordered by constraint and
// key position.
const char* ForeignKeyQuery();

// Runs ForeignKeyQuery on conn. A failing query gives no keys and, when error
// is not null, the server's message in *error.
std::vector<ForeignKey> LookupForeignKeys(PGconn* conn, const QualifiedName& left, const QualifiedName& right,
                                          std::string* error = nullptr);

// A lookup bound to conn (which must outlive it).
ForeignKeyLookup MakeForeignKeyLookup(PGconn* conn);

}  // namespace dblib::catalog
