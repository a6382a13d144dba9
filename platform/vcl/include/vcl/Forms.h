// The application object of the library stand-in: message boxes, the exception handler,
// the wait cursor, the message pump, the login dialog, modal forms, the common dialogs
// and help, all routed through a hooks object that a program or a test installs. The
// default hooks write to stderr, never block, and answer every question with its
// default button; a modal form closes at once with mrCancel, a file dialog is
// cancelled. The forms and dialogs themselves are in vcl/Form.h and vcl/Dialogs.h.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/System.h"

namespace vcl {

// Message box flags and answers, with the platform's values.
enum : int {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_TYPEMASK = 0x000F,
    MB_ICONHAND = 0x0010,
    MB_ICONERROR = 0x0010,
    MB_ICONSTOP = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONWARNING = 0x0030,
    MB_ICONASTERISK = 0x0040,
    MB_ICONINFORMATION = 0x0040,
    MB_ICONMASK = 0x00F0,
    MB_DEFBUTTON1 = 0x0000,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_DEFMASK = 0x0F00,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The result a modal form closes with, with the class library's values.
using TModalResult = int;
enum : int {
    mrNone = 0,
    mrOk = IDOK,
    mrCancel = IDCANCEL,
    mrAbort = IDABORT,
    mrRetry = IDRETRY,
    mrIgnore = IDIGNORE,
    mrYes = IDYES,
    mrNo = IDNO,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Help commands, with the platform's values.
enum : int { HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_CONTENTS = 0x0003, HELP_KEY = 0x0101 };

class TCustomForm;
class TCommonDialog;

// The answer a message box with these flags gives when nobody is asked: its default
// button (MB_DEFBUTTONn picks the n-th of the MB_ type's buttons).
int DefaultMessageBoxAnswer(int flags);

// What the application does where a GUI program would talk to its user.
class TApplicationHooks {
  public:
    virtual ~TApplicationHooks();
    virtual int MessageBox(const std::string& text, const std::string& caption, int flags) = 0;
    // An exception reported by HandleException/ShowException (never EAbort).
    virtual void ShowException(const std::string& className, const std::string& message) = 0;
    virtual void ProcessMessages() {}
    virtual void SetWaitCursor(bool /*on*/) {}
    // Asks for user name and password for a database; false when cancelled.
    virtual bool LoginDialog(const std::string& /*databaseName*/, std::string& /*userName*/,
                             std::string& /*password*/) {
        return false;
    }
    // Runs a form modally, the form shown and its first control focused: returns when
    // the user is done, with the result to close with. A ModalResult that the form got
    // meanwhile (a button with a modal result was pressed) wins over the answer; an
    // answer of mrNone closes with mrCancel, as closing the window does.
    virtual TModalResult ShowModal(TCustomForm& /*form*/) { return mrCancel; }
    // Shows a common dialog (a file dialog); true when the user accepted it, its
    // properties (FileName ...) then holding the answer.
    virtual bool ExecuteDialog(TCommonDialog& /*dialog*/) { return false; }
    // Asks the help system to show a topic of a help file; true when it did.
    virtual bool HelpCommand(const std::string& /*helpFile*/, int /*command*/, intptr_t /*data*/) {
        return false;
    }
};

// The default: message boxes and exceptions go to stderr as "caption: text" lines, every
// message box answers its default button, the login dialog is cancelled.
class TConsoleHooks : public TApplicationHooks {
  public:
    int MessageBox(const std::string& text, const std::string& caption, int flags) override;
    void ShowException(const std::string& className, const std::string& message) override;
};

// Records everything for tests. Message boxes answer the next queued answer, or their
// default button when the queue is empty. Modal forms and common dialogs run the next
// queued script (which drives the form's controls as a user would), or close with
// mrCancel / are cancelled when none is queued. Help requests are recorded and shown.
class TCapturingHooks : public TApplicationHooks {
  public:
    using TModalScript = std::function<TModalResult(TCustomForm& form)>;
    using TDialogScript = std::function<bool(TCommonDialog& dialog)>;
    struct THelpRequest {
        std::string helpFile;
        int command = 0;
        intptr_t data = 0;
    };

    struct TMessage {
        std::string text;
        std::string caption;
        int flags = 0;
    };
    struct TReportedException {
        std::string className;
        std::string message;
    };

    int MessageBox(const std::string& text, const std::string& caption, int flags) override;
    void ShowException(const std::string& className, const std::string& message) override;
    void ProcessMessages() override { ++processMessagesCount_; }
    void SetWaitCursor(bool on) override;
    bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password) override;
    TModalResult ShowModal(TCustomForm& form) override;
    bool ExecuteDialog(TCommonDialog& dialog) override;
    bool HelpCommand(const std::string& helpFile, int command, intptr_t data) override;

