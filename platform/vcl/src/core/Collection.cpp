// TCollection and TCollectionItem: an owning list of items of one class, with item IDs,
// moves between collections and update brackets.
#include <algorithm>
#include <string>

#include "vcl/Classes.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* collection) {
    // Joining the collection happens in the base constructor, so Notify and Update run before a
    // descendant's own fields exist. A null collection leaves the item detached.
    SetCollection(collection);
}

// References read into an item that wait for another form to load (Filer.cpp).
void ForgetStreamedItem(TCollectionItem* item);

// Unlinks the item from its collection, so a plain delete is enough to remove it; the loops in
// Clear and ~TCollection rely on this to end.
TCollectionItem::~TCollectionItem() {
    if (streamingKnown_) {
        ForgetStreamedItem(this);
    }
    if (collection_ != nullptr) {
        collection_->RemoveItem(this);
    }
}

// The item leaves its old collection before it joins the new one, so it is in one list at most.
// Joining gives it a new ID; null leaves it detached, and the collection will no longer delete it.
void TCollectionItem::SetCollection(TCollection* value) {
    if (collection_ == value) {
        return;
    }
    if (collection_ != nullptr) {
        collection_->RemoveItem(this);
    }
    if (value != nullptr) {
        value->InsertItem(this);
    }
}

// A linear search, since items do not store their position; -1 means detached.
int TCollectionItem::Index() const {
    if (collection_ == nullptr) {
        return -1;
    }
    auto& items = collection_->items_;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// The value is the position the item ends up at. With A, B, C, D, moving A to 2 first leaves B, C,
// D and then gives B, C, A, D. A detached item ignores the call.
void TCollectionItem::SetIndex(int value) {
    int current = Index();
    if (current < 0 || value == current) {
        return;
    }
    auto& items = collection_->items_;
    if (value < 0 || value >= static_cast<int>(items.size())) {
        throw EListError("List index out of bounds (" + std::to_string(value) + ")");
    }
    items.erase(items.begin() + current);
    items.insert(items.begin() + value, this);
    Changed(true);
}

std::string TCollectionItem::DisplayName() const {
    return ClassName();
}

// The base stores no name and only reports that this one item changed.
void TCollectionItem::SetDisplayName(const std::string& /*value*/) {
    Changed(false);
}

TPersistent* TCollectionItem::GetOwner() const {
    return collection_;
}

std::string TCollectionItem::GetNamePath() const {
    if (collection_ == nullptr) {
        return ClassName();
    }
    return collection_->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

// Update receives null when the whole collection is affected, or the single changed item. Inside
// an update bracket nothing is sent; EndUpdate later reports a change of the whole.
void TCollectionItem::Changed(bool allItems) {
    if (collection_ != nullptr && collection_->updateCount_ == 0) {
        collection_->Update(allItems ? nullptr : this);
    }
}

// ---------------------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TItemFactory itemClass, TPersistent* owner)
    : itemClass_(std::move(itemClass)), owner_(owner) {}

TCollection::~TCollection() {
    // No Update calls while going away: the descendant's override is gone already.
    updateCount_ = 1;
    // Each delete shrinks the list through RemoveItem, so no erase is needed here.
    while (!items_.empty()) {
        delete items_.back();
    }
}

// The item is linked and has its ID before Notify, so a handler can already look it up. IDs only
// count up: one freed by a removal is not given out again.
void TCollection::InsertItem(TCollectionItem* item) {
    items_.push_back(item);
    item->collection_ = this;
    item->id_ = nextId_++;
    Notify(item, cnAdded);
    Changed();
}

// Notify comes first, while the item still has its index and collection. The item itself is not
// deleted; that is up to the caller.
void TCollection::RemoveItem(TCollectionItem* item) {
    Notify(item, cnExtracting);
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    item->collection_ = nullptr;
    Changed();
}

TCollectionItem* TCollection::Add() {
    if (!itemClass_) {
        throw EInvalidOperation("Collection has no item class");
    }
    // The factory gets this collection, so an item whose constructor passes it on has already
    // joined by the time it returns.
    TCollectionItem* item = itemClass_(this);
    if (item != nullptr && item->collection_ != this) {
        item->SetCollection(this);  // a factory that made a detached item
    }
    return item;
}

// An index equal to Count() is allowed and appends. The item is first added at the end, where
// cnAdded handlers see it, and then moved.
TCollectionItem* TCollection::Insert(int index) {
    if (index < 0 || index > Count()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

// Handlers hear cnDeleting here and then cnExtracting from the item's destructor, which also takes
// it out of the list.
void TCollection::Delete(int index) {
    TCollectionItem* item = Items(index);
    Notify(item, cnDeleting);
    delete item;
}

// The bracket merges the updates of the single deletions into one at the end; an empty collection
// sends none.
void TCollection::Clear() {
    if (items_.empty()) {
        return;
    }
    BeginUpdate();
    try {
        while (!items_.empty()) {
            delete items_.back();
        }
    } catch (...) {
        // The bracket must be closed on failure too, or the collection would stay silent for good.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return items_[static_cast<size_t>(index)];
}

// Copies the contents of value into the item already there; that item keeps its ID and place, and
// value still belongs to the caller.
void TCollection::SetItems(int index, TCollectionItem* value) {
    Items(index)->Assign(value);
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : items_) {
        if (item->id_ == id) {
            return item;
        }
    }
    return nullptr;
}

void TCollection::BeginUpdate() {
    ++updateCount_;
}

// Brackets nest: after two BeginUpdate calls the first EndUpdate goes from 2 to 1 and sends
// nothing, the second reaches 0 and sends the update.
void TCollection::EndUpdate() {
    if (updateCount_ > 0) {
        --updateCount_;
    }
    Changed();
}

void TCollection::Changed() {
    if (updateCount_ == 0) {
        Update(nullptr);
    }
}

// Replaces the contents with new items that copy the source's, so the two collections share none.
// If an item fails to copy, the old contents are already gone and the copies made so far remain.
void TCollection::Assign(TPersistent* source) {
    if (auto* other = dynamic_cast<TCollection*>(source)) {
        if (other == this) {
            return;
        }
        BeginUpdate();
        try {
            Clear();
            // Loops over a copy of the list, so the loop holds even if copying an item changes the
            // source collection.
            for (TCollectionItem* item : std::vector<TCollectionItem*>(other->items_)) {
                Add()->Assign(item);
            }
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    // A source of another class, or null, takes the general route, where the source may offer its
    // own AssignTo.
    TPersistent::Assign(source);
}

std::string TCollection::GetNamePath() const {
    if (owner_ == nullptr) {
        return ClassName();
    }
    std::string ownerPath = owner_->GetNamePath();
    return ownerPath.empty() ? ClassName() : ownerPath + "." + ClassName();
}

}  // namespace vcl
