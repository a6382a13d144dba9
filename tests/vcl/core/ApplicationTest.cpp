// The application hooks: message boxes and their default answers, the exception
// handler (EAbort silent), the login dialog, the wait cursor.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// Drives the global Application object and the login dialog with a TScopedCapture in place, which
// records what would be shown and supplies the answers, so no test waits for a user. A capture has
// to be created before the calls it observes; when its scope ends, the hooks that were there
// before come back. Tests therefore use inner blocks where they check what happens after a capture
// or a wait cursor is gone. Queued or preset answers go in ahead of the dialog that consumes them.
TEST(Application, MessageBoxesAreCapturedAndAnswered) {
    TScopedCapture capture;
    EXPECT_EQ(Application().MessageBox("Delete?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(Application().MessageBox("Delete?", "Confirm", MB_YESNO | MB_DEFBUTTON2), IDNO);
    capture->QueueAnswer(IDCANCEL);
    EXPECT_EQ(Application().MessageBox("Retry?", "Error", MB_RETRYCANCEL), IDCANCEL);
    Application().ShowMessage("Library DBLIB7.DLL not found.");
    const auto& messages = capture->Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].text, "Delete?");
    EXPECT_EQ(messages[0].caption, "Confirm");
    EXPECT_EQ(messages[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(messages[3].text, "Library DBLIB7.DLL not found.");
    EXPECT_EQ(messages[3].caption, Application().Title());
    EXPECT_EQ(messages[3].flags, MB_OK);
}

TEST(Application, DefaultAnswersAreTheDefaultButtons) {
    struct Case {
        int flags;
        int answer;
    };
    // MB_DEFBUTTONn picks the nth button of the set, counted from the left: the third of Abort,
    // Retry, Ignore is Ignore. Without it the first button answers. The last row asks for a second
    // button that MB_OK does not have and still gets IDOK.
    const Case cases[] = {{MB_OK, IDOK},
                          {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                          {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
                          {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                          {MB_RETRYCANCEL, IDRETRY},
                          {MB_OK | MB_ICONERROR | MB_DEFBUTTON2, IDOK}};
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultMessageBoxAnswer(c.flags), c.answer) << c.flags;
    }
}

TEST(Application, HandleExceptionReportsAllButEAbort) {
    TScopedCapture capture;
    // EAbort is the silent exception: it reaches the handler but leaves no record, so the two
    // later exceptions are the only ones counted.
    Application().HandleException(nullptr, EAbort("Operation aborted"));
    EXPECT_TRUE(capture->Exceptions().empty());
    Application().HandleException(nullptr, EConvertError("bad value"));
    Application().HandleException(nullptr, std::runtime_error("plain"));
    ASSERT_EQ(capture->Exceptions().size(), 2u);
    EXPECT_EQ(capture->Exceptions()[0].className, "EConvertError");
    EXPECT_EQ(capture->Exceptions()[0].message, "bad value");
    EXPECT_EQ(capture->Exceptions()[1].message, "plain");
    try {
        Abort();
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "Operation aborted");
    }
}

TEST(Application, OnExceptionReplacesTheReport) {
    TScopedCapture capture;
    std::string seen;
    Application().SetOnException([&](TObject*, const std::exception& e) { seen = e.what(); });
    Application().HandleException(nullptr, EDatabaseError("lost"));
    // The handler holds a reference to the local seen and Application outlives this test, so it
    // must be cleared before the test returns.
    Application().SetOnException(nullptr);
    EXPECT_EQ(seen, "lost");
    EXPECT_TRUE(capture->Exceptions().empty());
}

TEST(Application, LoginDialogIsCancelledUnlessToldOtherwise) {
    std::string user = "u", password;
    {
        TScopedCapture capture;
        EXPECT_FALSE(LoginDialog("demo", user, password));
        capture->SetLoginAnswer(true, "dba", "secret");
        EXPECT_TRUE(LoginDialogEx("demo", user, password, true));
        EXPECT_EQ(user, "dba");
        EXPECT_EQ(password, "secret");
        // The refused request is recorded as well as the accepted one, hence two entries.
        EXPECT_EQ(capture->LoginRequests(), (std::vector<std::string>{"demo", "demo"}));
    }
    TConsoleHooks console;
    // Outside the capture's block, the console hooks are called directly and refuse the login too.
    EXPECT_FALSE(console.LoginDialog("demo", user, password));
}

TEST(Application, WaitCursorAndMessagePump) {
    TScopedCapture capture;
    {
        TWaitCursor wait;
        EXPECT_TRUE(Application().WaitCursor());
        Application().ProcessMessages();
    }
    EXPECT_FALSE(Application().WaitCursor());
    // One entry for each change: true when TWaitCursor is built, false when it is destroyed.
    EXPECT_EQ(capture->WaitCursorHistory(), (std::vector<bool>{true, false}));
    EXPECT_EQ(capture->ProcessMessagesCount(), 1);
}

TEST(Application, ScopedCaptureRestoresThePreviousHooks) {
    TApplicationHooks* before = &Application().Hooks();
    {
        TScopedCapture capture;
        EXPECT_EQ(&Application().Hooks(), &capture.Hooks());
    }
    EXPECT_EQ(&Application().Hooks(), before);
}

}  // namespace