    // Scripts for the next modal forms and common dialogs, first in first out. A script
    // that returns mrNone leaves the result to the form's ModalResult (mrCancel when
    // the script set none).
    void QueueModal(TModalScript script) { modalScripts_.push_back(std::move(script)); }
    void QueueDialog(TDialogScript script) { dialogScripts_.push_back(std::move(script)); }
    // How many modal forms / common dialogs were shown, scripted or not.
    int ModalCount() const { return modalCount_; }
    int DialogCount() const { return dialogCount_; }
    const std::vector<THelpRequest>& HelpRequests() const { return helpRequests_; }

    // Answers for the next message boxes, first in first out.
    void QueueAnswer(int answer) { answers_.push_back(answer); }
    // The login dialog's next answers: accepted with these values, or cancelled.
    void SetLoginAnswer(bool accept, std::string userName = {}, std::string password = {});

    const std::vector<TMessage>& Messages() const { return messages_; }
    const std::vector<TReportedException>& Exceptions() const { return exceptions_; }
    // Database names the login dialog was shown for.
    const std::vector<std::string>& LoginRequests() const { return loginRequests_; }
    int ProcessMessagesCount() const { return processMessagesCount_; }
    bool WaitCursor() const { return waitCursor_; }
    // Every SetWaitCursor call in order.
    const std::vector<bool>& WaitCursorHistory() const { return waitCursorHistory_; }
    void Reset();

  private:
    std::vector<TMessage> messages_;
    std::vector<TReportedException> exceptions_;
    std::vector<std::string> loginRequests_;
    std::vector<int> answers_;
    bool loginAccept_ = false;
    std::string loginUser_;
    std::string loginPassword_;
    int processMessagesCount_ = 0;
    bool waitCursor_ = false;
    std::vector<bool> waitCursorHistory_;
    std::vector<TModalScript> modalScripts_;
    std::vector<TDialogScript> dialogScripts_;
    int modalCount_ = 0;
    int dialogCount_ = 0;
    std::vector<THelpRequest> helpRequests_;
};

using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;

class TApplication : public TObject {
  public:
    TApplication();
    ~TApplication() override;

    int MessageBox(const std::string& text, const std::string& caption, int flags = MB_OK);
    // A plain message box with the application's title.
    void ShowMessage(const std::string& text);
    // The application's handler: EAbort is dropped silently; otherwise OnException when
    // assigned, else ShowException.
    void HandleException(TObject* sender, const std::exception& e);
    // Reports the exception through the hooks (class name and message).
    void ShowException(const std::exception& e);
    void ProcessMessages();
    void SetWaitCursor(bool on);
    bool WaitCursor() const { return waitCursor_; }
    bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password);

    // Help: the topic of a context number, or any help command, in the current help file
    // (that of the modal form being shown when it names one, else the application's).
    // False when no help file is known or the help system did not show it.
    bool HelpContext(int context);
    bool HelpCommand(int command, intptr_t data);
    const std::string& HelpFile() const { return helpFile_; }
    void SetHelpFile(const std::string& value) { helpFile_ = value; }
    std::string CurrentHelpFile() const;
    // Modal forms push their own help file while they show (an empty one pushes the
    // application's), and pop it when they close.
    void PushHelpFile(const std::string& helpFile) { helpFiles_.push_back(helpFile); }
    void PopHelpFile();

    bool Terminated() const { return terminated_; }
    void Terminate() { terminated_ = true; }
    // The program's file name without extension unless set.
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    const TExceptionEvent& OnException() const { return onException_; }
    void SetOnException(TExceptionEvent handler) { onException_ = std::move(handler); }

    // Installs hooks (null: the console default) and returns the previous ones.
    std::unique_ptr<TApplicationHooks> SetHooks(std::unique_ptr<TApplicationHooks> hooks);
    TApplicationHooks& Hooks() { return *hooks_; }

  private:
    std::unique_ptr<TApplicationHooks> hooks_;
    TExceptionEvent onException_;
    std::string title_ = "Dorvane";  // the program's name once known
    std::string helpFile_;
    std::vector<std::string> helpFiles_;
    bool waitCursor_ = false;
    bool terminated_ = false;
};

// The process's application object.
TApplication& Application();

// Installs capturing hooks for the lifetime of the object and restores the previous
// hooks afterwards.
class TScopedCapture {
  public:
    TScopedCapture();
    TScopedCapture(const TScopedCapture&) = delete;
    TScopedCapture& operator=(const TScopedCapture&) = delete;
    ~TScopedCapture();
    TCapturingHooks& Hooks() { return *hooks_; }
    TCapturingHooks* operator->() { return hooks_; }

  private:
    TCapturingHooks* hooks_;
    std::unique_ptr<TApplicationHooks> previous_;
};

// Shows the wait cursor for the lifetime of the object, restoring the previous state.
class TWaitCursor {
  public:
    TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
    ~TWaitCursor();

  private:
    bool previous_;
};

// The framework's login dialogs, through the application's hooks.
bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password);
bool LoginDialogEx(const std::string& databaseName, std::string& userName, std::string& password,
                   bool nameReadOnly);

}  // namespace vcl
