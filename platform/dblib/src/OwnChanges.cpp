// The own-change bookkeeping of a cursor (see OwnChanges.h).
#include "OwnChanges.h"

#include <algorithm>
#include <iterator>

namespace dorvane::dblib {

size_t OwnChanges::DeletionAt(long snapshot) const {
    return static_cast<size_t>(std::lower_bound(deleted_.begin(), deleted_.end(), snapshot,
                                                [](const Deletion& d, long s) { return d.snapshot < s; }) -
                               deleted_.begin());
}

long OwnChanges::ToSnapshot(long position) const {
    if (position < 1)
        return 0;
    // The snapshot row s has position s - (deleted rows up to s). With the
    // deletions d[0] < d[1] < ... the answer is position + k, where k counts
    // the deletions with d[i] - i <= position; d[i] - i never decreases, so k
    // is found by bisection.
    size_t lo = 0;
    size_t hi = deleted_.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (deleted_[mid].snapshot - static_cast<long>(mid) <= position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return position + static_cast<long>(lo);
}

long OwnChanges::ToPosition(long snapshot) const {
    if (snapshot < 1)
        return 0;
    const size_t before = DeletionAt(snapshot);
    if (before < deleted_.size() && deleted_[before].snapshot == snapshot)
        return 0;
    return snapshot - static_cast<long>(before);
}

bool OwnChanges::Deleted(long snapshot) const {
    const size_t at = DeletionAt(snapshot);
    return at < deleted_.size() && deleted_[at].snapshot == snapshot;
}

void OwnChanges::Touch(long snapshot, uint64_t tx) {
    // Transactions only grow, so the group is nearly always the last one.
    auto it = pending_.end();
    while (it != pending_.begin() && std::prev(it)->tx > tx)
        --it;
    if (it != pending_.begin() && std::prev(it)->tx == tx)
        --it;
    else
        it = pending_.insert(it, Pending{tx, {}});
    if (it->rows.empty() || it->rows.back() != snapshot)
        it->rows.push_back(snapshot);
}

void OwnChanges::Update(long snapshot, Row row, uint64_t tx) {
    updated_[snapshot].emplace_back(tx, std::move(row));
    Touch(snapshot, tx);
}

void OwnChanges::Delete(long snapshot, uint64_t tx) {
    const size_t at = DeletionAt(snapshot);
    if (at < deleted_.size() && deleted_[at].snapshot == snapshot)
        return;  // deleted before: the first deletion stands
    deleted_.insert(deleted_.begin() + static_cast<std::ptrdiff_t>(at), Deletion{snapshot, tx});
    Touch(snapshot, tx);
}

const OwnChanges::Row* OwnChanges::Updated(long snapshot) const {
    auto it = updated_.find(snapshot);
    return it == updated_.end() || it->second.empty() ? nullptr : &it->second.back().second;
}

void OwnChanges::Undo(const Pending& p, const std::function<bool(uint64_t)>& rolledBack) {
    for (const long s : p.rows) {
        const size_t at = DeletionAt(s);
        if (at < deleted_.size() && deleted_[at].snapshot == s && rolledBack(deleted_[at].tx))
            deleted_.erase(deleted_.begin() + static_cast<std::ptrdiff_t>(at));
        auto it = updated_.find(s);
        if (it == updated_.end())
            continue;
        auto& versions = it->second;
        while (!versions.empty() && rolledBack(versions.back().first))
            versions.pop_back();
        if (versions.empty())
            updated_.erase(it);
    }
}

void OwnChanges::Forget(const std::function<bool(uint64_t)>& rolledBack, uint64_t settledBelow) {
    size_t keep = 0;
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (rolledBack(pending_[i].tx)) {
            Undo(pending_[i], rolledBack);
            continue;
        }
        if (pending_[i].tx < settledBelow)
            continue;  // committed: its changes stay for good
        if (keep != i)
            pending_[keep] = std::move(pending_[i]);
        ++keep;
    }
    pending_.resize(keep);
}

void OwnChanges::Clear() {
    deleted_.clear();
    updated_.clear();
    pending_.clear();
}

}  // namespace dorvane::dblib
