// TASAStoredProc the way a Delphi or C++Builder programmer uses it: a
// function with output arguments run with ExecProc, its parameters read from
// the catalog, and a set-returning function opened as a dataset and browsed
// both ways. The functions are made inside a transaction that is rolled back
// at the end, so the database is left as it was.
//
//   example_storedproc DIR PASSWORD_FILE [DBN [UID]]
//
// DIR is a local database (for one, the demo's: run dorvane-demo once and
// pass $HOME/.local/share/dorvane/demo and its .password file).
#include <cstdio>
#include <fstream>
#include <string>

#include "ASADbTables.h"

using namespace dorvane;
using namespace vcl;

namespace {

void Run(TASADatabase& db, const std::string& sql) {
    TASAQuery q(nullptr);
    q.SetDatabaseName(db.DatabaseName());
    q.SQL()->SetText(sql);
    q.ExecSQL();
}

const char* DirectionName(TParamType t) {
    switch (t) {
        case ptInput:
            return "in";
        case ptOutput:
            return "out";
        case ptInputOutput:
            return "in/out";
        case ptResult:
            return "result";
        default:
            return "?";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR PASSWORD_FILE [DBN [UID]]\n", argv[0]);
        return 2;
    }
    std::string password;
    std::ifstream(argv[2]) >> password;
    try {
        TASADatabase db(nullptr);
        db.SetDatabaseName("example");
        db.SetUserName(argc > 4 ? argv[4] : "dba");
        db.SetUserPassword(password);
        db.SetDataBaseFile(argv[1]);
        db.Params()->SetValues("DatabaseName", argc > 3 ? argv[3] : "demo");
        db.Open();
        db.StartTransaction();
        Run(db,
            "create function public.example_split(amount numeric, parts integer, out share numeric,"
            " out remainder numeric, inout note text) language plpgsql as $$ begin"
            " share := trunc(amount / parts, 2); remainder := amount - share * parts;"
            " note := note || ' split ' || parts || ' ways'; end $$");
        Run(db,
            "create function public.example_squares(n integer) returns table(k integer, square integer)"
            " language sql as $$ select g, g * g from generate_series(1, n) g $$");

        // Output values: the parameters come from the catalog.
        TASAStoredProc split(nullptr);
        split.SetDatabaseName("example");
        split.SetProcName("public.example_split");
        split.Prepare();
        std::printf("%s takes:\n", split.StoredProcName().c_str());
        for (int i = 0; i < split.ParamCount(); ++i)
            std::printf("  %-10s %s\n", split.Params()->Items(i)->Name().c_str(),
                        DirectionName(split.Params()->Items(i)->ParamType()));
        split.ParamByName("amount")->SetAsFloat(100.0);
        split.ParamByName("parts")->SetAsInteger(3);
        split.ParamByName("note")->SetAsString("dinner");
        split.ExecProc();
        std::printf("share %s, remainder %s, note '%s'\n", split.ParamByName("share")->AsString().c_str(),
                    split.ParamByName("remainder")->AsString().c_str(),
                    split.ParamByName("note")->AsString().c_str());
        split.UnPrepare();

        // A set-returning function, opened as a dataset.
        TASAStoredProc squares(nullptr);
        squares.SetDatabaseName("example");
        squares.SetProcName("public.example_squares");
        squares.Prepare();
        squares.ParamByName("n")->SetAsInteger(5);
        squares.Open();
        std::printf("%d squares:", squares.RecordCount());
        for (squares.First(); !squares.Eof(); squares.Next())
            std::printf(" %s", squares.FieldByName("square")->AsString().c_str());
        std::printf("\nand back:");
        for (squares.Last(); !squares.Bof(); squares.Prior())
            std::printf(" %s", squares.FieldByName("k")->AsString().c_str());
        std::printf("\n");
        squares.Close();
        squares.UnPrepare();
        db.Rollback();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
