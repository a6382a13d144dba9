// The engine's exception class (see EngineErrors.h).
#include "EngineErrors.h"

#include "NativeConnect.h"

namespace dorvane {

// Turns a failure into an EASAException, either from a result code or from a connection's current
// outcome, and gives the rest of the engine two helpers that throw it. Messages passed in by
// callers go through CutText first, while the text read from a connection is stored as it comes.
// The exception keeps only a pointer to the connection and does not own it.
std::string CutText(const std::string& text, size_t capacity) {
    if (text.size() <= capacity) {
        return text;
    }
    size_t end = capacity;
    // Step back over continuation bytes so the cut falls between characters.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

EASAException::EASAException(DBIResult errorCode) : vcl::EAbort(""), errorCode_(errorCode) {}

EASAException::EASAException(DBIResult errorCode, const std::string& message)
    : vcl::EAbort(""), errorCode_(errorCode), nativeMessage_(CutText(message, kNativeMessageCapacity)) {}

EASAException::EASAException(TNativeConnect* connection) : vcl::EAbort(""), connection_(connection) {
    if (connection != nullptr) {
        nativeError_ = connection->GetErrorCode();
        nativeMessage_ = connection->GetErrorText();
    }
    // A null connection leaves nativeError_ at 0 and so yields code 0 too, the same as a warning.
    errorCode_ = nativeError_ < 0 ? DBIERR_INVALIDPARAM : 0;
}

EASAException::EASAException(TNativeConnect* connection, const std::string& message)
    : EASAException(connection) {
    // The delegated constructor has already read the sqlcode, so NativeError() still reports the
    // server's number; only the text and the result code change.
    nativeMessage_ = CutText(message, kNativeMessageCapacity);
    errorCode_ = kEngineTextError;
}

void ASAException(TNativeConnect* connection) {
    throw EASAException(connection);
}

void ASAExceptionMsg(TNativeConnect* connection, const std::string& message) {
    throw EASAException(connection, message);
}

}  // namespace dorvane
