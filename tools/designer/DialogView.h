// A modal form drawn in character cells and driven by keys, for the terminal: each
// showing control at its bounds scaled to cells (a column is 8 pixels, a line 16), only
// the active page of a page control, and the keys turned into the controls' own user
// actions (through vcl::TFormDriver where it has one), so that the class library's
// events fire as on screen. A password edit shows stars; the view never reports a text.
#pragma once

#include <string>
#include <vector>

#include "vcl/Form.h"

namespace designer {

class DialogView {
  public:
    explicit DialogView(vcl::TCustomForm& form) : form_(form) {}

    vcl::TCustomForm& Form() const { return form_; }
    // The form's frame (its caption on the top edge) with its controls, centred on a
    // screen of width x height; exactly height lines of width characters.
    std::vector<std::string> Render(int width, int height);
    // The caret after Render: the focused control's cell (line, column), -1 when none.
    int CaretLine() const { return caretLine_; }
    int CaretColumn() const { return caretColumn_; }
    // Applies a key (designer::Key codes, characters as themselves): Tab / Shift-Tab move
    // the focus, characters and Backspace edit the focused edit, Space toggles a check
    // box or presses a button, Up/Down step in a list, radio group, combo or spin edit,
    // Left/Right and Ctrl-PgUp/PgDn switch pages, Enter presses the focused or Default
    // button, Escape the Cancel button (without one it closes the form: mrCancel).
    void HandleKey(int key);
    // A button with a modal result was pressed: the modal loop ends.
    bool Done() const { return form_.ModalResult() != vcl::mrNone; }

  private:
    void SwitchPage(bool forward);

    vcl::TCustomForm& form_;
    int caretLine_ = -1;
    int caretColumn_ = -1;
};

}  // namespace designer
