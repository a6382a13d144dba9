// dorvane-browse: a terminal data browser over the public components.
//
//   dorvane-browse                         the demo's local database (created on first use)
//   dorvane-browse --dir DIR [--dbn DBN] [--password-file FILE]
//   dorvane-browse --host HOST --port PORT --dbn DBN [--uid UID] [--password-file FILE]
//   dorvane-browse --form FILE [--database NAME] [--password-file FILE]
//
// A form file (text or binary) gives the connection: the first TASADatabase of
// the form, or the one named, lends its connection properties to the browser's
// own database; the form's datasets are not opened nor its events run.
// The password is never taken from the command line: a password file, else the
// DORVANE_PASSWORD environment variable, else a prompt with echo off. The
// program lists the database's tables, views and procedures and opens one in a
// TDBGridModel (vcl/DBGrids.h) drawn with ncurses: the same model a test drives.
// Everything goes through TASADatabase, TASATable, TASAQuery and
// TASAStoredProc; a name picked from the list reaches SQL only through the
// components' checked names, and a query typed in the query pane runs as the
// user's own SQL.
#include <curses.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ASADbTables.h"
#include "vcl/Connection.h"
#include "vcl/DBGrids.h"
#include "vcl/DataSource.h"
#include "vcl/Form.h"
#include "vcl/Forms.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"

// main turns the command line into connection parameters, opens one TASADatabase and hands it to a
// Browser, whose loop draws the screen, reads a key and acts on it until a key asks to quit. A
// dataset picked or queried there goes into a Pane, which joins it to a data source and a grid
// model; a second pane can follow the first as its detail. A separate thread waits on a pipe for
// Ctrl-C and cancels the running statement. Errors raised by a key end up on the message line,
// while those raised before the loop end the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace dorvane;

constexpr const char* kUsage =
    "usage: dorvane-browse                           browse the demo's local database\n"
    "       dorvane-browse --dir DIR [--dbn DBN] [--password-file FILE]\n"
    "       dorvane-browse --host HOST --port PORT --dbn DBN [--uid UID] [--password-file FILE]\n"
    "       dorvane-browse --form FILE [--database NAME] [--password-file FILE]\n"
    "--form connects as the form file's first TASADatabase (or the one NAME names) would.\n"
    "The password comes from FILE, else $DORVANE_PASSWORD, else a prompt (never the command line).\n"
    "For a local DIR the password file defaults to DIR.password when it exists.\n";

constexpr const char* kHelp =
    "Keys\n"
    "  list:  Up/Down choose, / find a name, Enter open (a procedure runs), q query pane, F5 reload,\n"
    "         F10/Ctrl-X quit\n"
    "  grid:  arrows, PgUp/PgDn, Home/End (first/last record), Tab/Shift-Tab columns\n"
    "         F2 or Enter edit field (Enter posts, Esc cancels), Ctrl-N set field NULL while editing\n"
    "         Ins/a insert, Del/d delete (asks), Esc cancel edit / back to list\n"
    "         i index, k FindKey, n FindNearest, r range, R cancel range,\n"
    "         f filter (any case, 'x*' a wildcard), / Locate\n"
    "         m master/detail split (Tab in split: w switches pane), b blob as text (h: hex)\n"
    "         F5 refresh, q query pane\n"
    "  Ctrl-C stops a long statement (it ends with 'statement interrupted')\n"
    "Press any key.";

// Root gets the system-wide directory. Another user with HOME=/home/ann gets
// /home/ann/.local/share/dorvane/demo, and an unset or empty HOME falls back to a directory under
// the current one.
fs::path DefaultDirectory() {
    if (::geteuid() == 0) {
        return "/var/lib/dorvane/demo";
    }
    const char* home = std::getenv("HOME");
    return (home != nullptr && *home != '\0') ? fs::path(home) / ".local/share/dorvane/demo"
                                              : fs::current_path() / "dorvane-demo";
}

// Creates the demo's database with the creation tool built beside this program.
void CreateDatabase(const fs::path& dir, const fs::path& passwordFile) {
    // The link /proc/self/exe gives the real path of the running program, so the tool is found
    // beside it whatever the current directory or PATH.
    const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "dorvane-dbinit";
    std::vector<std::string> args = {
        tool.string(), "create", "--dir", dir.string(),          "--dbn",
        "demo",        "--uid",  "dba",   "--new-password-file", passwordFile.string()};
    // The argument array holds pointers into the strings of args, so args must neither change nor
    // go away before the spawn call.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    // posix_spawn finds the end of the argument array by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The plain spawn call does no PATH search: it runs exactly the path in argv[0], with this
    // process's own environment. A nonzero return is the error itself.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot run " + tool.string());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code has a meaning only after a normal exit, so WIFEXITED is tested first; a tool
    // ended by a signal counts as a failure too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("creating the local database in " + dir.string() + " failed");
    }
}

std::string ReadPasswordFile(const fs::path& file) {
    std::ifstream in(file);
    std::string password;
    // The password is the first line without its newline. A file that cannot be opened leaves the
    // string empty and so ends in the same exception as an empty first line.
    std::getline(in, password);
    if (password.empty()) {
        throw std::runtime_error("no password in " + file.string());
    }
    return password;
}

// Asks on the terminal with echo off, before the screen is set up.
std::string PromptPassword() {
    std::fprintf(stderr, "password: ");
    termios old{};
    // tcgetattr fails when standard input is not a terminal. The password is then read from the
    // pipe or file as it comes, with no terminal settings to change or restore.
    const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string password;
    // Reads byte by byte so that nothing after the newline is taken from standard input. End of
    // input or a read error ends the password as a newline does.
    for (char c = 0; ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n';) {
        password.push_back(c);
    }
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    }
    // The user's own Enter was not echoed, so the line is ended here.
    std::fprintf(stderr, "\n");
    return password;
}

// The command line as typed. Empty strings stand for options not given, and main fills in dir, dbn
// and passwordFile for a local database before they are used.
struct Options {
    std::string dir, dbn, uid = "dba", passwordFile, host, port, form, database;
};

// Bad input (a form that does not read, or holds no database): exit status 2.
struct EBadInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Picks the first source that applies: the named file, a variable that is not empty, then the
// prompt. A named file that yields no password throws and does not fall through to the next
// source.
std::string Password(const Options& o) {
    if (!o.passwordFile.empty()) {
        return ReadPasswordFile(o.passwordFile);
    }
    if (const char* env = std::getenv("DORVANE_PASSWORD"); env != nullptr && *env != '\0') {
        return env;
    }
    return PromptPassword();
}

// The root a form is read into: designed, so that the handler names the form
// gives are bound to nothing, and with every stored Connected and Active put
// off before the components act on them (a designed connection would connect).
// The stored Connected of a connection is its own to change: this reaches it.
struct StreamedConnection : vcl::TCustomConnection {
    // A pointer to the protected member, formed through this derived class, may be called on any
    // TCustomConnection. No StreamedConnection object is ever created.
    static void PutOff(vcl::TCustomConnection* connection) {
        (connection->*(&StreamedConnection::SetStreamedConnected))(false);
    }
};

