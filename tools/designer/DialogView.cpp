/*
 * Draws a modal form into a grid of characters and turns keys into actions on its controls. Render
 * draws the form's frame, narrows the canvas's clip to its inside and lets a Painter walk the
 * control tree from there, then takes over the caret cell the Painter noted. HandleKey acts on the
 * form's ActiveControl, through the form driver or the control's own methods, and draws nothing,
 * so a change and the new caret show with the next Render. Both read the form afresh at each call;
 * between calls the view keeps only its form reference and the caret.
 */
#include "DialogView.h"

#include <algorithm>

#include "DesignerSession.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormDriver.h"
#include "vcl/Spin.h"
#include "vcl/StdCtrls.h"

namespace designer {

namespace {

// Sizes round up to whole cells in Cols and Rows, while positions in Painter::Children are cut
// down: a control at Left 20 that is 75 pixels wide begins in column 2 and takes 10 columns.
constexpr int kColumnPixels = 8;
constexpr int kLinePixels = 16;

// Each string in lines must be width characters long, since Put checks a column against width and
// not against the string itself.
struct Canvas {
    std::vector<std::string> lines;
    int width = 0;
    // What is drawn stays inside these lines and columns (the form's inside).
    int clipTop = 0;
    // The bottom and right bounds are exclusive and start far beyond a usual screen, so until
    // Render narrows them the grid's own size is the limit.
    int clipBottom = 1 << 20;
    int clipLeft = 0;
    int clipRight = 1 << 20;
    // Cells outside the grid or the clip are dropped one by one, so callers may pass positions
    // that lie partly or wholly outside: "Name" at column -1 leaves "ame" from column 0. A
    // negative limit means the whole text.
    void Put(int line, int column, const std::string& text, int limit = -1) {
        if (line < 0 || line >= static_cast<int>(lines.size()) || line < clipTop || line >= clipBottom) {
            return;
        }
        const int n =
            limit < 0 ? static_cast<int>(text.size()) : std::min(limit, static_cast<int>(text.size()));
        for (int i = 0; i < n; ++i) {
            const int c = column + i;
            if (c >= 0 && c < width && c >= clipLeft && c < clipRight) {
                lines[static_cast<size_t>(line)][static_cast<size_t>(c)] = text[static_cast<size_t>(i)];
            }
        }
    }
    void Frame(int line, int column, int w, int h, const std::string& title) {
        // A frame needs two cells each way for its corners; stopping here also keeps w - 2 below
        // from becoming a huge unsigned length.
        if (w < 2 || h < 2) {
            return;
        }
        Put(line, column, "+" + std::string(static_cast<size_t>(w - 2), '-') + "+");
        for (int i = 1; i < h - 1; ++i) {
            Put(line + i, column, "|");
            Put(line + i, column + w - 1, "|");
        }
        Put(line + h - 1, column, "+" + std::string(static_cast<size_t>(w - 2), '-') + "+");
        if (!title.empty()) {
            // In a frame 10 cells wide a long title fills cells 2 to 7, its blanks included, and
            // leaves a dash and a corner on each side.
            Put(line, column + 2, " " + title + " ", w - 4);
        }
    }
};

// At least one cell, so that a control of width 0 still has a place: 8 pixels give 1 column, 9
// give 2.
int Cols(int pixels) {
    return std::max(1, (pixels + kColumnPixels - 1) / kColumnPixels);
}
int Rows(int pixels) {
    return std::max(1, (pixels + kLinePixels - 1) / kLinePixels);
}

// "[text____]" in w cells, the text cut to fit (its end kept, where the caret is).
std::string Boxed(const std::string& text, int w) {
    // One inner cell stays free behind the text for the caret. With w 8 there are 6 inner cells,
    // so "abcdefgh" is cut to its last 5 characters and comes out as "[defgh_]".
    const int inner = std::max(1, w - 2);
    std::string shown = static_cast<int>(text.size()) > inner - 1
                            ? text.substr(text.size() - static_cast<size_t>(std::max(0, inner - 1)))
                            : text;
    shown.resize(static_cast<size_t>(inner), '_');
    return "[" + shown + "]";
}

// Walks the control tree, draws each visible control by its class and hands containers back to
// Children. On the way it notes the caret cell of the focused control, so the two caret fields are
// read after the walk; they stay -1 when that control is not reached or its kind sets no caret.
class Painter {
  public:
    Painter(Canvas& canvas, vcl::TWinControl* focused) : canvas_(canvas), focused_(focused) {}
    int caretLine = -1;
    int caretColumn = -1;

