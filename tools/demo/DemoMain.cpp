// The Dorvane demo: creates (on first use) a private local database, binds the
// client library by its file name, and walks a small table through the engine
// facade: both directions, a query with a group, a filter and the query plan.
//
//   dorvane-demo [--dir DIR]
//   dorvane-demo --help
//
// DIR defaults to $HOME/.local/share/dorvane/demo (/var/lib/dorvane/demo for
// root); its login password is kept in DIR.password (mode 0600), made at
// random when the database is created. Standard output is line-buffered, so
// that through a pipe its lines keep their places among the error messages.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ASAAccess.h"
#include "ASATYPES.h"
#include "vcl/Classes.h"
#include "vcl/FMTBcd.h"
#include "vcl/SysUtils.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace dorvane;

fs::path DefaultDirectory() {
    // As root the server runs as the postgres account, which cannot reach a
    // home folder of root's.
    if (::geteuid() == 0) {
        return "/var/lib/dorvane/demo";
    }
    const char* home = std::getenv("HOME");
    return (home != nullptr && *home != '\0') ? fs::path(home) / ".local/share/dorvane/demo"
                                              : fs::current_path() / "dorvane-demo";
}

constexpr const char* kUsage =
    "usage: dorvane-demo [--dir DIR]    walk a table of the local database in DIR, creating it first\n"
    "       dorvane-demo --help         show this text\n"
    "DIR defaults to ~/.local/share/dorvane/demo (/var/lib/dorvane/demo for root);\n"
    "its password is kept in DIR.password.\n";

// Runs the creation tool that is built beside this program.
void CreateDatabase(const fs::path& dir, const fs::path& passwordFile) {
    const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "dorvane-dbinit";
    std::vector<std::string> args = {
        tool.string(), "create", "--dir", dir.string(),          "--dbn",
        "demo",        "--uid",  "dba",   "--new-password-file", passwordFile.string()};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::fflush(stdout);  // the tool writes to the same streams
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot run " + tool.string());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("creating the local database in " + dir.string() + " failed");
    }
}

std::string ReadPassword(const fs::path& file) {
    std::ifstream in(file);
    std::string password;
    std::getline(in, password);
    if (password.empty()) {
        throw std::runtime_error("no password in " + file.string());
    }
    return password;
}

class Demo {
  public:
    void Check(DBIResult result, const std::string& what) {
        if (result != 0) {
            throw std::runtime_error(what + ": " + vcl::Format("%x", {static_cast<int>(result)}) + " " +
                                     engine_.LastNativeMessage());
        }
    }

