// TASADatabase::Cancel: the component's door to the facade's CancelRequest.
#include "ASADatabase.h"
#include "SQLAnywhere.h"

namespace dorvane {

bool TASADatabase::Cancel() {
    hDBIDb handle = handle_;
    if (handle == nullptr) {
        return false;
    }
    return Engine()->CancelRequest(handle) == vcl::DBIERR_NONE;
}

}  // namespace dorvane
