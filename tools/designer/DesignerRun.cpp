// Run mode: the form's datasets open in a run-time copy and show in grids.
#include "DesignerRun.h"

#include <algorithm>
#include <string>

#include "DesignerSession.h"
#include "vcl/Connection.h"
#include "vcl/DBGrids.h"
#include "vcl/DataSet.h"
#include "vcl/DataSource.h"

namespace designer {

namespace {

// text cut or padded to exactly width characters
std::string Cell(const std::string& text, int width) {
    // A negative width counts as 0; cast to size_t as it is, it would turn into a huge count.
    std::string cell = text.substr(0, static_cast<size_t>(std::max(width, 0)));
    for (char& c : cell) {
        // Each control or non-ASCII byte becomes one blank, so a cell keeps its width in bytes: a
        // two-byte UTF-8 letter shows as two blanks.
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
            c = ' ';
        }
    }
    cell.resize(static_cast<size_t>(std::max(width, 0)), ' ');
    return cell;
}

// A grid row: the cells of the columns separated by '|'.
std::string RowText(const vcl::TDBGridModel& grid, int row) {
    std::string line;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        const vcl::TGridColumn& column = grid.Columns()[static_cast<size_t>(c)];
        // Row -1 stands for the heading, so titles and records go through the same cutting and
        // padding and their columns line up: widths 4 and 6 with titles ID and Name give "ID
        // |Name  ".
        const std::string text = row < 0 ? column.title : grid.CellText(row, c);
        line += (c == 0 ? "" : "|") + Cell(text, column.width);
    }
    return line;
}

}  // namespace

RunView::RunView(vcl::ComponentPtr<vcl::TComponent> root) : root_(std::move(root)) {
    // Databases first, each through its login (the form's OnLogin or the login dialog):
    // a password is never part of the form.
    for (int i = 0; i < root_->ComponentCount(); ++i) {
        if (auto* connection = dynamic_cast<vcl::TCustomConnection*>(root_->Components(i))) {
            // A stored Connected may have opened this connection while the root was read; it is
            // then left as it is.
            if (!connection->Connected()) {
                // The prompt is switched on before Open, because Open is where the login takes
                // place.
                connection->SetLoginPrompt(true);
                connection->Open();
            }
        }
    }
    for (int i = 0; i < root_->ComponentCount(); ++i) {
        if (auto* dataSet = dynamic_cast<vcl::TDataSet*>(root_->Components(i))) {
            auto grid = std::make_unique<View>();
            grid->dataSet = dataSet;
            // Made without an owner: the View's pointer alone destroys it, and it does not join
            // the components of root_ that this loop is counting through.
            grid->source.reset(new vcl::TDataSource(nullptr));
            grid->source->SetDataSet(dataSet);
            grid->model.reset(new vcl::TDBGridModel(nullptr));
            grid->model->SetMaxColumnWidth(20);
            grid->model->SetDataSource(grid->source.get());
            grids_.push_back(std::move(grid));
        }
    }
    // Masters open before their details, as the form lists them; a detail opened
    // first opens its master itself.
    for (const auto& grid : grids_) {
        // A dataset may be active by now, through a stored Active or because a detail before it
        // opened it as its master.
        if (!grid->dataSet->Active()) {
            // An exception from here leaves the constructor, so the destructor body does not run;
            // the members then go in reverse order of declaration, grids_ before root_, which is
            // the same order the destructor uses.
            grid->dataSet->Open();
        }
    }
}

RunView::~RunView() {
    // Grids and sources let go of the datasets, then the copy goes.
    grids_.clear();
    root_.reset();
}

// The index is not checked: it must lie in 0 .. Count() - 1, and so it must for Grid. The dataset
// belongs to root_ and lives only as long as the view.
vcl::TDataSet* RunView::DataSet(int index) const {
    return grids_[static_cast<size_t>(index)]->dataSet;
}

vcl::TDBGridModel& RunView::Grid(int index) const {
    return *grids_[static_cast<size_t>(index)]->model;
}

