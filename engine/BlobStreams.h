// The memory streams that long values being written live in while they wait
// for their record to be written. A work record's blob slot keeps 4 data
// bytes, too few for an address on a 64-bit machine, so the slot holds the
// number of a stream in this table, which the cursor owns: the record offsets
// stay those of the 4-byte slot, and a stale number finds nothing instead of
// freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vcl/Classes.h"

namespace dorvane {

class TBlobStreamTable {
  public:
    // Number 0 never names a stream: a slot holding 0 holds none.
    static constexpr uint32_t kNoStream = 0;

    // Takes a new empty stream and returns its number.
    uint32_t Create();
    // The stream of a number, or null when the number names none (any more).
    vcl::TMemoryStream* Find(uint32_t number) const;
    // Frees the stream of a number; a number that names none is ignored.
    void Release(uint32_t number);
    // Streams held now.
    size_t Count() const;
    void Clear() { streams_.clear(); }

    // The number kept in a blob slot's 4 data bytes, and storing one there.
    static uint32_t SlotNumber(const uint8_t* slotData);
    static void SetSlotNumber(uint8_t* slotData, uint32_t number);

  private:
    // Entry n - 1 holds stream n; freed entries are reused, lowest first.
    std::vector<std::unique_ptr<vcl::TMemoryStream>> streams_;
};

}  // namespace dorvane
