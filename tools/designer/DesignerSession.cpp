// The designer session: keys, panes and the text screen of the terminal form designer
// (see DesignerSession.h for the model and its keys).
#include "DesignerSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ide/Packages.h"
#include "vcl/Connection.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/Form.h"

namespace designer {

namespace {

using vcl::TComponent;

// The form view's scale.
constexpr int kColumnPixels = 8;
constexpr int kRowPixels = 16;

// The casts to unsigned char are needed because tolower is undefined for negative values, which
// plain char may hold. The inspector uses this to find password rows, so "LoginPassword" and
// "PASSWORD" both match "password".
bool ContainsNoCase(const std::string& text, const std::string& part) {
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// Text cut or padded to exactly width bytes; bytes outside printable ASCII show as '?',
// so the screen's columns stay where they are.
std::string Fit(const std::string& text, int width) {
    std::string out;
    out.reserve(static_cast<size_t>(std::max(width, 0)));
    for (char c : text) {
        // Reached at once when width is zero or negative, which gives an empty text.
        if (static_cast<int>(out.size()) >= width) {
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u >= 32 && u < 127 ? c : '?');
    }
    out.resize(static_cast<size_t>(std::max(width, 0)), ' ');
    return out;
}

// Overwrites part of a screen line and never changes its length, so what stands to the right keeps
// its column. A row off the screen or a start past the line's end draws nothing.
void Put(Screen& s, int row, int col, const std::string& text, int width) {
    if (row < 0 || row >= static_cast<int>(s.lines.size()) || width <= 0) {
        return;
    }
    std::string& line = s.lines[static_cast<size_t>(row)];
    if (col >= static_cast<int>(line.size())) {
        return;
    }
    // The text is cut at the line's end: on a line of 80 columns, 20 characters from column 70
    // become 10.
    width = std::min(width, static_cast<int>(line.size()) - col);
    line.replace(static_cast<size_t>(col), static_cast<size_t>(width), Fit(text, width));
}

// The class named by a form file's root object: after the binary signature (and an
// optional prefix), or in the first "object Name: TClass" line of the text form. Empty
// when the bytes do not say.
std::string RootClassName(const std::string& bytes) {
    // The size is tested before memcmp, so a file shorter than the signature is never read past
    // its end; it is then tried as text.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), vcl::kFormSignature, 4) == 0) {
        size_t at = 4;
        // A byte whose high four bits are all set is the optional prefix and carries flags in its
        // low bits. Otherwise this byte is already the length of the class name.
        if (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xF0) == 0xF0) {
            if ((static_cast<unsigned char>(bytes[at]) & (1u << vcl::ffChildPos)) != 0) {
                return {};  // a child position before the name: leave it to the reader
            }
            ++at;
        }
        if (at >= bytes.size()) {
            return {};
        }
        const size_t length = static_cast<unsigned char>(bytes[at]);
        // The name is one length byte and that many characters. When the bytes end before the name
        // does, the answer is empty rather than half a name.
        return at + 1 + length <= bytes.size() ? bytes.substr(at + 1, length) : std::string{};
    }
    std::istringstream in(bytes);
    std::string keyword;
    std::string name;
    in >> keyword;
    // The stream skipped the blanks in front of the keyword; any other first word means this is no
    // text form.
    if (keyword != "object" && keyword != "inherited") {
        return {};
    }
    std::string rest;
    std::getline(in, rest);
    // Only the rest of the keyword's own line is searched, so a colon further down in a property
    // value cannot be taken for the root's. "object Form1: TForm1" gives TForm1, and a line
    // without a colon gives nothing.
    const size_t colon = rest.find(':');
    if (colon == std::string::npos) {
        return {};
    }
    std::string cls;
    for (size_t i = colon + 1; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        // Characters before the name are skipped while cls is empty; the first one after it that
        // cannot be part of an identifier ends it.
        if (std::isalnum(c) || c == '_') {
            cls.push_back(static_cast<char>(c));
        } else if (!cls.empty()) {
            break;
        }
    }
    return cls;
}

// A written form (binary or text) with its root object's class name replaced.
std::string WithRootClassName(std::string bytes, const std::string& className) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), vcl::kFormSignature, 4) == 0) {
        size_t at = 4;
        if (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xF0) == 0xF0) {
            ++at;
        }
        // The length is stored in one byte, so a class name of 256 characters or more is not put
        // in and the bytes stay as written.
        if (at < bytes.size() && className.size() < 256) {
            const size_t length = static_cast<unsigned char>(bytes[at]);
            // Length byte and name are replaced together, for the reader takes exactly as many
            // characters as the length says: 5 and TForm become 9 and TMainForm.
            bytes.replace(at, 1 + length, std::string(1, static_cast<char>(className.size())) + className);
        }
        return bytes;
    }
    const size_t colon = bytes.find(':');
    // The colon has to stand in the first line, the root's. Without any line break find returns
    // npos, the largest value, and the test still holds.
    if (colon == std::string::npos || colon > bytes.find('\n')) {
        return bytes;
    }
    size_t start = colon + 1;
    while (start < bytes.size() && bytes[start] == ' ') {
        ++start;
    }
    size_t end = start;
    while (end < bytes.size() &&
           (std::isalnum(static_cast<unsigned char>(bytes[end])) || bytes[end] == '_')) {
        ++end;
    }
    return bytes.replace(start, end - start, className);
}

bool SameName(TComponent* component, const std::string& name) {
    return component != nullptr && component->Name() == name;
}

// The component under which a component shows in the tree: its parent control when it
// has one on this form, else the root.
TComponent* TreeParent(TComponent* component, TComponent* root) {
    if (auto* control = dynamic_cast<vcl::TControl*>(component)) {
        vcl::TWinControl* parent = control->Parent();
        // A parent that is neither the form nor owned by it has no line in the tree. The component
        // then goes under the root, as otherwise Tree would never reach it.
        if (parent != nullptr && parent != component && (parent == root || parent->Owner() == root)) {
            return parent;
        }
    }
    return root;
}

// A visible inspector row and its full name, such as Font.Size. The row belongs to the inspector
// and goes when the rows are built again; the path can be kept beyond that, and AfterChange relies
// on it.
struct RowPath {
    ide::TInspectorRow* row;
    std::string path;
};

// A row comes before its sub-rows, and sub-rows come only under an expanded row. The position in
// out is therefore the line on which the row shows, which is what rowIndex_ counts.
void Flatten(const std::vector<std::unique_ptr<ide::TInspectorRow>>& rows, const std::string& prefix,
             std::vector<RowPath>& out) {
    for (const auto& row : rows) {
        const std::string path = prefix.empty() ? row->Name() : prefix + "." + row->Name();
        out.push_back({row.get(), path});
        if (row->Expanded()) {
            Flatten(row->Children(), path, out);
        }
    }
}

// The first visible line of a list of count lines shown in height lines with the
// cursor at index.
int ScrollTop(int index, int count, int height) {
    if (height <= 0 || count <= height) {
        return 0;
    }
    // The list scrolls just far enough to hold the cursor on the last line: index 12 in 10 lines
    // of 30 entries starts at 3. The clamp keeps the start within the list even when the index is
    // outside it.
    return std::clamp(index - height + 1, 0, count - height);
}

// Writes bytes to fileName through a new file in the same folder that then replaces it.
void WriteFileReplacing(const std::string& fileName, const std::string& bytes) {
    namespace fs = std::filesystem;
    const fs::path target(fileName);
    // The new file has to be in the target's own folder, because rename cannot move a file from
    // one file system to another.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp writes the name it chose into the buffer, which is why the pattern was copied to a
    // writable array with a closing zero.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw vcl::Exception("Cannot create a file in " + folder.string() + ": " + std::strerror(errno));
    }
    const std::string temp(name.data());
    size_t written = 0;
    bool ok = true;
    while (written < bytes.size()) {
        // One write may take only part of the bytes, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Kept now, because the calls that follow may change errno before the message is made.
    const int error = ok ? 0 : errno;
    // The contents go to the disk before the rename, so that a crash cannot leave the form's name
    // on a file whose data never arrived.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
    }
    // The new file gets the old one's permissions (a new form: rw-r--r--).
    struct stat old {};
    ::fchmod(fd, ::stat(fileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    // Some file systems report a failed write only at close, so its result counts as well.
    if (::close(fd) != 0) {
        ok = false;
    }
    // The rename runs only when every step before it succeeded, and it puts the new file in place
    // in one step. Up to then the old form is untouched; after a failure only the temporary file
    // is removed.
    if (!ok || std::rename(temp.c_str(), fileName.c_str()) != 0) {
        const int why = error != 0 ? error : errno;
        ::unlink(temp.c_str());
        throw vcl::Exception("Cannot write " + fileName + ": " + std::strerror(why));
    }
}

}  // namespace

