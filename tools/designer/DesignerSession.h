// The terminal form designer as a model: one form (or data module) being designed, its
// component tree, the component palette and the Object Inspector, with the keys that
// drive them and the text screen that shows them. The ncurses program (DesignerMain.cpp)
// only turns key presses into Key codes, hands them to HandleKey and draws what Render
// returns; tests drive the same session, so what a test sees is what a person sees.
//
// Panes: the component tree (the root, then each component under its parent control,
// non-visual components under the root), the Object Inspector (properties or events of
// the selected component) and the palette (pages and their classes). Tab moves between
// them; Ctrl-F shows the form view instead of the tree and the inspector. The collection editor lists a
// collection's items in the same way. A prompt (a line of typed text) or a list (a drop-down value list, the
// verbs of a component editor) takes the keys while it shows. Every change first keeps the form as it was
// (its binary form) so that Ctrl-Z can put it back.
//
// A form file is outside input: a file that does not read leaves the session as it was
// and shows the reader's message. Saving writes a new file beside the old one and
// renames it over the old one, so a failed save never leaves half a form behind.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "DesignerRun.h"
#include "ide/FormDesigner.h"
#include "ide/ObjectInspector.h"
#include "vcl/Forms.h"
#include "vcl/Streaming.h"

namespace designer {

// Keys: characters are their own code (control keys as Ctrl('s')); the others below.
enum Key : int {
    kKeyUp = 0x1000,
    kKeyDown,
    kKeyLeft,
    kKeyRight,
    kKeyHome,
    kKeyEnd,
    kKeyPageUp,
    kKeyPageDown,
    kKeyEnter,
    kKeyEscape,
    kKeyTab,
    kKeyBackTab,
    kKeyBackspace,
    kKeyDelete,
    kKeyShiftUp,
    kKeyShiftDown,
    kKeyF2,
    kKeyF4,
    kKeyF10,
    kKeyF9,
    kKeyCtrlPageUp,
    kKeyCtrlPageDown,
};
constexpr int Ctrl(char c) {
    return c & 0x1f;
}

enum class Pane { Tree, Inspector, Palette };

// A part of the screen drawn in reverse video (the focused pane's cursor row).
struct Span {
    int row = 0;
    int col = 0;
    int width = 0;
};

struct Screen {
    std::vector<std::string> lines;  // exactly height lines of exactly width bytes (ASCII)
    std::vector<Span> reverse;
};

// One line of the component tree.
struct TreeItem {
    vcl::TComponent* component = nullptr;
    int depth = 0;
};

class Session {
  public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // A new, empty form named Form1 that saves to fileName ("" asks on save).
    void New(const std::string& fileName);
    // Reads a form file (text or binary). False, with the reader's message in Status(),
    // when it does not read; the session is then unchanged.
    bool Open(const std::string& fileName);
    // Writes the form to its file in the current format. False (message in Status())
    // on failure; the old file is then untouched.
    bool Save();
    bool SaveAs(const std::string& fileName);

    void HandleKey(int key);
    Screen Render(int width, int height) const;

