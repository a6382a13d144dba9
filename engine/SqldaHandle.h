// The owning handle of a descriptor that the client library allocates: a
// cursor's result and parameter descriptors. The library frees a descriptor
// whose value buffers it filled together with them, so the handle remembers
// which of its two frees applies.
#pragma once

#include <cstdint>
#include <memory>

#include "ASATYPES.h"

namespace dorvane {

struct TSqldaDeleter {
    // Set once the library has made the value buffers.
    bool filled = false;
    // Frees through the bound library; a destructor cannot report, so a
    // library that cannot free is given up with the descriptor.
    void operator()(SQLDA* da) const noexcept;
};

using TSqldaHandle = std::unique_ptr<SQLDA, TSqldaDeleter>;

// A descriptor of count variables; what names it in the error raised when
// the library cannot allocate one ("result", "parameter").
TSqldaHandle AllocSqldaHandle(uint16_t count, const char* what);

// Frees the descriptor now and reports the library's failure; the handle is
// empty afterwards either way.
void FreeSqldaHandle(TSqldaHandle& handle);

inline bool IsFilled(const TSqldaHandle& handle) {
    return handle.get_deleter().filled;
}
inline void MarkFilled(TSqldaHandle& handle) {
    handle.get_deleter().filled = true;
}

}  // namespace dorvane
