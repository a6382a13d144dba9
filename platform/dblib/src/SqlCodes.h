// The library's result codes and the SQLSTATEs it names, each in one place.
// Codes that callers see by name in dblib.h take their value from there.
#pragma once

#include "dblib.h"

namespace dorvane::dblib {

enum SqlCode : int {
    kNoError = SQLE_NOERROR,
    kNotFound = SQLE_NOTFOUND,
    kTruncated = SQLE_TRUNCATED,

    // The caller's mistakes: a call, statement, descriptor or value that
    // cannot be served as given.
    kErrParse = -95,  // malformed connection string or unknown key
    kErrNotConnected = SQLE_NOT_CONNECTED,
    kErrInvalidLogon = SQLE_INVALID_LOGON,
    kErrConnectionAlreadyExists = -104,
    kErrAlreadyExists = -110,
    kErrPermissionDenied = -121,
    kErrInvalidStatement = -130,  // statement number unknown
    kErrSyntax = SQLE_SYNTAX_ERROR,
    kErrNotImplemented = -134,
    kErrTableNotFound = SQLE_TABLE_NOT_FOUND,
    kErrColumnNotFound = SQLE_COLUMN_NOT_FOUND,
    kErrWrongParameterCount = -154,
    kErrConversion = -157,  // a value cannot be converted to the host type
    kErrOutOfRange = -158,
    kErrCursorNotDeclared = -170,
    kErrCursorAlreadyOpen = -172,
    kErrCursorNotOpen = -180,
    kErrNoIndicator = -181,  // a NULL value fetched into a variable without indicator
    kErrTooFewHostVars = -188,
    kErrInvalidSqlda = -190,
    kErrCannotModify = -191,  // a column that cannot be written
    kErrDuplicateKey = SQLE_DUPLICATE_KEY,
    kErrForeignKey = SQLE_FOREIGN_KEY,
    kErrNullNotAllowed = SQLE_NULL_NOT_ALLOWED,
    kErrNoCurrentRow = SQLE_NO_CURRENT_ROW,
    kErrRowChanged = SQLE_ROW_UPDATED_SINCE_READ,  // the row changed (or went) since it was read
    kErrCheckViolation = -209,
    kErrVariableNotFound = -260,
    kErrProcedureNotFound = -265,
    kErrDivisionByZero = -628,
    kErrReadOnlyCursor = -633,  // a write through a cursor that cannot write

    // Failures of the server, the connection or this machine.
    kErrStartServer = -80,       // the local server could not be started
    kErrDatabaseNotFound = -83,  // local database directory missing or not a database
    kErrNoMemory = -86,
    kErrServerNotFound = SQLE_CONNECTION_NOT_FOUND,  // no server to connect to / connection name unknown
    kErrLocked = SQLE_LOCKED,
    kErrInterrupted = SQLE_INTERRUPTED,
    kErrRuntime = -300,
    kErrDeadlock = SQLE_DEADLOCK,
    kErrTerminated = SQLE_CONNECTION_TERMINATED,
};

// SQLSTATEs, by PostgreSQL's condition names where the server raises them.
namespace sqlstate {
inline constexpr char kSuccess[] = "00000";
inline constexpr char kWarning[] = "01000";
inline constexpr char kTruncation[] = "01004";
inline constexpr char kNoData[] = "02000";
inline constexpr char kConnectionClass[] = "08";
inline constexpr char kUnableToConnect[] = "08001";
inline constexpr char kConnectionDoesNotExist[] = "08003";
inline constexpr char kConnectionFailure[] = "08006";
inline constexpr char kFeatureNotSupported[] = "0A000";
inline constexpr char kDataExceptionClass[] = "22";
inline constexpr char kNumericOutOfRange[] = "22003";
inline constexpr char kDivisionByZero[] = "22012";
inline constexpr char kInvalidTextRepresentation[] = "22P02";
inline constexpr char kNotNullViolation[] = "23502";
inline constexpr char kForeignKeyViolation[] = "23503";
inline constexpr char kUniqueViolation[] = "23505";
inline constexpr char kCheckViolation[] = "23514";
inline constexpr char kActiveTransaction[] = "25001";
inline constexpr char kInvalidStatementName[] = "26000";
inline constexpr char kInvalidAuthorization[] = "28000";
inline constexpr char kInvalidPassword[] = "28P01";
inline constexpr char kInvalidCursorName[] = "34000";
inline constexpr char kInvalidCatalogName[] = "3D000";
inline constexpr char kSerializationFailure[] = "40001";
inline constexpr char kDeadlockDetected[] = "40P01";
inline constexpr char kSyntaxOrAccessClass[] = "42";
inline constexpr char kInsufficientPrivilege[] = "42501";
inline constexpr char kSyntaxError[] = "42601";
inline constexpr char kUndefinedColumn[] = "42703";
inline constexpr char kDatatypeMismatch[] = "42804";
inline constexpr char kUndefinedFunction[] = "42883";
inline constexpr char kUndefinedTable[] = "42P01";
inline constexpr char kUndefinedParameter[] = "42P02";
inline constexpr char kDuplicateCursor[] = "42P03";
inline constexpr char kDuplicateTable[] = "42P07";
inline constexpr char kDuplicateObject[] = "42710";
inline constexpr char kLockNotAvailable[] = "55P03";
inline constexpr char kQueryCanceled[] = "57014";
inline constexpr char kAdminShutdown[] = "57P01";
inline constexpr char kCrashShutdown[] = "57P02";
inline constexpr char kCannotConnectNow[] = "57P03";
inline constexpr char kRaiseException[] = "P0001";
inline constexpr char kGeneralError[] = "HY000";
inline constexpr char kMemoryAllocation[] = "HY001";
}  // namespace sqlstate

}  // namespace dorvane::dblib
