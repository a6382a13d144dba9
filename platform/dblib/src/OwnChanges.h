// A cursor's own changes over its snapshot: rows it updated show their new
// values at the same position, rows it deleted leave the positions (the rows
// behind move up one). Snapshot rows are numbered 1..N as the cursor opened
// them; positions are what the caller sees. Each change belongs to the
// transaction that made it, and a rolled-back transaction takes its changes
// with it (a row updated twice falls back to its earlier committed values).
// Pure bookkeeping, tested directly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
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
    bool Deleted(long snapshot) const { return deleted_.count(snapshot) != 0; }
    bool Empty() const { return deleted_.empty() && updated_.empty(); }

    // Drops the changes of every transaction for which rolledBack answers true.
    void Forget(const std::function<bool(uint64_t)>& rolledBack);
    // Drops every change (the table was emptied, the cursor reopened).
    void Clear();

  private:
    std::map<long, uint64_t> deleted_;  // snapshot row -> transaction
    // snapshot row -> its versions in order, each with its transaction
    std::map<long, std::vector<std::pair<uint64_t, Row>>> updated_;
};

}  // namespace dorvane::dblib