// New comes first so that root_, designer_ and inspector_ exist before the hook can be called. The
// hook keeps this, so the session must stay at its address; the hook it replaces is kept for the
// destructor.
Session::Session() {
    New("");
    previousHook_ = ide::SetCollectionEditorHook(
        [this](ide::IDesigner*, TComponent* component, vcl::TCollection* collection,
               const std::string& property) { ShowCollection(component, collection, property); });
}

// Without this the process-wide hook would go on calling a destroyed session. Sessions that
// overlap must end in the reverse order of their start, or an old hook comes back too early.
Session::~Session() {
    ide::SetCollectionEditorHook(std::move(previousHook_));
}

// Lets the user pick an item of a collection, or add one, in the pop-up list. The choice becomes
// the designer's selection, so the inspector then shows the item's properties in place of a
// component's.
void Session::ShowCollection(TComponent* component, vcl::TCollection* collection,
                             const std::string& property) {
    std::vector<std::string> items;
    for (int i = 0; i < collection->Count(); ++i) {
        items.push_back(std::to_string(i) + " - " + collection->Items(i)->DisplayName());
    }
    items.push_back("(add an item)");
    const std::string name = component->Name();
    StartList("Editing " + name + "." + property, items, 0, [this, name, property](int index) {
        // The component is found again by name: the list may outlive an undo.
        TComponent* c = designer_->GetComponent(name);
        auto* coll =
            c != nullptr ? dynamic_cast<vcl::TCollection*>(vcl::GetObjectProp(c, property)) : nullptr;
        // The component may be gone, or the property may no longer hold a collection, by the time
        // an entry is chosen.
        if (coll == nullptr) {
            return;
        }
        // The last entry has the index that follows the items: with 3 items, 0 to 2 select one and
        // 3 adds one.
        if (index == coll->Count()) {
            Change("Added an item to " + name + "." + property, [&] { coll->Add(); });
            // When Add threw, Change has already caught it and shown the message. The index then
            // falls on the old last item, or on -1 for an empty collection, which the next test
            // drops.
            index = coll->Count() - 1;
        }
        if (index >= 0 && index < coll->Count()) {
            designer_->SetSelection({coll->Items(index)});
            // An item is no component and has no Name of its own, so the label for the inspector's
            // heading is made here, as in Columns[2]. Select and the tree clear it when the
            // selection moves on.
            itemLabel_ = name + "." + property + "[" + std::to_string(index) + "]";
            inspector_->Refresh();
            showEvents_ = false;
            rowIndex_ = 0;
            focus_ = Pane::Inspector;
        }
    });
}

std::string Session::SelectionName() const {
    const auto selection = designer_->Selection();
    if (selection.size() > 1) {
        return std::to_string(selection.size()) + " components";
    }
    // A selected object that is not a component is a collection item; Selected() would answer with
    // the form here, so the item's own label is used.
    if (!selection.empty() && dynamic_cast<TComponent*>(selection[0]) == nullptr) {
        return itemLabel_.empty() ? selection[0]->GetNamePath() : itemLabel_;
    }
    return Selected()->Name();
}

// Every new root comes in through here. The inspector was built on the designer and the designer
// on the root, so they are destroyed in that order and built in the opposite one. All component
// and row pointers from before are invalid afterwards.
void Session::Adopt(vcl::ComponentPtr<TComponent> root) {
    inspector_.reset();
    designer_.reset();
    root_ = std::move(root);
    designer_ = std::make_unique<ide::TFormDesigner>(root_.get());
    // Each change the designer reports marks the form as unsaved; callers that load a form clear
    // the flag after Adopt.
    designer_->SetOnModified([this] { modified_ = true; });
    // A form names the handlers of its program, which the designer has not.
    designer_->SetNamesHandlersItHasNot(true);
    inspector_ = std::make_unique<ide::TObjectInspector>(designer_.get());
    // Select refreshes the inspector, so it can only come after both objects exist.
    Select(root_.get());
}

// The flags and the undo list are reset after Adopt, when the new form is in place. format_ is
// left alone: a new form saves in the format chosen last.
void Session::New(const std::string& fileName) {
    vcl::ComponentPtr<TComponent> form(new vcl::TForm(nullptr));
    form->SetName("Form1");
    Adopt(std::move(form));
    formClassName_.clear();
    fileName_ = fileName;
    modified_ = false;
    undo_.clear();
    status_ = fileName.empty() ? "New form" : "New form; it saves to " + fileName;
}

// Puts another form in place of the current one and, when the new bytes do not read, brings the
// current one back from its own bytes and throws again. Even then it is a rebuilt form, so callers
// must find components again by name.
void Session::Replace(const std::string& bytes) {
    std::string current;
    try {
        current = root_ ? FormBytes() : std::string{};
    } catch (const std::exception&) {
        current.clear();
    }
    if (current.empty()) {
        // A form that does not write cannot be read back: it stays until the new one reads.
        Adopt(ReadRoot(bytes));
        return;
    }
    // The old form goes before the new one is read: both may have components of the same names,
    // and databases and datasets find each other by name in the whole process.
    inspector_.reset();
    designer_.reset();
    root_.reset();
    try {
        Adopt(ReadRoot(bytes));
    } catch (const std::exception&) {
        // Adopt is called a second time only here; rethrowing afterwards lets Open or Undo show
        // why the new bytes failed while a form is in place again.
        Adopt(ReadRoot(current));
        throw;
    }
}

vcl::ComponentPtr<TComponent> Session::ReadRoot(const std::string& bytes) const {
    vcl::TStringStream in(bytes);
    const std::string cls = RootClassName(bytes);
    // The class name could not be read ahead, so the reader is left to make the root itself from
    // the stream.
    if (cls.empty()) {
        return vcl::ComponentPtr<TComponent>(vcl::ReadForm(&in, nullptr));
    }
    // The root is made first and marked as designed, so that every component read is
    // designed while it loads (a stored Connected or Active acts as at design time). A
    // form of its own class (TForm1) is read into a plain form.
    const vcl::TClassInfo* info = vcl::GetClass(cls);
    vcl::ComponentPtr<TComponent> root(info != nullptr ? info->Create(nullptr) : new vcl::TForm(nullptr));
    root->SetDesigning(true);
    vcl::ReadForm(&in, root.get());
    return root;
}

// formClassName_ is filled only when the opened form's class is not registered here; the root is
// then a plain TForm, and its own class name would not be the one in the file.
std::string Session::FormClassName() const {
    return formClassName_.empty() ? root_->ClassName() : formClassName_;
}

// The bytes for the file: the root's class name is put back to the one the file had, so a form of
// class TForm1 edited as a TForm is saved as TForm1 again.
std::string Session::WrittenForm(vcl::TFormFormat format) const {
    vcl::TMemoryStream out;
    vcl::WriteForm(&out, root_.get(), format);
    const auto* data = static_cast<const char*>(out.Memory());
    std::string bytes(data, data + out.Size());
    return formClassName_.empty() ? bytes : WithRootClassName(std::move(bytes), formClassName_);
}

// The bytes for undo and for the run, in binary whatever format_ says and with the root's real
// class. They never go to the user's file, so the name kept in formClassName_ is not put in.
std::string Session::FormBytes() const {
    vcl::TMemoryStream out;
    vcl::WriteForm(&out, root_.get(), vcl::TFormFormat::Binary);
    const auto* data = static_cast<const char*>(out.Memory());
    return std::string(data, data + out.Size());
}

