// The application object and its hooks: the console default, the capturing hooks for
// tests, and the scoped helpers.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <typeinfo>

#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// The class name of an exception for reports: the library's own name for its classes,
// the C++ type name otherwise.
std::string ExceptionClassName(const std::exception& e) {
    // The pointer form of the cast gives null instead of throwing, so an exception that is not
    // also a TObject, such as std::runtime_error, falls through to the C++ name.
    if (const auto* object = dynamic_cast<const TObject*>(&e)) {
        return object->ClassName();
    }
    // The reference refers to a polymorphic object, so this names the thrown class and not
    // std::exception. The text is implementation-defined and may be mangled.
    return typeid(e).name();
}

}  // namespace

// Picks the answer of a box that no user sees: the row is the box type from the low bits, the
// column the default button. MB_YESNO with MB_DEFBUTTON2 gives type 4 and which 1, so IDNO.
int DefaultMessageBoxAnswer(int flags) {
    static const int buttons[6][3] = {{IDOK, IDOK, IDOK},           {IDOK, IDCANCEL, IDCANCEL},
                                      {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                      {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL}};
    int type = flags & MB_TYPEMASK;
    // The table has six rows; an unknown type is treated as a plain OK box so the index stays in
    // range.
    if (type > 5) {
        type = 0;
    }
    int which = (flags & MB_DEFMASK) >> 8;
    // MB_DEFBUTTON4 would give 3, past the three columns, so it falls back to the first button.
    if (which > 2) {
        which = 0;
    }
    return buttons[type][which];
}

TApplicationHooks::~TApplicationHooks() = default;

// Never waits for input: the text goes to the error stream and the caller gets the default button
// at once.
int TConsoleHooks::MessageBox(const std::string& text, const std::string& caption, int flags) {
    std::cerr << caption << ": " << text << std::endl;
    return DefaultMessageBoxAnswer(flags);
}

void TConsoleHooks::ShowException(const std::string& className, const std::string& message) {
    std::cerr << className << ": " << message << std::endl;
}

// The box is recorded before an answer is chosen. Queued answers are used first in, first out, one
// per call; once they run out, the default button answers.
int TCapturingHooks::MessageBox(const std::string& text, const std::string& caption, int flags) {
    messages_.push_back(TMessage{text, caption, flags});
    if (!answers_.empty()) {
        int answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    }
    return DefaultMessageBoxAnswer(flags);
}

void TCapturingHooks::ShowException(const std::string& className, const std::string& message) {
    exceptions_.push_back(TReportedException{className, message});
}

// The history gets an entry for each call, even when the state does not change, so nested waits
// show up as repeated values.
void TCapturingHooks::SetWaitCursor(bool on) {
    waitCursor_ = on;
    waitCursorHistory_.push_back(on);
}

// The request is recorded even when it is refused, and a refusal leaves the caller's userName and
// password as they were.
bool TCapturingHooks::LoginDialog(const std::string& databaseName, std::string& userName,
                                  std::string& password) {
    loginRequests_.push_back(databaseName);
    if (!loginAccept_) {
        return false;
    }
    userName = loginUser_;
    password = loginPassword_;
    return true;
}

// Unlike the message box answers, this one is not used up: it serves each later login until it is
// set again.
void TCapturingHooks::SetLoginAnswer(bool accept, std::string userName, std::string password) {
    loginAccept_ = accept;
    loginUser_ = std::move(userName);
    loginPassword_ = std::move(password);
}

// The call counts whether or not a script is queued. Without one the form is reported as
// cancelled, so a test never blocks here.
TModalResult TCapturingHooks::ShowModal(TCustomForm& form) {
    ++modalCount_;
    if (modalScripts_.empty()) {
        return mrCancel;
    }
    // The script leaves the queue before it runs. A script that opens another modal form thus
    // takes the next entry, and one that queues more scripts cannot invalidate itself.
    TModalScript script = std::move(modalScripts_.front());
    modalScripts_.erase(modalScripts_.begin());
    return script(form);
}

// Follows the same protocol as ShowModal; with no script queued the dialog reads as cancelled.
bool TCapturingHooks::ExecuteDialog(TCommonDialog& dialog) {
    ++dialogCount_;
    if (dialogScripts_.empty()) {
        return false;
    }
    TDialogScript script = std::move(dialogScripts_.front());
    dialogScripts_.erase(dialogScripts_.begin());
    return script(dialog);
}

bool TCapturingHooks::HelpCommand(const std::string& helpFile, int command, intptr_t data) {
    helpRequests_.push_back(THelpRequest{helpFile, command, data});
    return true;
}

// Drops queued scripts and answers as well as the recordings. The login answer and the current
// wait cursor state are kept.
void TCapturingHooks::Reset() {
    modalScripts_.clear();
    dialogScripts_.clear();
    modalCount_ = 0;
    dialogCount_ = 0;
    helpRequests_.clear();
    messages_.clear();
    exceptions_.clear();
    loginRequests_.clear();
    answers_.clear();
    processMessagesCount_ = 0;
    waitCursorHistory_.clear();
}

// Console hooks are installed from the start, and SetHooks replaces a null, so the other methods
// use hooks_ without checking it.
TApplication::TApplication() : hooks_(std::make_unique<TConsoleHooks>()) {
    // The title defaults to the program's file name without extension, as the class
    // library's does.
    std::error_code error;
    // The error_code overload reports failure without throwing; title_ then keeps its initial
    // value. A link to /opt/app/report.bin gives the title "report".
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !exe.stem().empty()) {
        title_ = exe.stem().string();
    }
}

