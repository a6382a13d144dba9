// TPersistent's assignment protocol and TComponent's ownership, names, state and
// notifications. See Classes.h for the teardown order and what receivers of a removal
// notification may still touch.
#include <algorithm>
#include <string>

#include "vcl/Classes.h"

namespace vcl {

TPersistent::~TPersistent() = default;

// A class that does not know the source ends up here, and the source gets its turn through
// AssignTo. Null has no one to ask and is reported as "nil".
void TPersistent::Assign(TPersistent* source) {
    if (source != nullptr) {
        source->AssignTo(this);
    } else {
        AssignError(nullptr);
    }
}

// The last stop of the exchange: neither side knows the other, so the destination raises the error
// and is named as the target.
void TPersistent::AssignTo(TPersistent* dest) {
    dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* source) {
    std::string sourceName = source != nullptr ? source->ClassName() : std::string("nil");
    throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

std::string TPersistent::GetNamePath() const {
    return ClassName();
}

// The owner is told of the new component while only its base part exists, so an opInsert handler
// must not rely on the descendant's class or fields.
TComponent::TComponent(TComponent* owner) {
    if (owner != nullptr) {
        owner->InsertComponent(this);
    }
}

// Streaming tables that may still name a component (Streaming.cpp).
void ForgetStreamedComponent(TComponent* component);

// After Free the first steps find their work done: the flag is set and the subscriber list is
// normally empty. Owned components go while this one is still in its owner's list; leaving the
// owner comes last.
TComponent::~TComponent() {
    Destroying();
    if (streamingKnown_) {
        ForgetStreamedComponent(this);
    }
    SendFreeNotifications();
    DestroyComponents();
    if (owner_ != nullptr) {
        owner_->RemoveComponent(this);
    }
}

// Calling BeforeDestruction first lets subscribers hear of the removal while the object is still
// whole. With a plain delete on a component that has no owner, they hear it from the base
// destructor, when the descendant's part is gone.
void TComponent::Free() {
    BeforeDestruction();
    delete this;
}

// The flag lets Free, or an owner followed by another call, come here repeatedly while the work is
// done once.
void TComponent::BeforeDestruction() {
    if (beforeDestructionDone_) {
        return;
    }
    beforeDestructionDone_ = true;
    Destroying();
    SendFreeNotifications();
}

// Marks the whole tree below before anything is deleted, so a child can tell that its owner is
// going too. A component already marked ends the descent.
void TComponent::Destroying() {
    if (state_.Contains(csDestroying)) {
        return;
    }
    state_.Include(csDestroying);
    for (TComponent* child : components_) {
        child->Destroying();
    }
}

void TComponent::SendFreeNotifications() {
    // Each subscriber is dropped from both lists before it hears of the removal, so a
    // handler that unsubscribes or subscribes again cannot disturb the loop.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& back = other->freeNotifies_;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        other->Notification(this, opRemove);
    }
}

// Deletes from the back, so the components added last go first.
void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* child = components_.back();
        // Give the child a chance to tear down while whole, then delete it; its
        // destructor leaves this owner (and tells the remaining components).
        child->BeforeDestruction();
        delete child;
        // A child whose destructor did not leave (it never does) would loop forever.
        if (!components_.empty() && components_.back() == child) {
            components_.pop_back();
        }
    }
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (owner_ == nullptr) {
        return -1;
    }
    auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Searches the direct children only, ignoring case. An empty name finds nothing, although several
// children may be unnamed.
TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) {
        return nullptr;
    }
    for (TComponent* c : components_) {
        if (SameText(c->name_, name)) {
            return c;
        }
    }
    return nullptr;
}

void TComponent::ValidateRename(TComponent* component, const std::string& currentName,
                                const std::string& newName) {
    // A change of case only, such as "edit1" to "Edit1", must skip the search, because
    // FindComponent would find the component itself. An empty new name cannot clash.
    if (component != nullptr && !SameText(currentName, newName) && !newName.empty() &&
        FindComponent(newName) != nullptr) {
        throw EComponentError("A component named " + newName + " already exists");
    }
}

