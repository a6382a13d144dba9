// TDBGridModel: the data-aware grid as a model, with no drawing.
//
// A grid shows the records of a TDataSource's dataset in rows and its visible
// fields in columns. It holds a TDataLink whose buffer count is the number of
// rows on screen, so the dataset keeps only that window of records in memory,
// however many the result holds; moving past the window's edge reads the next
// records through the dataset's cursor (the engine's window), never the whole
// result. A program draws the model (tools/browse draws it with ncurses), a test
// drives it through the same calls: what the test pins is what a person sees.
//
// Columns follow the dataset's visible fields: title the field's DisplayLabel,
// width its DisplayWidth (at least the title's length, at most MaxColumnWidth).
// Cells are the fields' DisplayText (DisplayFormat applies); a NULL value shows as
// NullText. The current record is ActiveRow; the selected column is SelectedColumn.
// Keys arrive as TGridKey values (HandleKey), so a terminal program maps its key
// codes and a test sends the same values.
//
// Contract: the model is destroyed or unlinked before its data source; the link follows the
// source's dataset as it opens, closes and changes its fields.
// Errors of the dataset (a failed post, a refused delete) propagate to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/DataSource.h"

namespace vcl {

class TDataSet;
class TField;
class TDBGridModel;

// One column of the grid: the field it shows, its title and width in characters.
struct TGridColumn {
    TField* field = nullptr;
    std::string title;
    int width = 0;
};

// The keys the grid understands; the program maps its terminal's codes to these.
enum class TGridKey : uint8_t { Up, Down, PageUp, PageDown, Home, End, Left, Right, FirstColumn, LastColumn };

class TDBGridModel : public TComponent {
  public:
    explicit TDBGridModel(TComponent* owner);
    ~TDBGridModel() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const;
    bool Active() const;

    // The rows shown at once: the link's buffer count (at least 1).
    int VisibleRows() const { return visibleRows_; }
    void SetVisibleRows(int rows);
    // The widest a column is drawn; longer texts are cut.
    int MaxColumnWidth() const { return maxColumnWidth_; }
    void SetMaxColumnWidth(int value);
    const std::string& NullText() const { return nullText_; }
    void SetNullText(const std::string& value) { nullText_ = value; }

    const std::vector<TGridColumn>& Columns() const { return columns_; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    // The records in the window (at most VisibleRows) and the current one among them.
    int RowCount() const;
    int ActiveRow() const;
    int SelectedColumn() const { return selectedColumn_; }
    void SetSelectedColumn(int value);
    TField* SelectedField() const;

    // The text of a cell, row 0 .. RowCount()-1, column 0 .. ColumnCount()-1.
    std::string CellText(int row, int column) const;
    bool CellIsNull(int row, int column) const;

    // Moves the current record or the selected column; false for a key that does nothing here.
    bool HandleKey(TGridKey key);

    // "RecNo of RecordCount" (RecNo "-" while inserting or unknown), with the state
    // when it is not browsing. The record count is read when the dataset opens and
    // after the model's own Post of an insert, Delete and Refresh; not on every draw
    // nor on every move, since a count of a big table is long work of its own. A
    // program that changes the records another way (a filter, a range, a refresh of
    // its own) calls InvalidateCount. A count that fails or is stopped (its error
    // propagates) shows as "?" until then. With countIfUnknown false a count not
    // read yet shows as "...", so a screen can be drawn before the long count.
    std::string StatusText(bool countIfUnknown = true);
    void InvalidateCount() { countKnown_ = false; }
    // Reads the dataset's records again and counts them afresh.
    void Refresh();

    // Editing the selected field of the current record: BeginEdit puts the dataset in
    // edit (or keeps insert) and gives the field's edit text; SetEditText assigns it
    // (the field's validation may refuse it); Post and Cancel end the edit.
    std::string BeginEdit();
    void SetEditText(const std::string& text);
    void SetEditNull();
    void Post();
    void Cancel();
    void Insert();
    void Delete();
    bool Editing() const;

    // Counts the changes the link reported; a program redraws when it moves.
    uint64_t ChangeCount() const { return changeCount_; }
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent value) { onChange_ = std::move(value); }

  private:
    friend class TGridDataLink;
    void LinkActiveChanged();
    void LinkLayoutChanged();
    void LinkDataChanged();
    void BuildColumns();
    void Changed();

    std::unique_ptr<TDataLink> link_;
    std::vector<TGridColumn> columns_;
    int visibleRows_ = 1;
    int maxColumnWidth_ = 40;
    int selectedColumn_ = 0;
    std::string nullText_ = "(null)";
    bool countKnown_ = false;
    int recordCount_ = 0;
    uint64_t changeCount_ = 0;
    TNotifyEvent onChange_;
};

}  // namespace vcl
