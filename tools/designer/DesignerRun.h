// Run mode of the designer: a copy of the form read as at run time, its databases
// logged in and its datasets open, each dataset shown in a grid (vcl::TDBGridModel).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"

namespace vcl {
class TDataSet;
class TDataSource;
class TDBGridModel;
}  // namespace vcl

namespace designer {

struct Screen;

class RunView {
  public:
    // Takes a root read as at run time (its Loaded has run): every database component
    // logs in when it connects (LoginPrompt: its OnLogin when the form binds one, else
    // the application's login dialog), every dataset opens. Throws when one does not.
    explicit RunView(vcl::ComponentPtr<vcl::TComponent> root);
    RunView(const RunView&) = delete;
    RunView& operator=(const RunView&) = delete;
    ~RunView();

    int Count() const { return static_cast<int>(grids_.size()); }
    int Current() const { return current_; }
    vcl::TDataSet* DataSet(int index) const;
    vcl::TDBGridModel& Grid(int index) const;

    // Arrows, PgUp/PgDn, Home/End move in the current grid, Tab goes to the next
    // dataset. False for Escape (back to the design). A dataset's error throws.
    bool HandleKey(int key);
    // Draws the current dataset's grid (with a line naming the datasets) over the
    // screen's lines top .. top+height-1.
    void Draw(Screen& s, int top, int height) const;
    // Each dataset's name, its column titles and at most rows records, as text lines.
    std::vector<std::string> Text(int rows) const;

  private:
    struct View {
        vcl::TDataSet* dataSet = nullptr;
        vcl::ComponentPtr<vcl::TDataSource> source;
        vcl::ComponentPtr<vcl::TDBGridModel> model;
    };
    // The root goes last: the grids and their sources let go of its datasets first.
    vcl::ComponentPtr<vcl::TComponent> root_;
    std::vector<std::unique_ptr<View>> grids_;
    int current_ = 0;
};

}  // namespace designer