    // State, for the screen and for tests.
    vcl::TComponent* Root() const { return root_.get(); }
    ide::TFormDesigner& Designer() const { return *designer_; }
    ide::TObjectInspector& Inspector() const { return *inspector_; }
    Pane Focus() const { return focus_; }
    const std::string& FileName() const { return fileName_; }
    // The class name the saved form gives its root.
    std::string FormClassName() const;
    vcl::TFormFormat Format() const { return format_; }
    void SetFormat(vcl::TFormFormat format) { format_ = format; }
    bool Modified() const { return modified_; }
    bool QuitRequested() const { return quit_; }
    const std::string& Status() const { return status_; }
    void SetStatus(const std::string& text) { status_ = text; }
    std::vector<TreeItem> Tree() const;
    vcl::TComponent* Selected() const;
    void Select(vcl::TComponent* component);
    // The tree's cursor: the component selected last (Shift-Up/Down add components to
    // the selection and move it).
    vcl::TComponent* Cursor() const;
    bool ShowingEvents() const { return showEvents_; }
    // The form view (Ctrl-F): the form's controls drawn where they are, in place of the
    // tree and the inspector; arrows move the selected control, Tab selects the next.
    bool ShowingForm() const { return formView_; }
    // The Object Inspector's visible rows (properties or events), sub-rows after theirs.
    std::vector<ide::TInspectorRow*> Rows() const;
    ide::TInspectorRow* CurrentRow() const;
    int RowIndex() const { return rowIndex_; }
    int PalettePage() const { return pageIndex_; }
    int PaletteClass() const { return classIndex_; }
    // A prompt or a list is showing.
    bool Prompting() const { return prompt_.active; }
    const std::string& PromptText() const { return prompt_.text; }
    bool Listing() const { return list_.active; }
    const std::vector<std::string>& ListItems() const { return list_.items; }
    int ListIndex() const { return list_.index; }
    size_t UndoDepth() const { return undo_.size(); }

    // The value text a row shows: passwords never show.
    static std::string ShownValue(const ide::TInspectorRow& row);

    // A line command (README.md, "Line commands"): what follows "ok" in its answer (the
    // lines of a list after the first line). A command that fails throws, with the reason.
    std::string Command(const std::string& line);

    // Run mode: the form's datasets open in a copy of the form read as at run time (not
    // designed, so stored Connected and Active apply), each shown in a grid; Escape
    // goes back to the design. The design is taken down while the copy runs (components
    // find each other by name in the whole process) and read back from its bytes after.
    // False, with the reason on the status line and the design as it was, when the copy
    // does not open.
    bool StartRun();
    void StopRun();
    bool Running() const { return run_ != nullptr; }
    // The running copy's datasets as text: each dataset's name, its columns and at most
    // rows records (StartRun first).
    std::vector<std::string> RunText(int rows) const;

  private:
    struct Prompt {
        bool active = false;
        std::string title;
        std::string text;
        bool secret = false;
        std::function<void(const std::string&)> accept;
    };
    struct List {
        bool active = false;
        std::string title;
        std::vector<std::string> items;
        int index = 0;
        std::function<void(int)> accept;
    };

    void Adopt(vcl::ComponentPtr<vcl::TComponent> root);
    // Reads bytes as the new root in place of the current one, which goes first:
    // components that find each other by name in the whole process (a dataset its
    // database by DatabaseName) must find the new form's, not the old form's, which
    // would unbind them as it goes. Bytes that do not read leave the current form, read
    // back from its own bytes, and the reader's error passes on.
    void Replace(const std::string& bytes);
    vcl::ComponentPtr<vcl::TComponent> ReadRoot(const std::string& bytes) const;
    // The form as the writer writes it, in this format (with the file's root class name).
    std::string WrittenForm(vcl::TFormFormat format) const;
    std::string FormBytes() const;
    // Runs a change of the form: keeps the form for undo first, drops that again when
    // the change fails (its message goes to the status line).
    // An editor's change (a verb, an ellipsis button) counts only when the editor told
    // the designer (Modified); the session's own changes always count.
    // True when the change went through.
    bool Change(const std::string& what, const std::function<void()>& change, bool always = true);
    // The IDE's collection editor: the items of a collection in a list, with an entry
    // that adds one; choosing an item puts it into the Object Inspector.
    void ShowCollection(vcl::TComponent* component, vcl::TCollection* collection,
                        const std::string& property);
    std::string SelectionName() const;
    void Undo();
    void AfterChange();
    void ClampCursors();

    void KeyPrompt(int key);
    void KeyList(int key);
    void KeyTree(int key);
    void KeyInspector(int key);
    void KeyPalette(int key);
    void KeyFormView(int key);
    void StartPrompt(const std::string& title, const std::string& text, bool secret,
                     std::function<void(const std::string&)> accept);
    void StartList(const std::string& title, std::vector<std::string> items, int index,
                   std::function<void(int)> accept);