bool Session::Open(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        status_ = "Cannot open " + fileName + ": " + std::strerror(errno);
        return false;
    }
    // The whole file is read before anything is replaced; the same bytes then serve to load the
    // form, to tell its format and to find its class.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        Replace(bytes);
        vcl::TStringStream probe(bytes);
        format_ = vcl::IsBinaryForm(&probe) ? vcl::TFormFormat::Binary : vcl::TFormFormat::Text;
        const std::string cls = RootClassName(bytes);
        // A class that is not registered is remembered for saving; for a registered one the root
        // already has the right class and the field stays empty.
        formClassName_ = !cls.empty() && vcl::GetClass(cls) == nullptr ? cls : std::string{};
    } catch (const std::exception& e) {
        status_ = fileName + ": " + e.what();
        return false;
    }
    // Reached only when the form was read. After a failure the old form is back, and the file
    // name, the undo steps and the modified flag still belong to it.
    fileName_ = fileName;
    modified_ = false;
    undo_.clear();
    status_ = "Opened " + fileName;
    return true;
}

bool Session::Save() {
    if (fileName_.empty()) {
        // Without a file name the answer is false although nothing failed: the saving happens
        // later, when the prompt is accepted.
        StartPrompt("Save as", "", false, [this](const std::string& name) { SaveAs(name); });
        return false;
    }
    return SaveAs(fileName_);
}

bool Session::SaveAs(const std::string& fileName) {
    if (fileName.empty()) {
        status_ = "No file name";
        return false;
    }
    try {
        // The form is turned into bytes before the file is touched, so a form that cannot be
        // written leaves the old file as it was.
        WriteFileReplacing(fileName, WrittenForm(format_));
    } catch (const std::exception& e) {
        status_ = e.what();
        return false;
    }
    // Name and flag change only after the write succeeded. The undo list stays, so changes made
    // before a save can still be undone.
    fileName_ = fileName;
    modified_ = false;
    status_ = "Saved " + fileName + (format_ == vcl::TFormFormat::Binary ? " (binary)" : " (text)");
    return true;
}

// Lists the form depth first, each component right after the one it shows under. With Button1 on
// Panel1 the result is Form1 at depth 0, Panel1 at 1, Button1 at 2. Drawing, keys and deletion all
// count lines by this order.
std::vector<TreeItem> Session::Tree() const {
    std::vector<TreeItem> items;
    TComponent* root = root_.get();
    items.push_back({root, 0});
    std::function<void(TComponent*, int)> add = [&](TComponent* parent, int depth) {
        for (int i = 0; i < root->ComponentCount(); ++i) {
            TComponent* c = root->Components(i);
            // Every level goes through all the root's components, so those under one parent keep
            // the order in which the root lists them.
            if (TreeParent(c, root) == parent) {
                items.push_back({c, depth});
                add(c, depth + 1);
            }
        }
    };
    add(root, 1);
    return items;
}

// The first component of the selection, or the form when nothing or only a collection item is
// selected. Callers therefore need no null test while a form is loaded; during a run there is no
// designer to ask.
TComponent* Session::Selected() const {
    for (vcl::TPersistent* p : designer_->Selection()) {
        if (auto* c = dynamic_cast<TComponent*>(p)) {
            return c;
        }
    }
    return root_.get();
}

// cursor_ may point to a component that a verb, a deletion or an undo has destroyed. It is only
// compared with the addresses in the tree and used when found there; otherwise the cursor falls
// back to the selection.
TComponent* Session::Cursor() const {
    for (const TreeItem& item : Tree()) {
        if (item.component == cursor_) {
            return cursor_;
        }
    }
    return Selected();
}

// Cursor, designer selection and inspector change together here. The inspector refreshes after the
// designer has its new selection, and the row cursor starts at the top because the rows are
// different ones.
void Session::Select(TComponent* component) {
    cursor_ = component;
    designer_->SelectComponent(component);
    itemLabel_.clear();
    inspector_->Refresh();
    rowIndex_ = 0;
}

// The visible rows of the tab being shown, in the order of their lines. The pointers belong to the
// inspector and must not be kept over a refresh.
std::vector<ide::TInspectorRow*> Session::Rows() const {
    std::vector<RowPath> paths;
    Flatten(showEvents_ ? inspector_->Events() : inspector_->Properties(), "", paths);
    std::vector<ide::TInspectorRow*> rows;
    for (const RowPath& p : paths) {
        rows.push_back(p.row);
    }
    return rows;
}

// Null when the tab has no rows or the cursor is past them, so callers test it before use.
ide::TInspectorRow* Session::CurrentRow() const {
    const auto rows = Rows();
    return rowIndex_ >= 0 && rowIndex_ < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(rowIndex_)]
                                                                       : nullptr;
}

std::string Session::ShownValue(const ide::TInspectorRow& row) {
    std::string value = row.Value();
    // The stars have a fixed number, so they show that a password is set but not how long it is;
    // an empty one shows as empty.
    if (ContainsNoCase(row.Name(), "password")) {
        return value.empty() ? std::string{} : std::string("***");
    }
    return value;
}

// Edits go through here to get their undo step, message and refreshed inspector. The form's bytes
// are taken before the change and kept only if it succeeds; an exception becomes the status text
// and the result false.
bool Session::Change(const std::string& what, const std::function<void()>& change, bool always) {
    const int modifiedBefore = designer_->ModifiedCount();
    std::string before;
    try {
        before = FormBytes();
    } catch (const std::exception&) {
        before.clear();  // a form that does not write cannot be undone to
    }
    try {
        change();
        // With always false, an edit that the designer did not count, such as a cancelled dialog,
        // leaves no undo step, does not mark the form and keeps the status text.
        if (!always && designer_->ModifiedCount() == modifiedBefore) {
            AfterChange();
            return true;  // the editor changed nothing
        }
        if (!before.empty()) {
            undo_.push_back(std::move(before));
            // A hundred steps are kept, each a whole form; the next one pushes out the oldest.
            if (undo_.size() > 100) {
                undo_.erase(undo_.begin());
            }
        }
        modified_ = true;
        status_ = what;
    } catch (const std::exception& e) {
        status_ = e.what();
        AfterChange();
        return false;
    }
    AfterChange();
    return true;
}

void Session::AfterChange() {
    // Rows are built again from the components; expanded rows stay expanded.
    std::vector<RowPath> paths;
    // Expanded rows are remembered by path, since the row objects themselves do not survive the
    // refresh.
    Flatten(inspector_->Properties(), "", paths);
    std::vector<std::string> expanded;
    for (const RowPath& p : paths) {
        if (p.row->Expanded()) {
            expanded.push_back(p.path);
        }
    }
    inspector_->Refresh();
    // The paths have outer rows before inner ones, and they must be opened in that order: the row
    // Font.Style can be found only once Font is expanded.
    for (const std::string& path : expanded) {
        if (ide::TInspectorRow* row = inspector_->Row(path)) {
            try {
                row->Expand();
            } catch (const std::exception&) {
                // a row that no longer expands stays closed
            }
        }
    }
    // The new rows may be fewer than the old ones, so the cursor is brought back into range last.
    ClampCursors();
}

// The upper bounds never go below 0, as std::clamp needs a range that is not reversed; for an
// empty list the index is 0. The page is settled before the class, because the page decides how
// many classes there are.
void Session::ClampCursors() {
    const int count = static_cast<int>(Rows().size());
    rowIndex_ = std::clamp(rowIndex_, 0, std::max(count - 1, 0));
    const auto palette = ide::Palette();
    pageIndex_ = std::clamp(pageIndex_, 0, std::max(static_cast<int>(palette.size()) - 1, 0));
    const int classes =
        palette.empty() ? 0 : static_cast<int>(palette[static_cast<size_t>(pageIndex_)].classes.size());
    classIndex_ = std::clamp(classIndex_, 0, std::max(classes - 1, 0));
}

void Session::Undo() {
    if (undo_.empty()) {
        status_ = "Nothing to undo";
        return;
    }
    // The selection is kept as a name, since Replace destroys every component and builds new ones.
    const std::string selected = Selected()->Name();
    try {
        Replace(undo_.back());
        // Removed only after Replace is done: it reads from this very element, and a step that
        // could not be restored stays in the list.
        undo_.pop_back();
    } catch (const std::exception& e) {
        status_ = std::string("Cannot undo: ") + e.what();
        return;
    }
    // When the undone form has no component of that name, the form itself stays selected, as Adopt
    // left it.
    if (TComponent* c = designer_->GetComponent(selected)) {
        Select(c);
    }
    // Set even if the undo leads back to the saved state; saved and restored forms are not
    // compared.
    modified_ = true;
    status_ = "Undone";
    ClampCursors();
}