class FormRoot : public vcl::TForm {
  public:
    FormRoot() : vcl::TForm(nullptr) { SetDesigning(true); }
    void ReadState(vcl::TReader* reader) override {
        // The inherited call reads the components and their stored values, so the loop below must
        // come after it to find them.
        vcl::TForm::ReadState(reader);
        for (int i = 0; i < ComponentCount(); ++i) {
            vcl::TComponent* c = Components(i);
            if (auto* connection = dynamic_cast<vcl::TCustomConnection*>(c)) {
                StreamedConnection::PutOff(connection);
            } else if (auto* dataSet = dynamic_cast<vcl::TDataSet*>(c)) {
                dataSet->SetActive(false);  // still reading: only the stored value changes
            }
        }
    }
};

// The connection properties of the form's database onto db (the password is
// never in a form: a stored one is dropped).
void ConnectionFromForm(const Options& o, TASADatabase& db) {
    // The root owns the components it reads, the source database among them. What the browser
    // needs is therefore copied out before root.reset() below.
    vcl::ComponentPtr<FormRoot> root(new FormRoot);
    try {
        vcl::TFileStream in(o.form, vcl::fmOpenRead);
        vcl::ReadForm(&in, root.get());
    } catch (const std::exception& e) {
        // Failures to open or to read the form become EBadInput, which main turns into exit status
        // 2, where other errors give 1.
        throw EBadInput(o.form + ": " + e.what());
    }
    TASADatabase* source = nullptr;
    for (int i = 0; i < root->ComponentCount() && source == nullptr; ++i) {
        auto* candidate = dynamic_cast<TASADatabase*>(root->Components(i));
        // With no name given the first database found matches. Otherwise the name may be either
        // the component's Name or its DatabaseName, compared exactly.
        if (candidate != nullptr && (o.database.empty() || candidate->Name() == o.database ||
                                     candidate->DatabaseName() == o.database)) {
            source = candidate;
        }
    }
    if (source == nullptr) {
        throw EBadInput(o.form + ": " +
                        (o.database.empty() ? std::string("the form holds no TASADatabase")
                                            : "the form holds no TASADatabase " + o.database));
    }
    vcl::TStringList params;
    vcl::TStrings* from = source->Params();
    for (int i = 0; i < from->Count(); ++i) {
        const std::string& line = from->Strings(i);
        // A line without '=' has no position to cut at, so the whole line becomes the key. For
        // "Pwd=abc" the key is "Pwd", which turns into "PWD" below and the line is left out.
        const std::string key = line.substr(0, line.find('='));
        std::string upper;
        for (char c : key) {
            upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
        if (upper != "PWD" && upper != "PASSWORD") {
            params.Add(line);
        }
    }
    // These settings are read while the source still exists, since it goes with the root.
    const TASAVersion version = source->ASAVersion();
    const bool readOnly = source->ReadOnly();
    const bool exclusive = source->Exclusive();
    const TTransIsolation isolation = source->TransIsolation();
    root.reset();  // its database goes before the browser's connects
    params.Add("PWD=" + Password(o));
    db.SetASAVersion(version);
    db.SetParams(&params);
    db.SetReadOnly(readOnly);
    db.SetExclusive(exclusive);
    db.SetTransIsolation(isolation);
}

// The connection parameters for TASADatabase; the password only in memory.
void ConnectionParams(const Options& o, vcl::TStrings& params) {
    // Fetched before anything is added, because this may prompt or throw; params is then still as
    // the caller gave it.
    const std::string password = Password(o);
    params.Add("UID=" + o.uid);
    params.Add("PWD=" + password);
    params.Add("DatabaseName=" + o.dbn);
    // A host means a server reached over TCP/IP; without one, the parameters name a local database
    // directory.
    if (!o.host.empty()) {
        params.Add("CommLinks=tcpip{host=" + o.host + ";port=" + o.port + "}");
    } else {
        params.Add("DatabaseFile=" + o.dir);
        params.Add("AutoStop=YES");
    }
}

// --- Ctrl-C: SIGINT wakes a watcher thread through a pipe; the thread asks the
// database to cancel the running statement (the UI thread is inside the call).
int g_cancelPipe[2] = {-1, -1};
// Tells the watcher thread that the next byte on the pipe means leave, not cancel. It must be set
// before that byte is written.
std::atomic<bool> g_quit{false};
// Set by the watcher for work that is not one statement (a count walks the
// rows in many fetches): the message pump below ends it with EAbort.
std::atomic<bool> g_interrupted{false};

// The application's hooks while the screen is up: message boxes ask on the
// message line, exceptions are shown there, and the message pump, which long
// engine work (counting a table) calls every few rows, draws its progress and
// stops the work after a Ctrl-C.
class CursesHooks : public vcl::TApplicationHooks {
  public:
    int MessageBox(const std::string& text, const std::string& caption, int flags) override {
        // The low four bits choose the buttons: 0 is a plain notice that any key closes, 1 asks OK
        // or Cancel, and the other values ask Yes or No.
        const int buttons = flags & 0xF;
        ShowLine(caption + ": " + text + (buttons == 0 ? "  (any key)" : "  (y/n)"));
        const int key = getch();
        if (buttons == 0)
            return vcl::IDOK;
        // Only y or Y agrees. Any other key, Esc included, gives the refusing answer that fits the
        // buttons: IDCANCEL for 1, IDNO for the rest.
        return key == 'y' || key == 'Y' ? (buttons == 1 ? vcl::IDOK : vcl::IDYES)
                                        : (buttons == 1 ? vcl::IDCANCEL : vcl::IDNO);
    }
    void ShowException(const std::string& className, const std::string& message) override {
        ShowLine(className + ": " + message);
    }
    void ProcessMessages() override {
        // The flag is cleared before the throw, so one Ctrl-C stops one piece of work and the next
        // one starts unhindered.
        if (g_interrupted.load()) {
            g_interrupted = false;
            throw vcl::EAbort("stopped");
        }
        // Redraws on every 256th call to keep the terminal from slowing the work. Each call is
        // taken as 16 rows, so the first line shown says 4096.
        if (++calls_ % 256 == 0) {
            ShowLine("working: " + std::to_string(calls_ * 16) + " rows so far (Ctrl-C stops)");
        }
    }
    // Run calls this for each key it handles, so the progress count starts from zero for each
    // command.
    void Reset() { calls_ = 0; }

  private:
    // Writes straight to the bottom line and not through the browser's message text, so the next
    // full draw replaces it. The refresh is needed because no key is read while work goes on.
    static void ShowLine(const std::string& text) {
        move(LINES - 1, 0);
        clrtoeol();
        mvaddnstr(LINES - 1, 0, text.c_str(), COLS);
        refresh();
    }
    long calls_ = 0;
};
// A plain pointer for Run to reach Reset; the application owns the object once main has handed it
// over. It is null outside the time the screen is up.
CursesHooks* g_hooks = nullptr;

// Runs inside a signal handler, where few calls are allowed; write is one of them. Cancelling the
// statement is left to the watcher thread that reads the byte.
extern "C" void OnInterrupt(int /*sig*/) {
    const char c = 'c';
    [[maybe_unused]] ssize_t n = ::write(g_cancelPipe[1], &c, 1);
}

// Splits at each comma and trims spaces from both ends of each part. "a, b" gives {"a", "b"},
// "1,,3" gives three parts with an empty middle one, and an empty text gives one empty part.
std::vector<std::string> SplitValues(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last part has no comma after it, so it is added here; the result thus holds at least one
    // entry.
    out.push_back(cur);
    for (std::string& s : out) {
        const auto b = s.find_first_not_of(' ');
        const auto e = s.find_last_not_of(' ');
        // A part made only of spaces has no first non-space to cut from and becomes empty.
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    }
    return out;
}

// Key values go to the table as text variants, in the order typed. An empty part is an empty
// string here, not a null.
std::vector<vcl::Variant> KeyValues(const std::string& text) {
    std::vector<vcl::Variant> values;
    for (const std::string& s : SplitValues(text)) {
        values.emplace_back(s);
    }
    return values;
}

// Formats one dump line of up to 16 bytes starting at offset: the offset in hex, the bytes, then
// their printable characters. Offset 16 starts the line "00000010". A full line takes 8 + 2 + 48 +
// 1 + 16 = 75 columns.
std::string Hex(const std::string& data, size_t offset) {
    char line[128];
    std::string out;
    std::snprintf(line, sizeof line, "%08zx  ", offset);
    out = line;
    std::string ascii;
    for (size_t i = 0; i < 16; ++i) {
        if (offset + i < data.size()) {
            const auto b = static_cast<unsigned char>(data[offset + i]);
            std::snprintf(line, sizeof line, "%02x ", b);
            out += line;
            // Bytes outside the printable ASCII range show as a dot, so that data cannot move the
            // cursor or send control codes to the terminal.
            ascii.push_back(b >= 32 && b < 127 ? static_cast<char>(b) : '.');
        } else {
            // Three spaces stand in for a missing "xx " group, which keeps the character column
            // aligned on a short last line.
            out += "   ";
        }
    }
    return out + " " + ascii;
}

// One grid on screen: its dataset, source and model.
struct Pane {
    std::unique_ptr<vcl::TDataSet> dataSet;
    vcl::TDataSource source{nullptr};
    vcl::TDBGridModel grid{nullptr};
    std::string title;
    int leftColumn = 0;  // the first column drawn (horizontal scroll)

    // The grid is tied to the source once, for the pane's life; a dataset is joined later through
    // Attach.
    Pane() { grid.SetDataSource(&source); }
    ~Pane() {
        // The grid and then the source are let go before the dataset closes, so neither still
        // points at it while it shuts down.
        grid.SetDataSource(nullptr);
        source.SetDataSet(nullptr);
        if (dataSet) {
            dataSet->Close();
        }
    }
    // Takes ownership of the dataset. It may still be closed: OpenPane and Split attach first and
    // open afterwards.
    void Attach(std::unique_ptr<vcl::TDataSet> ds, std::string name) {
        dataSet = std::move(ds);
        source.SetDataSet(dataSet.get());
        title = std::move(name);
    }
    // Null when the pane shows a query or a procedure's result. Index, range, key search and
    // master/detail need a table and test for this.
    TASATable* Table() const { return dynamic_cast<TASATable*>(dataSet.get()); }
};

// Holds the screen state: the name list or a grid, with up to two panes. Run draws everything anew
// before each key, so commands change state and leave the painting to it; they draw themselves
// only before slow work or a question. The database is borrowed and must stay open longer than the
// browser.
class Browser {
  public:
    explicit Browser(TASADatabase& db) : db_(db) {}

    void Run() {
        // Outside the try below: if the list cannot be read, the exception leaves Run and main
        // ends with status 1.
        LoadList();
        for (;;) {
            Draw();
            const int key = getch();
            // A read broken off by a signal can come back as ERR. That is not a key, so the loop
            // just draws and waits again.
            if (key == ERR) {
                continue;
            }
            if (key == KEY_RESIZE) {
                Layout();
                continue;
            }
            // Forgets a Ctrl-C pressed while no work was running; otherwise the next command's
            // first message pump call would stop it.
            g_interrupted = false;
            if (g_hooks != nullptr)
                g_hooks->Reset();
            try {
                if (!HandleKey(key)) {
                    return;
                }
            } catch (const std::exception& e) {
                // An exception from a command becomes text on the message line, and the loop goes
                // on with the state as the command left it.
                ShowError(e.what());
            }
        }
    }

  private:
    enum class Mode { List, Grid };

    // --- drawing -------------------------------------------------------

    int Rows() const { return LINES; }
    int Cols() const { return COLS; }

    void Layout() {
        // Two lines for the title and the column titles, two for status and message.
        const int body = std::max(Rows() - 4, 1);
        // With 24 lines the body has 20. A split gives the master (20 - 1) / 2 = 9 rows and the
        // detail 20 - 9 - 2 = 9; the two taken off are the dividing rule and the detail's column
        // titles. The floor of 1 keeps a tiny terminal from asking for no rows.
        if (detail_) {
            const int top = std::max((body - 1) / 2, 1);
            if (master_)
                master_->grid.SetVisibleRows(top);
            detail_->grid.SetVisibleRows(std::max(body - top - 2, 1));
        } else if (master_) {
            master_->grid.SetVisibleRows(body);
        }
    }

    // Repaints the whole screen from the current state. Grid mode requires master_ to be set,
    // which OpenPane sees to by storing the pane before it changes the mode.
    void Draw() {
        erase();
        attron(A_REVERSE);
        mvhline(0, 0, ' ', Cols());
        std::string head = " dorvane-browse  " + db_.DatabaseName();
        if (mode_ == Mode::Grid && master_)
            head += "  " + master_->title;
        mvaddnstr(0, 0, head.c_str(), Cols());
        attroff(A_REVERSE);
        if (mode_ == Mode::List) {
            DrawList();
        } else if (detail_) {
            const int top = master_->grid.VisibleRows();
            DrawGrid(*master_, 1, top, focus_ == 0);
            mvhline(top + 2, 0, '-', Cols());
            mvaddnstr(top + 2, 2, (" detail: " + detail_->title + " ").c_str(), Cols() - 2);
            DrawGrid(*detail_, top + 3, detail_->grid.VisibleRows(), focus_ == 1);
        } else {
            DrawGrid(*master_, 1, master_->grid.VisibleRows(), true);
        }
        attron(A_REVERSE);
        mvhline(Rows() - 2, 0, ' ', Cols());
        std::string status;
        try {
            status = mode_ == Mode::List ? ListStatus() : GridStatus();
        } catch (const std::exception& e) {
            // The status text may count records, and that count can fail or be stopped. Catching
            // it here lets the rest of the screen still be drawn.
            status = " count stopped: " + std::string(e.what());
        }
        mvaddnstr(Rows() - 2, 0, status.c_str(), Cols());
        attroff(A_REVERSE);
        mvaddnstr(Rows() - 1, 0, message_.c_str(), Cols());
        refresh();
    }

    std::string ListStatus() const {
        return " " + std::to_string(listPos_ + 1) + " of " + std::to_string(items_.size()) +
               "   Enter open  q query  F1 help  F10 quit";
    }

    std::string GridStatus() {
        Pane& p = Focused();
        // False is passed while OpenPane wants the first screen out before any counting.
        std::string s = " " + p.grid.StatusText(!countLater_);
        if (TASATable* t = p.Table()) {
            if (!t->IndexName().empty())
                s += "  index " + t->IndexName();
            if (!t->IndexFieldNames().empty())
                s += "  order " + t->IndexFieldNames();
            if (t->Filtered())
                s += "  filter " + t->Filter();
        }
        if (vcl::TField* f = p.grid.SelectedField()) {
            s += "  field " + f->FieldName();
        }
        return s + "   F1 help";
    }

    void DrawList() {
        const int height = Rows() - 4;
        // Scrolls just enough to keep the chosen line in view. With 20 lines of room, a top of 0
        // and position 25, the top becomes 25 - 20 + 1 = 6, and the choice is the last line shown.
        if (listPos_ < listTop_)
            listTop_ = listPos_;
        if (listPos_ >= listTop_ + height)
            listTop_ = listPos_ - height + 1;
        mvaddnstr(1, 1, "kind       name", Cols() - 1);
        for (int i = 0; i < height && listTop_ + i < static_cast<int>(items_.size()); ++i) {
            const Item& item = items_[static_cast<size_t>(listTop_ + i)];
            const bool current = listTop_ + i == listPos_;
            if (current)
                attron(A_REVERSE);
            std::string line = (current ? ">" : " ") + item.kind;
            // Eleven columns fit the marker and the longest kind, "procedure" (1 + 9), with a
            // space before the name.
            line.resize(11, ' ');
            line += item.name;
            mvaddnstr(2 + i, 0, line.c_str(), Cols());
            if (current)
                attroff(A_REVERSE);
        }
    }

    // Draws a grid's title row at `top` and its rows below it.
    void DrawGrid(Pane& p, int top, int rows, bool focused) {
        vcl::TDBGridModel& g = p.grid;
        const auto& cols = g.Columns();
        // Moving left past the first drawn column scrolls back to the selected one; the loop below
        // handles moving right.
        if (g.SelectedColumn() < p.leftColumn)
            p.leftColumn = g.SelectedColumn();
        // Keep the selected column on screen.
        for (;;) {
            // x starts at 2, the space kept for the row marker, and adds each width plus a gap of
            // one. On 80 columns with widths of 30 and the third column selected, x is 95, so one
            // column is scrolled off and x becomes 64.
            int x = 2;
            for (int c = p.leftColumn; c <= g.SelectedColumn() && c < g.ColumnCount(); ++c) {
                x += cols[static_cast<size_t>(c)].width + 1;
            }
            // The second test ends the loop when the selected column is already the first drawn. A
            // column wider than the screen is then shown cut off.
            if (x <= Cols() || p.leftColumn >= g.SelectedColumn())
                break;
            ++p.leftColumn;
        }
        int x = 2;
        attron(A_BOLD | A_UNDERLINE);
        for (int c = p.leftColumn; c < g.ColumnCount() && x < Cols(); ++c) {
            const vcl::TGridColumn& col = cols[static_cast<size_t>(c)];
            mvaddnstr(top, x, Pad(col.title, col.width).c_str(), Cols() - x);
            x += col.width + 1;
        }
        attroff(A_BOLD | A_UNDERLINE);
        // The active row is marked '>' in the pane that has the keys and '*' in the other, so in a
        // split both current records can be seen.
        const int active = g.ActiveRow();
        for (int r = 0; r < g.RowCount() && r < rows; ++r) {
            const int y = top + 1 + r;
            if (r == active)
                mvaddstr(y, 0, focused ? ">" : "*");
            x = 2;
            for (int c = p.leftColumn; c < g.ColumnCount() && x < Cols(); ++c) {
                const auto& col = cols[static_cast<size_t>(c)];
                const bool null = g.CellIsNull(r, c);
                const bool cell = r == active && c == g.SelectedColumn() && focused;
                if (cell)
                    attron(A_REVERSE);
                if (null)
                    attron(A_DIM);
                std::string text = g.CellText(r, c);
                // A newline or tab in a value would move the curses cursor and break the row, so
                // control characters are drawn as spaces.
                for (char& ch : text) {
                    if (static_cast<unsigned char>(ch) < 32)
                        ch = ' ';
                }
                mvaddnstr(y, x, Pad(text, col.width).c_str(), Cols() - x);
                if (null)
                    attroff(A_DIM);
                if (cell)
                    attroff(A_REVERSE);
                x += col.width + 1;
            }
        }
    }

    // Makes a cell exactly width long: Pad("abc", 5) gives "abc" and two spaces, Pad("abcdef", 4)
    // gives "abcd". Full-width cells keep the columns aligned and make the highlight cover the
    // cell.
    static std::string Pad(std::string s, int width) {
        if (static_cast<int>(s.size()) > width)
            s.resize(static_cast<size_t>(width));
        s.resize(static_cast<size_t>(width), ' ');
        return s;
    }

    // Only stores the text, with line breaks turned to spaces to fit the single message line. A
    // caller that wants it seen before the next pass of Run must call Draw itself.
    void ShowError(const std::string& text) {
        message_ = "error: " + text;
        for (char& ch : message_) {
            if (ch == '\n' || ch == '\r')
                ch = ' ';
        }
    }

    // Draws at once because the caller is about to block in a database call, during which Run
    // cannot repaint.
    void Busy(const std::string& what) {
        message_ = what + " (Ctrl-C stops)";
        Draw();
    }

    // A line editor on the message line; nullopt when Esc ends it.
    std::optional<std::string> Prompt(const std::string& label, std::string text = {}) {
        curs_set(1);
        for (;;) {
            move(Rows() - 1, 0);
            clrtoeol();
            // The tail of a long text is shown, so the cursor stays at the end where typing
            // happens. With the label "SQL> " on 80 columns there is room for 80 - 5 - 1 = 74
            // characters.
            const int room = std::max(Cols() - static_cast<int>(label.size()) - 1, 1);
            const std::string shown = static_cast<int>(text.size()) > room
                                          ? text.substr(text.size() - static_cast<size_t>(room))
                                          : text;
            mvaddnstr(Rows() - 1, 0, (label + shown).c_str(), Cols());
            refresh();
            const int key = getch();
            // Esc gives no value at all, which callers treat as giving up. Enter on an empty line
            // gives an empty string, which they read as an answer of its own.
            if (key == 27) {
                curs_set(0);
                message_.clear();
                return std::nullopt;
            }
            if (key == '\n' || key == '\r' || key == KEY_ENTER) {
                curs_set(0);
                message_.clear();
                return text;
            }
            if (key == KEY_BACKSPACE || key == 127 || key == 8) {
                if (!text.empty())
                    text.pop_back();
            } else if (key == 21) {  // Ctrl-U: clears the line
                text.clear();
            } else if (key == 14) {  // Ctrl-N: the field's NULL
                curs_set(0);
                message_.clear();
                // A marker that typing cannot produce, since control characters are not added to
                // the text. EditField compares against it to set the field to NULL.
                return std::string("\x01NULL");
            } else if (key >= 32 && key < 256) {
                text.push_back(static_cast<char>(key));
            }
        }
    }

    // Any key other than y or Y counts as no.
    bool Confirm(const std::string& question) {
        message_ = question + " (y/n)";
        Draw();
        const int key = getch();
        message_.clear();
        return key == 'y' || key == 'Y';
    }

    // --- the list of tables, views and procedures -------------------------

    struct Item {
        std::string kind, name;
    };

    void LoadList() {
        items_.clear();
        vcl::TStringList tables;
        db_.GetTableNames("", false, false, &tables);
        for (int i = 0; i < tables.Count(); ++i) {
            items_.push_back({"table", tables.Strings(i)});
        }
        vcl::TStringList procs;
        db_.GetStoredProcNames(&procs);
        for (int i = 0; i < procs.Count(); ++i) {
            items_.push_back({"procedure", procs.Strings(i)});
        }
        // Tables (and views) first, then procedures, each by name.
        std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            return a.kind != b.kind ? a.kind == "table" : a.name < b.name;
        });
        // Keeps the choice on an existing line after a reload: position 9 with 4 names left
        // becomes 3. The inner max makes the upper bound 0 for an empty list, as clamp needs a
        // bound not below the lower one.
        listPos_ = std::clamp(listPos_, 0, std::max(static_cast<int>(items_.size()) - 1, 0));
    }

    // Moves to the next name (after the current one, wrapping) that holds the text typed.
    void FindInList() {
        auto text = Prompt("find: ");
        if (!text || text->empty() || items_.empty())
            return;
        const int n = static_cast<int>(items_.size());
        // Starts one past the current name and ends on it after a full turn. With 5 names and
        // position 3 the order is 4, 0, 1, 2, 3, so a lone match is found even when it is the
        // current one.
        for (int step = 1; step <= n; ++step) {
            const int i = (listPos_ + step) % n;
            if (items_[static_cast<size_t>(i)].name.find(*text) != std::string::npos) {
                listPos_ = i;
                return;
            }
        }
        message_ = "no name holds " + *text;
    }

    void OpenItem() {
        if (items_.empty())
            return;
        // A reference into items_. It stays valid because neither way of opening from here reloads
        // the list.
        const Item& item = items_[static_cast<size_t>(listPos_)];
        if (item.kind == "procedure") {
            RunProcedure(item.name);
            return;
        }
        auto table = std::make_unique<TASATable>(nullptr);
        table->SetDatabaseName(db_.DatabaseName());
        table->SetTableName(item.name);
        OpenPane(std::move(table), item.name);
    }

    void OpenPane(std::unique_ptr<vcl::TDataSet> ds, const std::string& title) {
        // The detail reads its link values through the master's source, so it must go before the
        // master is replaced.
        detail_.reset();
        auto pane = std::make_unique<Pane>();
        pane->Attach(std::move(ds), title);
        Busy("opening " + title);
        // Opened while still held locally: if this throws, the new pane is dropped and master_ and
        // the mode stay as they were.
        pane->dataSet->Open();
        master_ = std::move(pane);
        focus_ = 0;
        Layout();
        mode_ = Mode::Grid;
        // Counting an ordered table walks its rows: the first screen is drawn
        // before it, progress is drawn by the message pump, and Ctrl-C leaves the
        // count unknown ("?").
        countLater_ = true;
        Busy("counting " + title);
        countLater_ = false;
        try {
            // The text is not used; the call makes the grid count its records now, where a stopped
            // count can be caught and reported.
            master_->grid.StatusText();
            message_.clear();
        } catch (const std::exception& e) {
            message_ = std::string("count stopped: ") + e.what();
        }
    }

    void RunProcedure(const std::string& name) {
        auto proc = std::make_unique<TASAStoredProc>(nullptr);
        proc->SetDatabaseName(db_.DatabaseName());
        proc->SetProcName(name);
        // The parameter list is read after Prepare, and the prompts below follow it.
        proc->Prepare();
        vcl::TParams* params = proc->Params();
        for (int i = 0; i < params->Count(); ++i) {
            vcl::TParam* p = params->Items(i);
            if (p->ParamType() == vcl::ptInput || p->ParamType() == vcl::ptInputOutput) {
                auto v = Prompt(name + " " + p->Name() + " = ");
                // Esc at any parameter drops the whole call before the procedure has run.
                if (!v)
                    return;
                if (v->empty()) {
                    // An empty answer passes NULL, not an empty string.
                    p->Clear();
                } else {
                    p->SetAsString(*v);
                }
            }
        }
        // Decides how the result is shown: one output, in/out or result parameter is enough to run
        // the procedure and list the values on the message line, leaving the current screen mode
        // as it is.
        bool outputs = false;
        for (int i = 0; i < params->Count(); ++i) {
            const vcl::TParamType type = params->Items(i)->ParamType();
            outputs = outputs || type == vcl::ptOutput || type == vcl::ptInputOutput || type == vcl::ptResult;
        }
        if (!outputs) {
            // A procedure without output arguments shows what it returns as a result set.
            OpenPane(std::move(proc), name);
            return;
        }
        Busy("running " + name);
        proc->ExecProc();
        std::string out = "ran " + name + ":";
        for (int i = 0; i < params->Count(); ++i) {
            vcl::TParam* p = params->Items(i);
            if (p->ParamType() == vcl::ptOutput || p->ParamType() == vcl::ptInputOutput ||
                p->ParamType() == vcl::ptResult) {
                out += " " + p->Name() + "=" + (p->IsNull() ? std::string("(null)") : p->AsString());
            }
        }
        message_ = out;
    }

    // The query pane: the user's own SQL, its :name markers asked one by one.
    void QueryPane() {
        auto sql = Prompt("SQL> ", lastSql_);
        if (!sql || sql->empty())
            return;
        // Stored before the statement runs, so one that fails comes back in the next prompt to be
        // corrected.
        lastSql_ = *sql;
        auto query = std::make_unique<TASAQuery>(nullptr);
        query->SetDatabaseName(db_.DatabaseName());
        query->SQL()->SetText(*sql);
        vcl::TParams* params = query->Params();
        for (int i = 0; i < params->Count(); ++i) {
            vcl::TParam* p = params->Items(i);
            auto v = Prompt(":" + p->Name() + " = ");
            if (!v)
                return;
            if (v->empty()) {
                // The type is set before the value is cleared, so that the NULL goes out as a
                // string parameter and not without a type.
                p->SetDataType(vcl::ftString);
                p->Clear();
            } else {
                p->SetAsString(*v);
            }
        }
        std::string first = *sql;
        // Opening blanks and parentheses are skipped to reach the first word: "(SELECT a FROM t)"
        // gives "select". The word decides between opening a result grid and just executing.
        first.erase(0, first.find_first_not_of(" \t("));
        first = first.substr(0, first.find_first_of(" \t\n"));
        for (char& c : first)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (first == "select" || first == "with" || first == "values" || first == "table" ||
            first == "show") {
            OpenPane(std::move(query), "query");
        } else {
            Busy("running");
            query->ExecSQL();
            message_ = std::to_string(query->RowsAffected()) + " rows affected";
            // The statement may have created or dropped something, so the list is read again, even
            // when a grid is on screen.
            LoadList();
        }
    }

    // --- the grid --------------------------------------------------------

    Pane& Focused() { return focus_ == 1 && detail_ ? *detail_ : *master_; }

    void EditField() {
        Pane& p = Focused();
        vcl::TField* field = p.grid.SelectedField();
        if (field == nullptr)
            return;
        // Tells an edit started here from one already open, such as a record being inserted. In
        // the first case Enter posts and Esc cancels the record; in the second only the field is
        // set or left, and F10 posts later.
        const bool wasBrowsing = !p.grid.Editing();
        // Puts the record into edit and gives the field's present text, which the prompt then
        // offers for change.
        std::string text = p.grid.BeginEdit();
        auto value = Prompt(field->DisplayLabel() + ": ", text);
        if (!value) {
            if (wasBrowsing)
                p.grid.Cancel();
            return;
        }
        try {
            if (*value == "\x01NULL") {
                p.grid.SetEditNull();
            } else {
                p.grid.SetEditText(*value);
            }
        } catch (const std::exception& e) {
            // The field's validation refused the text; the record stays in edit.
            ShowError(e.what());
            return;
        }
        if (wasBrowsing)
            PostFocused();
    }

    void PostFocused() {
        Pane& p = Focused();
        try {
            p.grid.Post();
            message_ = "posted";
        } catch (const std::exception& e) {
            // A refused post leaves the record in edit with the typed values. Only r drops them
            // and fetches the current data; any other key returns to the grid.
            ShowError(std::string(e.what()) + "  [r] refresh and drop the edit, any other key keeps editing");
            // ShowError just stores the text, so it must be drawn before the key is waited for.
            Draw();
            if (getch() == 'r') {
                p.grid.Cancel();
                p.grid.Refresh();
                message_ = "refreshed";
            }
        }
    }

    // Opens a second pane on a table whose foreign key points at the current one, moving along
    // with the master's record. A pane already shown as detail is replaced only after the new one
    // has opened.
    void Split() {
        TASATable* t = master_->Table();
        if (t == nullptr) {
            message_ = "a master/detail split needs a table";
            return;
        }
        // The tables whose foreign keys name this one; the table's name is a parameter.
        TASAQuery fk(nullptr);
        fk.SetDatabaseName(db_.DatabaseName());
        // One row per foreign key. A key from orders.customer_id to this table's id gives
        // child_cols "customer_id", parent_cols "id" and link "customer_id = :id". The ordinality
        // keeps the columns of a compound key paired in order. chr(58) is the colon, built by the
        // server so that this query's own text holds :tbl as its one marker.
        fk.SQL()->SetText(
            "select format('%I.%I', n.nspname, cl.relname) as child, "
            "(select string_agg(a.attname, ';' order by k.n) from unnest(c.conkey) with ordinality k(att, n) "
            " join pg_attribute a on a.attrelid = c.conrelid and a.attnum = k.att) as child_cols, "
            "(select string_agg(a.attname, ';' order by k.n) from unnest(c.confkey) with ordinality k(att, "
            "n) "
            " join pg_attribute a on a.attrelid = c.confrelid and a.attnum = k.att) as parent_cols, "
            "(select string_agg(format('%I = ', ca.attname) || chr(58) || pa.attname, ' and ' order by k.n) "
            " from unnest(c.conkey, c.confkey) with ordinality k(catt, patt, n) "
            " join pg_attribute ca on ca.attrelid = c.conrelid and ca.attnum = k.catt "
            " join pg_attribute pa on pa.attrelid = c.confrelid and pa.attnum = k.patt) as link "
            "from pg_constraint c join pg_class cl on cl.oid = c.conrelid "
            "join pg_namespace n on n.oid = cl.relnamespace "
            "where c.contype = 'f' and c.confrelid = to_regclass(:tbl) order by 1");
        fk.ParamByName("tbl")->SetAsString(t->TableName());
        fk.Open();
        // Only the first row is used, so with several referring tables the first by name is shown.
        if (fk.Eof()) {
            message_ = "no table has a foreign key to " + t->TableName();
            return;
        }
        // Copied out as strings because the query is closed before they are used.
        const std::string child = fk.FieldByName("child")->AsString();
        const std::string childCols = fk.FieldByName("child_cols")->AsString();
        const std::string parentCols = fk.FieldByName("parent_cols")->AsString();
        const std::string link = fk.FieldByName("link")->AsString();
        fk.Close();
        const std::string title = child + " (" + childCols + " = " + parentCols + ")";
        auto pane = std::make_unique<Pane>();
        try {
            // A table follows its master through an index on the linking fields.
            auto detail = std::make_unique<TASATable>(nullptr);
            detail->SetDatabaseName(db_.DatabaseName());
            detail->SetTableName(child);
            detail->SetIndexFieldNames(childCols);
            detail->SetMasterSource(&master_->source);
            detail->SetMasterFields(parentCols);
            pane->Attach(std::move(detail), title);
            pane->dataSet->Open();
        } catch (const std::exception&) {
            // A foreign key without an index (the common case): a query whose
            // parameters, named after the master's fields, take its values.
            pane = std::make_unique<Pane>();
            auto detail = std::make_unique<TASAQuery>(nullptr);
            detail->SetDatabaseName(db_.DatabaseName());
            // For the orders example the condition reads "where customer_id = :id"; the
            // identifiers come already quoted where needed from the server's format call.
            detail->SQL()->SetText("select * from " + child + " where " + link + " order by 1");
            detail->SetDataSource(&master_->source);
            pane->Attach(std::move(detail), title);
            pane->dataSet->Open();
        }
        // The old detail goes here, and the layout after it shares the lines between the two
        // grids.
        detail_ = std::move(pane);
        Layout();
        message_ = "detail " + child;
    }

    // Offers the table's indexes by number, but also takes field names joined by semicolons. Esc
    // leaves the order alone, and an empty answer clears the index name.
    void ChooseIndex(TASATable& t) {
        vcl::TStringList names;
        t.GetIndexNames(&names);
        std::string choices = "indexes:";
        for (int i = 0; i < names.Count(); ++i) {
            const std::string& n = names.Strings(i);
            choices += " " + std::to_string(i + 1) + "=" + (n.empty() ? std::string("(primary key)") : n);
        }
        message_ = choices;
        auto v = Prompt(choices + "  number, or fields a;b: ");
        if (!v)
            return;
        char* end = nullptr;
        const long n = std::strtol(v->c_str(), &end, 10);
        // The whole answer must be a number in range to count as a choice: with three indexes "2"
        // picks names.Strings(1), while "a;b" stops strtol at once and is used as field names. The
        // test for empty is needed because strtol leaves end on the final null there too.
        if (!v->empty() && *end == '\0' && n >= 1 && n <= names.Count()) {
            t.SetIndexName(names.Strings(static_cast<int>(n - 1)));
        } else if (v->empty()) {
            t.SetIndexName("");
        } else {
            t.SetIndexFieldNames(*v);
        }
        Focused().grid.InvalidateCount();
    }

    // Shows one field's value full screen with its own key loop until Esc or q. The value is
    // copied first, and a null shows as 0 bytes.
    void ShowBlob(vcl::TField& field) {
        const std::string data = field.IsNull() ? std::string() : field.AsString();
        bool hex = false;
        size_t top = 0;
        for (;;) {
            std::vector<std::string> lines;
            if (hex) {
                for (size_t off = 0; off < data.size(); off += 16)
                    lines.push_back(Hex(data, off));
            } else {
                std::string cur;
                for (char c : data) {
                    if (c == '\n') {
                        lines.push_back(cur);
                        cur.clear();
                    } else {
                        // Control bytes other than tab become dots, so binary data cannot disturb
                        // the screen in text view.
                        cur.push_back(static_cast<unsigned char>(c) < 32 && c != '\t' ? '.' : c);
                    }
                }
                lines.push_back(cur);
            }
            const int height = Rows() - 2;
            erase();
            attron(A_REVERSE);
            mvhline(0, 0, ' ', Cols());
            mvaddnstr(0, 0,
                      (" " + field.FieldName() + "  " + std::to_string(data.size()) + " bytes  " +
                       (hex ? "hex" : "text") + "   h text/hex  Esc back")
                          .c_str(),
                      Cols());
            attroff(A_REVERSE);
            for (int i = 0; i < height && top + static_cast<size_t>(i) < lines.size(); ++i) {
                mvaddnstr(1 + i, 0, lines[top + static_cast<size_t>(i)].c_str(), Cols());
            }
            refresh();
            const int key = getch();
            const size_t page = static_cast<size_t>(std::max(height, 1));
            if (key == 27 || key == 'q')
                return;
            if (key == 'h') {
                hex = !hex;
                // The two views break the data into different numbers of lines, so a position in
                // one means nothing in the other.
                top = 0;
            } else if (key == KEY_DOWN && top + 1 < lines.size()) {
                ++top;
            } else if (key == KEY_UP && top > 0) {
                --top;
            } else if (key == KEY_NPAGE) {
                // Stops at the last line: with 100 lines, a page of 22 and top 90, it becomes 99
                // and not 112. An empty value has no lines in hex view, hence the test before
                // subtracting.
                top = std::min(top + page, lines.empty() ? 0 : lines.size() - 1);
            } else if (key == KEY_PPAGE) {
                // top is unsigned, so it is compared before subtracting; otherwise going up from
                // near the start would wrap to a huge number.
                top = top > page ? top - page : 0;
            }
        }
    }

    // Carries out one key on the pane that has the focus, and returns false for a key it does not
    // know. The references below are taken once, so a case that replaces or drops the pane must
    // not touch them afterwards.
    bool GridKey(int key) {
        Pane& p = Focused();
        vcl::TDBGridModel& g = p.grid;
        TASATable* t = p.Table();
        switch (key) {
            case KEY_UP:
                g.HandleKey(vcl::TGridKey::Up);
                break;
            case KEY_DOWN:
                g.HandleKey(vcl::TGridKey::Down);
                break;
            case KEY_PPAGE:
                g.HandleKey(vcl::TGridKey::PageUp);
                break;
            case KEY_NPAGE:
                g.HandleKey(vcl::TGridKey::PageDown);
                break;
            case KEY_HOME:
                g.HandleKey(vcl::TGridKey::Home);
                break;
            case KEY_END:
                g.HandleKey(vcl::TGridKey::End);
                break;
            case KEY_LEFT:
            case KEY_BTAB:
                g.HandleKey(vcl::TGridKey::Left);
                break;
            case KEY_RIGHT:
            case '\t':
                g.HandleKey(vcl::TGridKey::Right);
                break;
            case KEY_F(2):
            case '\n':
            case '\r':
            case KEY_ENTER:
                EditField();
                break;
            case KEY_F(10):
                PostFocused();
                break;
            case KEY_IC:
            case 'a':
                // The new record stays open, so F2 then fills one field at a time without posting
                // until F10.
                g.Insert();
                message_ = "inserting: F2 edits fields, F10 posts, Esc cancels";
                break;
            case KEY_DC:
            case 'd':
                if (Confirm("Delete this record?")) {
                    g.Delete();
                    message_ = "deleted";
                }
                break;
            case 27:
                // Esc undoes one level at a time: an open edit, then the detail pane, then the
                // grid itself.
                if (g.Editing()) {
                    g.Cancel();
                    message_ = "cancelled";
                } else if (detail_) {
                    detail_.reset();
                    focus_ = 0;
                    Layout();
                } else {
                    // Reached only when there is no detail, so nothing still follows this pane's
                    // source. The mode must change with it, because drawing in grid mode needs a
                    // master.
                    master_.reset();
                    mode_ = Mode::List;
                    message_.clear();
                }
                break;
            case KEY_F(5):
                g.Refresh();
                break;
            case 'w':
                if (detail_)
                    focus_ = 1 - focus_;
                break;
            case 'm':
                Split();
                break;
            case 'q':
                // May put a new pane in place of this one, which leaves p, g and t referring to a
                // destroyed object; the case ends right after it.
                QueryPane();
                break;
            case 'b':
                if (vcl::TField* f = g.SelectedField())
                    ShowBlob(*f);
                break;
            case 'f': {
                auto v = Prompt("filter: ", p.dataSet->Filter());
                if (!v)
                    break;
                // Filtering is off while options and text change, so a half-changed filter is not
                // applied. It goes on again only for a text that is not empty; an empty answer
                // thus removes the filter.
                p.dataSet->SetFiltered(false);
                // Text compares as a person types it: in any case, '*' a wildcard.
                p.dataSet->SetFilterOptions({vcl::foCaseInsensitive});
                p.dataSet->SetFilterText(*v);
                p.dataSet->SetFiltered(!v->empty());
                g.InvalidateCount();
                break;
            }
            case '/': {
                vcl::TField* f = g.SelectedField();
                if (f == nullptr)
                    break;
                auto v = Prompt("Locate " + f->FieldName() + ": ");
                if (!v)
                    break;
                // A partial match on the start of the value in any case is enough, so typing "sm"
                // can find "Smith".
                const bool found = p.dataSet->Locate(f->FieldName(), vcl::Variant(*v),
                                                     {vcl::loCaseInsensitive, vcl::loPartialKey});
                message_ = found ? "found" : "not found";
                break;
            }
            case 'i':
                if (t != nullptr)
                    ChooseIndex(*t);
                break;
            case 'k':
            case 'n': {
                if (t == nullptr)
                    break;
                // The prompt shows the order in force, as field names or an index name, since the
                // values typed must follow its fields.
                auto v = Prompt(std::string(key == 'k' ? "FindKey" : "FindNearest") + " (" +
                                t->IndexFieldNames() + t->IndexName() + ", values a,b): ");
                if (!v)
                    break;
                if (key == 'k') {
                    message_ = t->FindKey(KeyValues(*v)) ? "found" : "not found";
                } else {
                    t->FindNearest(KeyValues(*v));
                }
                break;
            }
            case 'r': {
                if (t == nullptr)
                    break;
                // Both ends are asked before the range is set, so Esc at either prompt leaves the
                // earlier range in place.
                auto from = Prompt("range from (values a,b): ");
                if (!from)
                    break;
                auto to = Prompt("range to (values a,b): ");
                if (!to)
                    break;
                t->SetRange(KeyValues(*from), KeyValues(*to));
                // The range changes how many records there are, so a count kept from before must
                // not be shown.
                g.InvalidateCount();
                break;
            }
            case 'R':
                if (t != nullptr) {
                    t->CancelRange();
                    g.InvalidateCount();
                }
                break;
            default:
                return false;
        }
        return true;
    }

    // Returns false only to end the program. Help and quitting are tested first and work in both
    // modes; after them the key goes to the list or to the grid.
    bool HandleKey(int key) {
        if (key == KEY_F(1) || key == '?') {
            erase();
            mvaddstr(0, 0, kHelp);
            refresh();
            // Waits for any key so the help stays up; the next pass of Run paints over it.
            getch();
            return true;
        }
        // F10 quits only from the list, because in a grid it posts the record. Ctrl-X quits from
        // both.
        if (key == 24 || (key == KEY_F(10) && mode_ == Mode::List)) {  // Ctrl-X
            // An edit still open in the focused pane is dropped on quitting, not posted.
            if (mode_ == Mode::Grid && Focused().grid.Editing())
                Focused().grid.Cancel();
            return false;
        }
        if (mode_ == Mode::List) {
            switch (key) {
                case KEY_UP:
                    listPos_ = std::max(listPos_ - 1, 0);
                    break;
                case KEY_DOWN:
                    listPos_ = std::min(listPos_ + 1, static_cast<int>(items_.size()) - 1);
                    break;
                case KEY_PPAGE:
                    // A page is the same Rows() - 4 lines that DrawList shows.
                    listPos_ = std::max(listPos_ - (Rows() - 4), 0);
                    break;
                case KEY_NPAGE:
                    listPos_ = std::min(listPos_ + (Rows() - 4), static_cast<int>(items_.size()) - 1);
                    break;
                case KEY_HOME:
                    listPos_ = 0;
                    break;
                case KEY_END:
                    listPos_ = static_cast<int>(items_.size()) - 1;
                    break;
                case '\n':
                case '\r':
                case KEY_ENTER:
                    OpenItem();
                    break;
                case 'q':
                    QueryPane();
                    break;
                case '/':
                    FindInList();
                    break;
                case KEY_F(5):
                    LoadList();
                    break;
                default:
                    break;
            }
            return true;
        }
        GridKey(key);
        return true;
    }

    TASADatabase& db_;
    Mode mode_ = Mode::List;
    std::vector<Item> items_;
    int listPos_ = 0;
    // The first item drawn; DrawList moves it to follow listPos_.
    int listTop_ = 0;
    std::unique_ptr<Pane> master_;
    // Declared after master_ so that it is destroyed first, since its dataset may still refer to
    // the master's source.
    std::unique_ptr<Pane> detail_;
    // 0 sends keys to the master, 1 to the detail.
    int focus_ = 0;
    // While set, the status line leaves a record count not read yet as "...".
    bool countLater_ = false;
    std::string message_;
    std::string lastSql_;
};

}  // namespace

