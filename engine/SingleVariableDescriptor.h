// A descriptor of one host variable, built by the engine itself for the
// statements it runs of its own (reading a piece of a long value, appending a
// piece to a connection variable). The SQLDA record type describes the
// largest descriptor, so it lives on the heap; only its header and first
// variable are written.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "ASATYPES.h"

namespace dorvane {

class TSingleVariableDescriptor {
  public:
    TSingleVariableDescriptor(int16_t type, void* data, int16_t length, int16_t* indicator)
        : descriptor_(new SQLDA) {
        std::memset(static_cast<void*>(descriptor_.get()), 0, SQLDA_SIZE_FOR(1));
        std::memcpy(descriptor_->sqldaid, "SQLDA   ", 8);
        descriptor_->sqldabc = static_cast<int32_t>(SQLDA_SIZE_FOR(1));
        descriptor_->sqln = 1;
        descriptor_->sqld = 1;
        SQLVAR& var = descriptor_->sqlvar[0];
        var.sqltype = type;
        var.sqllen = length;
        var.sqldata = data;
        var.sqlind = indicator;
    }

    SQLDA* Get() const { return descriptor_.get(); }
    SQLVAR& Variable() const { return descriptor_->sqlvar[0]; }

  private:
    std::unique_ptr<SQLDA> descriptor_;
};

}  // namespace dorvane
