// The own-change bookkeeping of a cursor (see OwnChanges.h).
#include "OwnChanges.h"

namespace dorvane::dblib {

long OwnChanges::ToSnapshot(long position) const {
    if (position < 1)
        return 0;
    // The snapshot row s has position s - (deleted rows up to s); walk the
    // deletions in order, each one before s pushes s one further.
    long s = position;
    for (const auto& [d, tx] : deleted_) {
        if (d > s)
            break;
        ++s;
    }
    return s;
}

long OwnChanges::ToPosition(long snapshot) const {
    if (snapshot < 1 || Deleted(snapshot))
        return 0;
    long before = 0;
    for (const auto& [d, tx] : deleted_) {
        if (d >= snapshot)
            break;
        ++before;
    }
    return snapshot - before;
}

void OwnChanges::Update(long snapshot, Row row, uint64_t tx) {
    updated_[snapshot].emplace_back(tx, std::move(row));
}

void OwnChanges::Delete(long snapshot, uint64_t tx) {
    deleted_.emplace(snapshot, tx);
}

const OwnChanges::Row* OwnChanges::Updated(long snapshot) const {
    auto it = updated_.find(snapshot);
    return it == updated_.end() || it->second.empty() ? nullptr : &it->second.back().second;
}

void OwnChanges::Forget(const std::function<bool(uint64_t)>& rolledBack) {
    for (auto it = deleted_.begin(); it != deleted_.end();)
        it = rolledBack(it->second) ? deleted_.erase(it) : std::next(it);
    for (auto it = updated_.begin(); it != updated_.end();) {
        auto& versions = it->second;
        while (!versions.empty() && rolledBack(versions.back().first))
            versions.pop_back();
        it = versions.empty() ? updated_.erase(it) : std::next(it);
    }
}

void OwnChanges::Clear() {
    deleted_.clear();
    updated_.clear();
}

}  // namespace dorvane::dblib
