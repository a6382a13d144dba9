// The exception root's formatted constructor and Abort.
#include "vcl/SysUtils.h"

namespace vcl {

Exception::Exception(const std::string& format, std::initializer_list<TVarRec> args)
    : message_(Format(format, args)) {}

void Abort() {
    throw EAbort("Operation aborted");
}

}  // namespace vcl
