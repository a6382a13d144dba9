// dorvane-designer: the terminal form designer. It draws a designer session
// (DesignerSession.h) with ncurses and hands it the keys pressed; all behaviour lives
// in the session.
//
//   dorvane-designer [--binary] [FILE]   design the form in FILE (a new one when FILE
//                                        does not exist; --binary: a new one saves binary)
//   dorvane-designer --help
//
// When its input is not a terminal it reads line commands instead, one per line, and
// answers each on its output (README.md, "Line commands").
#include <curses.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ClassLibraryRegister.h"
#include "DesignerSession.h"
#include "DialogView.h"
#include "ide/Packages.h"

namespace {

constexpr const char* kUsage =
    "usage: dorvane-designer [--binary] [FILE]   design the form in FILE (new when it does not exist)\n"
    "       dorvane-designer --help              show this text\n"
    "Keys: Tab moves between the component tree, the Object Inspector and the palette;\n"
    "Ctrl-S saves, Ctrl-W saves as, Ctrl-B switches text/binary, Ctrl-Z undoes, Ctrl-R or F9\n"
    "runs the form (Esc back), Ctrl-Q quits. With input that is not a terminal it reads line\n"
    "commands (open, new, add, select, set, get, values, rename, delete, verbs, verb, save,\n"
    "undo, run, quit), one per line, answering each \"ok ...\" or \"error: ...\".\n";

int Translate(int ch) {
    using namespace designer;
    switch (ch) {
        case KEY_UP:
            return kKeyUp;
        case KEY_DOWN:
            return kKeyDown;
        case KEY_LEFT:
            return kKeyLeft;
        case KEY_RIGHT:
            return kKeyRight;
        case KEY_HOME:
            return kKeyHome;
        case KEY_END:
            return kKeyEnd;
        case KEY_PPAGE:
            return kKeyPageUp;
        case KEY_NPAGE:
            return kKeyPageDown;
        case KEY_ENTER:
        case '\n':
        case '\r':
            return kKeyEnter;
        case 27:
            return kKeyEscape;
        case '\t':
            return kKeyTab;
        case KEY_BTAB:
            return kKeyBackTab;
        case KEY_BACKSPACE:
        case 127:
        case 8:
            return kKeyBackspace;
        case KEY_DC:
            return kKeyDelete;
        case KEY_SR:
            return kKeyShiftUp;
        case KEY_SF:
            return kKeyShiftDown;
        case KEY_F(2):
            return kKeyF2;
        case KEY_F(4):
            return kKeyF4;
        case KEY_F(10):
            return kKeyF10;
        case KEY_F(9):
            return kKeyF9;
        default: {
            // Ctrl-PgUp / Ctrl-PgDn have no constant of their own.
            const char* name = keyname(ch);
            if (name != nullptr && std::strcmp(name, "kPRV5") == 0) {
                return kKeyCtrlPageUp;
            }
            if (name != nullptr && std::strcmp(name, "kNXT5") == 0) {
                return kKeyCtrlPageDown;
            }
            return ch;
        }
    }
}

void Draw(const designer::Session& session) {
    int height = 0;
    int width = 0;
    getmaxyx(stdscr, height, width);
    const designer::Screen screen = session.Render(width, height);
    erase();
    for (int row = 0; row < static_cast<int>(screen.lines.size()); ++row) {
        // The last cell of the last line would scroll the screen: leave it.
        const int n = row == height - 1 ? width - 1 : width;
        mvaddnstr(row, 0, screen.lines[static_cast<size_t>(row)].c_str(), n);
    }
    for (const designer::Span& span : screen.reverse) {
        mvchgat(span.row, span.col, span.width, A_REVERSE, 0, nullptr);
    }
    refresh();
}

// A line editor on the screen's last line, starting from text; a masked one shows
// stars for what is typed. False on Escape, text left as it was.
bool EditLastLine(const std::string& prompt, std::string& text, bool masked) {
    int height = 0;
    int width = 0;
    getmaxyx(stdscr, height, width);
    std::string typed = text;
    for (;;) {
        move(height - 1, 0);
        clrtoeol();
        const std::string line = prompt + ": " + (masked ? std::string(typed.size(), '*') : typed) + "_";
        mvaddnstr(height - 1, 0, line.c_str(), width - 1);
        refresh();
        const int ch = getch();
        if (ch == 27) {
            return false;
        }
        if (ch == '\n' || ch == '\r' || ch == KEY_ENTER) {
            text = typed;
            return true;
        }
        if (ch == KEY_BACKSPACE || ch == 127 || ch == 8) {
            if (!typed.empty()) {
                typed.pop_back();
            }
        } else if (ch == 21) {  // Ctrl-U
            typed.clear();
        } else if (ch >= 32 && ch < 127) {
            typed += static_cast<char>(ch);
        }
    }
}

// Reads a password on the screen's last line, typed unseen (stars shown); false on Escape.
bool AskOnScreen(const std::string& prompt, std::string& password) {
    std::string typed;  // a password is always typed afresh
    if (!EditLastLine(prompt, typed, true)) {
        return false;
    }
    password = typed;
    return true;
}

// Reads a password from the controlling terminal with echo off (line commands: the
// commands come from a pipe, the password never does); false without a terminal.
bool AskOnTty(const std::string& prompt, std::string& password) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    termios old{};
    if (::tcgetattr(fd, &old) != 0) {
        ::close(fd);
        return false;
    }
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ICANON;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    const std::string ask = prompt + ": ";
    [[maybe_unused]] const ssize_t w = ::write(fd, ask.data(), ask.size());
    std::string text;
    bool ok = false;
    char c = 0;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') {
            ok = true;
            break;
        }
        text += c;
    }
    ::tcsetattr(fd, TCSAFLUSH, &old);
    [[maybe_unused]] const ssize_t n = ::write(fd, "\n", 1);
    ::close(fd);
    if (ok) {
        password = text;
    }
    return ok;
}