// Swaps the design for a running copy. The design is kept as bytes, read once to take off its
// handlers, written again, and read a second time as a run-time form for RunView. When any step
// fails, the design is rebuilt and the error stays in the status line.
bool Session::StartRun() {
    if (run_) {
        return true;
    }
    std::string bytes;
    try {
        // Taken while the design still exists: these bytes are the only way back to it, both after
        // a failure and after the run.
        bytes = FormBytes();
    } catch (const std::exception& e) {
        status_ = std::string("Cannot run: ") + e.what();
        return false;
    }
    const std::string selected = Selected()->Name();
    // The design goes first: the copy's components have the design's names, and the
    // databases and datasets find each other by name in the whole process.
    inspector_.reset();
    // The designer refers to the root and the inspector to the designer, hence this order, the
    // same as in Adopt.
    designer_.reset();
    root_.reset();
    try {
        // The design names handlers of the program that will run the form, which the
        // designer has not: the copy runs without them (a database then asks for its
        // password in the terminal).
        std::string runBytes;
        {
            vcl::ComponentPtr<TComponent> unbound = ReadRoot(bytes);
            // The root is added by hand because it is not among its own components, and a form has
            // events of its own to clear.
            std::vector<TComponent*> all{unbound.get()};
            for (int i = 0; i < unbound->ComponentCount(); ++i) {
                all.push_back(unbound->Components(i));
            }
            for (TComponent* c : all) {
                // A database logs in even when a stored Active opens it while the copy loads.
                if (auto* connection = dynamic_cast<vcl::TCustomConnection*>(c)) {
                    connection->SetLoginPrompt(true);
                }
                for (const vcl::TPropInfo* prop : vcl::GetPropList(c)) {
                    // Only event properties that are bound are touched; everything else goes into
                    // the copy as designed.
                    if (prop->Kind() == vcl::tkMethod && prop->HasMethod(c)) {
                        prop->ClearMethod(c);
                    }
                }
            }
            // The cleaned form is written out inside this block so that its components are
            // destroyed at the block's end, before a copy with the same names is made.
            vcl::TMemoryStream out;
            vcl::WriteForm(&out, unbound.get(), vcl::TFormFormat::Binary);
            const auto* data = static_cast<const char*>(out.Memory());
            runBytes.assign(data, data + out.Size());
        }
        vcl::TStringStream in(runBytes);
        const vcl::TClassInfo* info = vcl::GetClass(RootClassName(runBytes));
        // The class is chosen as in ReadRoot, with TForm for an unknown one, but the root is not
        // marked as designed: this copy loads as at run time.
        vcl::ComponentPtr<TComponent> copy(info != nullptr ? info->Create(nullptr) : new vcl::TForm(nullptr));
        vcl::ReadForm(&in, copy.get());
        // The RunView logs in and opens the datasets while it is built. If that throws, run_ stays
        // empty and the branch below restores the design.
        run_ = std::make_unique<RunView>(std::move(copy));
    } catch (const std::exception& e) {
        run_.reset();
        status_ = std::string("Run: ") + e.what();
    }
    if (!run_) {
        // Adopt and Select do not write status_, so the error text set above is still there for
        // the user.
        Adopt(ReadRoot(bytes));
        if (TComponent* c = designer_->GetComponent(selected)) {
            Select(c);
        }
        ClampCursors();
        return false;
    }
    // During the run root_, designer_ and inspector_ are empty, so HandleKey and Render ask for
    // run_ before they use any of them. File name, undo steps and the modified flag wait
    // unchanged.
    runDesign_ = std::move(bytes);
    runSelected_ = selected;
    status_ = "Running: Esc goes back to the design";
    return true;
}

void Session::StopRun() {
    if (!run_) {
        return;
    }
    // The copy goes first, for the design about to be read has components of the same names.
    run_.reset();
    // The design comes back from the bytes taken at the start, so nothing that happened to the
    // copy's components gets into it.
    Adopt(ReadRoot(runDesign_));
    if (TComponent* c = designer_->GetComponent(runSelected_)) {
        Select(c);
    }
    runDesign_.clear();
    ClampCursors();
    status_ = "Back to the design";
}

std::vector<std::string> Session::RunText(int rows) const {
    return run_ ? run_->Text(rows) : std::vector<std::string>{};
}

// ---------------------------------------------------------------------------------------
// Keys

void Session::StartPrompt(const std::string& title, const std::string& text, bool secret,
                          std::function<void(const std::string&)> accept) {
    prompt_ = Prompt{true, title, text, secret, std::move(accept)};
}

void Session::StartList(const std::string& title, std::vector<std::string> items, int index,
                        std::function<void(int)> accept) {
    // An empty list never opens. KeyList and DrawList can therefore count on at least one entry
    // and a valid index.
    if (items.empty()) {
        status_ = title + ": nothing to choose";
        return;
    }
    list_ = List{true, title, std::move(items), std::clamp(index, 0, 0), std::move(accept)};
    // The index is set here because items has been moved into list_ and its own size can no longer
    // be used. The line above gives 0 until then.
    list_.index = std::clamp(index, 0, static_cast<int>(list_.items.size()) - 1);
}

// The first taker of a key wins: the run, then an open prompt, then an open list, then Tab in the
// form view, then the keys valid everywhere, and last the form view or the pane with the focus.
void Session::HandleKey(int key) {
    if (run_) {
        try {
            if (!run_->HandleKey(key)) {
                StopRun();
            }
        } catch (const std::exception& e) {
            status_ = e.what();
        }
        return;
    }
    // The warning about unsaved changes holds only for the very next key. These four keys share
    // the one flag, and any other key takes the warning back.
    if (key != Ctrl('q') && key != kKeyF10 && key != Ctrl('n') && key != Ctrl('o')) {
        quitWarned_ = false;
    }
    if (prompt_.active) {
        KeyPrompt(key);
        return;
    }
    if (list_.active) {
        KeyList(key);
        return;
    }
    auto confirmDiscard = [this](const std::string& what) {
        // The first press on a changed form only warns, the second goes through; an unchanged form
        // passes at once.
        if (modified_ && !quitWarned_) {
            quitWarned_ = true;
            status_ = "The form has unsaved changes: press again to " + what;
            return false;
        }
        quitWarned_ = false;
        return true;
    };
    // Tested before the switch, where Tab would move the focus between the panes.
    if (formView_ && (key == kKeyTab || key == kKeyBackTab)) {
        KeyFormView(key);  // in the form view Tab goes from control to control
        return;
    }
    switch (key) {
        case kKeyTab:
            focus_ = focus_ == Pane::Tree        ? Pane::Inspector
                     : focus_ == Pane::Inspector ? Pane::Palette
                                                 : Pane::Tree;
            return;
        case kKeyBackTab:
            focus_ = focus_ == Pane::Tree        ? Pane::Palette
                     : focus_ == Pane::Inspector ? Pane::Tree
                                                 : Pane::Inspector;
            return;
        case Ctrl('s'):
            Save();
            return;
        case Ctrl('w'):
            StartPrompt("Save as", fileName_, false, [this](const std::string& name) { SaveAs(name); });
            return;
        case Ctrl('o'):
            if (confirmDiscard("open another form")) {
                // Nothing is discarded yet: the current form stays until a name is entered and
                // that file reads.
                StartPrompt("Open", "", false, [this](const std::string& name) { Open(name); });
            }
            return;
        case Ctrl('n'):
            if (confirmDiscard("start a new form")) {
                New("");
            }
            return;
        case Ctrl('b'):
            // Changes only how the next save writes; the form does not count as modified by it.
            format_ = format_ == vcl::TFormFormat::Text ? vcl::TFormFormat::Binary : vcl::TFormFormat::Text;
            status_ = format_ == vcl::TFormFormat::Text ? "Saves as text" : "Saves as binary";
            return;
        case Ctrl('z'):
            Undo();
            return;
        case Ctrl('r'):
        case kKeyF9:
            StartRun();
            return;
        case Ctrl('f'):
            formView_ = !formView_;
            return;
        case Ctrl('q'):
        case kKeyF10:
            if (confirmDiscard("quit")) {
                quit_ = true;
            }
            return;
        default:
            break;
    }
    // While the form view shows, it gets all remaining keys, whichever pane has the focus.
    if (formView_) {
        KeyFormView(key);
        return;
    }
    switch (focus_) {
        case Pane::Tree:
            KeyTree(key);
            break;
        case Pane::Inspector:
            KeyInspector(key);
            break;
        case Pane::Palette:
            KeyPalette(key);
            break;
    }
}

