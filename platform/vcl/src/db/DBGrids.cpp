// The data-aware grid model (vcl/DBGrids.h): a TDataLink with one buffer per
// row on screen, the columns made from the dataset's visible fields, and the
// keys and edits a grid control turns into dataset calls.
#include "vcl/DBGrids.h"

#include <algorithm>

#include "vcl/DataSet.h"
#include "vcl/Fields.h"

namespace vcl {

// The grid's link: each of the link's notices becomes a change of the model.
class TGridDataLink : public TDataLink {
  public:
    explicit TGridDataLink(TDBGridModel& grid) : grid_(grid) {}

  protected:
    void ActiveChanged() override { grid_.LinkActiveChanged(); }
    void LayoutChanged() override { grid_.LinkLayoutChanged(); }
    void DataSetChanged() override { grid_.LinkDataChanged(); }
    void DataSetScrolled(int /*distance*/) override { grid_.Changed(); }
    void RecordChanged(TField* /*field*/) override { grid_.Changed(); }
    void EditingChanged() override { grid_.Changed(); }

  private:
    // The model owns this link through link_, so the reference holds for as long as the link
    // lives.
    TDBGridModel& grid_;
};

TDBGridModel::TDBGridModel(TComponent* owner)
    : TComponent(owner), link_(std::make_unique<TGridDataLink>(*this)) {}

TDBGridModel::~TDBGridModel() {
    // Detaches while the model's other members still exist, because a notice sent by the link
    // calls back into them.
    link_->SetDataSource(nullptr);
}

TDataSource* TDBGridModel::DataSource() const {
    return link_->DataSource();
}

void TDBGridModel::SetDataSource(TDataSource* value) {
    link_->SetDataSource(value);
    // Rebuilds the columns and drops the count even if the link sends no notice of its own for the
    // new source.
    LinkActiveChanged();
}

TDataSet* TDBGridModel::DataSet() const {
    return link_->DataSource() != nullptr ? link_->DataSet() : nullptr;
}

bool TDBGridModel::Active() const {
    return link_->Active();
}

void TDBGridModel::SetVisibleRows(int rows) {
    // At least one row, so the page keys, which use this as their step, always have a distance to
    // move.
    visibleRows_ = std::max(rows, 1);
    link_->SetBufferCount(visibleRows_);
    Changed();
}

void TDBGridModel::SetMaxColumnWidth(int value) {
    // The floor of 4 keeps the upper bound of the clamp in BuildColumns above its lower bound of
    // 1, as std::clamp requires.
    maxColumnWidth_ = std::max(value, 4);
    BuildColumns();
    Changed();
}

int TDBGridModel::RowCount() const {
    // Counts the rows the link holds for the window, not the records of the dataset; StatusText
    // asks the dataset for those.
    return link_->Active() ? link_->RecordCount() : 0;
}

int TDBGridModel::ActiveRow() const {
    return link_->Active() ? link_->ActiveRecord() : -1;
}

void TDBGridModel::SetSelectedColumn(int value) {
    if (columns_.empty()) {
        selectedColumn_ = 0;
        return;
    }
    // With five columns, 7 selects column 4 and -1 selects column 0, so the Left and Right keys
    // stop at the edges. Changed runs even when the selection stays put.
    selectedColumn_ = std::clamp(value, 0, ColumnCount() - 1);
    Changed();
}

TField* TDBGridModel::SelectedField() const {
    // With no columns the selection is 0, which equals ColumnCount, so this test also covers the
    // empty grid.
    if (selectedColumn_ < 0 || selectedColumn_ >= ColumnCount()) {
        return nullptr;
    }
    return columns_[static_cast<size_t>(selectedColumn_)].field;
}

// A cell is read as a VCL grid reads it: the link's active record is moved to
// the row for the read and put back, so the field reads that row's buffer.
std::string TDBGridModel::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) {
        return {};
    }
    TField* field = columns_[static_cast<size_t>(column)].field;
    const int saved = link_->ActiveRecord();
    link_->SetActiveRecord(row);
    std::string text;
    try {
        text = field->IsNull() ? nullText_ : field->DisplayText();
    } catch (...) {
        // Without this, a field that throws would leave the link on the cell's row and ActiveRow
        // would report the wrong record.
        link_->SetActiveRecord(saved);
        throw;
    }
    link_->SetActiveRecord(saved);
    return text;
}

bool TDBGridModel::CellIsNull(int row, int column) const {
    // A cell outside the grid answers false here, though CellText gives an empty string for it.
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) {
        return false;
    }
    TField* field = columns_[static_cast<size_t>(column)].field;
    const int saved = link_->ActiveRecord();
    link_->SetActiveRecord(row);
    const bool null = field->IsNull();
    link_->SetActiveRecord(saved);
    return null;
}

// True means the key was taken, not that anything moved: Left on the first column still returns
// true.
bool TDBGridModel::HandleKey(TGridKey key) {
    TDataSet* ds = DataSet();
    if (ds == nullptr || !link_->Active()) {
        return false;
    }
    switch (key) {
        case TGridKey::Up:
            ds->Prior();
            return true;
        case TGridKey::Down:
            ds->Next();
            return true;
        // With ten visible rows and row 4 active, the first press moves by -4 to row 0 and the
        // next by -10.
        case TGridKey::PageUp:
            // As a VCL grid: to the window's top first, then a window further.
            ds->MoveBy(-(ActiveRow() > 0 ? ActiveRow() : visibleRows_));
            return true;
        case TGridKey::PageDown: {
            const int last = RowCount() - 1;
            // With ten rows and row 3 active this moves by 6 to row 9; from row 9 it moves by
            // visibleRows_.
            ds->MoveBy(ActiveRow() < last ? last - ActiveRow() : visibleRows_);
            return true;
        }
        case TGridKey::Home:
            ds->First();
            return true;
        case TGridKey::End:
            ds->Last();
            return true;
        case TGridKey::Left:
            SetSelectedColumn(selectedColumn_ - 1);
            return true;
        case TGridKey::Right:
            SetSelectedColumn(selectedColumn_ + 1);
            return true;
        case TGridKey::FirstColumn:
            SetSelectedColumn(0);
            return true;
        case TGridKey::LastColumn:
            SetSelectedColumn(ColumnCount() - 1);
            return true;
    }
    return false;
}

