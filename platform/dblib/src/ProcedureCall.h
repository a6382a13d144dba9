// SQL Anywhere's `Call p(...)`: the library resolves p by name and argument
// count without regard to case among the server's functions and procedures
// and sends what PostgreSQL runs instead: a set-returning function (or one
// with output arguments) opens as `SELECT * FROM p(inputs)`, a scalar
// function as `SELECT p(inputs)`, a procedure runs as `CALL p(...)` with NULL
// for its output arguments. Output, input/output and result values come back
// as the one row of the execution, in argument order (the result last), so
// they reach the output descriptor. Parameters are typed from the signature.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::dblib {

class Connection;

// A call as written.
struct CallText {
    std::string schema;  // as written ("" when unqualified)
    std::string name;
    bool schemaQuoted = false;
    bool nameQuoted = false;
    // Each argument's text; a lone host-variable marker is a caller's value.
    std::vector<std::string> args;
    std::vector<bool> isMarker;
};

// The call when sql is `Call name[(args)]` (any case, an optional owner),
// else nothing. Markers inside a larger argument expression make it nothing
// (they cannot be mapped to one argument).
std::optional<CallText> ParseCall(std::string_view sql);

struct ResolvedCall {
    enum Kind { kResultSet, kFunction, kProcedure } kind = kProcedure;
    std::string sql;  // with $1, $2 ... for the caller's values that are inputs
    // For each server parameter $k, the index of the caller's variable.
    std::vector<size_t> inputVars;
    size_t markers = 0;  // the caller's markers: how many variables the input descriptor holds
};

// Resolves the call on the server's catalog. Throws DbError: kErrProcedureNotFound when no
// function or procedure has the name, kErrWrongParameterCount when none takes that many arguments.
ResolvedCall ResolveCall(Connection& conn, const CallText& call);

}  // namespace dorvane::dblib