// Returns 0 after a normal run or --help, 2 for bad arguments or a bad form, and 1 for other
// errors.
int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. Without a next argument the program ends with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n%s", arg.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--dir") {
            o.dir = value();
        } else if (arg == "--dbn") {
            o.dbn = value();
        } else if (arg == "--uid") {
            o.uid = value();
        } else if (arg == "--password-file") {
            o.passwordFile = value();
        } else if (arg == "--host") {
            o.host = value();
        } else if (arg == "--port") {
            o.port = value();
        } else if (arg == "--form") {
            o.form = value();
        } else if (arg == "--database") {
            o.database = value();
        } else {
            std::fprintf(stderr, "unknown argument %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // A form brings its own connection parameters, so options that would name a different database
    // are refused and not silently ignored.
    if (!o.form.empty() && (!o.dir.empty() || !o.host.empty() || !o.dbn.empty() || !o.port.empty())) {
        std::fprintf(stderr, "--form takes no --dir, --host, --port or --dbn\n%s", kUsage);
        return 2;
    }
    if (o.form.empty() && !o.database.empty()) {
        std::fprintf(stderr, "--database needs --form\n%s", kUsage);
        return 2;
    }
    try {
        TASADatabase db(nullptr);
        db.SetDatabaseName("browse");
        // The password is already among the parameters by the time the database opens, so the
        // component is not to ask for it.
        db.SetLoginPrompt(false);
        if (!o.form.empty()) {
            ConnectionFromForm(o, db);
        } else if (o.host.empty()) {
            const bool demo = o.dir.empty();
            if (demo) {
                o.dir = DefaultDirectory().string();
                if (o.dbn.empty())
                    o.dbn = "demo";
            }
            // Only the default directory is created on demand; a --dir that does not exist is left
            // to fail at connecting. Just the parent is made here, and the directory itself is
            // left to the creation tool.
            if (demo && !fs::exists(o.dir)) {
                fs::create_directories(fs::path(o.dir).parent_path());
                CreateDatabase(o.dir, o.dir + ".password");
            }
            // Without a file named: DIR.password when there is one and no
            // DORVANE_PASSWORD; else the variable, else the prompt.
            const char* env = std::getenv("DORVANE_PASSWORD");
            if (o.passwordFile.empty() && (env == nullptr || *env == '\0') && fs::exists(o.dir + ".password"))
                o.passwordFile = o.dir + ".password";
            // The database name defaults to the directory's last part: --dir /data/sales gives
            // "sales".
            if (o.dbn.empty())
                o.dbn = fs::path(o.dir).filename().string();
        } else if (o.port.empty() || o.dbn.empty()) {
            std::fprintf(stderr, "--host needs --port and --dbn\n%s", kUsage);
            return 2;
        }
        // With a form, ConnectionFromForm has already set the parameters.
        if (o.form.empty()) {
            vcl::TStringList params;
            ConnectionParams(o, params);
            db.SetParams(&params);
        }
        std::fprintf(stderr, "connecting...\n");
        db.Open();

        // Ctrl-C: the handler only writes to a pipe; the watcher cancels.
        if (::pipe(g_cancelPipe) != 0)
            throw std::runtime_error("pipe");
        // The read blocks until the handler writes a byte. The flag is set before the cancel, so
        // work made of many fetches also stops at its next message pump call. The thread holds a
        // reference to db and so must be joined before db goes.
        std::thread watcher([&db] {
            char c = 0;
            while (::read(g_cancelPipe[0], &c, 1) == 1 && !g_quit.load()) {
                g_interrupted = true;
                db.Cancel();
            }
        });
        // No flags are set, SA_RESTART included, so a blocking call may return early after Ctrl-C;
        // Run allows for that. The handler goes in after the pipe exists, as it writes there.
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);

        initscr();
        cbreak();  // keeps Ctrl-C a signal
        noecho();
        keypad(stdscr, TRUE);
        // In milliseconds: a lone Esc is reported after this short wait, which is what tells it
        // from the start of an arrow or function key sequence.
        set_escdelay(25);
        curs_set(0);
        auto hooks = std::make_unique<CursesHooks>();
        g_hooks = hooks.get();
        // The hooks in force before are kept, to be put back once the screen is closed.
        auto consoleHooks = vcl::Application().SetHooks(std::move(hooks));
        int rc = 0;
        try {
            // Lives inside this block so that its panes close their datasets while the database is
            // still open and the curses hooks are in place.
            Browser browser(db);
            browser.Run();
        } catch (const std::exception& e) {
            // The terminal must be back in normal mode before the text is printed, or it would be
            // lost with the curses screen.
            endwin();
            std::fprintf(stderr, "error: %s\n", e.what());
            rc = 1;
        }
        endwin();
        vcl::Application().SetHooks(std::move(consoleHooks));
        g_hooks = nullptr;
        g_quit = true;
        // Called as an ordinary function to wake the watcher from its read. With g_quit already
        // set, the thread leaves its loop without cancelling anything.
        OnInterrupt(SIGINT);
        // Waits until the thread can no longer call Cancel on the database that is closed next.
        watcher.join();
        db.Close();
        return rc;
    } catch (const EBadInput& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
