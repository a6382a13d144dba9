// The engine's one exception class. Every failure inside the engine travels
// as an EASAException carrying the result code the facade will return and,
// for server errors, the server's error number and message. It derives from
// the silent EAbort, and its inherited message stays empty: the component
// layer builds the text the user sees from the facade's last error.
#pragma once

#include <cstdint>
#include <string>

#include "EngineBDE.h"
#include "vcl/SysUtils.h"

namespace dorvane {

class TNativeConnect;

// Result code of a native error whose message is a text chosen by the
// engine; it has no row in the error message table.
constexpr DBIResult kEngineTextError = 1001;

// Longest native message an exception keeps.
constexpr size_t kNativeMessageCapacity = 255;

class EASAException : public vcl::EAbort {
  public:
    // An engine error: no native error, no message.
    explicit EASAException(DBIResult errorCode);
    // An engine error with a message (kept to 255 characters).
    EASAException(DBIResult errorCode, const std::string& message);
    // The connection's current outcome: its sqlcode and error text;
    // DBIERR_INVALIDPARAM for a negative sqlcode, else 0 (a warning).
    explicit EASAException(TNativeConnect* connection);
    // As above, then the message replaces the error text and the code is
    // kEngineTextError.
    EASAException(TNativeConnect* connection, const std::string& message);

    TNativeConnect* Connection() const { return connection_; }
    int32_t NativeError() const { return nativeError_; }
    DBIResult ErrorCode() const { return errorCode_; }
    const std::string& GetNativeErrorMsg() const { return nativeMessage_; }

  private:
    TNativeConnect* connection_ = nullptr;
    int32_t nativeError_ = 0;
    DBIResult errorCode_ = 0;
    std::string nativeMessage_;
};

// Raise EASAException(Connection) / EASAException(Connection, Message).
[[noreturn]] void ASAException(TNativeConnect* connection);
[[noreturn]] void ASAExceptionMsg(TNativeConnect* connection, const std::string& message);

// Keeps at most Capacity bytes of Text, never cutting a UTF-8 character.
std::string CutText(const std::string& text, size_t capacity);

}  // namespace dorvane
