// A form designer: the IDesigner of one root (a form or a data module) that the
// designer tool, and tests, work with. It keeps the selection (a selected component
// that goes away leaves it), counts Modified calls and tells a listener.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ide/DesignIntf.h"

namespace ide {

class TFormDesigner : public IDesigner {
  public:
    // Marks the root and everything it owns as designed.
    explicit TFormDesigner(vcl::TComponent* root);
    TFormDesigner(const TFormDesigner&) = delete;
    TFormDesigner& operator=(const TFormDesigner&) = delete;
    ~TFormDesigner() override;

    vcl::TComponent* Root() const override { return root_; }
    void Modified() override;
    std::vector<vcl::TPersistent*> Selection() const override { return selection_; }
    void SetSelection(const std::vector<vcl::TPersistent*>& selection) override;
    vcl::TComponent* GetComponent(const std::string& name) const override;
    std::string GetComponentName(vcl::TComponent* component) const override;
    void GetComponentNames(const std::type_info& componentClass, const TGetStrProc& proc) const override;
    vcl::TComponent* CreateComponent(const vcl::TClassInfo* componentClass, vcl::TComponent* parent,
                                     int left = 0, int top = 0, int width = 0, int height = 0) override;
    std::string UniqueName(const std::string& baseName) const override;

    bool NamesHandlersItHasNot() const override { return namesHandlers_; }
    void SetNamesHandlersItHasNot(bool value) { namesHandlers_ = value; }
    int ModifiedCount() const { return modifiedCount_; }
    void SetOnModified(std::function<void()> handler) { onModified_ = std::move(handler); }
    void SetOnSelectionChanged(std::function<void()> handler) { onSelectionChanged_ = std::move(handler); }

  private:
    class Watcher;
    void Forget(vcl::TComponent* component);

    vcl::TComponent* root_;
    std::unique_ptr<Watcher> watcher_;  // hears of selected components going away
    std::vector<vcl::TPersistent*> selection_;
    int modifiedCount_ = 0;
    bool namesHandlers_ = false;
    std::function<void()> onModified_;
    std::function<void()> onSelectionChanged_;
};

}  // namespace ide
