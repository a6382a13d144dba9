// TSQLAnywhere::CancelRequest: the facade's door to the client library's
// db_cancel_request. Not a Guard entry: it runs on another thread than the
// facade's calls, so it neither records an error nor changes the current
// database.
#include "CancelRequest.h"
#include "NativeConnect.h"
#include "SQLAnywhere.h"

namespace dorvane {

DBIResult TSQLAnywhere::CancelRequest(hDBIDb hDb) {
    if (hDb == nullptr) {
        return vcl::DBIERR_INVALIDHNDL;
    }
    auto* connection = static_cast<TNativeConnect*>(hDb);
    return CancelClientRequest(connection->Sqlca()) ? vcl::DBIERR_NONE : vcl::DBIERR_NOTSUPPORTED;
}

}  // namespace dorvane
