// The designer's line commands: what a script types instead of keys (README.md).
#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "DesignerSession.h"
#include "ide/Packages.h"
#include "vcl/Controls.h"

namespace designer {

using vcl::TComponent;

namespace {

// The sizes are compared first because std::equal, given only the start of b, reads as many
// characters there as a has. The casts keep tolower defined for characters above 0x7f.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The first word of text (taken off it) and the rest without its leading blanks.
std::string Word(std::string& text) {
    // From "add TEdit  Panel1" it returns "add" and leaves "TEdit  Panel1". Text with nothing but
    // blanks gives an empty word and becomes empty, which ends loops that take word after word.
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        text.clear();
        return {};
    }
    const size_t end = text.find_first_of(" \t", start);
    std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t rest = end == std::string::npos ? std::string::npos : text.find_first_not_of(" \t", end);
    text = rest == std::string::npos ? std::string{} : text.substr(rest);
    return word;
}

// The count comes first, so a script knows how many entries follow: two verbs answer "2 verbs" and
// then one entry per line.
std::string Lines(const std::string& what, const std::vector<std::string>& lines) {
    std::string answer = std::to_string(lines.size()) + " " + what;
    for (const std::string& line : lines) {
        answer += "\n" + line;
    }
    return answer;
}

// Callers rely on this not returning: code after a null check uses the pointer at once.
// RunLineCommands turns the exception into an error line.
[[noreturn]] void Fail(const std::string& why) {
    throw vcl::Exception(why);
}

}  // namespace

