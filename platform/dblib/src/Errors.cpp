// SQLSTATE to sqlcode mapping (see Errors.h).
#include "Errors.h"

#include <cstring>

namespace dorvane::dblib {

// Turns a failed libpq call into the library's DbError. ServerError picks the source of the text
// and the state: a broken connection comes first, then a result without a SQLSTATE, then the
// result's own fields. Only that last path goes through SqlCodeForState, which tries an exact
// table and then falls back to the class prefix. Neither function keeps state or frees the result.
int SqlCodeForState(std::string_view st) {
    using namespace sqlstate;
    struct Map {
        const char* state;
        SqlCode code;
    };
    static constexpr Map exact[] = {
        {kUndefinedTable, kErrTableNotFound},
        {kUndefinedColumn, kErrColumnNotFound},
        {kSyntaxError, kErrSyntax},
        {kDatatypeMismatch, kErrConversion},
        {kUniqueViolation, kErrDuplicateKey},
        {kForeignKeyViolation, kErrForeignKey},
        {kNotNullViolation, kErrNullNotAllowed},
        {kCheckViolation, kErrCheckViolation},
        {kLockNotAvailable, kErrLocked},
        {kDeadlockDetected, kErrDeadlock},
        {kSerializationFailure, kErrRowChanged},
        {kQueryCanceled, kErrInterrupted},
        {kInvalidPassword, kErrInvalidLogon},
        {kInvalidAuthorization, kErrInvalidLogon},
        {kInvalidCatalogName, kErrDatabaseNotFound},
        {kUndefinedFunction, kErrProcedureNotFound},
        {kDuplicateTable, kErrAlreadyExists},
        {kDuplicateObject, kErrAlreadyExists},
        {kInsufficientPrivilege, kErrPermissionDenied},
        {kNumericOutOfRange, kErrOutOfRange},
        {kDivisionByZero, kErrDivisionByZero},
        {kUndefinedParameter, kErrTooFewHostVars},
        {kInvalidCursorName, kErrCursorNotOpen},
        {kDuplicateCursor, kErrCursorAlreadyOpen},
        {kInvalidStatementName, kErrInvalidStatement},
        {kFeatureNotSupported, kErrNotImplemented},
        {kAdminShutdown, kErrTerminated},
        {kCrashShutdown, kErrTerminated},
        {kCannotConnectNow, kErrTerminated},
    };
    // The whole state must match here before any class is considered, so a listed state keeps its
    // specific sqlcode even when its class has a broader one below.
    for (const Map& m : exact)
        if (st == m.state)
            return m.code;
    // By class: a lost connection is the server's; bad data and a statement
    // the server refuses to run are the caller's; anything else is the server's.
    if (st.starts_with(kConnectionClass))
        return kErrTerminated;
    if (st.starts_with(kDataExceptionClass))
        return kErrConversion;
    if (st.starts_with(kSyntaxOrAccessClass))
        return kErrSyntax;
    return kErrRuntime;
}

// Either argument may be null; with both null the result is kErrRuntime with the fixed text. The
// result stays the caller's to clear, and must live until this returns because state and primary
// point into it.
DbError ServerError(PGconn* conn, const PGresult* res) {
    const char* state = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = res != nullptr ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // Tested before the result's own state, so a SQLSTATE that arrived with the loss is replaced
    // by kConnectionFailure.
    if (conn != nullptr && PQstatus(conn) == CONNECTION_BAD) {
        std::string text = PQerrorMessage(conn);
        // libpq ends its messages with a newline, which would otherwise end up inside the error
        // text.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return DbError(kErrTerminated, "Connection was terminated: " + text, sqlstate::kConnectionFailure);
    }
    // Errors that libpq raises itself carry no SQLSTATE. Past this block res is known to be
    // non-null.
    if (state == nullptr) {
        std::string text = res != nullptr ? PQresultErrorMessage(res) : "";
        if (text.empty() && conn != nullptr)
            text = PQerrorMessage(conn);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return DbError(kErrRuntime, text.empty() ? "Run time SQL error" : text);
    }
    // The primary field can be absent, and a std::string must not be built from null.
    std::string message = primary != nullptr ? primary : "";
    // A cancel (db_cancel_request) or a statement timeout: named as such, the
    // server's reason after it.
    if (std::strcmp(state, "57014") == 0)
        message = "Statement interrupted: " + message;
    // Primary text P with detail D becomes "P (D)", or "Statement interrupted: P (D)" after a
    // cancel.
    if (const char* detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL)) {
        // Details of key violations name the key, never a password.
        message += " (";
        message += detail;
        message += ")";
    }
    return DbError(SqlCodeForState(state), message, state);
}

}  // namespace dorvane::dblib
