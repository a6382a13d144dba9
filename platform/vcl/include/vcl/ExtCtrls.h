// The radio group as a model: a captioned group of radio buttons, one per item, of
// which at most one is chosen. A change of ItemIndex fires OnClick, also when the
// program sets it (never while the group is read from a form).
#pragma once

#include <memory>
#include <string>

#include "vcl/Controls.h"

namespace vcl {

class TRadioGroup : public TWinControl {
  public:
    explicit TRadioGroup(TComponent* owner);
    ~TRadioGroup() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* value) { items_->Assign(value); }
    // -1: none chosen. A value out of range raises EListError.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    int Columns() const { return columns_; }
    void SetColumns(int value) { columns_ = value < 1 ? 1 : value; }
    void Loaded() override;

  private:
    void ItemsChanged();
    std::unique_ptr<TStringList> items_;
    int itemIndex_ = -1;
    int columns_ = 1;
};

}  // namespace vcl