// Runs one line and returns its answer, empty when there is nothing to tell; the failures it finds
// leave as exceptions. Word takes the command and arguments off rest one by one, so a file name or
// value read from rest itself may contain blanks.
std::string Session::Command(const std::string& line) {
    std::string rest = line;
    const std::string command = Word(rest);
    // The status before the command: a command that fails says why on the status line.
    status_.clear();
    // status_ was cleared above, so a text found in it was written during this command and tells
    // more than the fallback.
    auto failed = [this](const std::string& fallback) { Fail(status_.empty() ? fallback : status_); };
    // A property is preferred to an event of the same name. The result is never null, as an
    // unknown name throws.
    auto row = [this](const std::string& name) {
        ide::TInspectorRow* r = inspector_->Row(name);
        if (r == nullptr) {
            r = inspector_->EventRow(name);
        }
        if (r == nullptr) {
            Fail("no property " + name + " on " + SelectionName());
        }
        return r;
    };
    if (command.empty() || command[0] == '#') {
        return {};
    }
    if (run_ && command != "quit") {
        StopRun();  // a run of the line commands never stays running
    }
    if (command == "open") {
        if (rest.empty()) {
            Fail("open needs a file name");
        }
        if (!Open(rest)) {
            failed("cannot open " + rest);
        }
        return rest;
    }
    if (command == "new") {
        New(rest);
        return Root()->Name();
    }
    if (command == "add") {
        const std::string className = Word(rest);
        const std::string parentName = Word(rest);
        const vcl::TClassInfo* cls = nullptr;
        for (const ide::TPalettePage& page : ide::Palette()) {
            for (const vcl::TClassInfo* c : page.classes) {
                // The search goes on after a match, so if two pages hold a class of this name the
                // last one is taken.
                if (SameText(c->ClassName(), className)) {
                    cls = c;
                }
            }
        }
        if (cls == nullptr) {
            Fail("no class " + className + " on the palette");
        }
        TComponent* parent = root_.get();
        if (!parentName.empty()) {
            parent = designer_->GetComponent(parentName);
            if (parent == nullptr || dynamic_cast<vcl::TWinControl*>(parent) == nullptr) {
                Fail("no container control " + parentName);
            }
        }
        TComponent* placed = nullptr;
        // Success needs both: Change may return true although CreateComponent gave null, and
        // placed is dereferenced below.
        if (!Change("Placed a " + cls->ClassName(),
                    [&] { placed = designer_->CreateComponent(cls, parent, 8, 8); }) ||
            placed == nullptr) {
            failed("cannot place a " + cls->ClassName());
        }
        Select(placed);
        status_ = "Placed " + placed->Name();
        return placed->Name();
    }
    if (command == "select") {
        std::vector<vcl::TPersistent*> selection;
        std::stringstream names(rest);
        std::string name;
        while (std::getline(names, name, ',')) {
            std::string n = name;
            // Word strips the blanks around each name, so "Label1, Edit1" works as well as
            // "Label1,Edit1".
            n = Word(n);
            TComponent* c = SameText(n, root_->Name()) ? root_.get() : designer_->GetComponent(n);
            if (c == nullptr) {
                Fail("no component " + n);
            }
            selection.push_back(c);
        }
        if (selection.empty()) {
            Fail("select needs a name");
        }
        // Everything in the list was pushed as a TComponent, so the downcast holds. With several
        // names the last one goes through Select first, and the full list is set after it.
        Select(static_cast<TComponent*>(selection.back()));
        if (selection.size() > 1) {
            designer_->SetSelection(selection);
            inspector_->Refresh();
        }
        return SelectionName();
    }
    if (command == "set") {
        const std::string name = Word(rest);
        ide::TInspectorRow* r = row(name);
        if (r->ReadOnly()) {
            Fail(r->Name() + " is read-only");
        }
        if (!Change(r->Name() + " set", [&] { r->SetValue(rest); })) {
            failed("cannot set " + name);
        }
        // The row is looked up again instead of reusing r, so the answer does not depend on r
        // outliving the change and shows the value now held, which may differ from what was typed.
        return ShownValue(*row(name));
    }
    if (command == "get") {
        return ShownValue(*row(Word(rest)));
    }
    if (command == "values") {
        ide::TInspectorRow* r = row(Word(rest));
        return Lines("values", r->Values());
    }
    if (command == "rename") {
        TComponent* c = Selected();
        const std::string old = c->Name();
        if (!Change("Renamed " + old + " to " + rest, [&] { c->SetName(rest); })) {
            failed("cannot rename " + old);
        }
        return c->Name();
    }
    if (command == "delete") {
        const std::string what = SelectionName();
        // Whether anything was deleted is read from the undo stack: if its size is unchanged after
        // DeleteSelected, the command fails.
        const size_t before = undo_.size();
        DeleteSelected();
        if (undo_.size() == before) {
            failed("cannot delete " + what);
        }
        return status_;
    }
    if (command == "verbs" || command == "verb") {
        TComponent* c = Selected();
        auto editor = ide::GetComponentEditor(c, designer_.get());
        std::vector<std::string> verbs;
        // The numbers start at 0 and are the ones the verb command takes.
        for (int i = 0; i < editor->GetVerbCount(); ++i) {
            verbs.push_back(std::to_string(i) + " " + editor->GetVerb(i));
        }
        if (command == "verbs") {
            return Lines("verbs", verbs);
        }
        // Text without a leading number, or a number too large for int, makes stoi throw; it then
        // becomes -1 and fails the range check like any other bad index.
        int index = -1;
        try {
            index = std::stoi(rest);
        } catch (const std::exception&) {
            index = -1;
        }
        if (index < 0 || index >= static_cast<int>(verbs.size())) {
            Fail("no verb " + rest + " on " + c->Name());
        }
        const std::string verb = editor->GetVerb(index);
        if (!Change(
                verb, [&] { editor->ExecuteVerb(index); }, false)) {
            failed("the verb failed");
        }
        return status_.empty() ? verb : status_;
    }
    if (command == "save") {
        std::string file;
        // Options and file name may come in any order. The options set the session's own format_,
        // and without a name the current file name is used.
        for (std::string word = Word(rest); !word.empty(); word = Word(rest)) {
            if (word == "--binary") {
                format_ = vcl::TFormFormat::Binary;
            } else if (word == "--text") {
                format_ = vcl::TFormFormat::Text;
            } else {
                file = word;
            }
        }
        if (file.empty()) {
            file = fileName_;
        }
        if (file.empty()) {
            Fail("save needs a file name");
        }
        if (!SaveAs(file)) {
            failed("cannot save " + file);
        }
        return status_;
    }
    if (command == "undo") {
        // As with delete, an undo stack of unchanged size means that nothing was undone.
        const size_t before = undo_.size();
        Undo();
        if (undo_.size() == before) {
            failed("nothing to undo");
        }
        return status_;
    }
    if (command == "run") {
        int rows = 5;
        if (!rest.empty()) {
            try {
                // At least one row is asked for: "run 0" and "run -3" both give 1, and a bare
                // "run" gives 5.
                rows = std::max(std::stoi(rest), 1);
            } catch (const std::exception&) {
                Fail("run takes a number of rows");
            }
        }
        if (!StartRun()) {
            failed("the form does not run");
        }
        std::vector<std::string> lines;
        // The error is held as text so that StopRun comes before it is reported; failing inside
        // the catch would leave the form running.
        std::string error;
        try {
            lines = RunText(rows);
        } catch (const std::exception& e) {
            error = e.what();
        }
        StopRun();
        if (!error.empty()) {
            Fail(error);
        }
        return Lines("lines", lines);
    }
    if (command == "quit") {
        quit_ = true;
        return {};
    }
    Fail("unknown command " + command);
}

// Answers each command with "ok" or "error:" and goes on after a failure. The result is 1 if any
// command failed, else 0; blank lines and # comments get no answer.
int RunLineCommands(Session& session, std::istream& in, std::ostream& out) {
    int status = 0;
    std::string line;
    while (!session.QuitRequested() && std::getline(in, line)) {
        // getline leaves the carriage return of a CR LF line end, which would otherwise become
        // part of the last argument.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        try {
            const std::string answer = session.Command(line);
            out << (answer.empty() ? std::string("ok") : "ok " + answer) << '\n';
        } catch (const std::exception& e) {
            std::string why = e.what();
            // An error always takes a single line, while an "ok" answer may run over several.
            std::replace(why.begin(), why.end(), '\n', ' ');
            out << "error: " << why << '\n';
            status = 1;
        }
        // Flushed after each command, so that a program driving this through a pipe gets the
        // answer before it sends the next line.
        out.flush();
    }
    return status;
}

}  // namespace designer