// The modal loop of a form: the dialog drawn over the designer's screen, a key read and
// applied, until a button gave the form its ModalResult.
vcl::TModalResult RunModal(const designer::Session& session, vcl::TCustomForm& form) {
    designer::DialogView view(form);
    while (!view.Done()) {
        Draw(session);
        int height = 0;
        int width = 0;
        getmaxyx(stdscr, height, width);
        const std::vector<std::string> lines = view.Render(width, height);
        for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
            const std::string& line = lines[static_cast<size_t>(row)];
            const size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos) {
                continue;
            }
            const size_t last = line.find_last_not_of(' ');
            const int n = static_cast<int>(last - first + 1) - (row == height - 1 ? 1 : 0);
            if (n > 0) {
                mvaddnstr(row, static_cast<int>(first), line.c_str() + first, n);
            }
        }
        if (view.CaretLine() >= 0) {
            move(view.CaretLine(), view.CaretColumn());
            curs_set(1);
        }
        refresh();
        const int ch = getch();
        curs_set(0);
        if (ch == ERR || ch == KEY_RESIZE) {
            continue;
        }
        view.HandleKey(Translate(ch));
    }
    return form.ModalResult();
}

// A file dialog on the screen's last line: the path typed (its filter in the prompt).
bool AskPath(const std::string& prompt, std::string& path) {
    return EditLastLine(prompt, path, false);
}

}  // namespace

int main(int argc, char** argv) {
    std::string fileName;
    vcl::TFormFormat format = vcl::TFormFormat::Text;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--binary") {
            format = vcl::TFormFormat::Binary;
        } else if (arg == "--version") {
            std::printf("dorvane-designer %s\n", DORVANE_VERSION_TEXT);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "dorvane-designer: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        } else if (fileName.empty()) {
            fileName = arg;
        } else {
            std::fprintf(stderr, "dorvane-designer: one form file at a time\n%s", kUsage);
            return 2;
        }
    }
    const bool lineCommands = isatty(STDIN_FILENO) == 0;
    if (!lineCommands && isatty(STDOUT_FILENO) == 0) {
        std::fprintf(stderr, "dorvane-designer: needs a terminal, or line commands on its input\n");
        return 2;
    }

    ide::TPackageLoader packages;
    // The system's design-time package and the class library's classes
    // (ClassLibraryRegister.h).
    const std::string registration = designer::LoadDesignerPackages(packages);

    designer::Session session;
    session.SetFormat(format);
    // Message boxes and reported exceptions go to the status line, not under the screen.
    auto hooks = std::make_unique<designer::TerminalHooks>(session);
    hooks->SetPasswordAsker(lineCommands ? designer::TerminalHooks::PasswordAsker(AskOnTty)
                                         : designer::TerminalHooks::PasswordAsker(AskOnScreen));
    if (!lineCommands) {
        // On the screen the dialogs show; line commands keep cancelling them.
        hooks->SetModalRunner([&session](vcl::TCustomForm& form) { return RunModal(session, form); });
        hooks->SetPathAsker(AskPath);
    }
    vcl::Application().SetHooks(std::move(hooks));
    if (!fileName.empty() && std::filesystem::exists(fileName)) {
        if (!session.Open(fileName)) {
            // The form stays unsaved under no name, so the unreadable file is not overwritten.
            const std::string error = session.Status();
            session.New("");
            session.SetStatus(error);
        }
    } else {
        session.New(fileName);
        session.SetStatus(registration);
    }
    if (session.Status().rfind("Opened ", 0) == 0) {
        session.SetStatus(session.Status() + ". " + registration);
    }

    if (lineCommands) {
        // The file named on the command line is open (or new) as on the screen; a
        // file that did not read fails the run.
        const bool opened = fileName.empty() || !std::filesystem::exists(fileName) ||
                            session.Status().rfind("Opened ", 0) == 0;
        if (!opened) {
            std::cout << "error: " << session.Status() << '\n';
        }
        const int status = designer::RunLineCommands(session, std::cin, std::cout);
        vcl::Application().SetHooks(nullptr);
        return opened ? status : 1;
    }

    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    while (!session.QuitRequested()) {
        Draw(session);
        const int ch = getch();
        if (ch == ERR || ch == KEY_RESIZE) {
            continue;
        }
        session.HandleKey(Translate(ch));
    }
    endwin();
    vcl::Application().SetHooks(nullptr);
    return 0;
}
