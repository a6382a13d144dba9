// dorvane-designer: the terminal form designer. It draws a designer session
// (DesignerSession.h) with ncurses and hands it the keys pressed; all behaviour lives
// in the session.
//
//   dorvane-designer [--binary] [FILE]   design the form in FILE (a new one when FILE
//                                        does not exist; --binary: a new one saves binary)
//   dorvane-designer --help
#include <curses.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ClassLibraryRegister.h"
#include "DesignerSession.h"
#include "ide/Packages.h"

namespace {

constexpr const char* kUsage =
    "usage: dorvane-designer [--binary] [FILE]   design the form in FILE (new when it does not exist)\n"
    "       dorvane-designer --help              show this text\n"
    "Keys: Tab moves between the component tree, the Object Inspector and the palette;\n"
    "Ctrl-S saves, Ctrl-W saves as, Ctrl-B switches text/binary, Ctrl-Z undoes, Ctrl-Q quits.\n";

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
        default:
            return ch;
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
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        std::fprintf(stderr, "dorvane-designer: needs a terminal\n");
        return 2;
    }

    ide::TPackageLoader packages;
    // The system's design-time package and the class library's classes
    // (ClassLibraryRegister.h).
    const std::string registration = designer::LoadDesignerPackages(packages);

    designer::Session session;
    session.SetFormat(format);
    // Message boxes and reported exceptions go to the status line, not under the screen.
    vcl::Application().SetHooks(std::make_unique<designer::TerminalHooks>(session));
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