bool RunView::HandleKey(int key) {
    if (key == kKeyEscape) {
        return false;
    }
    if (grids_.empty()) {
        return true;
    }
    if (key == kKeyTab || key == kKeyBackTab) {
        const int n = Count();
        // Going back adds n - 1 instead of subtracting 1, so the value never drops below zero:
        // with 3 datasets and current_ 0, (0 + 2) % 3 gives 2, the last.
        current_ = (current_ + (key == kKeyTab ? 1 : n - 1)) % n;
        return true;
    }
    // From here each key belongs to the current grid; a key without a meaning there is ignored and
    // still returns true, since false would end the run.
    vcl::TDBGridModel& grid = Grid(current_);
    switch (key) {
        case kKeyUp:
            grid.HandleKey(vcl::TGridKey::Up);
            break;
        case kKeyDown:
            grid.HandleKey(vcl::TGridKey::Down);
            break;
        case kKeyPageUp:
            grid.HandleKey(vcl::TGridKey::PageUp);
            break;
        case kKeyPageDown:
            grid.HandleKey(vcl::TGridKey::PageDown);
            break;
        case kKeyHome:
            grid.HandleKey(vcl::TGridKey::Home);
            break;
        case kKeyEnd:
            grid.HandleKey(vcl::TGridKey::End);
            break;
        case kKeyLeft:
            grid.HandleKey(vcl::TGridKey::Left);
            break;
        case kKeyRight:
            grid.HandleKey(vcl::TGridKey::Right);
            break;
        default:
            break;
    }
    return true;
}

void RunView::Draw(Screen& s, int top, int height) const {
    const int width = s.lines.empty() ? 0 : static_cast<int>(s.lines[0].size());
    auto put = [&](int row, const std::string& text) {
        // Lines outside the area given by top and height are dropped, so the caller's title and
        // status lines stay untouched.
        if (row >= top && row < top + height && row < static_cast<int>(s.lines.size())) {
            s.lines[static_cast<size_t>(row)] = Cell(text, width);
        }
    };
    std::string names = "Run:";
    for (int i = 0; i < Count(); ++i) {
        names += i == current_ ? " [" + DataSet(i)->Name() + "]" : " " + DataSet(i)->Name();
    }
    if (grids_.empty()) {
        names += " the form has no datasets";
    }
    put(top, names + "   Tab next dataset, Esc back to the design");
    if (grids_.empty() || height < 4) {
        return;
    }
    vcl::TDBGridModel& grid = Grid(current_);
    grid.SetVisibleRows(std::max(height - 3, 1));
    put(top + 1, RowText(grid, -1));
    put(top + 2, std::string(static_cast<size_t>(width), '-'));
    const int active = grid.ActiveRow();
    for (int r = 0; r < grid.RowCount(); ++r) {
        put(top + 3 + r, RowText(grid, r));
        if (r == active) {
            s.reverse.push_back({top + 3 + r, 0, width});
        }
    }
    const std::string status = " " + grid.StatusText();
    if (height > 4) {
        put(top + height - 1, status);
    }
}

std::vector<std::string> RunView::Text(int rows) const {
    std::vector<std::string> lines;
    for (int i = 0; i < Count(); ++i) {
        vcl::TDBGridModel& grid = Grid(i);
        // The model needs at least one visible row, but the loop below still goes by rows: with
        // rows 0 only the status and the titles come out.
        grid.SetVisibleRows(std::max(rows, 1));
        lines.push_back(DataSet(i)->Name() + ": " + grid.StatusText());
        lines.push_back(RowText(grid, -1));
        for (int r = 0; r < grid.RowCount() && r < rows; ++r) {
            lines.push_back(RowText(grid, r));
        }
    }
    for (std::string& line : lines) {
        // Only the padding at the end goes; a line of nothing but blanks becomes an empty line and
        // keeps its place.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
    }
    return lines;
}

}  // namespace designer
