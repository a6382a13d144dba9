// The Object Inspector model.
#include "ide/ObjectInspector.h"

#include <algorithm>

#include "vcl/SysUtils.h"

namespace ide {

// The row owns its editor. Level is the depth of nesting: 0 for the inspector's own rows, one more
// for each step of Expand.
TInspectorRow::TInspectorRow(std::unique_ptr<TPropertyEditor> editor, int level)
    : editor_(std::move(editor)), level_(level) {
    editor_->GetAttributes();  // editors may prepare themselves here, as the IDE's do
}

std::string TInspectorRow::Value() const {
    return editor_->AllEqual() ? editor_->GetValue() : std::string();
}

std::vector<std::string> TInspectorRow::Values() const {
    std::vector<std::string> values;
    TPropertyAttributes attributes = Attributes();
    if (!attributes.Contains(paValueList)) {
        return values;
    }
    editor_->GetValues([&](const std::string& v) { values.push_back(v); });
    if (attributes.Contains(paSortList)) {
        // The sort is stable, so entries that compare equal keep the order in which the editor
        // gave them.
        std::stable_sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
            return vcl::AnsiCompareText(a, b) < 0;
        });
    }
    return values;
}

void TInspectorRow::SetValue(const std::string& text) {
    if (ReadOnly()) {
        throw vcl::EPropertyError("Property " + Name() + " is read-only");
    }
    editor_->SetValue(text);
}

void TInspectorRow::Edit() {
    // Not guarded by ReadOnly as SetValue is: a collection's row is read-only for text, yet its
    // button must open the dialog.
    editor_->Edit();
}

void TInspectorRow::Expand() {
    // A second call must not append the sub-rows again; Row relies on this when it expands rows
    // along a path.
    if (expanded_ || !Expandable()) {
        return;
    }
    editor_->GetProperties([&](std::unique_ptr<TPropertyEditor> child) {
        children_.push_back(std::make_unique<TInspectorRow>(std::move(child), level_ + 1));
    });
    // Also set when the editor gave no sub-rows, so a later Expand asks again only after Collapse.
    expanded_ = true;
}

void TInspectorRow::Collapse() {
    // Frees the sub-rows and their editors, so pointers to them obtained from Row or VisibleRows
    // become invalid.
    children_.clear();
    expanded_ = false;
}

void TObjectInspector::Refresh() {
    // Without a designer, the objects given last are used again.
    SetSelection(designer_ != nullptr ? designer_->Selection() : selection_);
}

void TObjectInspector::SetSelection(const std::vector<vcl::TPersistent*>& selection) {
    selection_ = selection;
    // The old rows are freed: row pointers held by callers become invalid and the expanded state
    // is lost.
    properties_.clear();
    events_.clear();
    GetComponentProperties(designer_, selection_, false, [&](std::unique_ptr<TPropertyEditor> editor) {
        properties_.push_back(std::make_unique<TInspectorRow>(std::move(editor), 0));
    });
    GetComponentProperties(designer_, selection_, true, [&](std::unique_ptr<TPropertyEditor> editor) {
        events_.push_back(std::make_unique<TInspectorRow>(std::move(editor), 0));
    });
}

namespace {

TInspectorRow* FindIn(const std::vector<std::unique_ptr<TInspectorRow>>& rows, const std::string& name) {
    for (const auto& row : rows) {
        if (vcl::SameText(row->Name(), name)) {
            return row.get();
        }
    }
    return nullptr;
}

// Goes depth first: with Font expanded, the list is Font, its sub-rows, then the row after Font.
void AddVisible(const std::vector<std::unique_ptr<TInspectorRow>>& rows,
                std::vector<const TInspectorRow*>& out) {
    for (const auto& row : rows) {
        out.push_back(row.get());
        if (row->Expanded()) {
            AddVisible(row->Children(), out);
        }
    }
}

}  // namespace

TInspectorRow* TObjectInspector::Row(const std::string& path) {
    const std::vector<std::unique_ptr<TInspectorRow>>* rows = &properties_;
    TInspectorRow* row = nullptr;
    size_t from = 0;
    for (;;) {
        size_t dot = path.find('.', from);
        // "Font.Style.fsBold" is cut at dots 4 and 10: "Font" from 0, "Style" from 5, then
        // "fsBold" from 11 to the end.
        row = FindIn(*rows, path.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (row == nullptr || dot == std::string::npos) {
            return row;
        }
        // A row without sub-properties stays childless here, so the next name is not found and the
        // result is null.
        row->Expand();
        rows = &row->Children();
        from = dot + 1;
    }
}

TInspectorRow* TObjectInspector::EventRow(const std::string& name) {
    return FindIn(events_, name);
}

std::vector<const TInspectorRow*> TObjectInspector::VisibleRows() const {
    std::vector<const TInspectorRow*> rows;
    // Event rows are not part of this list; they are reached through Events and EventRow.
    AddVisible(properties_, rows);
    return rows;
}

}  // namespace ide
