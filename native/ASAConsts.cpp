// The process-wide globals of ASAConsts.h with their start values: nothing bound, the
// 5.x/6.x calling form, no character set.
#include "ASAConsts.h"

namespace dorvane {

uintptr_t SQLLibraryHandle = kUnboundLibraryHandle;
bool isASA70 = false;
std::string CharSet;

}  // namespace dorvane
