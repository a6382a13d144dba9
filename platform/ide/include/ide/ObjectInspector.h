// The Object Inspector as a model: one row per published property of the designer's
// selection (through the class library's property descriptions), each row driven by
// its property editor. A row shows the property's name and value text (empty when the
// selected components differ), offers the editor's value list (sorted when the editor
// asks for it), expands into sub-rows (the properties of a persistent sub-object, the
// elements of a set), and takes typed text or the ellipsis button.
//
// Rows are built for the selection when it is given and again on Refresh; value texts
// are read from the components each time, so they always show the current state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/DesignIntf.h"

namespace ide {

class TInspectorRow {
  public:
    TInspectorRow(std::unique_ptr<TPropertyEditor> editor, int level);

    std::string Name() const { return editor_->GetName(); }
    // The value text, or "" when the selected components' values differ.
    std::string Value() const;
    TPropertyAttributes Attributes() const { return editor_->GetAttributes(); }
    bool ReadOnly() const { return Attributes().Contains(paReadOnly); }
    int Level() const { return level_; }
    // The drop-down list (paValueList), sorted without regard to case with paSortList.
    std::vector<std::string> Values() const;
    // Typed text (refused with EPropertyError on a read-only row) or a list entry.
    void SetValue(const std::string& text);
    // The ellipsis button or a double click.
    void Edit();

    bool Expandable() const { return Attributes().Contains(paSubProperties); }
    bool Expanded() const { return expanded_; }
    // Builds the sub-rows (nothing for a row without sub-properties).
    void Expand();
    void Collapse();
    const std::vector<std::unique_ptr<TInspectorRow>>& Children() const { return children_; }
    TPropertyEditor& Editor() const { return *editor_; }

  private:
    std::unique_ptr<TPropertyEditor> editor_;
    int level_;
    bool expanded_ = false;
    std::vector<std::unique_ptr<TInspectorRow>> children_;
};

class TObjectInspector {
  public:
    explicit TObjectInspector(IDesigner* designer) : designer_(designer) {}

    // Rows for the designer's current selection (again).
    void Refresh();
    // Rows for these objects instead.
    void SetSelection(const std::vector<vcl::TPersistent*>& selection);
    const std::vector<std::unique_ptr<TInspectorRow>>& Properties() const { return properties_; }
    const std::vector<std::unique_ptr<TInspectorRow>>& Events() const { return events_; }
    // A row by its path of names ("Font.Style.fsBold", case ignored), expanding the
    // rows on the way; null when there is none.
    TInspectorRow* Row(const std::string& path);
    TInspectorRow* EventRow(const std::string& name);
    // The visible rows in order, sub-rows of expanded rows after their row: what the
    // inspector's grid shows.
    std::vector<const TInspectorRow*> VisibleRows() const;

  private:
    IDesigner* designer_;
    std::vector<vcl::TPersistent*> selection_;
    std::vector<std::unique_ptr<TInspectorRow>> properties_;
    std::vector<std::unique_ptr<TInspectorRow>> events_;
};

}  // namespace ide