    void Open(const fs::path& dir, const std::string& password) {
        vcl::TStringList params;
        params.Add("UID=dba");
        params.Add("PWD=" + password);
        params.Add("DatabaseName=demo");
        params.Add("DatabaseFile=" + dir.string());
        params.Add("AutoStop=YES");  // the server stops a few seconds after the demo
        Check(engine_.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db_), "connect");
        engine_.SetDatabase(db_);
    }

    void Exec(const std::string& sql) {
        Check(engine_.QExecDirect(db_, vcl::qrylangSQL, sql.c_str(), nullptr), sql);
    }

    // A prepared statement opened as a cursor; the statement is freed with the
    // cursor by CloseQuery.
    hDBICur OpenQuery(const std::string& sql) {
        hDBIStmt stmt = nullptr;
        Check(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), "allocate");
        Check(engine_.QPrepare(stmt, sql.c_str()), sql);
        hDBICur cursor = nullptr;
        Check(engine_.QExec(stmt, &cursor), sql);
        return cursor;
    }

    void CloseQuery(hDBICur cursor) {
        Check(engine_.CloseCursor(cursor), "close");
        hDBIStmt stmt = cursor;
        Check(engine_.QFree(stmt), "free");
    }

    // Prints every row of a cursor in the given direction.
    void Print(hDBICur cursor, bool forward) {
        CURProps props{};
        Check(engine_.GetCursorProps(cursor, props), "cursor properties");
        std::vector<FLDDesc> fields(props.iFields);
        Check(engine_.GetFieldDescs(cursor, fields.data()), "field descriptors");
        std::vector<uint8_t> record(props.iRecBufSize);
        for (const FLDDesc& f : fields) {
            std::printf("%-17s ", f.szName);
        }
        std::printf("\n");
        Check(forward ? engine_.SetToBegin(cursor) : engine_.SetToEnd(cursor), "position");
        for (;;) {
            const DBIResult r = forward ? engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr)
                                        : engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr);
            if (r == vcl::DBIERR_EOF || r == vcl::DBIERR_BOF) {
                break;
            }
            Check(r, "fetch");
            for (const FLDDesc& f : fields) {
                std::printf("%-17s ", FieldText(cursor, f, record).c_str());
            }
            std::printf("\n");
        }
    }

    std::string FieldText(hDBICur cursor, const FLDDesc& f, std::vector<uint8_t>& record) {
        std::vector<uint8_t> value(8192 + 1);
        int32_t blank = 0;
        Check(engine_.GetField(cursor, f.iFldNum, record.data(), value.data(), blank), "field");
        if (blank != 0) {
            return "(null)";
        }
        switch (f.iFldType) {
            case vcl::fldINT16:
                return std::to_string(*reinterpret_cast<int16_t*>(value.data()));
            case vcl::fldINT32:
                return std::to_string(*reinterpret_cast<int32_t*>(value.data()));
            case vcl::fldFLOAT:
                return vcl::FloatToStr(*reinterpret_cast<double*>(value.data()));
            case vcl::fldBCD:
                return vcl::BcdToStr(*reinterpret_cast<vcl::TBcd*>(value.data()));
            case vcl::fldDATE: {
                vcl::TTimeStamp stamp{};
                stamp.Date = *reinterpret_cast<int32_t*>(value.data());
                return vcl::FormatDateTime("yyyy-mm-dd", vcl::TimeStampToDateTime(stamp));
            }
            default:
                return reinterpret_cast<const char*>(value.data());
        }
    }

    void Run() {
        Exec(
            "create table if not exists people (id serial primary key, name varchar(30) not null, "
            "city varchar(20), born date, balance numeric(10,2))");
        hDBICur count = OpenQuery("select count(*) as n from people");
        std::vector<uint8_t> record(64);
        Check(engine_.GetNextRecord(count, dbiNOLOCK, record.data(), nullptr), "count");
        vcl::TBcd n{};
        int32_t blank = 0;
        Check(engine_.GetField(count, 1, record.data(), &n, blank), "count");
        CloseQuery(count);
        if (vcl::BcdToStr(n) == "0") {
            Exec(
                "insert into people (name, city, born, balance) values "
                "('Ada Lovelace', 'London', '1815-12-10', 1843.00), "
                "('Alan Turing', 'Manchester', '1912-06-23', 1936.50), "
                "('Grace Hopper', 'New York', '1906-12-09', 1952.25), "
                "('Edsger Dijkstra', 'Rotterdam', '1930-05-11', 1959.75), "
                "('Barbara Liskov', 'Los Angeles', '1939-11-07', 1987.10)");
            std::printf("Created table people with 5 rows.\n");
        }

        hDBICur table = nullptr;
        Check(engine_.OpenTable(db_, "public.people", nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                                dbiOPENSHARED, vcl::xltFIELD, false, nullptr, table),
              "open people");
        // Named with its owner (schema), the table opens in the order of its primary key.
        std::printf("\n-- public.people in key order, first to last\n");
        Print(table, true);
        std::printf("\n-- public.people, last to first\n");
        Print(table, false);
        Check(engine_.CloseCursor(table), "close");

        // A sum of numeric(10,2) is a numeric without a declared scale, which
        // the library gives the scale of its NumericScale setting; the cast
        // keeps the balance column's two places.
        const std::string query =
            "select city, count(*) as people, sum(balance)::numeric(12,2) as total from people "
            "group by city order by city";
        hDBICur grouped = OpenQuery(query);
        std::printf("\n-- %s\n", query.c_str());
        Print(grouped, true);
        CloseQuery(grouped);

        std::printf("\n-- plan of: select * from people where id = ?\n%s\n",
                    engine_.ShowPlan("select * from people where id = ?").c_str());
    }

    void Close() {
        if (db_ != nullptr) {
            engine_.CloseDatabase(db_);
            db_ = nullptr;
        }
    }

  private:
    TSQLAnywhere engine_;
    hDBIDb db_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    // Errors go to stderr unbuffered; line by line, the rest keeps its order
    // with them when both go into one pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    fs::path dir = DefaultDirectory();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--dir" && i + 1 < argc) {
            dir = fs::absolute(argv[++i]);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::printf("Dorvane %s\n", DORVANE_VERSION_TEXT);
    try {
        const fs::path passwordFile = dir.string() + ".password";
        // An empty directory is one a creation did not finish: made again.
        if (!fs::exists(dir) || fs::is_empty(dir)) {
            fs::create_directories(dir.parent_path());
            std::printf("Creating the local database in %s ...\n", dir.c_str());
            CreateDatabase(dir, passwordFile);
        }
        // The components pick the oldest installed generation; the demo binds 7.x.
        isASA70 = true;
        LoadSQLLibrary("DBLIB7.DLL");
        if (!SQLLibraryBound()) {
            throw std::runtime_error("the client library DBLIB7.DLL could not be loaded");
        }
        Demo demo;
        demo.Open(dir, ReadPassword(passwordFile));
        try {
            demo.Run();
        } catch (...) {
            demo.Close();
            throw;
        }
        demo.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dorvane-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
