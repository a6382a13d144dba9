// Allocating and freeing the descriptors of SqldaHandle.h through the
// engine's library calls.
#include "SqldaHandle.h"

#include <exception>
#include <string>

#include "ClientCalls.h"
#include "EngineErrors.h"

namespace dorvane {

namespace {

// A descriptor is released by one of two library calls, chosen by the filled flag in its handle's
// deleter. Automatic release swallows standard exceptions, while FreeSqldaHandle lets them reach
// its caller.
void Free(SQLDA* da, bool filled) {
    if (filled) {
        client::free_filled_sqlda(da);
    } else {
        client::free_sqlda(da);
    }
}

}  // namespace

void TSqldaDeleter::operator()(SQLDA* da) const noexcept {
    try {
        Free(da, filled);
    } catch (const std::exception&) {
    }
}

TSqldaHandle AllocSqldaHandle(uint16_t count, const char* what) {
    TSqldaHandle handle(client::alloc_sqlda(count));
    if (handle == nullptr) {
        throw EASAException(kEngineTextError,
                            std::string("The client library could not allocate a ") + what + " descriptor.");
    }
    return handle;
}

void FreeSqldaHandle(TSqldaHandle& handle) {
    const bool filled = IsFilled(handle);
    // Ownership leaves the handle before the call that may throw, so a failure cannot make the
    // deleter free the descriptor again.
    SQLDA* da = handle.release();
    // The emptied handle counts as unfilled again, ready for reuse.
    handle.get_deleter().filled = false;
    if (da != nullptr) {
        Free(da, filled);
    }
}

}  // namespace dorvane