    // The given cell is the parent's top left corner. Each level is scaled on its own, so two
    // nested offsets of 12 pixels give columns 1 + 1 = 2, where 24 pixels at once would give 3.
    // Later controls overwrite earlier ones where they overlap.
    void Children(vcl::TWinControl& parent, int line, int column) {
        for (int i = 0; i < parent.ControlCount(); ++i) {
            vcl::TControl* c = parent.Controls(i);
            if (c != nullptr && c->Visible()) {
                Control(*c, line + c->Top() / kLinePixels, column + c->Left() / kColumnPixels);
            }
        }
    }

  private:
    void Caret(int line, int column) {
        caretLine = line;
        caretColumn = column;
    }
    // The first cast that matches decides, so the order matters: the spin edit is tested before
    // the general edit, which would draw it without its "+-", and TWinControl comes last because
    // it would take the windowed kinds above it and draw only their children.
    void Control(vcl::TControl& c, int line, int column) {
        const int w = Cols(c.Width());
        const int h = Rows(c.Height());
        const bool focused = &c == focused_;
        if (auto* label = dynamic_cast<vcl::TLabel*>(&c)) {
            // The limit is at least the caption's length, so a label narrower than its text after
            // scaling still shows all of it.
            canvas_.Put(line, column, label->Caption(),
                        std::max(w, static_cast<int>(label->Caption().size())));
        } else if (auto* bevel = dynamic_cast<vcl::TBevel*>(&c)) {
            (void)bevel;
            canvas_.Frame(line, column, w, h, "");
        } else if (auto* spin = dynamic_cast<vcl::TSpinEdit*>(&c)) {
            // The box gives up two cells to the "+-", so from w 5 up the whole control is w cells
            // wide.
            const std::string box = Boxed(spin->Text(), std::max(3, w - 2)) + "+-";
            canvas_.Put(line, column, box);
            if (focused) {
                // The caret goes behind the last shown character, on the cell Boxed keeps free.
                // With w 10 the box has 6 inner cells, so a long text puts it at column + 1 + 5.
                Caret(line,
                      column + 1 + std::min(static_cast<int>(spin->Text().size()), std::max(1, w - 4) - 1));
            }
        } else if (auto* edit = dynamic_cast<vcl::TCustomEdit*>(&c)) {
            // The mask is as long as the text, so the box and the caret below are worked out from
            // it just as for a plain edit.
            const std::string text = edit->PasswordChar() != 0
                                         ? std::string(edit->Text().size(), edit->PasswordChar())
                                         : edit->Text();
            canvas_.Put(line, column, Boxed(text, std::max(3, w)));
            if (focused) {
                Caret(line, column + 1 + std::min(static_cast<int>(text.size()), std::max(1, w - 2) - 1));
            }
        } else if (auto* combo = dynamic_cast<vcl::TComboBox*>(&c)) {
            canvas_.Put(line, column, Boxed(combo->Text(), std::max(3, w - 1)) + "v");
            if (focused) {
                Caret(line, column + 1);
            }
        } else if (auto* check = dynamic_cast<vcl::TCheckBox*>(&c)) {
            const char* mark = check->State() == vcl::cbChecked  ? "[x] "
                               : check->State() == vcl::cbGrayed ? "[?] "
                                                                 : "[ ] ";
            // The limit of at least 4 keeps the mark whole on a very narrow check box.
            canvas_.Put(line, column, mark + check->Caption(), std::max(w, 4));
            if (focused) {
                Caret(line, column + 1);
            }
        } else if (auto* button = dynamic_cast<vcl::TButton*>(&c)) {
            // The focused and the plain brackets are equally wide, so the caption does not shift
            // when the focus moves. The button's Width is not used: the caption is drawn in full.
            canvas_.Put(line, column, (focused ? "<[" : "< ") + button->Caption() + (focused ? "]>" : " >"));
            if (focused) {
                Caret(line, column + 2);
            }
        } else if (auto* group = dynamic_cast<vcl::TRadioGroup*>(&c)) {
            // The frame grows when the scaled height has no room for one line per item: four items
            // need 6 rows with the two edges, even if Height gives 3.
            canvas_.Frame(line, column, w, std::max(h, group->Items()->Count() + 2), group->Caption());
            for (int i = 0; i < group->Items()->Count(); ++i) {
                canvas_.Put(line + 1 + i, column + 2,
                            (i == group->ItemIndex() ? "(x) " : "( ) ") + group->Items()->Get(i), w - 3);
            }
            if (focused) {
                // With nothing chosen (ItemIndex -1) the caret rests on the first item; column + 3
                // is the cell between the parentheses.
                Caret(line + 1 + std::max(0, group->ItemIndex()), column + 3);
            }
        } else if (auto* list = dynamic_cast<vcl::TListBox*>(&c)) {
            const int count = list->Items()->Count();
            // No scroll position is kept; the first row shown follows from the chosen item, which
            // lands on the last row once it would fall below it. With h 5 and ItemIndex 7, first
            // is 3 and items 3 to 7 show.
            const int first = list->ItemIndex() >= h ? list->ItemIndex() - h + 1 : 0;
            for (int i = 0; i < h; ++i) {
                const int item = first + i;
                std::string row = item < count ? list->Items()->Get(item) : "";
                const bool chosen = item < count && (item == list->ItemIndex() || list->Selected(item));
                row = (chosen ? ">" : " ") + row;
                // Padding to w before the cut to w - 2 keeps the right bar in one column for short
                // and long items alike.
                row.resize(static_cast<size_t>(w), ' ');
                canvas_.Put(line + i, column,
                            "|" + row.substr(0, static_cast<size_t>(std::max(0, w - 2))) + "|");
            }
            if (focused) {
                Caret(line + std::max(0, list->ItemIndex() - first), column + 1);
            }
        } else if (auto* pages = dynamic_cast<vcl::TPageControl*>(&c)) {
            std::string tabs;
            for (int i = 0; i < pages->PageCount(); ++i) {
                vcl::TTabSheet* sheet = pages->Pages(i);
                if (!sheet->TabVisible()) {
                    continue;
                }
                tabs += sheet == pages->ActivePage() ? "[" + sheet->Caption() + "]"
                                                     : " " + sheet->Caption() + " ";
            }
            canvas_.Put(line, column, tabs, w);
            canvas_.Frame(line + 1, column, w, std::max(2, h - 1), "");
            if (vcl::TTabSheet* active = pages->ActivePage()) {
                // The origin is the corner of the frame below the tab line; the sheet's own Top
                // and Left are not added.
                Children(*active, line + 1, column);
            }
        } else if (dynamic_cast<vcl::TTabSheet*>(&c) != nullptr) {
            // Drawn by its page control, when it is the active one.
        } else if (auto* container = dynamic_cast<vcl::TWinControl*>(&c)) {
            Children(*container, line, column);
        }
    }

