// Binding and calling db_cancel_request (see CancelRequest.h).
#include "CancelRequest.h"

#include "ASAConsts.h"
#include "ClientLibrary.h"
#include "vcl/PlatformServices.h"

namespace dorvane {

bool CancelClientRequest(SQLCA* ca) {
    if (ca == nullptr || !SQLLibraryBound()) {
        return false;
    }
    auto* module = reinterpret_cast<vcl::ModuleHandle>(SQLLibraryHandle);
    // The address is looked up on every call and not kept, so it cannot outlast a change of
    // library; a null address ends in false.
    auto* entry = reinterpret_cast<db_cancel_request_fn>(vcl::GetModuleSymbol(module, "db_cancel_request"));
    return entry != nullptr && entry(ca) != 0;
}

}  // namespace dorvane