void Session::KeyPrompt(int key) {
    if (key == kKeyEscape || key == Ctrl('g')) {
        prompt_ = Prompt{};
        status_ = "Cancelled";
    } else if (key == kKeyEnter) {
        // The prompt is taken out and closed before accept runs, since accept may open a prompt or
        // a list of its own, and closing afterwards would wipe it out.
        Prompt done = std::move(prompt_);
        prompt_ = Prompt{};
        done.accept(done.text);
    } else if (key == kKeyBackspace) {
        if (!prompt_.text.empty()) {
            prompt_.text.pop_back();
        }
    } else if (key == Ctrl('u')) {
        prompt_.text.clear();
    } else if (key >= 32 && key < 127) {
        prompt_.text.push_back(static_cast<char>(key));
    }
}

void Session::KeyList(int key) {
    const int count = static_cast<int>(list_.items.size());
    if (key == kKeyEscape || key == Ctrl('g')) {
        list_ = List{};
        status_ = "Cancelled";
    } else if (key == kKeyEnter) {
        // Closed before accept for the same reason as the prompt: choosing an entry may start
        // another list.
        List done = std::move(list_);
        list_ = List{};
        done.accept(done.index);
    } else if (key == kKeyUp) {
        list_.index = std::max(list_.index - 1, 0);
    } else if (key == kKeyDown) {
        list_.index = std::min(list_.index + 1, count - 1);
    } else if (key == kKeyHome || key == kKeyPageUp) {
        list_.index = 0;
    } else if (key == kKeyEnd || key == kKeyPageDown) {
        list_.index = count - 1;
    } else if (key >= 32 && key < 127) {
        // Jump to the next entry that starts with the letter.
        for (int step = 1; step <= count; ++step) {
            // The search starts after the current entry and wraps round, with the current one
            // last. In Align, Caption, Color the key c goes from Caption to Color, and pressed
            // again back to Caption.
            const int i = (list_.index + step) % count;
            const std::string& item = list_.items[static_cast<size_t>(i)];
            if (!item.empty() && std::tolower(static_cast<unsigned char>(item[0])) == std::tolower(key)) {
                list_.index = i;
                break;
            }
        }
    }
}

void Session::KeyTree(int key) {
    const auto items = Tree();
    const int count = static_cast<int>(items.size());
    int index = 0;
    for (int i = 0; i < count; ++i) {
        if (items[static_cast<size_t>(i)].component == Cursor()) {
            index = i;
        }
    }
    if (key == kKeyShiftUp || key == kKeyShiftDown) {
        // The selection grows by the component the cursor moves to (the form never joins
        // others: its properties are not theirs).
        const int to = std::clamp(index + (key == kKeyShiftUp ? -1 : 1), 1, std::max(count - 1, 1));
        if (to >= count || items[static_cast<size_t>(to)].component == root_.get()) {
            return;
        }
        TComponent* c = items[static_cast<size_t>(to)].component;
        std::vector<vcl::TPersistent*> selection;
        for (vcl::TPersistent* p : designer_->Selection()) {
            // The form is left out, and so is c, which is added once at the end; moving back over
            // a selected component therefore gives no duplicate.
            if (p != root_.get() && p != c) {
                selection.push_back(p);
            }
        }
        selection.push_back(c);
        designer_->SetSelection(selection);
        // The cursor is kept apart from the selection, because Selected() answers with the first
        // component of it and not with the one reached last.
        cursor_ = c;
        itemLabel_.clear();
        inspector_->Refresh();
        rowIndex_ = 0;
        status_ = std::to_string(selection.size()) + " components selected";
        return;
    }
    int next = index;
    switch (key) {
        case kKeyUp:
            next = index - 1;
            break;
        case kKeyDown:
            next = index + 1;
            break;
        case kKeyHome:
        case kKeyPageUp:
            next = 0;
            break;
        case kKeyEnd:
        case kKeyPageDown:
            next = count - 1;
            break;
        case kKeyDelete:
        case 'd':
            DeleteSelected();
            return;
        case kKeyF2:
        case 'r':
            RenameSelected();
            return;
        case 'v':
            ShowVerbs();
            return;
        case kKeyEnter: {
            // A double click: the component editor's Edit (its first verb), or the inspector.
            TComponent* c = Selected();
            auto editor = ide::GetComponentEditor(c, designer_.get());
            if (editor->GetVerbCount() > 0) {
                // The last argument false means that an editor which is closed without a change
                // adds no undo step.
                Change(
                    editor->GetVerb(0), [&] { editor->Edit(); }, false);
            } else {
                focus_ = Pane::Inspector;
            }
            return;
        }
        default:
            return;
    }
    next = std::clamp(next, 0, count - 1);
    // A move selects the one component under the cursor (also at either end, where it
    // ends a selection of several or of a collection item).
    const auto selection = designer_->Selection();
    if (next != index || selection.size() != 1 ||
        selection[0] != items[static_cast<size_t>(next)].component) {
        Select(items[static_cast<size_t>(next)].component);
    }
}

void Session::DeleteSelected() {
    // Every selected component of the form goes; the form itself stays.
    std::vector<std::string> names;
    for (vcl::TPersistent* p : designer_->Selection()) {
        auto* c = dynamic_cast<TComponent*>(p);
        // Collection items, the form and components with another owner are passed over; only
        // components the form owns can be deleted here.
        if (c != nullptr && c != root_.get() && c->Owner() == root_.get()) {
            // Names are kept instead of pointers, since freeing one component can take others with
            // it, as a container does with its controls.
            names.push_back(c->Name());
        }
    }
    if (names.empty()) {
        status_ = "The form itself cannot be deleted";
        return;
    }
    const auto items = Tree();
    TComponent* after = root_.get();
    for (size_t i = 1; i < items.size(); ++i) {
        if (items[i].component->Name() == names.front()) {
            after = items[i - 1].component;
        }
    }
    std::string what = "Deleted " + names.front();
    for (size_t i = 1; i < names.size(); ++i) {
        what += ", " + names[i];
    }
    // Cleared before the components are freed, so that the cursor does not keep the address of one
    // of them.
    cursor_ = nullptr;
    Change(what, [&] {
        for (const std::string& name : names) {
            // Looked up again for each name, so a component that went with an earlier one is
            // skipped. All deletions share one Change and come back with one undo.
            if (TComponent* c = designer_->GetComponent(name)) {
                c->Free();
            }
        }
    });
    // The component before the first one deleted, unless that went too.
    TComponent* stay = after;
    for (const std::string& name : names) {
        if (after != root_.get() && SameName(after, name)) {
            stay = root_.get();
        }
    }
    if (TComponent* kept = designer_->GetComponent(names.front())) {
        stay = kept;  // the deletion failed
    }
    Select(stay);
}

void Session::RenameSelected() {
    TComponent* c = Selected();
    // The prompt takes the keys until it closes, so no key can delete c in between. A name that
    // SetName refuses with an exception ends as a message in the status line, with the old name
    // kept as the start of the message text only on success.
    StartPrompt("New name of " + c->Name(), c->Name(), false, [this, c](const std::string& name) {
        const std::string old = c->Name();
        Change("Renamed " + old + " to " + name, [&] { c->SetName(name); });
    });
}

void Session::ShowVerbs() {
    TComponent* c = Selected();
    auto editor = ide::GetComponentEditor(c, designer_.get());
    std::vector<std::string> verbs;
    for (int i = 0; i < editor->GetVerbCount(); ++i) {
        verbs.push_back(editor->GetVerb(i));
    }
    if (verbs.empty()) {
        status_ = c->Name() + " has no editor verbs";
        return;
    }
    // The editor that gave the verbs is local to this method, so the choice asks for another one.
    // List entry and verb have the same number, as the list was filled from verb 0 upwards.
    StartList(c->Name(), verbs, 0, [this, c, verbs](int index) {
        auto ed = ide::GetComponentEditor(c, designer_.get());
        Change(
            verbs[static_cast<size_t>(index)], [&] { ed->ExecuteVerb(index); }, false);
    });
}

