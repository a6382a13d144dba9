// The data-access framework's errors and the functions that raise them.
//
// DatabaseError is how the dataset core, its fields and links, and the components
// above them report a misuse or a failed operation: an EDatabaseError whose text is
// prefixed with the name of the component concerned ("Table1: Field 'X' not found")
// when a named component is given. The exception classes themselves live with the
// core exceptions (vcl/SysUtils.h) so that every layer can catch them.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

namespace vcl {

// A dataset could not obtain a cursor (the descendant created no handle).
class ENoResultSet : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
};

#ifndef DORVANE_VCL4
// A failed update reported to a provider: the engine's error code, the code of the
// error before it, and the exception that caused it.
class EUpdateError : public EDatabaseError {
  public:
    EUpdateError(const std::string& nativeError, const std::string& context, int errorCode, int previousError,
                 std::exception_ptr originalException);
    const std::string& Context() const { return context_; }
    int ErrorCode() const { return errorCode_; }
    int PreviousError() const { return previousError_; }
    const std::exception_ptr& OriginalException() const { return originalException_; }

  private:
    std::string context_;
    int errorCode_;
    int previousError_;
    std::exception_ptr originalException_;
};
#endif

// Raises EDatabaseError with the message, prefixed "Name: " when the component is
// given and has a name.
[[noreturn]] void DatabaseError(const std::string& message, TComponent* component = nullptr);
// The same with Format(message, args).
[[noreturn]] void DatabaseErrorFmt(const std::string& message, std::initializer_list<TVarRec> args,
                                   TComponent* component = nullptr);

}  // namespace vcl
