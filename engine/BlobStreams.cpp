// The cursor's table of blob streams (see BlobStreams.h).
#include "BlobStreams.h"

#include <cstring>

namespace dorvane {

// Numbers map to vector positions, stream n at entry n - 1, and Release leaves a null entry
// instead of closing the gap, so other numbers stay valid and Create can fill the lowest gap:
// after Release(2), the next Create returns 2 if entry 1 is held.
uint32_t TBlobStreamTable::Create() {
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (streams_[i] == nullptr) {
            streams_[i] = std::make_unique<vcl::TMemoryStream>();
            return static_cast<uint32_t>(i + 1);
        }
    }
    streams_.push_back(std::make_unique<vcl::TMemoryStream>());
    return static_cast<uint32_t>(streams_.size());
}

vcl::TMemoryStream* TBlobStreamTable::Find(uint32_t number) const {
    if (number == kNoStream || number > streams_.size()) {
        return nullptr;
    }
    return streams_[number - 1].get();
}

void TBlobStreamTable::Release(uint32_t number) {
    if (number != kNoStream && number <= streams_.size()) {
        streams_[number - 1].reset();
    }
}

size_t TBlobStreamTable::Count() const {
    size_t count = 0;
    for (const auto& stream : streams_) {
        count += stream != nullptr ? 1 : 0;
    }
    return count;
}

uint32_t TBlobStreamTable::SlotNumber(const uint8_t* slotData) {
    uint32_t number;
    // The bytes are copied because the slot data may be unaligned for a uint32_t; SetSlotNumber
    // writes the same native byte order.
    std::memcpy(&number, slotData, sizeof number);
    return number;
}

void TBlobStreamTable::SetSlotNumber(uint8_t* slotData, uint32_t number) {
    std::memcpy(slotData, &number, sizeof number);
}

}  // namespace dorvane
