// The form designer of one root.
#include "ide/FormDesigner.h"

#include <algorithm>

#include "vcl/Streaming.h"

namespace ide {

// A component of its own that subscribes to the free notifications of the root and
// the selected components.
class TFormDesigner::Watcher : public vcl::TComponent {
  public:
    explicit Watcher(TFormDesigner* designer) : vcl::TComponent(nullptr), designer_(designer) {}
    ~Watcher() override;
    // The base class handles the notice first. Only a removal is passed on to Forget; an insertion
    // needs nothing from the designer.
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override {
        vcl::TComponent::Notification(component, operation);
        if (operation == vcl::opRemove) {
            designer_->Forget(component);
        }
    }

  private:
    TFormDesigner* designer_;
};

TFormDesigner::Watcher::~Watcher() = default;

// The root must not be null, since it is used at once. The watcher gets a pointer to a designer
// still under construction, which works because its constructor merely stores it.
TFormDesigner::TFormDesigner(vcl::TComponent* root) : root_(root), watcher_(std::make_unique<Watcher>(this)) {
    root_->SetDesigning(true);
    // The root is watched from the start, so its removal is noticed even if it is never selected.
    root_->FreeNotification(watcher_.get());
}

TFormDesigner::~TFormDesigner() {
    // Destroys the watcher while selection_ and the handlers still exist. Left to member order it
    // would go after them, since members are destroyed in reverse order of declaration.
    watcher_.reset();
}

void TFormDesigner::Forget(vcl::TComponent* component) {
    // With root_ null, GetComponent and GetComponentNames find nothing and UniqueName accepts its
    // first candidate.
    if (component == root_) {
        root_ = nullptr;
        selection_.clear();
        return;
    }
    // Compares pointers without looking into the component, which is on its way out. One that is
    // not selected changes nothing and calls no handler.
    auto it = std::find(selection_.begin(), selection_.end(), static_cast<vcl::TPersistent*>(component));
    if (it != selection_.end()) {
        selection_.erase(it);
        if (onSelectionChanged_) {
            onSelectionChanged_();
        }
    }
}

void TFormDesigner::Modified() {
    ++modifiedCount_;
    if (onModified_) {
        onModified_();
    }
}

void TFormDesigner::SetSelection(const std::vector<vcl::TPersistent*>& selection) {
    selection_ = selection;
    // Only components can announce their removal. Other persistent objects stay in the selection
    // unwatched, so whoever frees one must change the selection first.
    for (vcl::TPersistent* p : selection_) {
        if (auto* component = dynamic_cast<vcl::TComponent*>(p)) {
            component->FreeNotification(watcher_.get());
        }
    }
    if (onSelectionChanged_) {
        onSelectionChanged_();
    }
}

vcl::TComponent* TFormDesigner::GetComponent(const std::string& name) const {
    if (root_ == nullptr || name.empty()) {
        return nullptr;
    }
    if (vcl::SameText(root_->Name(), name)) {
        return root_;
    }
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
        return root_->FindComponent(name);
    }
    return vcl::FindGlobalComponent(name);
}

std::string TFormDesigner::GetComponentName(vcl::TComponent* component) const {
    if (component == nullptr) {
        return {};
    }
    // A component owned by something other than the root is qualified by its owner: Table1 owned
    // by Data1 gives "Data1.Table1".
    if (component == root_ || component->Owner() == root_ || component->Owner() == nullptr) {
        return component->Name();
    }
    return component->Owner()->Name() + "." + component->Name();
}

void TFormDesigner::GetComponentNames(const std::type_info& componentClass, const TGetStrProc& proc) const {
    if (root_ == nullptr) {
        return;
    }
    for (int i = 0; i < root_->ComponentCount(); ++i) {
        vcl::TComponent* c = root_->Components(i);
        // typeid(*c) is the component's actual class, so descendants of the wanted class are
        // listed too. Unnamed components are left out because a name is what the caller gets.
        if (!c->Name().empty() && InheritsFrom(typeid(*c), componentClass)) {
            proc(c->Name());
        }
    }
}

vcl::TComponent* TFormDesigner::CreateComponent(const vcl::TClassInfo* componentClass,
                                                vcl::TComponent* parent, int left, int top, int width,
                                                int height) {
    vcl::ComponentPtr<vcl::TComponent> component(componentClass->Create(root_));
    // Set before naming and parenting, so both already happen to a component in design state.
    component->SetDesigning(true);
    component->SetName(UniqueName(componentClass->ClassName()));
    if (parent != nullptr) {
        component->SetParentComponent(parent);
    }
    // Only what the class publishes can be placed; a component without bounds keeps its own.
    if (width > 0 && height > 0) {
        // Reached only when both sizes are positive: with a width of 0, left and top are ignored
        // as well.
        for (auto [name, value] :
             {std::pair{"Left", left}, {"Top", top}, {"Width", width}, {"Height", height}}) {
            if (const vcl::TPropInfo* prop = vcl::GetPropInfo(component.get(), name)) {
                prop->SetOrd(component.get(), value);
            }
        }
    }
    vcl::TComponent* result = component.release();
    SelectComponent(result);
    Modified();
    return result;
}

std::string TFormDesigner::UniqueName(const std::string& baseName) const {
    std::string base = baseName;
    if (base.size() > 1 && (base[0] == 'T' || base[0] == 't')) {
        base.erase(0, 1);
    }
    // Takes the lowest free number, so gaps are reused: for "TButton" with Button1 and Button3
    // present it tries Button1, then returns Button2. The root's own name counts as taken.
    for (int i = 1;; ++i) {
        std::string name = base + std::to_string(i);
        if (root_ == nullptr ||
            (root_->FindComponent(name) == nullptr && !vcl::SameText(root_->Name(), name))) {
            return name;
        }
    }
}

}  // namespace ide
