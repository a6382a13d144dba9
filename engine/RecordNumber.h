// A cursor's position as the number its bookmarks carry. Rows reached from
// the start are numbered 1, 2, ...; rows reached from the end are numbered
// 80000000h plus their distance from the end, so the last row is 80000001h
// and, read as a signed number, every such number is negative. 0 names no
// row. A move towards the end raises a number from the start and lowers one
// from the end; the arithmetic wraps in 32 bits.
//
// A delete leaves a hole that the rows around it close: counted from the
// start, the rows behind the deleted one move up a number, so the next row
// takes the deleted row's number; counted from the end, the rows before it
// move one nearer the end, so the prior row takes it.
#pragma once

#include <cstdint>

namespace dorvane {

class TRecordNumber {
  public:
    constexpr TRecordNumber() = default;
    constexpr explicit TRecordNumber(int32_t raw) : raw_(raw) {}

    static constexpr TRecordNumber First() { return TRecordNumber(1); }
    static constexpr TRecordNumber Last() { return FromEnd(1); }
    static constexpr TRecordNumber FromEnd(uint32_t distance) {
        return TRecordNumber(static_cast<int32_t>(kFromEndBase + distance));
    }

    constexpr int32_t Raw() const { return raw_; }
    constexpr bool IsFromEnd() const { return raw_ < 0; }

    // The next row's number, and the prior row's.
    constexpr TRecordNumber Next() const {
        return TRecordNumber(static_cast<int32_t>(static_cast<uint32_t>(raw_) + (IsFromEnd() ? ~0u : 1u)));
    }
    constexpr TRecordNumber Prior() const {
        return TRecordNumber(static_cast<int32_t>(static_cast<uint32_t>(raw_) + (IsFromEnd() ? 1u : ~0u)));
    }

    // Whether, right after the row at this number was deleted, the next
    // (or the prior) row has taken this number.
    constexpr bool NextTakesItAfterDelete() const { return !IsFromEnd(); }
    constexpr bool PriorTakesItAfterDelete() const { return IsFromEnd(); }

    // The offset of an absolute fetch of this row: n from the start, or -d
    // from the end.
    constexpr int32_t FetchOffset() const {
        return IsFromEnd() ? -static_cast<int32_t>(static_cast<uint32_t>(raw_) - kFromEndBase) : raw_;
    }

    // The row's number from the start in a result of rowCount rows.
    constexpr int32_t Physical(int32_t rowCount) const {
        return IsFromEnd() ? static_cast<int32_t>(kFromEndBase + 1u - static_cast<uint32_t>(raw_) +
                                                  static_cast<uint32_t>(rowCount))
                           : raw_;
    }

    friend constexpr bool operator==(TRecordNumber, TRecordNumber) = default;

  private:
    static constexpr uint32_t kFromEndBase = 0x80000000u;
    int32_t raw_ = 0;
};

}  // namespace dorvane