// The checks come before the assignment, so a rejected name leaves the old one in place. Clearing
// the name is allowed.
void TComponent::SetName(const std::string& name) {
    if (name_ == name) {
        return;
    }
    if (!name.empty() && !IsValidIdent(name)) {
        throw EComponentError("'" + name + "' is not a valid component name");
    }
    if (owner_ != nullptr) {
        owner_->ValidateRename(this, name_, name);
    } else {
        // Without an owner there are no siblings to clash with; the null component makes the check
        // pass.
        ValidateRename(nullptr, name_, name);
    }
    name_ = name;
}

// Sets both sides of the ownership link and nothing else. InsertComponent adds the name check, the
// design state and the notification.
void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
    component->owner_ = nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (component == nullptr || component->owner_ == this) {
        return;
    }
    if (component->owner_ != nullptr) {
        component->owner_->RemoveComponent(component);
    }
    // The current name is passed as empty so that a named component is compared with its new
    // siblings; passing its real name would count as no change and skip the search.
    ValidateRename(component, std::string(), component->name_);
    Insert(component);
    if (state_.Contains(csDesigning)) {
        component->SetDesigning(true);
    }
    // Sent once the link is in place, so handlers see the component with its new owner.
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component == nullptr || component->owner_ != this) {
        return;
    }
    // Handlers are told before the link is cut, so they still find the component in the owner's
    // list.
    Notification(component, opRemove);
    Remove(component);
}

void TComponent::SetComponentStateFlag(TComponentStateFlag flag, bool on) {
    if (on) {
        state_.Include(flag);
    } else {
        state_.Exclude(flag);
    }
}

void TComponent::SetDesigning(bool value) {
    SetComponentStateFlag(csDesigning, value);
    for (TComponent* child : components_) {
        child->SetDesigning(value);
    }
}

// Marks the tree as loading. EndLoading clears csReading and Loaded clears csLoading, so the two
// calls belong together.
void TComponent::BeginLoading() {
    state_.Include(csLoading).Include(csReading);
    for (TComponent* child : components_) {
        child->BeginLoading();
    }
}

void TComponent::EndLoading() {
    state_.Exclude(csReading);
    // Children first, as the reader finishes the inner objects before the outer one.
    for (TComponent* child : std::vector<TComponent*>(components_)) {
        child->EndLoading();
    }
    // csLoading is still set when Loaded starts; an override that does not reach the base version
    // leaves it set.
    Loaded();
}

void TComponent::Loaded() {
    state_.Exclude(csLoading);
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) {
        return;
    }
    // Components with the same owner need no entry, because the owner passes removals on to its
    // children. For others the link is stored on both sides, so whichever goes first can take
    // itself off the other's list.
    if (owner_ == nullptr || component->owner_ != owner_) {
        if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
            freeNotifies_.push_back(component);
        }
        auto& back = component->freeNotifies_;
        if (std::find(back.begin(), back.end(), this) == back.end()) {
            back.push_back(this);
        }
        component->state_.Include(csFreeNotification);
    }
    state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr) {
        return;
    }
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                        freeNotifies_.end());
    auto& back = component->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

// Passes the news down the tree of owned components. An override should call this base version, or
// its children will not hear of it.
void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component != nullptr) {
        RemoveFreeNotification(component);
    }
    // A copy: a handler may delete or add components while the loop runs.
    std::vector<TComponent*> children = components_;
    for (TComponent* child : children) {
        // The second test looks the child up in the live list before calling it, because an
        // earlier handler may have deleted it and left a dangling pointer in the copy. The
        // component concerned is not told about itself.
        if (child != component &&
            std::find(components_.begin(), components_.end(), child) != components_.end()) {
            child->Notification(component, operation);
        }
    }
}

}  // namespace vcl
