// The one error type inside the client library. Every failure that reaches an
// entry point is a DbError carrying the sqlcode, the message shown to the caller
// and, for server errors, the SQLSTATE. Messages never hold a password: they are
// built from key names and server texts, never from connection-string values.
#pragma once

#include <stdexcept>
#include <string>

#include "SqlCodes.h"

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

}  // namespace dorvane::dblib
