// A cursor's own changes over its snapshot: rows it updated show their new
// values at the same position, rows it deleted leave the positions (the rows
// behind move up one). Snapshot rows are numbered 1..N as the cursor opened
// them; positions are what the caller sees. Each change belongs to the
// transaction that made it, and a rolled-back transaction takes its changes
// with it (a row updated twice falls back to its earlier committed values).
// Every operation costs O(log n) or less in the number of changes, so that a
// cursor that writes row after row stays as fast at the last row as at the
// first. Pure bookkeeping, tested directly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dorvane::dblib {

class OwnChanges {
  public:
    using Row = std::vector<std::optional<std::string>>;

    // The snapshot row at a position (1..Count(total)), or 0 outside.
    long ToSnapshot(long position) const;
    // The position of a snapshot row that is not deleted, else 0.
    long ToPosition(long snapshot) const;
    long Count(long total) const { return total - static_cast<long>(deleted_.size()); }

    void Update(long snapshot, Row row, uint64_t tx);
    void Delete(long snapshot, uint64_t tx);
    // The row an own update left, or null for the snapshot's own values.
    const Row* Updated(long snapshot) const;
    bool Deleted(long snapshot) const;
    bool Empty() const { return deleted_.empty() && updated_.empty(); }

    // Drops the changes of every transaction for which rolledBack answers
    // true. Transactions numbered below settledBelow that did not roll back
    // have ended for good: their changes stay without being asked about
    // again, so a call costs only the transactions that may still go either
    // way (0: none is known to have ended).
    void Forget(const std::function<bool(uint64_t)>& rolledBack, uint64_t settledBelow = 0);
    // Drops every change (the table was emptied, the cursor reopened).
    void Clear();

  private:
    struct Deletion {
        long snapshot;
        uint64_t tx;
    };
    // The snapshot rows that a transaction changed, while its end may still
    // take them back.
    struct Pending {
        uint64_t tx = 0;
        std::vector<long> rows;
    };
    void Touch(long snapshot, uint64_t tx);
    void Undo(const Pending& p, const std::function<bool(uint64_t)>& rolledBack);
    // Index of the first deletion at or after that snapshot row.
    size_t DeletionAt(long snapshot) const;

    std::vector<Deletion> deleted_;  // by snapshot row, ascending
    // snapshot row -> its versions in order, each with its transaction
    std::unordered_map<long, std::vector<std::pair<uint64_t, Row>>> updated_;
    std::vector<Pending> pending_;  // by transaction, ascending
};

}  // namespace dorvane::dblib