    void PlaceSelectedClass();
    void DeleteSelected();
    void RenameSelected();
    void ShowVerbs();
    void EditRowText(const std::string& initial);
    void DropDownRow();

    void DrawTree(Screen& s, int top, int left, int width, int height) const;
    void DrawInspector(Screen& s, int top, int left, int width, int height) const;
    void DrawPalette(Screen& s, int top, int left, int width, int height) const;
    void DrawList(Screen& s, int width, int height) const;
    void DrawFormView(Screen& s, int top, int left, int width, int height) const;

    // The running copy (StartRun), its design's bytes and the selection's name.
    std::unique_ptr<RunView> run_;
    std::string runDesign_;
    std::string runSelected_;
    // Declared in this order so that the designer and inspector go before the root.
    vcl::ComponentPtr<vcl::TComponent> root_;
    std::unique_ptr<ide::TFormDesigner> designer_;
    std::unique_ptr<ide::TObjectInspector> inspector_;
    std::string fileName_;
    vcl::TFormFormat format_ = vcl::TFormFormat::Text;
    bool modified_ = false;
    bool quit_ = false;
    bool quitWarned_ = false;
    std::string status_;
    Pane focus_ = Pane::Tree;
    bool showEvents_ = false;
    bool formView_ = false;
    int rowIndex_ = 0;
    int pageIndex_ = 0;
    int classIndex_ = 0;
    Prompt prompt_;
    List list_;
    std::vector<std::string> undo_;  // the form before each change, last on top
    ide::TCollectionEditorHook previousHook_;
    // The class a form file names for its root when no such class is registered (the
    // form's own class, TForm1): the form is designed as a plain form and saved under
    // that class name again.
    std::string formClassName_;
    std::string itemLabel_;
    vcl::TComponent* cursor_ = nullptr;  // "Table1.Params[0]" while a collection item is inspected
};

// The application's hooks while the designer runs (a program installs them with
// vcl::Application().SetHooks): what an editor's message box or an exception reports goes
// to the session's status line instead of the terminal under the screen; message boxes
// answer their default button; modal forms run in the modal runner and file dialogs ask
// the path asker (the screen sets both), else they are cancelled and say so.
class TerminalHooks : public vcl::TApplicationHooks {
  public:
    explicit TerminalHooks(Session& session) : session_(session) {}
    int MessageBox(const std::string& text, const std::string& caption, int flags) override;
    void ShowException(const std::string& className, const std::string& message) override;
    vcl::TModalResult ShowModal(vcl::TCustomForm& form) override;
    // A database's login in run mode: the password asker (SetPasswordAsker) reads the
    // password unseen; without one the login is cancelled.
    bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password) override;
    // Asks for a password with this prompt; false when cancelled.
    using PasswordAsker = std::function<bool(const std::string& prompt, std::string& password)>;
    void SetPasswordAsker(PasswordAsker asker) { asker_ = std::move(asker); }
    bool ExecuteDialog(vcl::TCommonDialog& dialog) override;
    // The terminal's modal loop (DialogView drawn and fed keys until the form has a
    // ModalResult) and its prompt for a file dialog's path (prompt, the path in and out;
    // false when cancelled). Without them (line commands) dialogs are cancelled.
    using ModalRunner = std::function<vcl::TModalResult(vcl::TCustomForm& form)>;
    void SetModalRunner(ModalRunner runner) { runner_ = std::move(runner); }
    using PathAsker = std::function<bool(const std::string& prompt, std::string& path)>;
    void SetPathAsker(PathAsker asker) { pathAsker_ = std::move(asker); }

  private:
    Session& session_;
    PasswordAsker asker_;
    ModalRunner runner_;
    PathAsker pathAsker_;
};

// Reads line commands from in and answers each on out ("ok ..." or "error: ..."), the
// commands after a failed one still running; stops at "quit" or the end of the input.
// 0 when every command succeeded, else 1.
int RunLineCommands(Session& session, std::istream& in, std::ostream& out);

}  // namespace designer
