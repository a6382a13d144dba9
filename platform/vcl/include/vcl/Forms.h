// The application object of the library stand-in: message boxes, the exception handler,
// the wait cursor, the message pump and the login dialog, all routed through a hooks
// object that a program or a test installs. The default hooks write to stderr, never
// block, and answer every question with its default button.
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
};

// The default: message boxes and exceptions go to stderr as "caption: text" lines, every
// message box answers its default button, the login dialog is cancelled.
class TConsoleHooks : public TApplicationHooks {
  public:
    int MessageBox(const std::string& text, const std::string& caption, int flags) override;
    void ShowException(const std::string& className, const std::string& message) override;
};

// Records everything for tests. Message boxes answer the next queued answer, or their
// default button when the queue is empty.
class TCapturingHooks : public TApplicationHooks {
  public:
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