    Canvas& canvas_;
    // Compared by address only, so null simply means that no control is drawn as focused.
    vcl::TWinControl* focused_;
};

// The page control that the focused control is on, else the form's first one.
vcl::TPageControl* FindPages(vcl::TWinControl& root, vcl::TWinControl* focused) {
    // Climbing from the focused control finds the innermost page control when they are nested.
    for (vcl::TControl* c = focused; c != nullptr; c = c->Parent()) {
        if (auto* pages = dynamic_cast<vcl::TPageControl*>(c)) {
            return pages;
        }
    }
    for (int i = 0; i < root.ControlCount(); ++i) {
        vcl::TControl* c = root.Controls(i);
        if (auto* pages = dynamic_cast<vcl::TPageControl*>(c)) {
            return pages;
        }
        if (auto* child = dynamic_cast<vcl::TWinControl*>(c)) {
            // Passing null skips the climb. The search is depth first in control order, so a page
            // control inside an earlier panel is found before one that comes later directly on the
            // form.
            if (vcl::TPageControl* found = FindPages(*child, nullptr)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The first control of a sheet in tab order that takes the focus.
vcl::TWinControl* FirstFocusable(vcl::TWinControl& parent) {
    std::vector<vcl::TWinControl*> order;
    for (int i = 0; i < parent.ControlCount(); ++i) {
        if (auto* w = dynamic_cast<vcl::TWinControl*>(parent.Controls(i))) {
            order.push_back(w);
        }
    }
    // The sort is stable so that controls with equal TabOrder keep their order in the parent.
    std::stable_sort(order.begin(), order.end(),
                     [](vcl::TWinControl* a, vcl::TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (vcl::TWinControl* w : order) {
        if (w->TabStop() && w->CanFocus()) {
            return w;
        }
        // A control that does not take the focus itself, such as a panel, is searched through
        // before its next sibling is tried.
        if (vcl::TWinControl* inner = FirstFocusable(*w)) {
            return inner;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> DialogView::Render(int width, int height) {
    Canvas canvas;
    canvas.width = std::max(0, width);
    canvas.lines.assign(static_cast<size_t>(std::max(0, height)),
                        std::string(static_cast<size_t>(canvas.width), ' '));
    // A client size that is not positive is replaced by the form's outer size.
    const int clientW = form_.ClientWidth() > 0 ? form_.ClientWidth() : form_.Width();
    const int clientH = form_.ClientHeight() > 0 ? form_.ClientHeight() : form_.Height();
    // The two extra cells are the frame's edges, and a form larger than the screen is cut to it. A
    // client area of 320 by 160 pixels on an 80 by 25 screen gives 42 by 12 cells at left 19, top
    // 6.
    const int w = std::min(width, Cols(clientW) + 2);
    const int h = std::min(height, Rows(clientH) + 2);
    const int top = std::max(0, (height - h) / 2);
    const int left = std::max(0, (width - w) / 2);
    for (int i = 0; i < h; ++i) {
        canvas.Put(top + i, left, std::string(static_cast<size_t>(w), ' '));
    }
    canvas.Frame(top, left, w, h, form_.Caption());
    // The clip must be set after the frame is drawn, because Frame writes through Put and its
    // edges would be clipped away. From here on no control can overwrite them, whatever its
    // bounds.
    canvas.clipTop = top + 1;
    canvas.clipBottom = top + h - 1;
    canvas.clipLeft = left + 1;
    canvas.clipRight = left + w - 1;
    Painter painter(canvas, form_.ActiveControl());
    painter.Children(form_, top + 1, left + 1);
    // A new Painter starts at -1, so a caret from an earlier Render does not linger when nothing
    // has the focus.
    caretLine_ = painter.caretLine;
    caretColumn_ = painter.caretColumn;
    return canvas.lines;
}

// Goes to the next or previous page with a visible tab, wrapping at the ends; without a page
// control or pages it does nothing.
void DialogView::SwitchPage(bool forward) {
    vcl::TPageControl* pages = FindPages(form_, form_.ActiveControl());
    if (pages == nullptr || pages->PageCount() == 0) {
        return;
    }
    const int count = pages->PageCount();
    int index = pages->ActivePageIndex();
    for (int step = 0; step < count; ++step) {
        // Adding count - 1 steps back without a negative remainder: of 3 pages, back from 0 gives
        // (0 + 2) % 3 = 2. An index of -1 counts as page 0. After count steps every page has been
        // tried, so the loop ends even when no tab is visible.
        index = ((index < 0 ? 0 : index) + (forward ? 1 : count - 1)) % count;
        vcl::TTabSheet* sheet = pages->Pages(index);
        if (sheet->TabVisible()) {
            // A refused change ends the switch: no further page is tried and the focus is left
            // alone.
            if (!pages->SelectPage(sheet)) {
                return;
            }
            vcl::TWinControl* active = form_.ActiveControl();
            // Without this the keys would still go to a control on the page just left. A control
            // that is still showing, for instance outside the page control, keeps the focus.
            if (active == nullptr || !active->Showing()) {
                if (vcl::TWinControl* first = FirstFocusable(*sheet)) {
                    form_.FocusControl(first);
                }
            }
            return;
        }
    }
}

void DialogView::HandleKey(int key) {
    vcl::TFormDriver user(form_);
    // This may be null. The casts on it then give null too, so the branches below that need a
    // control are passed over.
    vcl::TWinControl* focused = form_.ActiveControl();
    auto* edit = dynamic_cast<vcl::TCustomEdit*>(focused);
    auto* combo = dynamic_cast<vcl::TComboBox*>(focused);
    switch (key) {
        case kKeyTab:
        case kKeyBackTab:
            user.Tab(key == kKeyTab);
            return;
        case kKeyEnter:
            user.Enter();
            return;
        case kKeyEscape:
            // Without a Cancel button Escape closes the window (mrCancel), as its close box.
            if (form_.CancelButton() != nullptr) {
                user.Escape();
            } else {
                form_.Close();
            }
            return;
        // These switch pages even while an edit has the focus, since text is edited only at its
        // end and there is no caret to move within it.
        case kKeyLeft:
        case kKeyRight:
        case kKeyCtrlPageUp:
        case kKeyCtrlPageDown:
            SwitchPage(key == kKeyRight || key == kKeyCtrlPageDown);
            return;
        case kKeyUp:
        case kKeyDown: {
            const int step = key == kKeyDown ? 1 : -1;
            if (auto* spin = dynamic_cast<vcl::TSpinEdit*>(focused)) {
                step > 0 ? spin->StepDown() : spin->StepUp();  // Up raises the value
            } else if (auto* group = dynamic_cast<vcl::TRadioGroup*>(focused)) {
                // The range check makes Up on the first item and Down on the last do nothing. From
                // ItemIndex -1 Down gives 0, the first item; the list and the combo below work the
                // same way.
                const int next = group->ItemIndex() + step;
                if (next >= 0 && next < group->Items()->Count()) {
                    group->SetItemIndex(next);
                }
            } else if (auto* list = dynamic_cast<vcl::TListBox*>(focused)) {
                const int next = list->ItemIndex() + step;
                if (next >= 0 && next < list->Items()->Count()) {
                    list->ClickItem(next);
                }
            } else if (combo != nullptr) {
                const int next = combo->ItemIndex() + step;
                if (next >= 0 && next < combo->Items()->Count()) {
                    combo->SelectItem(next);
                }
            }
            return;
        }
        case kKeyBackspace:
            // One of the two casts succeeded, so focused is not null here, and the test for empty
            // text must come before pop_back, which needs a character to remove.
            if ((edit != nullptr || combo != nullptr) && !focused->Text().empty()) {
                std::string text = focused->Text();
                text.pop_back();
                focused->SetText(text);
            }
            return;
        default:
            break;
    }
    // In an edit or combo the space matches neither cast and goes on to be typed below.
    if (key == ' ') {
        if (auto* check = dynamic_cast<vcl::TCheckBox*>(focused)) {
            check->Toggle();
            return;
        }
        if (auto* button = dynamic_cast<vcl::TButton*>(focused)) {
            button->Click();
            return;
        }
    }
    // Printable ASCII alone, 0x20 to 0x7e, is appended to the text; other codes that reach this
    // point are ignored.
    if (key >= 0x20 && key < 0x7f && (edit != nullptr || combo != nullptr)) {
        focused->SetText(focused->Text() + static_cast<char>(key));
    }
}

}  // namespace designer