// The caller decides what the prompt starts with: the present value, nothing for a password, or
// the first character typed over the row.
void Session::EditRowText(const std::string& initial) {
    ide::TInspectorRow* row = CurrentRow();
    if (row == nullptr) {
        return;
    }
    if (row->ReadOnly()) {
        status_ = row->Name() + " is read-only";
        return;
    }
    const bool secret = ContainsNoCase(row->Name(), "password");
    StartPrompt(row->Name(), initial, secret, [this, row](const std::string& text) {
        // The row's name goes into the message before Change runs, because Change ends by building
        // the rows again and this row object may then be gone.
        Change(row->Name() + " set", [&] { row->SetValue(text); });
    });
}

void Session::DropDownRow() {
    ide::TInspectorRow* row = CurrentRow();
    if (row == nullptr) {
        return;
    }
    std::vector<std::string> values;
    try {
        // Listing the values may need a look at other components or a database and can throw; the
        // message then shows instead of the list.
        values = row->Values();
    } catch (const std::exception& e) {
        status_ = e.what();
        return;
    }
    const std::string current = row->Value();
    // A present value that is not among the choices leaves the list at its first entry.
    int index = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == current) {
            index = static_cast<int>(i);
        }
    }
    StartList(row->Name(), values, index, [this, row, values](int i) {
        Change(row->Name() + " := " + values[static_cast<size_t>(i)],
               [&] { row->SetValue(values[static_cast<size_t>(i)]); });
    });
}

// Moving and switching tabs come first, as they work without a row; everything after the null test
// acts on the current one.
void Session::KeyInspector(int key) {
    const int count = static_cast<int>(Rows().size());
    ide::TInspectorRow* row = CurrentRow();
    switch (key) {
        case kKeyUp:
            rowIndex_ = std::max(rowIndex_ - 1, 0);
            return;
        case kKeyDown:
            // The inner max keeps the cursor at 0 when there are no rows, where count - 1 would be
            // -1.
            rowIndex_ = std::min(rowIndex_ + 1, std::max(count - 1, 0));
            return;
        case kKeyHome:
            rowIndex_ = 0;
            return;
        case kKeyEnd:
            rowIndex_ = std::max(count - 1, 0);
            return;
        case kKeyPageUp:
            // A page is ten rows here, whatever the height of the pane.
            rowIndex_ = std::max(rowIndex_ - 10, 0);
            return;
        case kKeyPageDown:
            rowIndex_ = std::min(rowIndex_ + 10, std::max(count - 1, 0));
            return;
        case Ctrl('e'):
            showEvents_ = !showEvents_;
            // Events and properties are separate lists, so a position in one means nothing in the
            // other.
            rowIndex_ = 0;
            return;
        default:
            break;
    }
    if (row == nullptr) {
        return;
    }
    // Expanding a row or reading its value can throw on its own, outside Change; the message goes
    // to the status line and the designer goes on.
    try {
        switch (key) {
            case kKeyRight:
            case '+':
                if (row->Expandable()) {
                    row->Expand();
                }
                return;
            case kKeyLeft:
            case '-':
                if (row->Expanded()) {
                    row->Collapse();
                } else if (row->Level() > 0) {
                    // to the row this one is a sub-row of
                    const auto rows = Rows();
                    for (int i = rowIndex_ - 1; i >= 0; --i) {
                        // The nearest row above with a lower level is the parent; rows of the same
                        // level are its other sub-rows and are passed over. With levels 0, 1, 1
                        // the third row leads to the first.
                        if (rows[static_cast<size_t>(i)]->Level() < row->Level()) {
                            rowIndex_ = i;
                            break;
                        }
                    }
                }
                return;
            case kKeyF4:
                DropDownRow();
                return;
            case Ctrl('d'):
                Change(
                    row->Name() + " edited", [&] { row->Edit(); }, false);
                return;
            case kKeyF2:
                // A stored password is not offered for editing: the prompt opens empty, and
                // accepting it that way sets an empty value.
                EditRowText(ContainsNoCase(row->Name(), "password") ? std::string{} : row->Value());
                return;
            case kKeyEnter: {
                const ide::TPropertyAttributes attrs = row->Attributes();
                // The order decides for a row that fits several cases: a list of values goes
                // before a dialog, and a dialog before expanding. The dialog of a row with a list
                // is still reached with Ctrl+D.
                if (attrs.Contains(ide::paValueList)) {
                    DropDownRow();
                } else if (attrs.Contains(ide::paDialog)) {
                    Change(
                        row->Name() + " edited", [&] { row->Edit(); }, false);
                } else if (row->Expandable() && row->ReadOnly()) {
                    row->Expanded() ? row->Collapse() : row->Expand();
                } else {
                    EditRowText(ContainsNoCase(row->Name(), "password") ? std::string{} : row->Value());
                }
                return;
            }
            default:
                if (key >= 32 && key < 127) {
                    // Typing on a row starts a new value with that character instead of adding to
                    // the old one. '+' and '-' do not get here, as the cases above take them to
                    // expand and collapse.
                    EditRowText(std::string(1, static_cast<char>(key)));
                }
                return;
        }
    } catch (const std::exception& e) {
        status_ = e.what();
    }
}

void Session::KeyPalette(int key) {
    const auto palette = ide::Palette();
    if (palette.empty()) {
        status_ = "The palette is empty: no package registered components";
        return;
    }
    switch (key) {
        case kKeyLeft:
            // The size is added before the 1 is taken off, so the remainder is never negative: on
            // page 0 of 4, (0 + 4 - 1) % 4 gives 3.
            pageIndex_ =
                (pageIndex_ + static_cast<int>(palette.size()) - 1) % static_cast<int>(palette.size());
            classIndex_ = 0;
            break;
        case kKeyRight:
            pageIndex_ = (pageIndex_ + 1) % static_cast<int>(palette.size());
            classIndex_ = 0;
            break;
        case kKeyUp:
            // The index may leave the list by one for a moment; ClampCursors at the end brings it
            // back.
            --classIndex_;
            break;
        case kKeyDown:
            ++classIndex_;
            break;
        case kKeyHome:
            classIndex_ = 0;
            break;
        case kKeyEnd:
            // A number far beyond the end, which ClampCursors turns into the last class of the
            // page.
            classIndex_ = 1 << 20;
            break;
        case kKeyEnter:
            // PlaceSelectedClass uses both indexes without a test, so they are brought into range
            // right before it.
            ClampCursors();
            PlaceSelectedClass();
            return;
        default:
            break;
    }
    ClampCursors();
}

void Session::KeyFormView(int key) {
    if (key == kKeyEscape) {
        formView_ = false;
        return;
    }
    const auto items = Tree();
    if (key == kKeyTab || key == kKeyBackTab) {
        // The next (previous) control in the tree's order.
        std::vector<TComponent*> controls;
        for (const TreeItem& item : items) {
            // Only visible controls can be moved in this view; the form is a control too but has
            // no place on itself.
            if (dynamic_cast<vcl::TControl*>(item.component) != nullptr && item.component != root_.get()) {
                controls.push_back(item.component);
            }
        }
        if (controls.empty()) {
            return;
        }
        auto it = std::find(controls.begin(), controls.end(), Selected());
        // -1 says that the selected component is no control, for example the form.
        int index = it == controls.end() ? -1 : static_cast<int>(it - controls.begin());
        const int n = static_cast<int>(controls.size());
        // Both directions wrap round. From -1, Tab goes to control 0 and back-Tab to the last one,
        // so the first press always lands on a control.
        index = key == kKeyTab ? (index + 1) % n : (index <= 0 ? n - 1 : index - 1);
        Select(controls[static_cast<size_t>(index)]);
        return;
    }
    auto* control = dynamic_cast<vcl::TControl*>(Selected());
    if (control == nullptr || Selected() == root_.get()) {
        if (key == kKeyUp || key == kKeyDown || key == kKeyLeft || key == kKeyRight) {
            status_ = "Select a control to move (Tab)";
        }
        return;
    }
    int dx = 0;
    int dy = 0;
    switch (key) {
        case kKeyLeft:
            dx = -kColumnPixels;
            break;
        case kKeyRight:
            dx = kColumnPixels;
            break;
        case kKeyUp:
            dy = -kRowPixels;
            break;
        case kKeyDown:
            dy = kRowPixels;
            break;
        default:
            return;
    }
    Change("Moved " + control->Name(), [&] {
        // Left and Top count from the control's parent and stop at 0: a control at Left 4 moved
        // one column left goes to 0, not to -4.
        control->SetBounds(std::max(control->Left() + dx, 0), std::max(control->Top() + dy, 0),
                           control->Width(), control->Height());
        // The bounds were set on the control itself, past the designer, so the designer has to be
        // told that the form changed.
        designer_->Modified();
    });
}

