// TList: the ordered pointer list with Delphi's index checks and notifications.
#include <algorithm>
#include <string>

#include "vcl/Classes.h"

namespace vcl {

// Keeps untyped pointers in order in the vector items_ and reports changes through Notify, so that
// a descendant can react when an item comes or goes. Index checks raise EListError before anything
// is changed. Removal mostly runs through Delete, which takes the item out first and notifies
// afterwards, so the handler sees the list without it. Exchanging, moving, packing and sorting
// send no notifications.
TList::~TList() {
    // Delphi's destructor clears through the virtual Clear; here the descendant is gone,
    // so only the storage goes.
}

// Puts the offending number in parentheses after the message, as in "List index out of bounds
// (5)".
void TList::Error(const char* message, int64_t data) {
    throw EListError(std::string(message) + " (" + std::to_string(data) + ")");
}

void TList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        Error("List index out of bounds", index);
    }
}

int TList::Add(void* item) {
    items_.push_back(item);
    if (item != nullptr) {
        Notify(item, lnAdded);
    }
    return Count() - 1;
}

void TList::Insert(int index, void* item) {
    // Unlike CheckIndex this allows index == Count(), which appends.
    if (index < 0 || index > Count()) {
        Error("List index out of bounds", index);
    }
    items_.insert(items_.begin() + index, item);
    if (item != nullptr) {
        Notify(item, lnAdded);
    }
}

void TList::Delete(int index) {
    CheckIndex(index);
    void* item = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    if (item != nullptr) {
        Notify(item, lnDeleted);
    }
}

// Removes only the first match and returns the index it had before removal, or -1 when it is not
// in the list.
int TList::Remove(void* item) {
    int index = IndexOf(item);
    if (index >= 0) {
        Delete(index);
    }
    return index;
}

void* TList::Extract(void* item) {
    int index = IndexOf(item);
    if (index < 0) {
        return nullptr;
    }
    // Erases directly instead of calling Delete, so a descendant hears lnExtracted and not
    // lnDeleted for an item that is handed back to the caller.
    items_.erase(items_.begin() + index);
    Notify(item, lnExtracted);
    return item;
}

int TList::IndexOf(void* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void* TList::Items(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)];
}

void TList::SetItems(int index, void* item) {
    CheckIndex(index);
    void* old = items_[static_cast<size_t>(index)];
    if (old == item) {
        return;
    }
    // The slot holds the new item before either notification goes out; the old item is reported
    // first.
    items_[static_cast<size_t>(index)] = item;
    if (old != nullptr) {
        Notify(old, lnDeleted);
    }
    if (item != nullptr) {
        Notify(item, lnAdded);
    }
}

void* TList::First() const {
    return Items(0);
}

// On an empty list this asks for index -1, so CheckIndex raises the error, as it does for First.
void* TList::Last() const {
    return Items(Count() - 1);
}

void TList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
}

void TList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) {
        return;
    }
    CheckIndex(newIndex);
    CheckIndex(curIndex);
    void* item = items_[static_cast<size_t>(curIndex)];
    items_.erase(items_.begin() + curIndex);
    // newIndex is the item's final position, counted after the removal. Moving 0 to 2 in A B C D
    // leaves B C D, then gives B C A D.
    items_.insert(items_.begin() + newIndex, item);
}

void TList::Pack() {
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
}

void TList::Clear() {
    // Through Delete semantics so descendants hear of every item, last first.
    while (!items_.empty()) {
        Delete(Count() - 1);
    }
    items_.shrink_to_fit();
}

void TList::Sort(const TListSortCompare& compare) {
    // The stable sort keeps items that compare equal in their previous order. A negative result
    // from compare puts a before b.
    std::stable_sort(items_.begin(), items_.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

void TList::SetCount(int count) {
    if (count < 0) {
        Error("List count out of bounds", count);
    }
    // Shrinking deletes from the end so that each non-null item is reported; growing fills with
    // nulls, which need no notification.
    while (Count() > count) {
        Delete(Count() - 1);
    }
    items_.resize(static_cast<size_t>(count), nullptr);
}

void TList::SetCapacity(int capacity) {
    if (capacity < Count()) {
        Error("List capacity out of bounds", capacity);
    }
    if (capacity > Capacity()) {
        items_.reserve(static_cast<size_t>(capacity));
    } else {
        // reserve never gives storage back, so shrinking copies the items into a new vector with
        // the smaller capacity and swaps it in.
        std::vector<void*> copy;
        copy.reserve(static_cast<size_t>(capacity));
        copy.assign(items_.begin(), items_.end());
        items_.swap(copy);
    }
}

}  // namespace vcl
