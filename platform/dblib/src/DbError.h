// The one error type inside the client library. Every failure that reaches an
// entry point is a DbError carrying the sqlcode, the message shown to the caller
// and, for server errors, the SQLSTATE. Messages never hold a password: they are
// built from key names and server texts, never from connection-string values.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane::dblib {

class DbError : public std::exception {
  public:
    DbError(int code, std::string message, std::string sqlstate = {})
        : code_(code), message_(std::move(message)), sqlstate_(std::move(sqlstate)) {}
    int Code() const { return code_; }
    const std::string& Message() const { return message_; }
    const std::string& SqlState() const { return sqlstate_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    int code_;
    std::string message_;
    std::string sqlstate_;
};

// Codes the library produces itself (the server's errors are mapped in Errors.cpp).
enum : int {
    kErrParse = -95,            // malformed connection string or unknown key
    kErrServerNotFound = -100,  // no server to connect to / connection name unknown
    kErrNotConnected = -101,    // no current connection
    kErrInvalidLogon = -103,
    kErrDatabaseNotFound = -83,  // local database directory missing or not a database
    kErrStartServer = -80,       // the local server could not be started
    kErrAlreadyExists = -110,
    kErrNotImplemented = -134,
    kErrConversion = -157,  // a value cannot be converted to the host type
    kErrOutOfRange = -158,
    kErrCursorNotOpen = -180,
    kErrNoIndicator = -181,  // a NULL value fetched into a variable without indicator
    kErrCursorAlreadyOpen = -172,
    kErrTooFewHostVars = -188,
    kErrInvalidStatement = -130,  // statement number unknown
    kErrNoCurrentRow = -197,
    kErrConnectionAlreadyExists = -104,
    kErrRuntime = -300,
    kErrTerminated = -832,
    kErrInvalidSqlda = -190,
};

}  // namespace dorvane::dblib