// Expects a palette with at least one page and both indexes in range, which KeyPalette sees to. An
// empty page places nothing.
void Session::PlaceSelectedClass() {
    const auto palette = ide::Palette();
    const auto& classes = palette[static_cast<size_t>(pageIndex_)].classes;
    if (classes.empty()) {
        return;
    }
    const vcl::TClassInfo* cls = classes[static_cast<size_t>(classIndex_)];
    TComponent* parent = root_.get();
    // A selected control that can hold others becomes the parent; with anything else selected the
    // new component goes on the form.
    if (auto* win = dynamic_cast<vcl::TWinControl*>(Selected())) {
        parent = win;
    }
    TComponent* placed = nullptr;
    Change("Placed a " + cls->ClassName(), [&] {
        placed = designer_->CreateComponent(cls, parent, 8, 8);
        status_ = "Placed " + placed->Name();
    });
    // placed is still null when the creation threw, and the error then stays in the status line.
    // Otherwise Change has written its general text there, and the name the component received
    // replaces it.
    if (placed != nullptr) {
        status_ = "Placed " + placed->Name();
        Select(placed);
    }
}

// ---------------------------------------------------------------------------------------
// The screen

Screen Session::Render(int width, int height) const {
    Screen s;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Each line starts at the full width and keeps it, since Put only overwrites. RunView::Draw
    // relies on this when it takes the width from the first line.
    s.lines.assign(static_cast<size_t>(height), std::string(static_cast<size_t>(width), ' '));
    if (width < 40 || height < 8) {
        Put(s, 0, 0, "The window is too small", width);
        return s;
    }
    std::string title = "Dorvane Designer - " + (fileName_.empty() ? std::string("(untitled)") : fileName_) +
                        (format_ == vcl::TFormFormat::Binary ? "  [binary]" : "  [text]") +
                        (modified_ ? "  *modified" : "");
    Put(s, 0, 0, title, width);
    s.reverse.push_back({0, 0, width});
    if (run_) {
        run_->Draw(s, 1, height - 2);
        Put(s, height - 1, 0, status_, width);
        return s;
    }

    const int top = 1;
    const int body = height - 3;
    const int treeWidth = std::max(20, width * 28 / 100);
    const int paletteWidth = std::max(18, width * 24 / 100);
    // The 2 is for the dividers. At 80 columns the tree has 22, the palette 19 and the inspector
    // the remaining 37.
    const int inspectorWidth = width - treeWidth - paletteWidth - 2;
    if (formView_) {
        // The form view covers tree, divider and inspector together, 60 of 80 columns, and the
        // palette stays where it was.
        DrawFormView(s, top, 0, treeWidth + 1 + inspectorWidth, body);
        for (int r = top; r < top + body; ++r) {
            Put(s, r, treeWidth + 1 + inspectorWidth, "|", 1);
        }
    } else {
        DrawTree(s, top, 0, treeWidth, body);
        for (int r = top; r < top + body; ++r) {
            Put(s, r, treeWidth, "|", 1);
            Put(s, r, treeWidth + 1 + inspectorWidth, "|", 1);
        }
        DrawInspector(s, top, treeWidth + 1, inspectorWidth, body);
    }
    DrawPalette(s, top, treeWidth + inspectorWidth + 2, paletteWidth, body);

    if (prompt_.active) {
        // One star for each character typed, so the user sees the keys arrive but not what they
        // are.
        const std::string shown = prompt_.secret ? std::string(prompt_.text.size(), '*') : prompt_.text;
        Put(s, height - 2, 0, prompt_.title + ": " + shown + "_", width);
        s.reverse.push_back({height - 2, 0, width});
    } else {
        std::string help;
        // In the form view the focus does not matter, so its help text is handled in the first
        // case.
        switch (formView_ ? Pane::Tree : focus_) {
            case Pane::Tree:
                help = formView_ ? "Arrows move  Tab next control  ^F/Esc back"
                                 : "Up/Down select  Enter edit  v verbs  r rename  d delete  ^F form";
                break;
            case Pane::Inspector:
                help = "Enter edit/list  F4 list  Right/Left expand  ^E events  ^D ...";
                break;
            case Pane::Palette:
                help = "Left/Right page  Up/Down class  Enter place";
                break;
        }
        Put(s, height - 2, 0,
            help + (formView_ ? " |" : " | Tab pane") +
                " ^S save ^W as ^B txt/bin ^O open ^N new ^Z undo ^R run ^Q quit",
            width);
    }
    Put(s, height - 1, 0, status_, width);
    // Drawn last, so that the box covers the panes under it.
    if (list_.active) {
        DrawList(s, width, height);
    }
    return s;
}

// Cursor and selection are marked apart: '>' for the cursor's line and '*' for other selected
// components. Only with the focus in this pane is the cursor's line reversed as well.
void Session::DrawTree(Screen& s, int top, int left, int width, int height) const {
    const bool focused = focus_ == Pane::Tree;
    Put(s, top, left, focused ? "[Components]" : " Components ", width);
    const auto items = Tree();
    const TComponent* cursor = Cursor();
    const auto selection = designer_->Selection();
    int index = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].component == cursor) {
            index = static_cast<int>(i);
        }
    }
    // One line goes to the heading.
    const int lines = height - 1;
    const int first = ScrollTop(index, static_cast<int>(items.size()), lines);
    for (int i = 0; i < lines && first + i < static_cast<int>(items.size()); ++i) {
        const TreeItem& item = items[static_cast<size_t>(first + i)];
        const std::string text = std::string(static_cast<size_t>(item.depth) * 2, ' ') +
                                 item.component->Name() + ": " + item.component->ClassName();
        const bool current = first + i == index;
        const bool selected = std::find(selection.begin(), selection.end(),
                                        static_cast<vcl::TPersistent*>(item.component)) != selection.end();
        Put(s, top + 1 + i, left, (current ? ">" : selected ? "*" : " ") + text, width);
        if (current && focused) {
            s.reverse.push_back({top + 1 + i, left, width});
        }
    }
}

void Session::DrawInspector(Screen& s, int top, int left, int width, int height) const {
    const bool focused = focus_ == Pane::Inspector;
    const std::string tabs = showEvents_ ? " Properties [Events]" : "[Properties] Events ";
    Put(s, top, left, (focused ? "*" : " ") + tabs + "  " + SelectionName(), width);
    std::vector<RowPath> paths;
    // Built the same way as Rows(), so rowIndex_ names the same row on the screen as it does for
    // the keys.
    Flatten(showEvents_ ? inspector_->Events() : inspector_->Properties(), "", paths);
    const int lines = height - 1;
    // Names get 45 percent of the pane but at least 10 columns: 16 of 37.
    const int nameWidth = std::max(10, width * 45 / 100);
    const int first = ScrollTop(rowIndex_, static_cast<int>(paths.size()), lines);
    for (int i = 0; i < lines && first + i < static_cast<int>(paths.size()); ++i) {
        const ide::TInspectorRow& row = *paths[static_cast<size_t>(first + i)].row;
        std::string value;
        // A property whose value cannot be read shows the reason in brackets on its own row, and
        // the rest of the screen is still drawn.
        try {
            value = ShownValue(row);
        } catch (const std::exception& e) {
            value = std::string("(") + e.what() + ")";
        }
        const std::string marker = row.Expandable() ? (row.Expanded() ? "-" : "+") : " ";
        const std::string name = std::string(static_cast<size_t>(row.Level()) * 2, ' ') + marker + row.Name();
        const bool current = first + i == rowIndex_;
        Put(s, top + 1 + i, left, (current ? ">" : " ") + Fit(name, nameWidth - 1) + " " + value, width);
        if (current && focused) {
            s.reverse.push_back({top + 1 + i, left, width});
        }
    }
    if (paths.empty()) {
        Put(s, top + 1, left, showEvents_ ? " (no events)" : " (no published properties)", width);
    }
}