std::string TDBGridModel::StatusText(bool countIfUnknown) {
    TDataSet* ds = DataSet();
    if (ds == nullptr || !ds->Active()) {
        return "inactive";
    }
    if (!countKnown_ && countIfUnknown) {
        // A count that fails or is stopped shows "?" until the next change asks again.
        countKnown_ = true;
        recordCount_ = -1;
        recordCount_ = ds->RecordCount();
    }
    const TDataSetState state = ds->State();
    // A record being inserted has no number yet, so it shows "-", as does a RecNo of zero or less.
    const int recNo = state == dsInsert ? -1 : ds->RecNo();
    // Record 12 of 340 under edit reads "12 of 340  [edit]"; before a count is taken it reads "12
    // of ...".
    std::string text = (recNo > 0 ? std::to_string(recNo) : std::string("-")) + " of " +
                       (countKnown_ ? std::to_string(recordCount_) : std::string("..."));
    if (state == dsEdit) {
        text += "  [edit]";
    } else if (state == dsInsert) {
        text += "  [insert]";
    }
    return text;
}

std::string TDBGridModel::BeginEdit() {
    TField* field = SelectedField();
    TDataSet* ds = DataSet();
    if (field == nullptr || ds == nullptr) {
        return {};
    }
    // An edit or insert already under way is continued, so moving between cells of one record does
    // not start it again.
    if (ds->State() != dsEdit && ds->State() != dsInsert) {
        ds->Edit();
    }
    return field->Text();
}

void TDBGridModel::SetEditText(const std::string& text) {
    TField* field = SelectedField();
    if (field == nullptr) {
        return;
    }
    field->SetEditText(text);
}

void TDBGridModel::SetEditNull() {
    if (TField* field = SelectedField()) {
        field->Clear();
    }
}

void TDBGridModel::Post() {
    if (TDataSet* ds = DataSet(); ds != nullptr && Editing()) {
        // The state is read before Post, which ends the insert. Only an inserted record alters the
        // count; a posted edit keeps it.
        const bool inserting = ds->State() == dsInsert;
        ds->Post();
        if (inserting) {
            countKnown_ = false;
        }
    }
}

void TDBGridModel::Cancel() {
    if (TDataSet* ds = DataSet(); ds != nullptr && Editing()) {
        ds->Cancel();
    }
}

void TDBGridModel::Insert() {
    if (TDataSet* ds = DataSet()) {
        ds->Insert();
    }
}

void TDBGridModel::Delete() {
    if (TDataSet* ds = DataSet()) {
        ds->Delete();
        // Reached only if Delete returned; when it throws, the known count still stands.
        countKnown_ = false;
    }
}

void TDBGridModel::Refresh() {
    if (TDataSet* ds = DataSet()) {
        ds->Refresh();
        // A refresh can bring in or drop records, so the count is asked for again.
        countKnown_ = false;
    }
}

bool TDBGridModel::Editing() const {
    TDataSet* ds = DataSet();
    return ds != nullptr && (ds->State() == dsEdit || ds->State() == dsInsert);
}

void TDBGridModel::LinkActiveChanged() {
    countKnown_ = false;
    // The columns are rebuilt before Changed, so a handler never sees those of the previous state.
    BuildColumns();
    Changed();
}

void TDBGridModel::LinkLayoutChanged() {
    // A new layout affects fields, not records, so the count is kept.
    BuildColumns();
    Changed();
}

void TDBGridModel::LinkDataChanged() {
    // Not a reason to count again: every End, Home or jump resyncs the window,
    // and a count of a big table is long. See InvalidateCount.
    Changed();
}

void TDBGridModel::BuildColumns() {
    // Cleared before the checks, so an inactive dataset leaves no field pointers behind.
    columns_.clear();
    TDataSet* ds = DataSet();
    if (ds == nullptr || !link_->Active()) {
        selectedColumn_ = 0;
        return;
    }
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* field = ds->Fields()->Fields(i);
        // Hidden fields are skipped, so a column index is not a field index: with the second of
        // three fields hidden, column 1 is field 2.
        if (!field->Visible()) {
            continue;
        }
        TGridColumn column;
        column.field = field;
        column.title = field->DisplayLabel();
        const int title = static_cast<int>(column.title.size());
        // The wider of field and title, within the limit: a display width of 6 and a title of 10
        // under a limit of 8 give 8.
        column.width = std::clamp(std::max(field->DisplayWidth(), title), 1, maxColumnWidth_);
        columns_.push_back(std::move(column));
    }
    // Keeps the selection where it can: column 5 becomes 2 when three columns remain.
    selectedColumn_ = columns_.empty() ? 0 : std::clamp(selectedColumn_, 0, ColumnCount() - 1);
}

void TDBGridModel::Changed() {
    // Raised before the handler runs, and also when there is none, so a change can be noticed by
    // comparing counts.
    ++changeCount_;
    if (onChange_) {
        onChange_(this);
    }
}

}  // namespace vcl