TApplication::~TApplication() = default;

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
    return hooks_->MessageBox(text, caption, flags);
}

void TApplication::ShowMessage(const std::string& text) {
    hooks_->MessageBox(text, title_, MB_OK);
}

// EAbort is the silent exception: it reaches neither the handler nor the hooks. An assigned
// handler replaces the default report, so it must call ShowException itself if it wants both.
void TApplication::HandleException(TObject* sender, const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e) != nullptr) {
        return;
    }
    if (onException_) {
        onException_(sender, e);
    } else {
        ShowException(e);
    }
}

void TApplication::ShowException(const std::exception& e) {
    hooks_->ShowException(ExceptionClassName(e), e.what());
}

void TApplication::ProcessMessages() {
    hooks_->ProcessMessages();
}

// The state is kept here as well as forwarded, so it does not depend on which hooks are installed.
void TApplication::SetWaitCursor(bool on) {
    waitCursor_ = on;
    hooks_->SetWaitCursor(on);
}

bool TApplication::LoginDialog(const std::string& databaseName, std::string& userName,
                               std::string& password) {
    return hooks_->LoginDialog(databaseName, userName, password);
}

bool TApplication::HelpContext(int context) {
    return HelpCommand(HELP_CONTEXT, context);
}

// Without a help file the hooks are not asked at all and the caller gets false.
bool TApplication::HelpCommand(int command, intptr_t data) {
    std::string file = CurrentHelpFile();
    if (file.empty()) {
        return false;
    }
    return hooks_->HelpCommand(file, command, data);
}

// Only the top of the stack is looked at. An empty name there selects the application's own
// helpFile_, not the entry below it.
std::string TApplication::CurrentHelpFile() const {
    if (!helpFiles_.empty() && !helpFiles_.back().empty()) {
        return helpFiles_.back();
    }
    return helpFile_;
}

void TApplication::PopHelpFile() {
    if (!helpFiles_.empty()) {
        helpFiles_.pop_back();
    }
}

// Hands the former hooks to the caller, who owns them and can put them back later. Null stands for
// the console default.
std::unique_ptr<TApplicationHooks> TApplication::SetHooks(std::unique_ptr<TApplicationHooks> hooks) {
    if (!hooks) {
        hooks = std::make_unique<TConsoleHooks>();
    }
    // After the swap the parameter holds the old hooks, which are then returned.
    std::swap(hooks, hooks_);
    return hooks;
}

// Built on the first call, so code that runs during static initialization can use it too.
TApplication& Application() {
    static TApplication application;
    return application;
}

TScopedCapture::TScopedCapture() {
    auto hooks = std::make_unique<TCapturingHooks>();
    // The raw pointer is taken before ownership moves to the application; it is valid only while
    // these hooks stay alive there.
    hooks_ = hooks.get();
    previous_ = Application().SetHooks(std::move(hooks));
}

// The hooks that SetHooks returns are dropped at once, which destroys the captured records. Nested
// captures must end in reverse order, or an outer one would put back the wrong hooks.
TScopedCapture::~TScopedCapture() {
    Application().SetHooks(std::move(previous_));
}

// Remembers the earlier state instead of assuming it was off, so when an inner wait ends the outer
// one still shows its cursor.
TWaitCursor::TWaitCursor() : previous_(Application().WaitCursor()) {
    Application().SetWaitCursor(true);
}

TWaitCursor::~TWaitCursor() {
    Application().SetWaitCursor(previous_);
}

bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password) {
    return Application().LoginDialog(databaseName, userName, password);
}

bool LoginDialogEx(const std::string& databaseName, std::string& userName, std::string& password,
                   bool /*nameReadOnly*/) {
    return Application().LoginDialog(databaseName, userName, password);
}

}  // namespace vcl