void Session::DrawPalette(Screen& s, int top, int left, int width, int height) const {
    const bool focused = focus_ == Pane::Palette;
    const auto palette = ide::Palette();
    Put(s, top, left, focused ? "[Palette]" : " Palette ", width);
    if (palette.empty()) {
        Put(s, top + 1, left, " (empty)", width);
        return;
    }
    // Clamped once more because drawing is const and cannot correct pageIndex_, while the palette
    // may have changed since the last key.
    const int page = std::clamp(pageIndex_, 0, static_cast<int>(palette.size()) - 1);
    const auto& p = palette[static_cast<size_t>(page)];
    Put(s, top + 1, left,
        "<" + p.name + "> " + std::to_string(page + 1) + "/" + std::to_string(palette.size()), width);
    // The heading and the page's name take the first two lines.
    const int lines = height - 2;
    const int first = ScrollTop(classIndex_, static_cast<int>(p.classes.size()), lines);
    for (int i = 0; i < lines && first + i < static_cast<int>(p.classes.size()); ++i) {
        const bool current = first + i == classIndex_;
        Put(s, top + 2 + i, left,
            (current ? ">" : " ") + p.classes[static_cast<size_t>(first + i)]->ClassName(), width);
        if (current && focused) {
            s.reverse.push_back({top + 2 + i, left, width});
        }
    }
}

void Session::DrawFormView(Screen& s, int top, int left, int width, int height) const {
    Put(s, top, left,
        "[Form] " + root_->Name() + ": " + FormClassName() + "  (a column is 8 pixels, a line 16)", width);
    const int originRow = top + 1;
    const int rows = height - 2;  // the last line lists the components that are not controls
    std::string others;
    // In the tree's order a parent is drawn before the controls on it, so they appear over its
    // frame.
    for (const TreeItem& item : Tree()) {
        TComponent* c = item.component;
        if (c == root_.get()) {
            continue;
        }
        auto* control = dynamic_cast<vcl::TControl*>(c);
        if (control == nullptr) {
            others += (others.empty() ? "" : ", ") + c->Name();
            continue;
        }
        // Where the control is on the form: its position within each parent up to the form.
        int x = control->Left();
        int y = control->Top();
        for (vcl::TWinControl* p = control->Parent(); p != nullptr && p != root_.get(); p = p->Parent()) {
            x += p->Left();
            y += p->Top();
        }
        const int col0 = left + x / kColumnPixels;
        const int row0 = originRow + y / kRowPixels;
        // The box is made wide enough for the name between its corners, even if the control is
        // narrower: Button1 needs 9 columns, though 40 pixels are only 5.
        const int cols = std::max(static_cast<int>(c->Name().size()) + 2, control->Width() / kColumnPixels);
        const int lines = std::max(1, control->Height() / kRowPixels);
        // What would reach past the view's right edge is cut off, so it cannot run into the
        // palette; a control wholly outside is not drawn.
        const int clipped = std::min(cols, left + width - col0);
        if (clipped <= 0 || row0 >= originRow + rows) {
            continue;
        }
        for (int r = 0; r < lines && row0 + r < originRow + rows; ++r) {
            const bool edge = r == 0 || r == lines - 1;
            std::string line = edge
                                   ? "+" + std::string(static_cast<size_t>(std::max(cols - 2, 0)), '-') + "+"
                                   : "|" + std::string(static_cast<size_t>(std::max(cols - 2, 0)), ' ') + "|";
            // The name is written into the top edge, because a control one line high has no other
            // line.
            if (r == 0) {
                line.replace(1, std::min(c->Name().size(), line.size() - 2),
                             c->Name().substr(0, line.size() - 2));
            }
            Put(s, row0 + r, col0, line, clipped);
        }
        if (c == Selected()) {
            s.reverse.push_back({row0, col0, clipped});
        }
    }
    Put(s, top + height - 1, left, "Not visual: " + (others.empty() ? std::string("(none)") : others), width);
}

void Session::DrawList(Screen& s, int width, int height) const {
    int boxWidth = static_cast<int>(list_.title.size()) + 4;
    for (const std::string& item : list_.items) {
        boxWidth = std::max(boxWidth, static_cast<int>(item.size()) + 4);
    }
    boxWidth = std::min(boxWidth, width - 2);
    const int lines = std::min(static_cast<int>(list_.items.size()), height - 6);
    const int left = (width - boxWidth) / 2;
    const int top = std::max(1, (height - lines - 2) / 2);
    const std::string edge = "+" + std::string(static_cast<size_t>(boxWidth - 2), '-') + "+";
    Put(s, top, left, edge, boxWidth);
    Put(s, top, left + 2, " " + list_.title + " ",
        std::min(boxWidth - 4, static_cast<int>(list_.title.size()) + 2));
    // lines is never more than the number of entries, so first + i stays inside the list.
    const int first = ScrollTop(list_.index, static_cast<int>(list_.items.size()), lines);
    for (int i = 0; i < lines; ++i) {
        const int at = first + i;
        const bool current = at == list_.index;
        Put(s, top + 1 + i, left,
            "|" + Fit((current ? ">" : " ") + list_.items[static_cast<size_t>(at)], boxWidth - 2) + "|",
            boxWidth);
        if (current) {
            s.reverse.push_back({top + 1 + i, left + 1, boxWidth - 2});
        }
    }
    Put(s, top + 1 + lines, left, edge, boxWidth);
}

// ---------------------------------------------------------------------------------------
// The application's hooks

int TerminalHooks::MessageBox(const std::string& text, const std::string& caption, int flags) {
    // Nobody is there to press a button, so the text goes to the status line and the caller gets
    // the default answer for its flags.
    session_.SetStatus(caption.empty() ? text : caption + ": " + text);
    return vcl::DefaultMessageBoxAnswer(flags);
}

void TerminalHooks::ShowException(const std::string& className, const std::string& message) {
    session_.SetStatus(className + ": " + message);
}

vcl::TModalResult TerminalHooks::ShowModal(vcl::TCustomForm& form) {
    // A runner, when one is set, takes over showing the form; without one the caller gets
    // mrCancel, the same as from a user who closes the dialog without accepting it.
    if (runner_) {
        return runner_(form);
    }
    // The caption says which dialog it was; the form's name tells it apart in a report.
    const std::string caption =
        form.Caption().empty() ? form.Name() : "'" + form.Caption() + "' (" + form.Name() + ")";
    session_.SetStatus("The dialog " + caption + " cannot show in the terminal: cancelled, nothing changed");
    return vcl::mrCancel;
}

bool TerminalHooks::LoginDialog(const std::string& databaseName, std::string& userName,
                                std::string& password) {
    // Without a way to ask, the answer is false and both name and password stay as they came.
    if (!asker_) {
        session_.SetStatus("No terminal to ask the password of " + databaseName + " in");
        return false;
    }
    const std::string who = userName.empty() ? databaseName : userName + "@" + databaseName;
    // Only the password is asked for; the user name just appears in the prompt and is not changed.
    return asker_("Password for " + who, password);
}

bool TerminalHooks::ExecuteDialog(vcl::TCommonDialog& dialog) {
    auto* open = dynamic_cast<vcl::TOpenDialog*>(&dialog);
    // Only file dialogs derived from TOpenDialog can be replaced by a typed path; other dialogs
    // fall through to the message at the end and count as cancelled.
    if (pathAsker_ && open != nullptr) {
        std::string prompt = open->Title().empty() ? std::string("File") : open->Title();
        if (!open->Filter().empty()) {
            prompt += " (" + open->Filter() + ")";
        }
        // The asker starts with the dialog's present file name, and the dialog receives the new
        // one only when the user accepts, so a cancelled dialog is left unchanged.
        std::string path = open->FileName();
        if (!pathAsker_(prompt, path)) {
            session_.SetStatus("File dialog cancelled");
            return false;
        }
        open->SetFileName(path);
        return true;
    }
    session_.SetStatus("A file dialog cannot show in the terminal: cancelled");
    return false;
}

}  // namespace designer
