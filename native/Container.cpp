// The owning object list of the engine and the self-registering engine base object.
#include "Container.h"

#include "vcl/SysUtils.h"

namespace dorvane {

TContainer::TContainer() : items_(std::make_unique<vcl::TList>()) {}

TContainer::~TContainer() {
    FreeAll();
}

void TContainer::AppendItem(vcl::TObject* item) {
    items_->Add(item);
}

void TContainer::Insert(int index, vcl::TObject* item) {
    items_->Insert(index, item);
}

vcl::TObject* TContainer::iGet(int index) const {
    if (index < 0 || index >= items_->Count()) {
        return nullptr;
    }
    return static_cast<vcl::TObject*>(items_->Items(index));
}

void TContainer::iPut(int index, vcl::TObject* item) {
    items_->SetItems(index, item);
}

void TContainer::iDelete(int index) {
    items_->Delete(index);
}

void TContainer::iFree(int index) {
    vcl::TObject* item = iGet(index);
    if (item != nullptr) {
        items_->Delete(index);
        delete item;
    }
}

void TContainer::DeleteItem(vcl::TObject* item) {
    const int index = items_->IndexOf(item);
    if (index >= 0) {
        items_->Delete(index);
    }
}

void TContainer::FreeItem(vcl::TObject* item) {
    delete item;
}

void TContainer::FreeAll() {
    // From the end: an object that leaves the container in its destructor removes the
    // entry being freed, which is the last one, so the positions below stay valid. A
    // destructor that removes more than its own entry ends the walk where the list
    // has become shorter than the position reached.
    for (int i = items_->Count() - 1; i >= 0; --i) {
        if (i >= items_->Count()) {
            break;
        }
        FreeItem(static_cast<vcl::TObject*>(items_->Items(i)));
    }
    items_->Clear();
}

void TContainer::Clear() {
    items_->Clear();
}

int TContainer::IndexOf(vcl::TObject* item) const {
    return items_->IndexOf(item);
}

int TContainer::GetCount() const {
    return items_->Count();
}

int TContainer::GetCapacity() const {
    return items_->Capacity();
}

void TContainer::SetCapacity(int capacity) {
    items_->SetCapacity(capacity);
}

void TContainer::Pack() {
    items_->Pack();
}

void TContainer::Error() const {
    throw vcl::EListError("Index out of range");
}

TBaseObject::TBaseObject(vcl::TObject* parent, TContainer* container)
    : parent_(parent), container_(container) {
    if (container_ != nullptr) {
        container_->AppendItem(this);
    }
}

TBaseObject::~TBaseObject() {
    if (container_ != nullptr) {
        container_->DeleteItem(this);
    }
}

}  // namespace dorvane
